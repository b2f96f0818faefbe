// A boot of the newer game puts back the state each area left as a new process has it: the link,
// the select screens, the track progress and route, the scene's events, the effects, the cheats,
// the race's finish, splits, name tags and map.
#include "neov/car_link_state.hpp"
#include "neov/cheats.hpp"
#include "neov/crash_effects.hpp"
#include "neov/dob_scene.hpp"
#include "neov/effect_events.hpp"
#include "neov/game_boot.hpp"
#include "neov/link_lobby.hpp"
#include "neov/link_slots.hpp"
#include "neov/minimap.hpp"
#include "neov/name_tags.hpp"
#include "neov/race_finish.hpp"
#include "neov/route_markers.hpp"
#include "neov/section_distances.hpp"
#include "neov/split_timing.hpp"
#include "neov/race_seams.hpp"
#include "neov/select_wheel.hpp"
#include "neov/track_progress.hpp"
#include "neov/track_select.hpp"

#include <gtest/gtest.h>

namespace tvl::test {
namespace {

TEST(NewerGameBootReset, PutsBackWhatAnEarlierSessionLeftInEachArea) {
  neov::link_cabinet.cabinet_id = 3;
  neov::link_cabinet.master_cabinet = 2;
  neov::link_slots[4].time_to_live = 900;
  neov::lobby_holders.cached = true;
  neov::car_send_counters[1].last_send_ms = 5000;
  neov::select_state.track = 4;
  neov::drones_enabled = 0;
  neov::track_select.sent_track = 2;
  neov::wrong_way = 1;
  neov::progress_track = 5;
  neov::scene_reset_pending = 0;
  ASSERT_NE(neov::DobInstance::acquire(), nullptr);
  neov::effect_level = 0.75f;
  neov::car_shadow_quads[1] = 7;
  neov::burning_loop_handles[2] = 41;
  neov::cheat_notice.armed = true;
  neov::cheat_notice.text = "FAST";

  neov::new_best_time = 1;
  neov::tag_event_times[0] = 1234;
  neov::max_route_marker = 9;
  neov::lap_route_length = 800.0f;
  neov::final_distance = 700.0f;
  neov::minimap_active = 1;

  neov::reset_game_state();

  EXPECT_EQ(neov::link_cabinet.cabinet_id, game::no_cabinet_number);
  EXPECT_EQ(neov::link_cabinet.master_cabinet, game::no_cabinet_number);
  EXPECT_FALSE(neov::link_cabinet.present(4));
  EXPECT_FALSE(neov::lobby_holders.cached);
  EXPECT_EQ(neov::car_send_counters[1].last_send_ms, 0);
  EXPECT_EQ(neov::select_state.track, -1);
  EXPECT_EQ(neov::drones_enabled, 1);
  EXPECT_EQ(neov::track_select.sent_track, -1);
  EXPECT_EQ(neov::wrong_way, 0);
  EXPECT_EQ(neov::progress_track, 0);
  EXPECT_FALSE(neov::scene_runtime_built());
  EXPECT_EQ(neov::active_dobs, nullptr);
  EXPECT_EQ(neov::effect_level, 0.0f);
  EXPECT_EQ(neov::car_shadow_quads[1], -1);
  EXPECT_EQ(neov::burning_loop_handles[2], 0);
  EXPECT_FALSE(neov::cheat_notice.armed);
  EXPECT_TRUE(neov::cheat_notice.text.empty());
  EXPECT_EQ(neov::new_best_time, 0);
  EXPECT_EQ(neov::tag_event_times[0], 0);
  EXPECT_EQ(neov::max_route_marker, 0);
  EXPECT_EQ(neov::lap_route_length, 0.0f);
  EXPECT_EQ(neov::final_distance, 0.0f);
  EXPECT_EQ(neov::minimap_active, 0);
}

} // namespace
} // namespace tvl::test
