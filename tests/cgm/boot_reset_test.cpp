// A boot of the older game puts back, as a new process has it, what the last session left in the
// state both games share: the computer cars' paths, choices and controls, the route and its
// checkpoints, the race's choices, the countdown pop-up, the finish lines, the catch-up switch,
// the latched controls, the race cameras, the HUD's text sprites, the lamps and the link address.
#include "cgm/game_boot.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/camera_base.hpp"
#include "game/camera_control.hpp"
#include "game/drone_control.hpp"
#include "game/finish_lines.hpp"
#include "game/hud_text.hpp"
#include "game/link_node_address.hpp"
#include "game/popup_sprite.hpp"
#include "game/race_grouping.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "game/stuck_cars.hpp"
#include "game/tick_inputs.hpp"

#include <gtest/gtest.h>

namespace tvl::test {
namespace {

// Each global is first given a value a fresh boot would not leave, then one reset is run, then
// each is read back. The checks are EXPECT, not ASSERT, so a single run lists every field the
// reset missed rather than stopping at the first. A field added to the reset needs a line in both
// halves: without the assignment above the call, its check could pass on a value that was never
// disturbed.
TEST(CgmBootReset, PutsBackWhatAnEarlierSessionLeftInTheSharedRaceState) {
  game::drone_followers[3].lateral = 12.0f;
  // Where a later array entry is set, as here and in drone_followers[3], a reset that cleared only
  // entry 0 would fail.
  game::drone_controls[2].brake = 4096;
  game::drone_path_list.count = 3;
  game::drone_chooser.position = 4;
  game::human_car_list.count = 2;
  game::drone_car_list.count = 6;
  game::final_lap_notice = 1;
  game::race_route.loop_start = 9;
  game::route_steps.count = 7;
  game::race_time_budget.awarded = 5000;
  game::race_checkpoints.count = 4;
  game::checkpoint_tracks[2].count = 6;
  game::lap_marker_number = 3;
  game::track_laps[1] = 2;
  game::track_difficulty[1] = 1;
  game::lead_taken_ms = 800;
  game::route_arrivals.count = 2;
  game::chosen_car = 2;
  game::configured_track_laps[0] = 5;
  game::race_teardown_pending = 1;
  game::first_frame_done = 1;
  game::start_count = 3;
  game::route_heading_error = 0.5f;
  game::finish_lines.count = 2;
  game::catch_up_enabled = 1;
  game::car_model_applied[1] = 1;
  game::brake_fixed = 2048;
  game::steering_changed = true;
  game::chase.distance = 40.0f;
  game::road_shake = 0.5f;
  game::camera_mode = 4;
  game::camera_base_position = {1.0f, 2.0f, 3.0f};
  game::hud_text_sprites.count = 5;
  // This global holds the only reference to the new sprite, so the null check below also means
  // that the sprite has been freed.
  game::join_prompt_sprites = std::make_shared<game::HudSprite>();
  game::lamp_bits = 0x30;
  game::store_link_node_address(true, 2);
  game::link_sequence = 205;
  // A plain pointer into the pool, so the reset has to null the pointer itself; clearing the block
  // it points at would not be enough.
  game::current_road_block = &game::road_block_pool[0];
  game::road_section_range.last = 40;

  cgm::reset_game_state();

  EXPECT_EQ(game::drone_followers[3].lateral, 0.0f);
  EXPECT_EQ(game::drone_controls[2].brake, 0);
  EXPECT_EQ(game::drone_path_list.count, 0);
  // The boot value is -1, not 0, so a reset that merely zero-filled the chooser would fail;
  // chosen_car below is the same.
  EXPECT_EQ(game::drone_chooser.position, -1);
  EXPECT_EQ(game::human_car_list.count, 0);
  EXPECT_EQ(game::drone_car_list.count, 0);
  EXPECT_EQ(game::final_lap_notice, 0);
  EXPECT_EQ(game::race_route.loop_start, 0);
  EXPECT_EQ(game::route_steps.count, 0);
  EXPECT_EQ(game::race_time_budget.awarded, 0);
  EXPECT_EQ(game::race_checkpoints.count, 0);
  EXPECT_EQ(game::checkpoint_tracks[2].count, 0);
  EXPECT_EQ(game::lap_marker_number, 0);
  // Laps and difficulty also start from non-zero values: entry 1 goes from 2 to 99 here and from 1
  // to 7 on the next line.
  EXPECT_EQ(game::track_laps[1], 99);
  EXPECT_EQ(game::track_difficulty[1], 7);
  EXPECT_EQ(game::lead_taken_ms, 0);
  EXPECT_EQ(game::route_arrivals.count, 0);
  EXPECT_EQ(game::chosen_car, -1);
  EXPECT_EQ(game::configured_track_laps[0], 0);
  EXPECT_EQ(game::race_teardown_pending, 0);
  EXPECT_EQ(game::first_frame_done, 0);
  EXPECT_EQ(game::start_count, 0);
  EXPECT_EQ(game::route_heading_error, 0.0f);
  EXPECT_EQ(game::finish_lines.count, 0u);
  EXPECT_EQ(game::catch_up_enabled, 0);
  EXPECT_EQ(game::car_model_applied[1], 0);
  EXPECT_EQ(game::brake_fixed, 0);
  EXPECT_FALSE(game::steering_changed);
  // The chase distance goes from 40 back to 16, another default that zeroing would lose.
  EXPECT_EQ(game::chase.distance, 16.0f);
  EXPECT_EQ(game::road_shake, 0.0f);
  EXPECT_EQ(game::camera_mode, game::camera_chase);
  EXPECT_EQ(game::camera_base_position.x, 0.0f);
  EXPECT_EQ(game::hud_text_sprites.count, 0);
  EXPECT_EQ(game::join_prompt_sprites, nullptr);
  EXPECT_EQ(game::lamp_bits, 0) << "no lamp stays lit";
  EXPECT_EQ(game::link_node_address, game::broadcast_node_address);
  EXPECT_EQ(game::link_sequence, 0u);
  EXPECT_EQ(game::current_road_block, nullptr) << "no road of the last track is driven on";
  EXPECT_EQ(game::road_section_range.last, 0);
}

} // namespace
} // namespace tvl::test
