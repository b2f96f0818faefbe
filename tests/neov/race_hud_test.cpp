// The race HUD's shown values: split times, speeds, ghost slots.
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/live_settings.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "neov/car_ticks.hpp"
#include "neov/ghost_record.hpp"
#include "neov/link_slots.hpp"
#include "game/car_dynamics.hpp"
#include "game/game_clock.hpp"
#include "neov/game_modes.hpp"
#include "neov/race_hud.hpp"
#include "neov/track_progress.hpp"
#include "render/screen_quad.hpp"
#include "support/quad_list.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tvl::neov {
namespace {

// Below a minute the seconds stand without a leading zero, as in 9"500. From a minute on the
// minutes come first: 75300 ms is 60000 + 15300, shown as 1'15"300.
TEST(RaceHud, SplitTimesDropTheMinutesBelowOneMinute) {
  const struct {
    std::int32_t ms;
    const char* shown;
  } cases[] = {{9500, "9\"500"}, {42100, "42\"100"}, {75300, "1'15\"300"}, {0, "0\"000"}};
  for (const auto& c : cases) EXPECT_EQ(split_time_text(c.ms), c.shown) << c.ms;
}

// The speed comes in as miles an hour and is converted before the fraction is cut: 65.9 * 1.609 is
// 106.03, shown as 106. Cutting first would convert 65 and end below 105.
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
  // Slot 8 is where the ghosts start. The count was just bounded to zero, so neither it nor a slot
  // farther on belongs to a ghost.
  EXPECT_EQ(race_slot_name(8), "");
  EXPECT_EQ(race_slot_name(16), "");
}

// The results and standings name a ghost from its own record, whatever its lap count; a slot
// past the race's ghosts has no name.
TEST(RaceHud, AGhostOfAnotherLapCountIsNamedFromItsOwnRecord) {
  auto& slot = ghost_table.ghosts[0];
  // The ghost table outlives a single test, so its record may exist already. It is made when
  // missing and reset below, which keeps an earlier ghost's data out of this one.
  if (!slot) slot = std::make_unique<GhostRecord>();
  reset_ghost_record(*slot);
  slot->laps = 5;
  slot->driver_name = {'A', 'R', 'C'};
  // The track is set to two laps and the ghost to five, so a name looked up through the track's
  // lap count would not find this record.
  game::track_laps[0] = 2;
  game::current_track = 0;
  ghost_table.count = 1;
  set_race_ghost_count(1);
  EXPECT_EQ(race_slot_name(game::race_car_count), "ARC");
  EXPECT_EQ(race_slot_name(game::race_car_count + 1), "");
  set_race_ghost_count(0);
  ghost_table.count = 0;
}

// The 100 mile message holds from 100 to 120 miles inclusive and is gone at 121. The rows for
// finishing, landings and gears use 50 miles, which brings up no milestone, so the message there
// comes from the field under test.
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
  // Built on the finished case, so it also shows the order of the checks: with four landings the
  // landing message, 105, wins over the finishing one, 111.
  ResultsHintInputs landings = finished;
  landings.landings = 4;
  ResultsHintInputs manual = player(50);
  manual.automatic = false;
  // Still a manual gearbox, but the clutch has been used, so the clutch hint 108 no longer applies
  // and level 2 brings up 114 instead.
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
    // One bit a cabinet, the lowest for car 0: 0x05 means that cabinets 0 and 2 take part.
    std::uint8_t cabinets;
    // Kind 2 is a player's car and kind 1 a computer's. A car gets a row when its kind is 2 and
    // its cabinet's bit is set, so with 0x05 car 1 is left out although its kind is 2.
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
    // The rows are worked out here from the cabinets, the kinds and the ghost count, so these
    // three have to be set first.
    prepare_standings_list();
    EXPECT_EQ(standings_list(), c.rows) << c.what;
  }
  linked_cabinets = saved;
  set_race_ghost_count(0);
  for (auto& car : game::car_sim_records) car.slot_kind = 0;
}

