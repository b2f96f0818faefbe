// The race HUD's shown values: split times, speeds, ghost slots.
#include "game/car_records.hpp"
#include "game/live_settings.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "neov/ghost_record.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_hud.hpp"

#include <gtest/gtest.h>

#include <memory>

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

// The results and standings name a ghost from its own record, whatever its lap count; a slot
// past the race's ghosts has no name.
TEST(RaceHud, AGhostOfAnotherLapCountIsNamedFromItsOwnRecord) {
  auto& slot = ghost_table.ghosts[0];
  if (!slot) slot = std::make_unique<GhostRecord>();
  reset_ghost_record(*slot);
  slot->laps = 5;
  slot->driver_name = {'A', 'R', 'C'};
  game::track_laps[0] = 2;
  game::current_track = 0;
  ghost_table.count = 1;
  set_race_ghost_count(1);
  EXPECT_EQ(race_slot_name(game::race_car_count), "ARC");
  EXPECT_EQ(race_slot_name(game::race_car_count + 1), "");
  set_race_ghost_count(0);
  ghost_table.count = 0;
}

TEST(RaceHud, ResultsMessagesCongratulateOnMilestonesElseGiveAHint) {
  const auto player = [](std::int32_t miles) {
    ResultsHintInputs in;
    in.signed_in = true;
    in.miles = miles;
    return in;
  };
  ResultsHintInputs guest;
  guest.miles = 150;
  ResultsHintInputs finished = player(50);
  finished.finished = true;
  ResultsHintInputs landings = finished;
  landings.landings = 4;
  ResultsHintInputs manual = player(50);
  manual.automatic = false;
  ResultsHintInputs clutching = manual;
  clutching.clutch_used = true;
  clutching.level = 2;
  ResultsHintInputs plain = player(50);
  const struct {
    const char* what;
    ResultsHintInputs in;
    std::int32_t first;
  } cases[] = {
      {"guest", guest, 69},
      {"100 miles", player(100), 78},
      {"120 miles", player(120), 78},
      {"121 miles", player(121), 0},
      {"2048 miles", player(2048), 0},
      {"2050 miles", player(2050), 93},
      {"2070 miles", player(2070), 0},
      {"10020 miles", player(10020), 99},
      {"finished", finished, 111},
      {"landings", landings, 105},
      {"manual", manual, 108},
      {"extreme", clutching, 114},
      {"nothing", plain, 0},
  };
  for (const auto& c : cases) {
    clutch_hint_shown = 0;
    EXPECT_EQ(results_message_first_line(c.in), c.first) << c.what;
    EXPECT_EQ(clutch_hint_shown, c.first == 108 ? 1 : 0) << c.what;
  }
}

TEST(RaceHud, StandingsListTheTakingPartPlayersCarsThenTheGhosts) {
  const struct {
    const char* what;
    std::uint8_t cabinets;
    std::array<std::int16_t, 8> kinds;
    std::int32_t ghosts;
    std::vector<std::uint8_t> rows;
  } cases[] = {
      {"alone with computer cars", 0x01, {2, 1, 1, 1, 1, 1, 1, 1}, 0, {0}},
      {"alone with two ghosts", 0x01, {2, 0, 0, 0, 0, 0, 0, 0}, 2, {0, 8, 9}},
      {"a player's car of a cabinet not taking part", 0x05, {2, 2, 2, 1, 0, 0, 0, 0}, 1, {0, 2, 8}},
      {"this cabinet watching", 0x06, {1, 2, 2, 0, 0, 0, 0, 0}, 0, {1, 2}},
  };
  const std::uint8_t saved = linked_cabinets;
  for (const auto& c : cases) {
    linked_cabinets = c.cabinets;
    for (std::size_t k = 0; k < 8; ++k) game::car_sim_records[k].slot_kind = c.kinds[k];
    set_race_ghost_count(c.ghosts);
    prepare_standings_list();
    EXPECT_EQ(standings_list(), c.rows) << c.what;
  }
  linked_cabinets = saved;
  set_race_ghost_count(0);
  for (auto& car : game::car_sim_records) car.slot_kind = 0;
}

} // namespace
} // namespace tvl::neov
