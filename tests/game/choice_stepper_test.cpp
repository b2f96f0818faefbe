// Menu choices by keys, a pad's stick and a wheel.
#include "game/choice_stepper.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tvl::game {
namespace {

struct Frame {
  std::int32_t keys = 0;
  std::int32_t position = 0;
  std::uint32_t now = 0;
};

// The choices of 7 after each frame, from `start`.
std::vector<std::int32_t> run(std::int32_t start, const std::vector<Frame>& frames) {
  ChoiceStepper stepper;
  std::vector<std::int32_t> out;
  std::int32_t choice = start;
  for (const Frame& f : frames) {
    choice = stepper.step(choice, 7, {.keys = f.keys, .position = f.position, .now = f.now});
    out.push_back(choice);
  }
  return out;
}

TEST(ChoiceStepper, EachPushOfAKeyOrTheStickStepsOneAndAHeldPushRepeats) {
  // Right, released, right again, then left: every one of the seven is reachable.
  EXPECT_EQ(run(0, {{1, 2048, 0}, {0, 0, 20}, {1, 2048, 40}, {1, 2048, 60}, {0, 0, 80}, {-1, -2048, 100}}),
            (std::vector<std::int32_t>{1, 1, 2, 2, 2, 1}));
  // Held: the first repeat after 450 ms, then every 180 ms; the ends hold.
  EXPECT_EQ(run(4, {{1, 0, 0}, {1, 0, 449}, {1, 0, 450}, {1, 0, 629}, {1, 0, 630}, {1, 0, 810}}),
            (std::vector<std::int32_t>{5, 5, 6, 6, 6, 6}));
  EXPECT_EQ(run(0, {{-1, 0, 0}}), (std::vector<std::int32_t>{0}));
  // A pad's stick: a push counts past half lock and holds until back inside a quarter, so a
  // wobble around half lock steps once.
  EXPECT_EQ(run(3, {{0, 900, 0}, {0, 1100, 20}, {0, 700, 40}, {0, 1100, 60}, {0, 400, 80}, {0, 1100, 100}}),
            (std::vector<std::int32_t>{3, 4, 4, 4, 4, 5}));
  // A key held against the stick wins.
  EXPECT_EQ(run(3, {{0, -2048, 0}, {1, -2048, 20}}), (std::vector<std::int32_t>{2, 3}));
  // With the keys alone, the wheel they turned is still off centre after a tap: each tap steps
  // once all the same.
  ChoiceStepper keys;
  std::int32_t choice = 3;
  for (const Frame& f : std::vector<Frame>{{-1, -600, 0}, {0, -1300, 40}, {-1, -900, 80}, {0, -1300, 120}})
    choice = keys.step(choice, 7, {.keys = f.keys, .position = f.position, .keys_only = true, .now = f.now});
  EXPECT_EQ(choice, 1);
}

TEST(ChoiceStepper, AWheelPicksByItsPositionAndKeysStepFromThere) {
  ChoiceStepper stepper;
  const auto wheel = [&](std::int32_t current, std::int32_t wheel_choice, std::int32_t keys,
                         std::uint32_t now) {
    return stepper.step(
        current, 7,
        {.keys = keys, .position = 2048, .positional = true, .wheel_choice = wheel_choice, .now = now});
  };
  // Its first reading picks, even at full lock where a stick would step.
  EXPECT_EQ(wheel(0, 6, 0, 0), 6);
  EXPECT_EQ(wheel(6, 6, -1, 20), 5) << "a key steps";
  EXPECT_EQ(wheel(5, 6, 0, 40), 5) << "the wheel standing still keeps the stepped choice";
  EXPECT_EQ(wheel(5, 2, 0, 60), 2) << "turning the wheel picks again";
  EXPECT_EQ(wheel(2, 9, 0, 80), 6) << "clamped to the choices";
}

} // namespace
} // namespace tvl::game
