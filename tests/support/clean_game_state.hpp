// Every test of a program that installs it starts from the game state a new process has, as a
// boot does (the game's reset list), whatever the tests before it left behind.
#pragma once

#include "game/race_state.hpp"

#include <gtest/gtest.h>

namespace tvl::test {

// Call once while the program starts, from a namespace-scope initialiser.
inline bool install_clean_game_state(void (*reset_game_state)()) {
  class CleanGameState : public ::testing::EmptyTestEventListener {
  public:
    explicit CleanGameState(void (*reset)()) : reset_(reset) {}

  private:
    // Before the test's fixture is built. A boot sets the game mode itself, after its reset list;
    // a test that watches the mode while its game boots must not see the last test's race there.
    void OnTestStart(const ::testing::TestInfo&) override {
      reset_();
      game::game_mode = 0;
    }
    void (*reset_)();
  };
  // The listeners own what they are given.
  ::testing::UnitTest::GetInstance()->listeners().Append(new CleanGameState(reset_game_state));
  return true;
}

} // namespace tvl::test
