// The attract tables' rows and paging, the free-game target texts, the race messages' fade, the
// scene events received over the link, the finish-line list and the effect fade.
#include "audio/neov/music_control.hpp"
#include "core/settings_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/attract_tables.hpp"
#include "neov/attract_texts.hpp"
#include "game/car_records.hpp"
#include "neov/dob_actions.hpp"
#include "neov/dob_instance.hpp"
#include "neov/dob_scene.hpp"
#include "neov/player_profile.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/effect_events.hpp"
#include "neov/car_ticks.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/race_messages.hpp"
#include "neov/record_globals.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

namespace tvl::neov {
namespace {

// Entries 0 to 9 are the ten listed rows and entry 100 holds the latest result. The latest adds an
// eleventh row when it is set and is not the same as one of the ten.
TEST(AttractTables, TheLatestResultIsListedOnceAndEmptyTimesShowTheBlank) {
  ScoreTable table{};
  EXPECT_EQ(best_times_row_count(table), 10) << "no latest result";
  table[3] = {0x30001, 150000, 0};
  table[100] = table[3];
  EXPECT_EQ(best_times_row_count(table), 10) << "already among the top ten";
  // A slower time and a different last field make this entry differ from the one in the top ten.
  table[100] = {0x30001, 190000, 1};
  EXPECT_EQ(best_times_row_count(table), 11) << "shown as an eleventh row";
  // A time of zero marks an empty entry, so it gets the blank pattern instead of a row of zeros.
  EXPECT_EQ(format_time_or_blank(0), " `  ^   ");
  EXPECT_NE(format_time_or_blank(150000), format_time_or_blank(0));
}

TEST(AttractTables, ButtonsPageTracksAndKinds) {
  // View 1 pages back a track, view 2 goes on to the next kind of table and view 3 pages forward a
  // track.
  constexpr std::uint32_t view1 = 1u << 5, view2 = 1u << 6, view3 = 1u << 7;
  shown_table_track = 0;
  shown_table_column = 0;
  best_times_page = {};
  handle_best_times_buttons(view1);
  EXPECT_EQ(shown_table_track, 0) << "back from the first track stays there";
  handle_best_times_buttons(view2);
  EXPECT_EQ(shown_table_column, 1);
  // Track 6 is the last of seven. Paging is not symmetric: forward from here goes round to 0,
  // while back from 0 does not go round to 6.
  shown_table_track = 6;
  handle_best_times_buttons(view3);
  EXPECT_EQ(shown_table_track, 0) << "forward from the last track wraps";
  EXPECT_EQ(shown_table_column, 1) << "the chosen kind stays";
  // Column 7 is the last kind, and the step from it goes round to 0 as the tracks do.
  shown_table_column = 7;
  advance_best_times_kind(false);
  EXPECT_EQ(shown_table_column, 0);
}

// Three laps is the ordinary case and adds nothing after the time, hence the search for a space.
// Other counts follow a space as a full number: 12 made as a single character from '0' would come
// out as '<'.
TEST(AttractTexts, FreeGameTargetsShowTheirLapCountUnlessThree) {
  EXPECT_EQ(free_game_target_text(95000, 3).find(' '), std::string::npos);
  EXPECT_TRUE(free_game_target_text(95000, 5).ends_with(" 5"));
  EXPECT_TRUE(free_game_target_text(95000, 12).ends_with(" 12")) << "not the characters after '9'";
}

// The alpha holds at 255 for 1500 ms and then falls in a line to nothing at 2500 ms. At 2000 ms
// half of the fade is left: 255 * 500 / 1000 = 127 with the fraction cut, and the shadow goes from
// 80 to 40 at the same rate.
TEST(RaceMessages, MessagesStayFor1500MsAndFadeOverTheNextSecond) {
  const struct {
    std::uint32_t after;
    bool expired;
    std::uint32_t alpha, shadow;
  } cases[] = {{0, false, 255, 80},
               {1500, false, 255, 80},
               {2000, false, 127, 40},
               {2500, true, 0, 0},
               {9000, true, 0, 0}};
  for (const auto& c : cases) {
    const MessageFade f = message_fade(100000, 100000 + c.after);
    EXPECT_EQ(f.expired, c.expired) << c.after;
    EXPECT_EQ(f.alpha, c.alpha) << c.after;
    EXPECT_EQ(f.shadow_alpha, c.shadow) << c.after;
  }
  EXPECT_EQ(cheat_kind_text(2), "Unlocked");
  // A kind without a text of its own falls back to "Unknown".
  EXPECT_EQ(cheat_kind_text(7), "Unknown");
}

// Timers, trigger actions and dobs live in globals shared by the whole test program. The reset
// before a test gives it empty tables with dobs numbered from 0, and the one after keeps its
// leftovers from the next test.
class SceneEvents : public ::testing::Test {
protected:
  void SetUp() override { reset_scene_runtime(); }
  void TearDown() override { reset_scene_runtime(); }
};

TEST_F(SceneEvents, ReceivedEventsAreCheckedBeforeTheyAreScheduled) {
  const std::int32_t now = static_cast<std::int32_t>(game::clock_ticks());
  // The first value is the sender's clock and the second the kind of event. This message is the
  // valid one, and the cases below change one thing in it.
  const std::vector<std::uint8_t> good = scene_event_bytes({now, 3, 1, 2}, 1);
  const std::size_t before = pending_scene_timer_count();
  EXPECT_TRUE(receive_scene_event(1, good));
  EXPECT_EQ(pending_scene_timer_count(), before + 1);

  // One byte short of a full message, so it is refused as a whole and not read in part.
  std::vector<std::uint8_t> short_message(good.begin(), good.end() - 1);
  EXPECT_FALSE(receive_scene_event(1, short_message));
  EXPECT_FALSE(receive_scene_event(1, scene_event_bytes({now, 9, 1, 2}, 1))) << "kinds above 8 are dropped";
  // A parameter takes four bytes, so three are refused and the four further down are accepted.
  const std::uint8_t three[3] = {1, 2, 3};
  EXPECT_FALSE(receive_scene_event(1, scene_event_bytes({now, 3, 1, 2}, 1, three))) << "a broken parameter";
  const std::uint8_t parameter[4] = {7, 0, 0, 0};
  EXPECT_TRUE(receive_scene_event(1, scene_event_bytes({now, 3, 1, 2}, 1, parameter)));
  // A peer clock far off schedules nothing far ahead or in the past.
  EXPECT_TRUE(
      receive_scene_event(1, scene_event_bytes({std::numeric_limits<std::int32_t>::min(), 3, 1, 2}, 1)));
  EXPECT_TRUE(
      receive_scene_event(1, scene_event_bytes({std::numeric_limits<std::int32_t>::max(), 3, 1, 2}, 1)));
  // Four messages were accepted: the plain one, the one with a parameter and the two with extreme
  // clocks. The three refused ones must leave no timer behind, and the extreme clocks must still
  // leave one each.
  EXPECT_EQ(pending_scene_timer_count(), before + 4);
}

TEST_F(SceneEvents, TrackItemsShowOnlyThoseTheSignedInPlayerHasNotFound) {
  // Three coins numbered 0, 1 and 120 on dobs 0, 1 and 2; the player found coin 1 on track 2.
  for (std::int32_t n = 0; n < 3; ++n) {
    DobInstance* dob = DobInstance::acquire();
    ASSERT_NE(dob, nullptr);
    // The third coin gets number 120, past what the profile's found set can hold, to show that
    // such a number is hidden and not looked up.
    const std::int32_t number = n == 2 ? 120 : n;
    add_named_trigger_action(fmt::format("COIN{}", n), 0, 1, trigger_on_enter, dob_coin,
                             static_cast<std::uint16_t>(dob->index()), &number);
  }
  PlayerProfile profile{};
  PlayerProfile::mark_track_item(&profile, 2, 1);
  PlayerProfile* const saved = current_profile;
  current_profile = &profile;
  const std::int32_t saved_track = game::current_track;
  game::current_track = 2;
  // A stale count that the setup has to replace. Had it been added to, the result would be 6 and
  // not 1.
  coins_collected = 5;

  setup_track_items(true);
  EXPECT_EQ(coins_collected, 1) << "the count starts from the profile's found items";
  EXPECT_EQ(dob_instances[0].active, 1);
  EXPECT_EQ(dob_instances[1].active, 0) << "already found";
  EXPECT_EQ(dob_instances[2].active, 0) << "beyond the found set";
  const std::int32_t one = 1;
  dob_action_coin(1, 0, &one);
  EXPECT_EQ(coins_collected, 1) << "a hidden item cannot be collected";
  // The coin number is the same as in the call before and only the dob differs. Dob 1 is hidden
  // and dob 0 shown, so it is the dob's active state that decides whether the coin counts.
  dob_action_coin(0, 0, &one);
  EXPECT_EQ(coins_collected, 2);

  setup_track_items(false);
  EXPECT_EQ(coins_collected, 0) << "a guest or a demo race finds nothing";
  EXPECT_EQ(dob_instances[0].active, 0);

  // The profile is a local variable, so the global pointer has to leave it before the test
  // returns.
  current_profile = saved;
  game::current_track = saved_track;
  coins_collected = 0;
}

// The items show to a signed-in player racing alone in a race that counts: not in practice, not
// with other cabinets, not to a guest and not in a demo race.
TEST(TrackItems, ShowOnlyToASignedInPlayerRacingAloneOutsidePractice) {
  PlayerProfile profile{};
  PlayerProfile* const saved = current_profile;
  struct Case {
    std::uint8_t practice;
    std::uint32_t cabinets;
    std::uint16_t mode;
    bool signed_in;
    bool shown;
  };
  // The first case meets the conditions in full. Each of the others changes a single one:
  // practice, a second cabinet (mask 3), the attract mode, or no sign-in. A failing row therefore
  // names the condition at fault.
  for (const Case c : {Case{0, 1, mode_pre_race, true, true}, Case{1, 1, mode_pre_race, true, false},
                       Case{0, 3, mode_pre_race, true, false}, Case{0, 1, mode_attract, true, false},
                       Case{0, 1, mode_pre_race, false, false}}) {
    practice_race = c.practice;
    linked_cabinets = c.cabinets;
    game::game_mode = c.mode;
    // Being a guest is expressed by pointing at the player table's guest profile, not by a null
    // pointer.
    current_profile = c.signed_in ? &profile : &player_table.guest;
    EXPECT_EQ(track_items_shown(), c.shown) << int(c.practice) << " " << c.cabinets << " " << c.mode;
  }
  current_profile = saved;
  practice_race = 0;
  linked_cabinets = 0;
  game::game_mode = 0;
}

TEST(CarMotion, TheResetClearsTheSumsAndCollisionForcesOnly) {
  // The fields start with values other than zero, so a zero afterwards is the work of the clearing
  // call, and a kept value shows that the call left the field alone.
  game::CarSimRecord car{};
  car.force_sum = car.torque_sum = car.linear_accel = car.angular_accel = {1.0f, 2.0f, 3.0f};
  car.collision_force = car.collision_force_max = car.collision_force_min = {4.0f, 5.0f, 6.0f};
  car.velocity = {7.0f, 8.0f, 9.0f};
  car.surface_kind.fill(6);
  clear_car_motion(car);
  for (const game::Vec3& v : {car.force_sum, car.torque_sum, car.linear_accel, car.angular_accel,
                              car.collision_force, car.collision_force_max, car.collision_force_min}) {
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
  }
  EXPECT_EQ(car.velocity.y, 8.0f) << "the car keeps its speed";
  EXPECT_EQ(car.surface_kind[3], 6) << "and the road it stands on";
}

// A step up is 0.04 and a step down 0.03, so the effect comes in faster than it goes.
TEST(EffectFade, TheLevelClimbsWhileWantedAndFallsAfter) {
  effect_level = 0.0f;
  game::game_mode = 8;
  game::demo_race = 0;
  game::car_race_records[game::viewed_car].flags |= 0x10;
  update_effect_fade();
  EXPECT_FLOAT_EQ(effect_level, 0.04f);
  update_effect_fade();
  EXPECT_FLOAT_EQ(effect_level, 0.08f);
  // About 25 steps from zero reach 1, so 40 more are enough to get to the top and stay there.
  for (int i = 0; i < 40; ++i) update_effect_fade();
  EXPECT_GT(effect_level, 1.0f);
  const float top = effect_level;
  update_effect_fade();
  EXPECT_EQ(effect_level, top) << "stops once above 1";
  // Both bits are cleared because either one asks for the effect: this test raises it with 0x10
  // and the next with 0x20.
  game::car_race_records[game::viewed_car].flags &= ~0x30u;
  update_effect_fade();
  EXPECT_FLOAT_EQ(effect_level, 0.97f);
  update_effect_fade();
  EXPECT_FLOAT_EQ(effect_level, 0.94f);
  // From 0.94 the level needs 32 steps of 0.03 to reach the bottom, and 40 leave some to spare.
  for (int i = 0; i < 40; ++i) update_effect_fade();
  EXPECT_LE(effect_level, 0.0f);
  game::game_mode = 0;
}

// The newer game's sound step carries the fade: one step a frame, with no other caller.
TEST(EffectFade, TheSoundStepFadesTheEchoOnceAFrame) {
  effect_level = 0.0f;
  game::game_mode = 8;
  game::demo_race = 0;
  game::car_race_records[game::viewed_car].flags |= 0x20;
  update_sound_manager(AudioSettings{});
  // A single step is 0.04. If the sound step ran the fade twice this would be 0.08, and if it left
  // the fade to another caller it would still be 0.
  EXPECT_FLOAT_EQ(effect_level, 0.04f);
  game::car_race_records[game::viewed_car].flags &= ~0x30u;
  update_sound_manager(AudioSettings{});
  // One step down from 0.04 takes off 0.03 and leaves 0.01.
  EXPECT_FLOAT_EQ(effect_level, 0.01f);
  game::game_mode = 0;
}

} // namespace
} // namespace tvl::neov
