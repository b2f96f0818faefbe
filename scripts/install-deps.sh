#!/usr/bin/env bash
# Installs every Debian package the project needs (run as root, or with sudo available).
# Mesa's Vulkan driver comes from bookworm-backports (Mesa 25): its software driver has every
# feature the renderer asks for. Only the Mesa packages are taken from there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t pkgs < <(grep -v '^\s*#' "$here/packages.txt" | sed '/^\s*$/d')
# libdrm-dev follows the newer libdrm that Mesa 25 brings, or SDL's headers would lose it.
backports_pkgs=(mesa-vulkan-drivers libdrm-dev)
backports_min=25

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
mesa_version=$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)
mesa_ok=0
[ -n "$mesa_version" ] && [ "${mesa_version%%.*}" -ge "$backports_min" ] 2>/dev/null && mesa_ok=1

if [ ${#missing[@]} -eq 0 ] && [ $mesa_ok -eq 1 ]; then
  echo "install-deps: all ${#pkgs[@]} packages present (Mesa $mesa_version)"
  exit 0
fi

sources=/etc/apt/sources.list.d/tarnvale-backports.sources
if [ ! -e "$sources" ] && ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  "${sudo_cmd[@]}" tee "$sources" >/dev/null <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi
"${sudo_cmd[@]}" apt-get update
# One call, so apt resolves both sets together; pkg/suite takes that package from backports and
# only the dependencies it must have from there.
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" \
  "${backports_pkgs[@]/%//bookworm-backports}"
