// The race HUD's shown values: split times, speeds, ghost slots.
#include "game/live_settings.hpp"
#include "neov/race_hud.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

TEST(RaceHud, SplitTimesDropTheMinutesBelowOneMinute) {
  const struct {
    std::int32_t ms;
    const char* shown;
  } cases[] = {{9500, "9\"500"}, {42100, "42\"100"}, {75300, "1'15\"300"}, {0, "0\"000"}};
  for (const auto& c : cases) EXPECT_EQ(split_time_text(c.ms), c.shown) << c.ms;
}

TEST(RaceHud, SpeedIsShownInWholeUnitsOfTheChosenSystem) {
  game::metric_units = 0;
  EXPECT_EQ(shown_speed(65.9f), 65);
  game::metric_units = 1;
  EXPECT_EQ(shown_speed(65.9f), 106);
  game::metric_units = 0;
}

TEST(RaceHud, GhostCountIsBoundedAndUnusedGhostSlotsHaveNoName) {
  set_race_ghost_count(20);
  EXPECT_EQ(race_ghost_count, max_race_ghosts);
  set_race_ghost_count(-3);
  EXPECT_EQ(race_ghost_count, 0);
  EXPECT_EQ(race_slot_name(8), "");
  EXPECT_EQ(race_slot_name(16), "");
}

} // namespace
} // namespace tvl::neov
