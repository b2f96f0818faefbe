# Sourced by the run and test scripts: the package install, the software Vulkan driver, a virtual
# display when there is none, and SDL's dummy audio driver for tests. Sourcing it only defines
# functions: nothing is looked up before the packages are installed.

# The install step; TVL_INSTALL_SCRIPT replaces it (the scripts' own check uses a stand-in).
tvl_install_deps() {
  bash "${TVL_INSTALL_SCRIPT:-$tvl_root/scripts/install-deps.sh}"
}

# Prints the software Vulkan driver's ICD file. Call it after tvl_install_deps: Mesa installs
# the file. Mesa 25 names it lvp_icd.json, older releases lvp_icd.<arch>.json.
tvl_software_icd() {
  local dir=${TVL_ICD_DIR:-/usr/share/vulkan/icd.d} icd
  icd=$(ls "$dir"/lvp_icd*.json 2>/dev/null | head -n 1 || true)
  if [ -z "$icd" ]; then
    echo "No software Vulkan driver found (no $dir/lvp_icd*.json): install mesa-vulkan-drivers" \
      "with scripts/install-deps.sh." >&2
    return 1
  fi
  printf '%s\n' "$icd"
}

# Points the Vulkan loader at the software driver; stops the calling script when there is none.
tvl_use_software_vulkan() {
  local icd
  icd=$(tvl_software_icd) || exit 1
  export VK_ICD_FILENAMES=$icd
}

# With TVL_ENV_ONLY=1 a script stops once its environment is set up and prints it (the scripts'
# own check runs them so).
tvl_env_only_exit() {
  if [ "${TVL_ENV_ONLY:-}" = 1 ]; then
    echo "VK_ICD_FILENAMES=${VK_ICD_FILENAMES:-}"
    exit 0
  fi
}

# Starts Xvfb on a free display number and exports DISPLAY; the caller stops it with tvl_stop_xvfb.
tvl_start_xvfb() {
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # -noreset: the server otherwise resets whenever its last client leaves, and a test that
    # connects during that reset finds no display.
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/tmp/tarnvale-xvfb-$n.log 2>&1 &
    tvl_xvfb_pid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$tvl_xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}

tvl_stop_xvfb() {
  [ -n "${tvl_xvfb_pid:-}" ] && kill "$tvl_xvfb_pid" 2>/dev/null || true
}

# True when the Vulkan loader finds a device other than the software one.
tvl_has_hardware_gpu() {
  command -v vulkaninfo >/dev/null 2>&1 || return 1
  # Read the whole summary first: under pipefail an early-exiting grep would make vulkaninfo
  # die of SIGPIPE and the test fail even with a GPU present.
  local summary
  summary=$(vulkaninfo --summary 2>/dev/null) || true
  printf '%s\n' "$summary" | grep 'deviceType' | grep -v 'PHYSICAL_DEVICE_TYPE_CPU' >/dev/null
}

# The environment the tests run in: the software driver with the validation layer, SDL's dummy
# audio driver and the sanitizers' options. Call it after tvl_use_software_vulkan.
tvl_export_test_env() {
  export TARNVALE_VALIDATION=1
  # Synchronization validation between submissions too (tests/vk_layer_settings.txt).
  export VK_LAYER_SETTINGS_PATH=$tvl_root/tests/vk_layer_settings.txt
  export SDL_AUDIODRIVER=dummy
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export LSAN_OPTIONS=suppressions=$tvl_root/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
}

tvl_configure_build() { # build-dir build-type sanitize [cmake options...]
  local dir=$1 type=$2 sanitize=$3
  shift 3
  cmake -S "$tvl_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DTVL_SANITIZE="$sanitize" "$@" >/dev/null
}

# The compiler cache the builds use (CMakeLists.txt hashes paths relative to the checkout, so a
# fresh clone finds what an earlier one compiled): the caller's CCACHE_DIR, else one folder per
# user that outlives the checkouts, held to a size that keeps a few builds of the test tree.
tvl_use_compiler_cache() {
  if [ -z "${CCACHE_DIR:-}" ]; then
    export CCACHE_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/tarnvale/ccache
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  fi
  command -v ccache >/dev/null 2>&1 && ccache --zero-stats >/dev/null || true
}

# One line of how the build used the compiler cache since tvl_use_compiler_cache.
tvl_compiler_cache_summary() {
  command -v ccache >/dev/null 2>&1 || return 0
  ccache --print-stats 2>/dev/null | awk -v dir="$CCACHE_DIR" '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses = $2 }
    $1 == "could_not_use_precompiled_header" { nopch = $2 }
    END {
      printf "Compiler cache %s: %d hits, %d misses", dir, hits, misses
      if (nopch) printf ", %d files it could not cache for their precompiled header", nopch
      printf ".\n"
    }' || true
}
