// Attract steps: the sequence with its durations, the radio button ending a step or jumping to
// the information block, the buttons that pick steps, the free-game step skipped while the
// free-game ghost is off, the clips of the clip steps, and the join step while a cabinet waits.
#include "neov/attract_steps.hpp"

#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "neov/attract_clips.hpp"
#include "neov/attract_texts.hpp"
#include "neov/demo_race.hpp"
#include "neov/game_modes.hpp"
#include "neov/record_globals.hpp"
#include "support/manual_game_clock.hpp"

#include <gtest/gtest.h>

#include <vector>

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

// A demo race that failed to set up is not retried every frame of its step, but the next step and
// a new boot try again.
TEST_F(AttractStepsTest, AFailedDemoRaceIsGivenUpForItsStepOnly) {
  for (const bool boot : {false, true}) {
    demo_race_state.failed = 1;
    if (boot) {
      reset_attract();
    } else {
      enter_attract_step(nullptr, 13, false);
    }
    EXPECT_EQ(demo_race_state.failed, 0) << (boot ? "a new boot" : "the step's end");
  }
}

} // namespace
} // namespace tvl::neov

namespace tvl::neov {
namespace {

class AttractClipsTest : public AttractStepsTest {
protected:
  void TearDown() override {
    attract_clip_state.variant = brightline_variant;
    game::text_language = 0;
    AttractStepsTest::TearDown();
  }
};

TEST_F(AttractClipsTest, EachClipStepPlaysItsClipForTheEditionAndLanguage) {
  struct Case {
    std::uint8_t step;
    std::uint8_t variant;
    std::uint8_t language;
    std::int32_t clip;
  };
  constexpr Case cases[] = {
      {3, 5, 0, 19},  {3, 4, 0, 44},  {14, 5, 0, 5},  {34, 4, 0, 19}, {15, 5, 0, 21}, {10, 5, 0, 7},
      {11, 5, 0, 12}, {11, 5, 2, 14}, {11, 5, 9, 17}, {12, 5, 3, 8},  {5, 5, 0, 20},  {9, 5, 0, 18},
      {38, 5, 0, 20}, {6, 4, 0, 23},  {38, 4, 0, 22}, {13, 5, 0, -1}, {17, 5, 0, -1}, {36, 5, 0, -1},
  };
  for (const Case& c : cases) {
    attract_clip_state.variant = c.variant;
    EXPECT_EQ(attract_step_clip(c.step, c.language), c.clip)
        << "step " << int(c.step) << " variant " << int(c.variant) << " language " << int(c.language);
  }
  // Clip 44 has no definition: the earlier editions' step 3 is passed over, not shown black.
  attract_clip_state.variant = 4;
  EXPECT_FALSE(movie_clip_available(44));
  EXPECT_FALSE(attract_step_available(3));
  attract_clip_state.variant = brightline_variant;
  EXPECT_TRUE(attract_step_available(3));
  EXPECT_FALSE(movie_clip_available(-1));
  EXPECT_TRUE(movie_clip_available(26));
  EXPECT_FALSE(movie_clip_available(27));
}

TEST_F(AttractClipsTest, InterludesGoInTurnAndTheFreeGameOneNeedsTheFreeGameGhost) {
  std::vector<std::int32_t> shown;
  for (int k = 0; k < 5; ++k) {
    attract_step = static_cast<std::uint8_t>(16 + 2 * k);
    game::set_countdown(0);
    ASSERT_TRUE(show_attract_clip(nullptr, attract_step, 0));
    shown.push_back(attract_clip_state.playing);
  }
  EXPECT_EQ(shown, (std::vector<std::int32_t>{9, 10, 11, 7, 9}));
  // The free-game clip asks for the free-game targets over it.
  attract_clip_state.interlude_turn = 3;
  attract_step = 16;
  attract_state.shown_step = 16;
  ASSERT_TRUE(show_attract_clip(nullptr, 16, 0));
  EXPECT_EQ(attract_clip_state.free_game_notice, 1);
  free_game_thresholds_requested = 0;
  run_attract_step_frame(nullptr, false);
  EXPECT_EQ(free_game_thresholds_requested, 1);
  free_game_thresholds_requested = 0;

  free_game_percentage = 0;
  attract_clip_state.interlude_turn = 3;
  ASSERT_TRUE(show_attract_clip(nullptr, 18, 0));
  EXPECT_EQ(attract_clip_state.playing, 9) << "passed over while the free-game ghost is off";
  drop_attract_clip();
  EXPECT_EQ(attract_clip_state.playing, no_movie_clip);
}

TEST_F(AttractClipsTest, WhileACabinetWaitsToBeJoinedTheJoinStepComesAndStays) {
  frame();
  ASSERT_EQ(attract_state.shown_step, 14);
  // Idle: the step that ends gives way to the join step, which counts its own 15 s.
  wait_ms(8001);
  run_attract_steps(nullptr, 0, 0, false, true);
  EXPECT_EQ(attract_state.shown_step, idle_attract_step);
  EXPECT_EQ(game::countdown_remaining(), 15000);
  wait_ms(4000);
  run_attract_steps(nullptr, 0, view_1, false, true);
  EXPECT_EQ(attract_state.shown_step, idle_attract_step) << "the buttons pick no step over the join step";
  EXPECT_EQ(game::countdown_remaining(), 11000);
  wait_ms(11001);
  run_attract_steps(nullptr, 0, 0, false, true);
  EXPECT_EQ(attract_step, idle_attract_step) << "still waiting: the join step again";
  EXPECT_EQ(game::countdown_remaining(), 15000);
  const std::int16_t position = attract_state.position;

  // The wait is over: the join step ends within half a second, and the sequence goes on.
  run_attract_steps(nullptr, 0, 0, false, false);
  EXPECT_EQ(game::countdown_remaining(), 500);
  wait_ms(501);
  run_attract_steps(nullptr, 0, 0, false, false);
  EXPECT_EQ(attract_state.position, position + 1);
  EXPECT_EQ(attract_state.shown_step, attract_sequence_a[static_cast<std::size_t>(position + 1)]);
}

} // namespace
} // namespace tvl::neov
