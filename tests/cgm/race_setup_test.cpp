// The older game's race set-up from the race entries: who races and who simulates them, what the
// race runs at, the cars' folders and the track's folder.
#include "cgm/link_layer.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/link_node_address.hpp"
#include "game/race_grouping.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tvl {
namespace {

game::RaceEntry human(std::uint8_t difficulty, std::uint8_t laps, std::uint8_t cabinet = 8) {
  game::RaceEntry e;
  e.flags = game::race_entry_human;
  e.simulating_cabinet = cabinet;
  e.difficulty = difficulty;
  e.laps = laps;
  return e;
}

game::RaceEntry computer(std::uint8_t cabinet) {
  game::RaceEntry e;
  e.simulating_cabinet = cabinet;
  return e;
}

game::RaceEntry none() { return computer(8); }

TEST(CgmRaceList, TheRaceRunsAtTheLowestDifficultyAndFewestLapsItsPlayersChose) {
  game::current_track = 2;
  game::race_entries = {human(5, 5), human(3, 2, 9), computer(0), computer(1),
                        none(),      none(),         none(),      none()};
  game::race_entries[1].markers = 1;
  cgm::build_race_car_list();
  EXPECT_EQ(game::car_count, 4);
  EXPECT_EQ(game::track_difficulty[2], 3);
  EXPECT_EQ(game::track_laps[2], 2);
  EXPECT_EQ(game::human_car_count, 2);
  EXPECT_EQ(game::drone_car_list.count, 2);
  EXPECT_EQ(cgm::local_drone_count, 1) << "car 3 is simulated by cabinet 1";
  EXPECT_EQ(cgm::local_drone_list[0], 2);
  EXPECT_EQ(cgm::player_markers_shown, 1);
  EXPECT_EQ(game::car_sim_records[4].active, 0);

  // A demo race has no human: the track keeps difficulty 7 and 99 laps. An entry with the human
  // bit races as a computer car when a cabinet below 8 simulates it.
  game::race_entries = {none(), computer(0), computer(0), human(0, 1, 0), none(), none(), none(), none()};
  cgm::build_race_car_list();
  EXPECT_EQ(game::human_car_count, 0);
  EXPECT_EQ(game::track_difficulty[2], 7);
  EXPECT_EQ(game::track_laps[2], 99);
  EXPECT_EQ(game::car_sim_records[3].slot_kind, 1);

  // Damaged entries stay in range: difficulty at most 7, laps 1 to 99.
  game::race_entries = {human(200, 0), none(), none(), none(), none(), none(), none(), none()};
  cgm::build_race_car_list();
  EXPECT_EQ(game::track_difficulty[2], 7);
  EXPECT_EQ(game::track_laps[2], 1);
  game::current_track = 0;
}

TEST(CgmRaceCarFolders, ThePlayersColourSwapsWithTheCarOfThatIndex) {
  game::race_entries = {human(0, 3), computer(0), computer(0), computer(0),
                        computer(0), computer(0), computer(0), computer(0)};
  cgm::car_colour = 3;
  const std::vector<std::string> folders = cgm::choose_race_cars();
  ASSERT_EQ(folders.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const int colour = i == 0 ? 3 : i == 3 ? 0 : static_cast<int>(i);
    EXPECT_TRUE(folders[i].ends_with("/COL" + std::to_string(colour + 1))) << folders[i];
    EXPECT_LE(game::race_entries[i].car_model, 11);
  }
  cgm::car_colour = 0;
}

// Every linked cabinet draws the computer cars' bodies from the join stamp the first human's
// cabinet announced: the same stamp gives the same bodies whatever the generator held before.
TEST(CgmRaceCarFolders, TheComputerCarsBodiesFollowTheFirstHumansJoinStamp) {
  const auto bodies = [](std::uint64_t stamp, std::uint32_t before) {
    game::race_entries = {computer(0), human(0, 3), computer(0), computer(0),
                          computer(0), human(0, 3), computer(0), computer(0)};
    cgm::cabinet_table[1].record.join_stamp = stamp;
    cgm::cabinet_table[5].record.join_stamp = 99;
    game::seed_random(before);
    cgm::choose_race_cars();
    std::array<int, 8> models{};
    for (std::size_t i = 0; i < 8; ++i) models[i] = game::race_entries[i].car_model;
    return models;
  };
  const std::array<int, 8> first = bodies(0x1234'5678'9abcULL, 1);
  EXPECT_EQ(bodies(0x1234'5678'9abcULL, 4242), first);
  EXPECT_NE(bodies(0x55'0000'0123ULL, 1), first);
  cgm::cabinet_table[1] = {};
  cgm::cabinet_table[5] = {};
  game::race_entries = {};
}

TEST(CgmRaceData, AttractModeNeverLoadsAMirrorFolder) {
  cgm::mirror_track = 1;
  game::game_mode = 0;
  EXPECT_EQ(cgm::track_folder_path(4), "TRACKS/TRACK5");
  game::game_mode = 12;
  EXPECT_EQ(cgm::track_folder_path(4), "TRACKS/MIRROR5");
  EXPECT_EQ(cgm::track_folder_path(99), "TRACKS/MIRROR7") << "a track out of range is the last";
  cgm::mirror_track = 0;
  game::game_mode = 0;
}

// A demo race's cars are slots 1 to 7 behind an empty slot 0, and its messages go out under this
// cabinet's own node address with sequence words from 200 + the cabinet number on.
TEST(CgmRaceData, ADemoRaceTakesSevenComputerCarsAndThisCabinetsLinkAddress) {
  cgm::cabinet_numbers.candidate = 3;
  game::set_link_node_address(game::no_cabinet_number);
  game::link_sequence.store(17);
  cgm::setup_demo_race_entries(4);
  EXPECT_EQ(game::current_track, 4);
  EXPECT_EQ(game::race_entries[0].simulating_cabinet, 8);
  for (std::size_t i = 1; i < 8; ++i) {
    EXPECT_EQ(game::race_entries[i].simulating_cabinet, 0) << i;
    EXPECT_EQ(game::race_entries[i].grid_position, i - 1) << i;
  }
  const game::NodeAddress own{'O', 'r', 'v', 'e', 'x', '3'};
  EXPECT_EQ(game::link_node_address, own);
  EXPECT_EQ(game::next_link_sequence(), 204u);

  game::set_link_node_address(game::no_cabinet_number);
  game::link_sequence.store(0);
  cgm::cabinet_numbers = {};
  game::race_entries = {};
  game::viewed_car = 0;
  game::catch_up_enabled = 0;
}

} // namespace
} // namespace tvl
