#!/usr/bin/env bash
# Installs what the tests need, builds everything with AddressSanitizer and UBSan and runs every
# test on a virtual display with the software Vulkan driver and SDL's dummy audio driver.
set -euo pipefail
tvl_root=$(cd "$(dirname "$0")/.." && pwd)
. "$tvl_root/scripts/env.sh"
bash "$tvl_root/scripts/install-deps.sh"
# Every C++ file keeps the one look of .clang-format.
(cd "$tvl_root" && git ls-files -z '*.cpp' '*.hpp' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror) || {
  echo "Formatting differs from .clang-format: run clang-format -i on the files above." >&2
  exit 1
}
build=${TVL_TEST_BUILD_DIR:-$tvl_root/build-test}
tvl_configure_build "$build" Debug ON
cmake --build "$build"

tvl_start_xvfb
trap tvl_stop_xvfb EXIT
export VK_ICD_FILENAMES=$tvl_lvp_icd
export TARNVALE_VALIDATION=1
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=suppressions=$tvl_root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
