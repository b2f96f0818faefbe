// The attract tables' rows and paging, the free-game target texts, the race messages' fade, the
// scene events received over the link, the finish-line list and the effect fade.
#include "audio/neov/music_control.hpp"
#include "core/settings_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/attract_tables.hpp"
#include "neov/attract_texts.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/effect_events.hpp"
#include "neov/race_messages.hpp"
#include "neov/record_globals.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tvl::neov {
namespace {

TEST(AttractTables, TheLatestResultIsListedOnceAndEmptyTimesShowTheBlank) {
  ScoreTable table{};
  EXPECT_EQ(best_times_row_count(table), 10) << "no latest result";
  table[3] = {0x30001, 150000, 0};
  table[100] = table[3];
  EXPECT_EQ(best_times_row_count(table), 10) << "already among the top ten";
  table[100] = {0x30001, 190000, 1};
  EXPECT_EQ(best_times_row_count(table), 11) << "shown as an eleventh row";
  EXPECT_EQ(format_time_or_blank(0), " `  ^   ");
  EXPECT_NE(format_time_or_blank(150000), format_time_or_blank(0));
}

TEST(AttractTables, ButtonsPageTracksAndKinds) {
  constexpr std::uint32_t view1 = 1u << 5, view2 = 1u << 6, view3 = 1u << 7;
  shown_table_track = 0;
  shown_table_column = 0;
  best_times_page = {};
  handle_best_times_buttons(view1);
  EXPECT_EQ(shown_table_track, 0) << "back from the first track stays there";
  handle_best_times_buttons(view2);
  EXPECT_EQ(shown_table_column, 1);
  shown_table_track = 6;
  handle_best_times_buttons(view3);
  EXPECT_EQ(shown_table_track, 0) << "forward from the last track wraps";
  EXPECT_EQ(shown_table_column, 1) << "the chosen kind stays";
  shown_table_column = 7;
  advance_best_times_kind(false);
  EXPECT_EQ(shown_table_column, 0);
}

TEST(AttractTexts, FreeGameTargetsShowTheirLapCountUnlessThree) {
  EXPECT_EQ(free_game_target_text(95000, 3).find(' '), std::string::npos);
  EXPECT_TRUE(free_game_target_text(95000, 5).ends_with(" 5"));
  EXPECT_TRUE(free_game_target_text(95000, 12).ends_with(" 12")) << "not the characters after '9'";
}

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
  EXPECT_EQ(cheat_kind_text(7), "Unknown");
}

class SceneEvents : public ::testing::Test {
protected:
  void SetUp() override { reset_dob_scene(); }
  void TearDown() override { reset_dob_scene(); }
};

TEST_F(SceneEvents, ReceivedEventsAreCheckedBeforeTheyAreScheduled) {
  const std::int32_t now = static_cast<std::int32_t>(game::clock_ticks());
  const std::vector<std::uint8_t> good = scene_event_bytes({now, 3, 1, 2}, 1);
  const std::size_t before = pending_scene_event_count();
  EXPECT_TRUE(receive_scene_event(1, good));
  EXPECT_EQ(pending_scene_event_count(), before + 1);

  std::vector<std::uint8_t> short_message(good.begin(), good.end() - 1);
  EXPECT_FALSE(receive_scene_event(1, short_message));
  EXPECT_FALSE(receive_scene_event(1, scene_event_bytes({now, 9, 1, 2}, 1))) << "kinds above 8 are dropped";
  const std::uint8_t three[3] = {1, 2, 3};
  EXPECT_FALSE(receive_scene_event(1, scene_event_bytes({now, 3, 1, 2}, 1, three))) << "a broken parameter";
  const std::uint8_t parameter[4] = {7, 0, 0, 0};
  EXPECT_TRUE(receive_scene_event(1, scene_event_bytes({now, 3, 1, 2}, 1, parameter)));
  // A peer clock far off schedules nothing far ahead or in the past.
  EXPECT_TRUE(
      receive_scene_event(1, scene_event_bytes({std::numeric_limits<std::int32_t>::min(), 3, 1, 2}, 1)));
  EXPECT_TRUE(
      receive_scene_event(1, scene_event_bytes({std::numeric_limits<std::int32_t>::max(), 3, 1, 2}, 1)));
  EXPECT_EQ(pending_scene_event_count(), before + 4);
}

TEST(FinishLines, TheListKeepsTenEntriesAndLogsTheSurplusOnce) {
  finish_lines = {};
  test::LogCapture log;
  for (std::int32_t i = 0; i < 13; ++i) register_finish_line(no_asset, i, 0);
  EXPECT_EQ(finish_lines.count, finish_line_capacity);
  EXPECT_EQ(finish_lines.entries[9].node, 9);
  EXPECT_EQ(log.count("finish-line objects"), 1u);
  show_finish_texture();
  EXPECT_EQ(finish_lines.count, 0u);
}

TEST(EffectFade, TheLevelClimbsWhileWantedAndFallsAfter) {
  effect_level = 0.0f;
  game::game_mode = 8;
  game::demo_race = 0;
  game::car_race_records[game::viewed_car].flags |= 0x10;
  update_effect_fade();
  EXPECT_FLOAT_EQ(effect_level, 0.04f);
  update_effect_fade();
  EXPECT_FLOAT_EQ(effect_level, 0.08f);
  for (int i = 0; i < 40; ++i) update_effect_fade();
  EXPECT_GT(effect_level, 1.0f);
  const float top = effect_level;
  update_effect_fade();
  EXPECT_EQ(effect_level, top) << "stops once above 1";
  game::car_race_records[game::viewed_car].flags &= ~0x30u;
  update_effect_fade();
  EXPECT_FLOAT_EQ(effect_level, 0.97f);
  update_effect_fade();
  EXPECT_FLOAT_EQ(effect_level, 0.94f);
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
  EXPECT_FLOAT_EQ(effect_level, 0.04f);
  game::car_race_records[game::viewed_car].flags &= ~0x30u;
  update_sound_manager(AudioSettings{});
  EXPECT_FLOAT_EQ(effect_level, 0.01f);
  game::game_mode = 0;
}

} // namespace
} // namespace tvl::neov
