// The build folder's paths, given by CMake to this file alone.
#include "support/build_paths.hpp"

namespace tvl::test {

const char* tarnvale_exe_path() { return TVL_BUILD_TARNVALE_EXE; }
const char* test_artifact_dir() { return TVL_BUILD_TEST_ARTIFACT_DIR; }
const char* test_source_dir() { return TVL_BUILD_TEST_SOURCE_DIR; }

} // namespace tvl::test
