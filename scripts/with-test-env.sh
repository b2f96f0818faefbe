#!/usr/bin/env bash
# Runs one command (a test binary, ctest -R ...) in the environment of scripts/test.sh: a virtual
# display, the software Vulkan driver with validation, SDL's dummy audio driver. Installs nothing.
set -euo pipefail
tvl_root=$(cd "$(dirname "$0")/.." && pwd)
. "$tvl_root/scripts/env.sh"
tvl_use_software_vulkan
tvl_start_xvfb
trap tvl_stop_xvfb EXIT
tvl_export_test_env
"$@"
