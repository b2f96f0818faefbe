// Race finish: the finishing order with its tie-breaks, the end of the race, and the race over
// step writing the result into the player's profile and the fast-time tables.
#include "neov/race_finish.hpp"

#include "game/car_dynamics.hpp"
#include "neov/cheats.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/entry_phases.hpp"
#include "neov/player_table.hpp"
#include "neov/race_keypad.hpp"
#include "neov/players_file.hpp"
#include "neov/score_tables.hpp"
#include "race_fixture.hpp"
#include "records_fixture.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

// Each test starts with a built solo grid, the human in car 0 and computer cars in 1 to 3, and
// with no finish, link or cheat state left from an earlier test.
class RaceFinishTest : public tvl::test::RaceTest {
protected:
  void SetUp() override {
    // The base set-up has to come first: it clears the car records and the race slot rows, so a
    // grid built before it would be wiped.
    tvl::test::RaceTest::SetUp();
    reset_finish_order();
    link_finish = {};
    cheat_used = 0;
    assign_solo_race_slots(3);
    build_race_grid();
  }
};

TEST_F(RaceFinishTest, FinishedCarsOrderByValueThenTieBreakThenCarNumberAndRacingCarsFollow) {
  // Values planted before the finish must not count. Car 3's 100 gives way to the 4000 it finishes
  // with, and car 0's 50, lower than any finisher's, still leaves it last because it is racing.
  game::car_race_records[3].finish_value = 100;
  game::car_race_records[0].finish_value = 50;
  // The calls come out of order on purpose: car 2 is reported first, yet its 5000 puts it behind
  // the two cars at 4000. Of those, car 1 leads car 3 by its lower number.
  finish_car_race(2, 5000, false);
  finish_car_race(1, 4000, false);
  finish_car_race(3, 4000, false);
  EXPECT_EQ(game::car_race_records[1].race_position, 0);
  EXPECT_EQ(game::car_race_records[3].race_position, 1);
  EXPECT_EQ(game::car_race_records[2].race_position, 2);
  EXPECT_EQ(game::car_race_records[0].race_position, 3);

  // The human car's equal value yields to a lower link tie-break byte only.
  link_finish[0].tie_break = 9;
  // Car 0 has the lowest number of the three now tied at 4000, so only its tie-break of 9 keeps it
  // behind cars 1 and 3. It still passes car 2's 5000 and takes position 2.
  finish_car_race(0, 4000, false);
  EXPECT_EQ(game::car_race_records[1].race_position, 0);
  EXPECT_EQ(game::car_race_records[3].race_position, 1);
  EXPECT_EQ(game::car_race_records[0].race_position, 2);
  // A repeated value changes nothing.
  game::car_race_records[0].finished = 0;
  // The flag was cleared by hand so that a call that did any work would show by setting it again.
  finish_car_race(0, 4000, false);
  EXPECT_EQ(game::car_race_records[0].finished, 0);
}

TEST_F(RaceFinishTest, FirstHumanFinisherLeavesTheOthersFiveSecondsAndEndGoesToRaceOver) {
  game::set_countdown(60000);
  finish_car_race(1, 3000, false);
  EXPECT_GT(game::countdown_remaining(), 50000) << "a computer car does not shorten the race";
  finish_car_race(0, 3500, false);
  EXPECT_LE(game::countdown_remaining(), 5000);
  EXPECT_EQ(game::race_ended, 1);

  // The third argument asks for the race's end, and it changes the mode only while a race mode is
  // running. The same call is made in both modes to show the difference.
  game::game_mode = mode_attract;
  finish_car_race(0, 0, true);
  EXPECT_EQ(game::game_mode, mode_attract) << "outside the race modes";
  game::game_mode = mode_race;
  finish_car_race(0, 0, true);
  EXPECT_EQ(game::game_mode, mode_race_over);
}

TEST_F(RaceFinishTest, FinishTimesOfTheSlotsFinishTheirCars) {
  // Only the time is set here; the update step finds it and finishes the car with it as the value.
  // Cars without a time must stay unfinished, since a value of 0 would sort ahead of 61234.
  game::car_race_records[2].race_time_ms = 61234;
  update_race_finish();
  EXPECT_EQ(game::car_race_records[2].finished, 1);
  EXPECT_EQ(game::car_race_records[2].finish_value, 61234u);
  EXPECT_EQ(game::car_race_records[2].race_position, 0);
  race_slot_table[4].driver = driver_empty;
  EXPECT_EQ(race_slot_finish_time(4), 0);
  EXPECT_EQ(race_slot_finish_time(9), 0) << "no ghost runs";
}

class RaceOverTest : public RaceFinishTest {
protected:
  // The finished player's race record would stop the car of a later test's physics rig.
  void TearDown() override {
    game::car_race_records[0] = {};
    RaceFinishTest::TearDown();
  }
  // The order of these members matters: the config takes its path from the directory and the save
  // folder is built on the config, so each must exist before the next.
  tvl::test::TempDir dir;
  Config config{dir.path() / "tarnvale.toml", true};
  SaveDataFolder folder{config};
};

