// Attract steps: the sequence with its durations, the radio button ending a step or jumping to
// the information block, the buttons that pick steps, and the free-game step skipped while the
// free-game ghost is off.
#include "neov/attract_steps.hpp"

#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/game_modes.hpp"
#include "neov/record_globals.hpp"
#include "support/manual_game_clock.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

constexpr std::uint32_t radio = 1u << 9;
constexpr std::uint32_t view_1 = 1u << 5;
constexpr std::uint32_t view_2 = 1u << 6;
constexpr std::uint32_t abort_button = 1u << 8;

class AttractStepsTest : public ::testing::Test {
protected:
  void SetUp() override {
    game::reset_clocks();
    game::advance_clocks();
    game::game_mode = mode_attract;
    free_game_percentage = 15;
    reset_attract();
  }
  void TearDown() override { free_game_percentage = 15; }

  void wait_ms(double ms) {
    clock_.advance_ms(ms);
    game::advance_clocks();
  }
  // One frame with these actions.
  void frame(std::uint32_t held = 0, std::uint32_t pressed = 0) {
    run_attract_steps(nullptr, held, pressed, false);
  }

  tvl::test::ManualGameClock clock_;
};

TEST_F(AttractStepsTest, StepsFollowTheSequenceForTheirDurations) {
  frame();
  EXPECT_EQ(attract_state.shown_step, 14) << "the boot's first step";
  wait_ms(8001);
  frame();
  EXPECT_EQ(attract_step, attract_sequence_a[0]);
  EXPECT_EQ(attract_state.shown_step, attract_sequence_a[0]);
  for (std::size_t k = 1; k < 5; ++k) {
    wait_ms(attract_step_seconds[attract_step] * 1000.0 + 1);
    frame();
    EXPECT_EQ(attract_step, attract_sequence_a[k]) << k;
  }
  // With the movies setting the second sequence runs.
  attract_state.position = -1;
  EXPECT_EQ(next_attract_step(true), attract_sequence_b[0]);
  attract_state.position = 61;
  EXPECT_EQ(next_attract_step(true), attract_sequence_b[0]) << "the sequence wraps";
}

TEST_F(AttractStepsTest, ReleasingTheRadioEndsTheStepAndALongPressJumpsToTheInformationBlock) {
  frame();
  frame(radio, radio);
  wait_ms(1000);
  frame(radio);
  EXPECT_EQ(game::countdown_remaining(), 1000) << "held, the step waits";
  frame();
  EXPECT_NE(attract_step, 14) << "released: the step ended";
  const std::int16_t position = attract_state.position;

  frame(radio, radio);
  wait_ms(5001);
  frame(radio);
  frame();
  EXPECT_EQ(attract_state.position, 49) << "on into the information block, not from " << position;
  EXPECT_EQ(attract_step, 5);
}

TEST_F(AttractStepsTest, ButtonsPickStepsAndTheFreeGameStepNeedsTheFreeGameGhost) {
  frame();
  frame(0, view_1);
  EXPECT_EQ(attract_state.shown_step, 11);
  frame(0, view_2);
  EXPECT_EQ(attract_state.shown_step, 17) << "the first track screen";
  EXPECT_EQ(shown_table_track, 0);
  frame(0, view_2);
  EXPECT_EQ(attract_state.shown_step, 17) << "already a track screen";
  EXPECT_EQ(next_track_screen_step(17, false), 19);
  EXPECT_EQ(next_track_screen_step(19, false), 23);
  frame(0, abort_button);
  EXPECT_EQ(attract_state.shown_step, free_game_attract_step);

  free_game_percentage = 0;
  EXPECT_FALSE(attract_step_available(free_game_attract_step));
  attract_step = 14;
  frame(0, abort_button);
  EXPECT_EQ(attract_state.shown_step, 14) << "abort does nothing without the free-game ghost";
  attract_step = free_game_attract_step;
  frame();
  EXPECT_NE(attract_state.shown_step, free_game_attract_step) << "skipped for the next sequence step";
}

} // namespace
} // namespace tvl::neov