// The standings follow each racer's race distance as the track's progress gives it: on a track
// without a lap length that is the car's own race distance, not the progress kept for lap counts.
TEST(RaceHud, StandingsSortByTheRacersTrackDistance) {
  game::game_mode = mode_race;
  // No track's progress is set up, which is the case without a lap length.
  progress_track = -1;
  linked_cabinets = 0x03;
  game::car_sim_records[0].slot_kind = 2;
  game::car_sim_records[1].slot_kind = 2;
  prepare_standings_list();
  // The list starts in car order, so the swapped order at the end can only come from the drawing
  // call.
  ASSERT_EQ(standings_list(), (std::vector<std::uint8_t>{0, 1}));
  // The two sources of distance are set against each other: the lap progress puts car 0 ahead, 900
  // to 100, and the race records put car 1 ahead by the same numbers. The final order tells which
  // one was used.
  car_progress[0].distance = 900.0f;
  car_progress[1].distance = 100.0f;
  game::car_race_records[0].track_distance = 100.0f;
  game::car_race_records[1].track_distance = 900.0f;
  tvl::test::QuadList quads("0123456789/ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 9);
  // Drawing sorts the prepared list in place, so the order is read back after it.
  draw_standings_list(quads, 0x10000);
  EXPECT_EQ(standings_list(), (std::vector<std::uint8_t>{1, 0})) << "car 1 is ahead";
}

// On a window wider than 4:3 the texts at the right edge move out to it with the minimap, the
// gear and the coin counter, rather than staying where a 4:3 screen has its edge.
TEST(RaceHud, TheCountdownPlaceAndStandingsKeepToTheRightEdge) {
  const std::uint16_t saved_mode = game::game_mode;
  const std::uint8_t saved_cabinets = linked_cabinets;
  game::game_mode = mode_race;
  explorer_race = 0;
  game::hold_race_timer = false;
  game::set_countdown_remaining(30000);
  game::human_car_list.count = 1;
  game::drone_car_list.count = 1;
  linked_cabinets = 0x01;
  game::car_sim_records[0].slot_kind = 2;
  prepare_standings_list();
  const struct {
    const char* what;
    std::function<void(tvl::test::QuadList&)> draw;
  } cases[] = {
      {"countdown", [](tvl::test::QuadList& q) { draw_countdown_timer(q, 0x10000); }},
      {"place", [](tvl::test::QuadList& q) { draw_race_position(q); }},
      {"standings", [](tvl::test::QuadList& q) { draw_standings_list(q, 0x10000); }},
  };
  for (const auto& c : cases) {
    tvl::test::QuadList quads("0123456789/ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 9);
    c.draw(quads);
    // Without this check a text that drew nothing would pass, since the loop below would have no
    // quads to look at.
    ASSERT_FALSE(quads.quads.empty()) << c.what;
    for (const ScreenQuad& q : quads.quads) EXPECT_NE(q.flags & quad_anchor_right, 0) << c.what;
  }
  game::game_mode = saved_mode;
  linked_cabinets = saved_cabinets;
  game::human_car_list.count = 0;
  game::drone_car_list.count = 0;
  game::car_sim_records[0].slot_kind = 0;
  // The list is rebuilt after the car's kind is cleared, or it would go on holding car 0's row for
  // later tests.
  prepare_standings_list();
}

// The results list the finishers by time; with several cars in the race a ghost ahead takes no
// place of its own, and each of the first eight candidates is the car of its cabinet.
TEST(RaceHud, ResultsPlacesCloseUpAfterAGhostInARaceOfSeveralCars) {
  // With one human a ghost takes a place like a car: 55000, 60000 and 65000 give ghost, car, ghost
  // the places 1, 2, 3. With two, a ghost is given the number of cars ahead of it: 0 in front of
  // both, and 1 between them, the same as the leading car's.
  const struct {
    const char* what;
    std::int16_t humans;
    std::array<std::uint8_t, 2> cabinet_slots;
    // Finish times of cars 0 and 1 and ghosts 8 and 9 (0 none).
    std::array<std::int32_t, 4> times;
    // Places of cars 0 and 1 and ghosts 8 and 9 (255 not listed).
    std::array<std::uint8_t, 4> places;
  } cases[] = {
      {"alone with two ghosts", 1, {0, 1}, {60000, 0, 55000, 65000}, {2, 255, 1, 3}},
      {"two players behind a ghost", 2, {0, 1}, {60000, 70000, 50000, 0}, {1, 2, 0, 255}},
      {"a ghost between two players", 2, {0, 1}, {50000, 70000, 60000, 0}, {1, 2, 1, 255}},
      {"equal times keep candidate order", 2, {0, 1}, {60000, 60000, 0, 0}, {1, 2, 255, 255}},
      {"cabinet 0 drives car 1", 2, {1, 0}, {60000, 60000, 0, 0}, {2, 1, 255, 255}},
  };
  const auto saved_slots = race_slot_table;
  const auto saved_map = link_cabinet.cabinet_to_race_slot;
  const auto saved_humans = game::human_car_list.count;
  for (const auto& c : cases) {
    race_slot_table = {};
    race_slot_table[0].driver = 0;
    race_slot_table[1].driver = 0;
    // Candidates are tried in cabinet order through this map, which decides equal times. With
    // cabinet 0 on car 1, both at 60000, car 1 is met first and takes place 1, leaving place 2 to
    // car 0.
    link_cabinet.cabinet_to_race_slot = {c.cabinet_slots[0], c.cabinet_slots[1], 2, 3, 4, 5, 6, 7};
    game::human_car_list.count = c.humans;
    game::drone_car_list.count = 0;
    game::car_race_records[0].race_time_ms = c.times[0];
    game::car_race_records[1].race_time_ms = c.times[1];
    set_race_ghost_count(2);
    // Ghost times are read from this store, so it is emptied first to keep the previous case's
    // finishes out. The cars' times come from their race records above.
    remembered_finish_times.fill(0);
    // The ghosts' finishes as first seen.
    remembered_finish_times[8] = c.times[2];
    remembered_finish_times[9] = c.times[3];
    // The call fills the places by race slot and also returns the place of the player's own car,
    // car 0 here.
    const std::int32_t player = list_finish_order();
    EXPECT_EQ(player, c.places[0] == 255 ? 0 : c.places[0]) << c.what;
    const std::array<std::size_t, 4> slots{0, 1, 8, 9};
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_EQ(finish_order[slots[k]], c.places[k]) << c.what << " slot " << slots[k];
  }
  race_slot_table = saved_slots;
  link_cabinet.cabinet_to_race_slot = saved_map;
  game::human_car_list.count = saved_humans;
  game::car_race_records[0].race_time_ms = 0;
  game::car_race_records[1].race_time_ms = 0;
  remembered_finish_times.fill(0);
  set_race_ghost_count(0);
}

} // namespace
} // namespace tvl::neov
