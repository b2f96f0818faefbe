// The built program, the folder the tests write their artifacts to (both inside the build folder)
// and the tests' source folder.
// Only build_paths.cpp is compiled with these paths: an object whose command line held them
// would differ in every checkout, and the compiler cache would miss it in each fresh clone.
#pragma once

namespace tvl::test {

const char* tarnvale_exe_path();
const char* test_artifact_dir();
// The tests' source folder (tests/), for data files kept with the tests.
const char* test_source_dir();

} // namespace tvl::test

#define TVL_TARNVALE_EXE (::tvl::test::tarnvale_exe_path())
#define TVL_TEST_ARTIFACT_DIR (::tvl::test::test_artifact_dir())
