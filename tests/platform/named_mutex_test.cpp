// The named mutex that tells a second running instance of the program from the first.
#include "platform/named_mutex.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tvl::platform {
namespace {

TEST(NamedMutex, ASecondHolderSeesTheFirstUntilItEnds) {
  test::TempDir runtime("mutex");
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  {
    const NamedMutex first("Tarnvale-Test");
    const NamedMutex second("Tarnvale-Test");
    EXPECT_FALSE(first.already_existed());
    EXPECT_TRUE(second.already_existed());
    EXPECT_FALSE(NamedMutex("Tarnvale-Other").already_existed());
  }
  EXPECT_FALSE(NamedMutex("Tarnvale-Test").already_existed());
  ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace tvl::platform
