// A newer-game player at the keyboard, through SDL's queue as the shell receives it: display frames
// run four ticks each, a key is tapped for three frames and let go for three, the number keys and
// Return type on the keypad, and the steer keys move the select wheel one choice per tap.
#pragma once

#include "neov/select_wheel.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace tvl::test {

class KeyboardPlayer {
public:
  explicit KeyboardPlayer(GameRunner& runner) : runner_(runner) {}

  void frames(int n) {
    runner_.run_ticks(4 * static_cast<std::uint64_t>(n), [](std::uint64_t) { return TickInput{}; });
  }
  void tap(SDL_Scancode key) {
    runner_.press_key(key);
    frames(3);
    runner_.release_key(key);
    frames(3);
  }
  // Digits, and '#' for Return, the keypad's enter key.
  void type(std::string_view keys) {
    for (const char ch : keys) {
      tap(ch == '#'   ? SDL_SCANCODE_RETURN
          : ch == '0' ? SDL_SCANCODE_0
                      : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (ch - '1')));
    }
  }
  // Each tap of a steer key moves the choice by one.
  void step_to(std::int32_t choice) {
    for (int k = 0; k < 12 && neov::select_wheel.index != choice; ++k) {
      const std::int32_t before = neov::select_wheel.index;
      tap(before < choice ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT);
      EXPECT_EQ(std::abs(neov::select_wheel.index - before), 1);
    }
    ASSERT_EQ(neov::select_wheel.index, choice);
  }

private:
  GameRunner& runner_;
};

} // namespace tvl::test
