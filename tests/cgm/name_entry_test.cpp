// The best-times name entry's steps: the wheel's columns and end scroll, the full-name choice,
// the countdown restarts, and the commit into the best-times table.
#include "cgm/name_entry.hpp"

#include "cgm/attract_sequence.hpp"
#include "cgm/attract_state.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/name_entry_wheel.hpp"
#include "cgm/race_state.hpp"
#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "game/game_clock.hpp"
#include "input/force_feedback.hpp"
#include "game/race_state.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tvl::cgm {
namespace {

// wheel_choice over 13 positions for a column 0..10 away from the ends.
constexpr std::int32_t choice_for_column(std::int32_t column) { return column + 1; }

// The entry works on globals, so the fixture puts them in a known state: remembering off, a
// best-times table loaded from a fresh temporary folder, and a time of 70000 ms waiting for rank 0
// of track 3, which is where the commit tests look for it. Steps see changes made to config after
// folder was built from it.
class NameEntryTest : public ::testing::Test {
protected:
  NameEntryTest() : config(dir / "tarnvale.toml", true), folder(config) {
    config.cgm_gameplay.remember_name = 0;
    load_best_times(folder);
    highlighted_track = 3;
    highlighted_rank = 0;
    pending_best_time = 70000;
    name_entry_active = name_entry_pending = 1;
    name_entry_started = 0;
    mirror_track = 1;
    game::chosen_car = 5;
    reset_name_entry();
  }
  ~NameEntryTest() override { mirror_track = 0; }

  // A step with the wheel in a middle column and nothing pressed.
  void step(NameEntryInput input) { name_entry_step(folder, input); }
  // Puts the cursor on a glyph, the wheel resting in column 5.
  void place_cursor(std::int16_t glyph) {
    // The strip shows nine glyphs, the cursor in the middle except near the start: glyph 20 gives
    // 16 to 24, glyph 1 gives 0 to 8. The resting column is set too, since a step moves the cursor
    // by the change of column.
    name_entry_wheel.cursor = glyph;
    name_entry_wheel.first_visible = static_cast<std::int16_t>(std::max(0, glyph - 4));
    name_entry_wheel.last_visible = static_cast<std::int16_t>(name_entry_wheel.first_visible + 8);
    name_wheel_column = 5;
  }
  void select(std::int16_t glyph) {
    place_cursor(glyph);
    // The wheel stays in column 5, so the cursor does not move off the glyph before the
    // accelerator takes it.
    step({.choice_of_13 = choice_for_column(5), .accelerator_pressed = true});
  }
  std::string name() const { return entered_name.data(); }

