#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it. Arguments are passed to the program.
set -euo pipefail
tvl_root=$(cd "$(dirname "$0")/.." && pwd)
. "$tvl_root/scripts/env.sh"
tvl_install_deps
if ! tvl_has_hardware_gpu; then
  # Without a GPU Mesa's software Vulkan driver draws.
  tvl_use_software_vulkan
  echo "No hardware GPU found: Tarnvale uses the software Vulkan driver."
fi
tvl_env_only_exit
tvl_use_compiler_cache
tvl_configure_build "$tvl_root/build" RelWithDebInfo OFF -DTVL_UNITY_BUILD=ON
cmake --build "$tvl_root/build" --target tarnvale

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  tvl_start_xvfb
  trap tvl_stop_xvfb EXIT
  echo "No display found: Tarnvale runs on the virtual display $DISPLAY (Xvfb)."
fi
if [ -z "${SDL_AUDIODRIVER:-}" ] && [ ! -d /dev/snd ] &&
   [ ! -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native" ]; then
  # Without any sound device the playback device cannot open and start-up would end there.
  export SDL_AUDIODRIVER=dummy
  echo "No sound device found: Tarnvale plays its sound to SDL's dummy audio driver."
fi
"$tvl_root/build/src/tarnvale" "$@"