TEST_F(RaceOverTest, ResultGoesIntoTheProfileAndTheFastTimeTables) {
  test::forget_loaded_records();
  // This points a global at a member of the fixture, so the test sets it back to null before the
  // fixture is destroyed.
  records_save_folder = &folder;
  test::write_file(dir.path() / "neovis" / "PLAYERS" / "players.rwm",
                   test::players_file(25, {test::make_profile("ANN", "5551234567")}));
  load_players_file();
  PlayerProfile* ann = sign_in_player(make_phone_key("5551234567"));
  ASSERT_NE(ann, nullptr);
  // Taken before the result is recorded, because that raises the mileage in the very profile ann
  // points to.
  const std::int32_t miles_before = ann->mileage;
  select_state.track = 0;
  track_laps_options[1][0] = 3;
  // Only whole miles are credited: 4.7 driven adds 4 to the profile.
  game::car_sim_records[0].trip_miles = 4.7f;
  game::car_race_records[0].race_time_ms = 95000;
  game::car_race_records[0].finished = 1;

  game::game_mode = mode_race_over;
  record_race_result();
  EXPECT_EQ(game::game_mode, mode_results);
  EXPECT_EQ(race_result.race_time, 95000);
  EXPECT_EQ(race_result.race_miles, 4);
  EXPECT_EQ(race_result.total_miles, miles_before + 4);
  EXPECT_EQ(race_result.phone, ann->phone);
  EXPECT_EQ((race_result.descriptor >> 16) & 31u, 3u);
  EXPECT_EQ(ann->mileage, miles_before + 4);
  EXPECT_EQ(score_tables.tracks[0][0].race[0].value, 95000);

  // The results wait for their countdown, then save the players and return to the attract mode.
  run_results(false);
  EXPECT_EQ(game::game_mode, mode_results);
  run_results(true);
  EXPECT_EQ(game::game_mode, mode_attract);
  EXPECT_EQ(pending_attract_step, 17);
  // Dropping the loaded records and reading the file again proves that the mileage reached the
  // disk. The profile is looked up afresh rather than through the earlier pointer.
  test::forget_loaded_records();
  load_players_file();
  EXPECT_EQ(find_player_by_phone(make_phone_key("5551234567"))->mileage, miles_before + 4);
  test::forget_loaded_records();
  records_save_folder = nullptr;
}

// The next race starts from a fresh link: nothing of the last race's grid, master, participants,
// finish or counted car states is left once the results end, and its select screens come in as
// the first race's did.
TEST_F(RaceOverTest, TheResultsEndWithTheLinkClearedOfTheRace) {
  records_save_folder = &folder;
  // Two separate cars get counts, so a clearing that stopped after car 0 would be noticed.
  game::car_send_counters[0] = {41000, 120, 30};
  game::car_send_counters[5] = {40990, 7, 2};
  overlay_last_phase = phase_transmission;
  overlay_start_time = 31000;
  // Cabinet 0 is a real master, so the cleared state is the no-cabinet number and not zero.
  link_cabinet.master_cabinet = 0;
  LinkSlot& own = link_cabinet.slots[0];
  own.state[link_state_slot_mask] = 0x03;
  own.state[link_state_finished] = 1;
  link_cabinet.set_state_u32(0, link_state_finish_times, 61234u << 3);
  // Without a filled row beforehand, the check for empty rows below would pass even if nothing
  // cleared them.
  ASSERT_NE(race_slot_table[1].driver, driver_empty) << "the race's grid";
  game::game_mode = mode_results;

  run_results(false);
  EXPECT_EQ(link_cabinet.master_cabinet, 0) << "kept while the results wait";
  run_results(true);
  EXPECT_EQ(game::game_mode, mode_attract);
  EXPECT_EQ(link_cabinet.master_cabinet, game::no_cabinet_number);
  EXPECT_EQ(own.state[link_state_slot_mask], 0);
  EXPECT_EQ(own.state[link_state_finished], 0);
  // The finish times clear to all ones, unlike the state bytes above, which clear to 0.
  EXPECT_EQ(link_cabinet.state_u32(0, link_state_finish_times), 0xFFFFFFFFu);
  for (std::size_t k = 0; k < race_slot_table.size(); ++k) {
    EXPECT_EQ(race_slot_table[k].driver, driver_empty) << "row " << k;
    EXPECT_EQ(race_slot_table[k].grid_position, 0) << "row " << k;
  }
  for (const game::CarSendCounters& c : game::car_send_counters) {
    EXPECT_EQ(c.sends, 0u);
    EXPECT_EQ(c.skips, 0u);
  }
  EXPECT_EQ(game::car_send_counters[0].last_send_ms, 41000) << "a time of the clock that runs on";
  EXPECT_EQ(overlay_last_phase, -1);
  EXPECT_EQ(overlay_start_time, 0);
  records_save_folder = nullptr;
}

TEST_F(RaceOverTest, ACheatTypedDuringTheRaceKeepsItsTimeOutOfTheRecords) {
  test::forget_loaded_records();
  records_save_folder = &folder;
  select_state.track = 0;
  game::car_race_records[0].race_time_ms = 95000;
  game::car_race_records[0].finished = 1;
  // The code goes in through the keypad handler before the result is recorded. The car did finish
  // in 95000 ms, so the 0 in the result comes from the cheat and not from a missing time.
  handle_race_keypad_code(static_cast<std::uint32_t>(cheat_code_crash_immunity));
  game::game_mode = mode_race_over;
  record_race_result();
  EXPECT_EQ(race_result.race_time, 0);
  EXPECT_EQ(race_cheat_used, 1);
  // The fixtures' set-up resets cheat_used but does not itself touch race_cheat_used or the cheat
  // flags, so they are put back here for the tests that follow.
  reset_cheat_flags();
  race_cheat_used = 0;
  cheat_used = 0;
  records_save_folder = nullptr;
}

} // namespace
} // namespace tvl::neov
