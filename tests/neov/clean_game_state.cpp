// Every test of the newer game's parts starts from the game state a new process has, as a boot
// does (the reset list of neov/game_boot.hpp), whatever the tests before it left behind.
#include "neov/game_boot.hpp"

#include <gtest/gtest.h>

namespace tvl::test {
namespace {

class CleanGameState : public ::testing::EmptyTestEventListener {
  // Before the test's fixture is built.
  void OnTestStart(const ::testing::TestInfo&) override { neov::reset_game_state(); }
};

// The listeners own what they are given.
const bool clean_game_state_installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CleanGameState);
  return true;
}();

} // namespace
} // namespace tvl::test