  test::TempDir dir;
  Config config;
  SaveDataFolder folder;
};

TEST_F(NameEntryTest, ARememberedNameStartsTypedAndDeletesBackToEmpty) {
  config.cgm_gameplay.remember_name = 1;
  config.cgm_gameplay.default_name = "BOB";
  step({.choice_of_13 = choice_for_column(5)});
  EXPECT_EQ(name(), "BOB");
  EXPECT_EQ(entered_name_length, 3);
  EXPECT_EQ(name_entry_pending, 0);
  // Three letters and four deletions: the last one finds an empty name and must leave the length
  // at 0.
  for (int i = 0; i < 4; ++i) select(delete_glyph);
  EXPECT_EQ(name(), "");
  EXPECT_EQ(entered_name_length, 0);
}

// An entry left before its commit (the game left mid-entry) does not keep the next one, on this
// boot or the next, from starting with the remembered name.
TEST_F(NameEntryTest, AnEntryLeftUnfinishedStillStartsTheNextWithTheRememberedName) {
  config.cgm_gameplay.remember_name = 1;
  config.cgm_gameplay.default_name = "BOB";
  step({.choice_of_13 = choice_for_column(5)});
  select(0);
  EXPECT_EQ(name(), "BOBA");
  // Stands for leaving mid-entry: no commit ran, and the next first step must take the name from
  // the config again, without the added A.
  reset_name_entry();
  EXPECT_EQ(name(), "");
  step({.choice_of_13 = choice_for_column(5)});
  EXPECT_EQ(name(), "BOB");
}

// While an entry runs, a force-feedback wheel gets the 13 columns' detents (a kick at each new
// column, a pause, then a pull of at most 40); otherwise the attract's centring spring.
TEST_F(NameEntryTest, AForceWheelGetsThirteenDetentsDuringTheEntryAndTheSpringOtherwise) {
  game::steering_velocity_lowpass = -1280.0f; // a kick of 1280 / 64 = 20
  // Puts the wheel in a far column first, so that the move to 0 is a new column whatever was left
  // behind by another test.
  game::steering_position = -2000;
  name_entry_pending = 0;
  update_attract_wheel_force();
  game::steering_position = 0;
  update_attract_wheel_force();
  EXPECT_FLOAT_EQ(force_feedback_level.load(), 20.0f / 127.0f);
  update_attract_wheel_force();
  EXPECT_EQ(force_feedback_level.load(), 0.0f);
  update_attract_wheel_force();
  EXPECT_EQ(force_feedback_level.load(), 0.0f);
  game::steering_velocity_lowpass = 0.0f;
  update_attract_wheel_force();
  EXPECT_LE(std::fabs(force_feedback_level.load()), 40.0f / 127.0f);

  // Before the entry's first step nothing pulls at the wheel.
  name_entry_pending = 1;
  // 63.5 of the full 127 is a level of 0.5. It is still there after the update, so the update left
  // the force alone rather than writing zero.
  game::set_wheel_force(63.5f);
  game::steering_position = 1500;
  update_attract_wheel_force();
  EXPECT_FLOAT_EQ(force_feedback_level.load(), 0.5f);

  // No entry: the spring toward the centre, (0 - 640) >> 5 = -20.
  name_entry_active = 0;
  game::steering_position = 640;
  update_attract_wheel_force();
  EXPECT_FLOAT_EQ(force_feedback_level.load(), -20.0f / 127.0f);
  game::steering_position = 0;
  game::set_wheel_force(0.0f);
}

TEST_F(NameEntryTest, ADefaultNameIsCutToEightCharactersTheFontHas) {
  struct Case {
    const char* configured;
    const char* typed;
  };
  // Characters the font lacks are left out and the rest close up; the cut comes at eight kept
  // characters, so the last case ends at its colon.
  for (const Case& c : {Case{"ABCDEFGHIJK", "ABCDEFGH"}, Case{"A B{C}D", "ABCD"}, Case{"", ""},
                        Case{"a.b?c!d:e@f", "a.b?c!d:"}}) {
    start_name_from(c.configured);
    EXPECT_EQ(name(), c.typed) << c.configured;
    EXPECT_EQ(entered_name_length, static_cast<std::int16_t>(std::string(c.typed).size()));
    EXPECT_EQ(entered_name[8], '\0');
  }
}

TEST_F(NameEntryTest, EachMiddleColumnMovesOneGlyphAndTheEndColumnsHold) {
  struct Case {
    std::int16_t from_column;
    std::int32_t choice;
    std::int16_t cursor_moves;
  };
  // The cases fit one rule: hold both columns to 1 to 9, then move by their difference. From 0 to
  // 3 counts as 1 to 3, two glyphs; from 10 to 9 counts as 9 to 9, none.
  for (const Case& c : {Case{5, choice_for_column(6), 1}, Case{5, choice_for_column(2), -3}, Case{1, 0, 0},
                        Case{0, choice_for_column(1), 0}, Case{9, 12, 0}, Case{10, choice_for_column(9), 0},
                        Case{0, choice_for_column(3), 2}}) {
    place_cursor(20);
    name_wheel_column = c.from_column;
    step({.choice_of_13 = c.choice, .clock = 1000});
    EXPECT_EQ(name_entry_wheel.cursor, 20 + c.cursor_moves) << c.from_column << " -> " << c.choice;
  }
}

TEST_F(NameEntryTest, HeldAtAnEndTheStripRunsFasterTheFurtherTheWheelIsTurned) {
  struct Case {
    std::int32_t steering;
    int moves_in_a_second;
  };
  for (const Case& c : {Case{-2048, 19}, Case{-1418, 1}}) {
    place_cursor(end_glyph);
    name_repeat_interval = 50;
    std::uint32_t clock = 0;
    // Entering the end column is a step of its own, taken before start is read, so the count
    // covers only the repeats. They go toward lower glyphs, and starting from end_glyph leaves
    // room for them.
    step({.choice_of_13 = 0, .steering = c.steering, .clock = clock}); // into the end column
    const std::int16_t start = name_entry_wheel.cursor;
    // One step a millisecond. With an interval of 50, the 19 moves fit one every 51 ms: the 19th
    // at 969, the next not before 1020.
    for (clock = 1; clock <= 1000; ++clock) step({.choice_of_13 = 0, .steering = c.steering, .clock = clock});
    EXPECT_EQ(start - name_entry_wheel.cursor, c.moves_in_a_second) << c.steering;
    EXPECT_LT(name_entry_wheel.cursor, name_entry_wheel.first_visible + 9);
    EXPECT_GE(name_entry_wheel.cursor, name_entry_wheel.first_visible);
  }
}

TEST_F(NameEntryTest, AFullNameLeavesOnlyDeleteAndEnd) {
  start_name_from("ABCDEFGH");
  name_entry_started = 1;
  // Where the wheel stands among the 13 no longer matters, both ends included; the choice of two
  // alone picks, 0 for delete and 1 for end.
  for (std::int32_t choice : {0, 6, 12}) {
    step({.choice_of_13 = choice, .choice_of_2 = 0});
    EXPECT_EQ(name_entry_wheel.cursor, delete_glyph);
    step({.choice_of_13 = choice, .choice_of_2 = 1});
    EXPECT_EQ(name_entry_wheel.cursor, end_glyph);
  }
  step({.choice_of_13 = 12, .choice_of_2 = 0, .accelerator_pressed = true});
  EXPECT_EQ(name(), "ABCDEFG");
}

TEST_F(NameEntryTest, OnlyTheFirstFiveLettersAndDeletionsBeforeTheSixthRestartTheCountdown) {
  name_entry_started = 1;
  const auto restarted = [] { return game::countdown_duration() == 15000; };
  for (int letter = 1; letter <= 7; ++letter) {
    game::set_countdown(1000);
    select(static_cast<std::int16_t>(letter));
    // Letters typed count, not the name's length. The fourth letter is deleted again, so the sixth
    // only brings the name to five, yet it no longer restarts the countdown: a deletion gives no
    // restart back.
    EXPECT_EQ(restarted(), letter <= 5) << letter;
    if (letter == 4) {
      game::set_countdown(1000);
      select(delete_glyph);
      EXPECT_TRUE(restarted());
    }
  }
  game::set_countdown(1000);
  select(delete_glyph);
  EXPECT_FALSE(restarted());
  EXPECT_EQ(name(), "BCDFG");
}

TEST_F(NameEntryTest, TheAcceleratorAtAnEndDoesNothingAndAbortCommitsTheNameSoFar) {
  name_entry_started = 1;
  select(0);
  select(1);
  place_cursor(20);
  step({.choice_of_13 = 0, .accelerator_pressed = true, .clock = 1});
  EXPECT_EQ(name(), "AB");
  EXPECT_EQ(name_entry_active, 1);

  place_cursor(20);
  step({.choice_of_13 = choice_for_column(5), .abort_pressed = true});
  EXPECT_EQ(name_entry_active, 0);
  EXPECT_EQ(attract_step, 10);
  EXPECT_EQ(name(), "");
  EXPECT_EQ(name_entry_started, 0);
  // The entry takes its name before the typed name is emptied, and its time, mirror flag and car
  // match the globals set in the fixture.
  const BestTimeEntry& e = best_times_table[3][0];
  EXPECT_STREQ(e.name.data(), "AB");
  EXPECT_EQ(e.time_ms, 70000u);
  EXPECT_EQ(e.mirrored, 1);
  EXPECT_EQ(e.car_model, 5);
}

TEST_F(NameEntryTest, TheCountdownRunningOutCommitsEvenAnEmptyName) {
  name_entry_started = 1;
  // The wheel at an end blocks the accelerator, as in the test above, but not the countdown.
  step({.choice_of_13 = 0, .countdown_expired = true});
  EXPECT_EQ(name_entry_active, 0);
  EXPECT_EQ(best_times_table[3][0].time_ms, 70000u);
  EXPECT_STREQ(best_times_table[3][0].name.data(), "");
}

// A pedal held through the commit starts nothing in the attract sequence: it must come up first.
TEST_F(NameEntryTest, TheCommitDisarmsTheAcceleratorUntilThePedalComesUp) {
  name_entry_started = 1;
  game::set_accelerator_armed(true);
  step({.choice_of_13 = choice_for_column(5), .countdown_expired = true});
  ASSERT_EQ(name_entry_active, 0);
  game::frame_pedals[0].store(1.0f);
  EXPECT_FALSE(game::accelerator_pressed());
  game::frame_pedals[0].store(0.0f);
  // This call does work besides checking: it sees the pedal up and arms the accelerator again, so
  // without it the next press would be ignored.
  EXPECT_FALSE(game::accelerator_pressed());
  game::frame_pedals[0].store(1.0f);
  EXPECT_TRUE(game::accelerator_pressed());
  game::frame_pedals[0].store(0.0f);
  game::set_accelerator_armed(true);
}

} // namespace
} // namespace tvl::cgm
