#!/usr/bin/env bash
# Installs what the tests need, builds everything with AddressSanitizer and UBSan and runs every
# test on a virtual display with the software Vulkan driver and SDL's dummy audio driver.
set -euo pipefail
tvl_root=$(cd "$(dirname "$0")/.." && pwd)
. "$tvl_root/scripts/env.sh"
tvl_install_deps
tvl_use_software_vulkan
tvl_env_only_exit
# Every C++ file keeps the one look of .clang-format.
(cd "$tvl_root" && git ls-files -z '*.cpp' '*.hpp' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror) || {
  echo "Formatting differs from .clang-format: run clang-format -i on the files above." >&2
  exit 1
}
bash "$tvl_root/scripts/check-layout.sh"
build=${TVL_TEST_BUILD_DIR:-$tvl_root/build-test}
tvl_use_compiler_cache
# Every build, a working tree's included, compiles in unity batches, where a source that forgot a
# header may borrow it from a neighbour, and which neighbours a source has changes whenever a file
# joins its folder: each source is checked on its own first, syntax only (about twenty minutes
# of two cores on a fresh machine, seconds once its cache holds the sources unchanged since).
# TVL_SYNTAX_CHECK=0 leaves the check out of a local run.
if [ "${TVL_SYNTAX_CHECK:-1}" != 0 ]; then
  syntax_start=$SECONDS
  syntax_build=${TVL_SYNTAX_BUILD_DIR:-$tvl_root/build-syntax}
  tvl_configure_build "$syntax_build" Debug OFF -DTVL_UNITY_BUILD=OFF
  bash "$tvl_root/scripts/syntax-check.sh" "$syntax_build"
  echo "Syntax check of each source on its own took $((SECONDS - syntax_start)) s on $(nproc) cores."
fi
build_start=$SECONDS
# Line tables only: sanitizer reports keep their files and lines, the objects and links shrink.
# Unity batches: each folder's sources compile a few at a time, sharing their headers' cost.
tvl_configure_build "$build" Debug ON -DTVL_DEBUG_INFO=lines -DTVL_UNITY_BUILD=ON
cmake --build "$build"
build_seconds=$((SECONDS - build_start))
echo "Build took ${build_seconds} s on $(nproc) cores."
tvl_compiler_cache_summary

tvl_start_xvfb
trap tvl_stop_xvfb EXIT
tvl_export_test_env
cd "$build"
test_start=$SECONDS
status=0
ctest --output-on-failure -j "$(nproc)" "$@" | tee "$build/ctest-output.log" || status=$?
echo "Tests took $((SECONDS - test_start)) s on $(nproc) cores (build ${build_seconds} s)."

# The tests whose threads meet, once more under ThreadSanitizer, in a build of their own: among
# them a whole race of each game (the ThreadedRace suites), the frame code against the simulation
# tick. TVL_TSAN_FILTER runs some of them only (a Google Test filter); the races' check of
# themselves, a planted race the tool must report, runs always.
tsan_build=${TVL_TSAN_BUILD_DIR:-$tvl_root/build-tsan}
tsan_filter="PlantedRaceDeathTest.*:${TVL_TSAN_FILTER:-*}"
tsan_start=$SECONDS
cmake -S "$tvl_root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVL_TSAN=ON \
  -DTVL_BUILD_BENCHMARKS=OFF -DTVL_DEBUG_INFO=lines -DTVL_UNITY_BUILD=ON >/dev/null
cmake --build "$tsan_build" --target tvl_tsan_tests
tsan_built=$((SECONDS - tsan_start))
# The races' frames are checked by the validation layer as the drawn-frame tests above are, with
# its synchronization checks between submissions (tests/vk_layer_settings.txt).
# One process runs them all, untimed by ctest: its hang guards judge progress alone.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$tvl_root/tests/tsan.supp" TVL_TEST_TIME_LIMIT_S=0 \
  "$tsan_build/tests/tvl_tsan_tests" --gtest_filter="$tsan_filter" | tee "$tsan_build/tsan-output.log" || status=$?
# A build that lost its tests would pass with none run.
if ! grep -qE '^\[  PASSED  \] [1-9]' "$tsan_build/tsan-output.log"; then
  echo "The ThreadSanitizer tests did not all run and pass." >&2
  [ "$status" -ne 0 ] || status=1
fi
# Races that pass blind would pass whatever the program does.
if ! grep -qE '^\[       OK \] PlantedRaceDeathTest\.' "$tsan_build/tsan-output.log"; then
  echo "ThreadSanitizer did not report the planted race: the races above see no race between the frame and the tick." >&2
  [ "$status" -ne 0 ] || status=1
fi
echo "ThreadSanitizer tests took $((SECONDS - tsan_start - tsan_built)) s (build ${tsan_built} s)."
echo "Slowest tests:"
grep -E '^ *[0-9]+/[0-9]+ Test +#' "$build/ctest-output.log" |
  sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' | sort -rn | head -n 20 | sed 's/^/  /' || true
# ctest's own summary closes the output.
grep -E 'tests passed, [0-9]+ tests failed out of' "$build/ctest-output.log" | tail -n 1 || true
exit "$status"
