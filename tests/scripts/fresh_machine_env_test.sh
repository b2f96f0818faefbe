#!/usr/bin/env bash
# The run and test scripts on a machine where the software Vulkan driver appears only once the
# install step has run: both must point the loader at the driver the install brought, and stop
# with a clear message when the install brought none.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/tests/scripts/expect.sh"

# A vulkaninfo that lists no device, so run.sh takes the software-driver path on any machine.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/vulkaninfo"
chmod +x "$work/bin/vulkaninfo"
# The install stand-in writes the driver's ICD file, as installing Mesa does.
cat >"$work/install-with-driver.sh" <<'SH'
#!/usr/bin/env bash
mkdir -p "$TVL_ICD_DIR" && echo '{}' >"$TVL_ICD_DIR/lvp_icd.json"
SH
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/install-without-driver.sh"

check() { # name expected-status expected-output-pattern script install
  local name=$1 want_status=$2 pattern=$3 script=$4 install=$5 out status=0
  rm -rf "$work/icd.d"
  out=$(env PATH="$work/bin:$PATH" TVL_ICD_DIR="$work/icd.d" TVL_INSTALL_SCRIPT="$install" \
    TVL_ENV_ONLY=1 bash "$root/scripts/$script" 2>&1) || status=$?
  expect "$name" "$want_status" "$pattern" "$status" "$out"
}

check "test.sh finds the driver the install brought" 0 "^VK_ICD_FILENAMES=$work/icd.d/lvp_icd.json$" \
  test.sh "$work/install-with-driver.sh"
check "run.sh finds the driver the install brought" 0 "^VK_ICD_FILENAMES=$work/icd.d/lvp_icd.json$" \
  run.sh "$work/install-with-driver.sh"
check "test.sh stops when no driver was installed" 1 "No software Vulkan driver found" \
  test.sh "$work/install-without-driver.sh"
check "run.sh stops when no driver was installed" 1 "No software Vulkan driver found" \
  run.sh "$work/install-without-driver.sh"
[ "$failures" -eq 0 ]
