// The newer game's race HUD through the program on the generated data: a race on the seventh
// track against seven computer cars, with the minimap's number labels following every car round
// the track picture, the radar around the player's car, the place and the street name from each
// car's track location, the track's white fog bank, every car's shadow, the odometers, the race
// timer with its label rows, the active cheats listed at the start and a cheat's notice, the
// standings with a ghost's row, and in the second lap the first lap's split in the
// list under the timer; then the player stops, the race time runs out, the cars coast to a stop
// and the results end the game without a finish. Screenshots of the lobby while the race loads,
// the start, mid-race, the second lap, the time running out and the results after it.
#include "app/application.hpp"
#include "core/config.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/render_state.hpp"
#include "game/race_state.hpp"
#include "game/scene_lighting.hpp"
#include "neov/cheats.hpp"
#include "neov/effect_events.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_files.hpp"
#include "neov/ghost_record.hpp"
#include "neov/ghost_replay.hpp"
#include "neov/minimap.hpp"
#include "neov/name_tags.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_hud.hpp"
#include "neov/race_messages.hpp"
#include "neov/race_seams.hpp"
#include "neov/select_requests.hpp"
#include "neov/select_wheel.hpp"
#include "neov/split_timing.hpp"
#include "neov/track_fog.hpp"
#include "neov/track_locators.hpp"
#include "neov/track_progress.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/ring_drive.hpp"
#include "render/screen_quad.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tvl::test {
namespace {

constexpr std::int32_t hud_track = 6;

TickInput drive_round_the_ring(std::uint64_t) {
  TickInput input;
  const game::CarSimRecord& car = game::car_sim_records[0];
  input.steering = steering_round_the_ring(car, game_data::track_shape(2, hud_track));
  input.accelerator = car.speedometer < 90.0f ? 0.8f : 0.2f;
  return input;
}

std::array<neov::MapCarMark, 8> marks_now() { return neov::map_car_marks; }

// A ghost standing on the ring `ahead` units in front of the player's car for the whole race.
void place_ghost_ahead(float ahead) {
  const game_data::TrackShape ring = game_data::track_shape(2, hud_track);
  const float r = ring.radius;
  const game::Vec3 p = game::car_race_records[0].position;
  // Scene (x, z) is world (y, x); the cars drive round with the world angle growing.
  const float cx = ring.origin.y, cz = ring.origin.x;
  const float a = std::atan2(p.x - cx, p.z - cz) + ahead / r;
  neov::TimedSample s;
  s.position = {cx + r * std::sin(a), p.y, cz + r * std::cos(a)};
  s.rotation = {1.0f, 0.0f, 0.0f, 0.0f};
  s.track_distance = neov::car_progress[0].distance + ahead;
  auto& slot = neov::ghost_table.ghosts[0];
  if (!slot) slot = std::make_unique<neov::GhostRecord>();
  neov::GhostRecord& g = *slot;
  neov::reset_ghost_record(g);
  g.path.sample_kind = 1;
  g.path.current_path = 1;
  g.path.path_start = {0, 2};
  g.path.path_state = {0, 0};
  g.path.sample_count = 2;
  g.path.sample_capacity = 2;
  g.path.samples.resize(2 * sizeof s);
  // Whatever the race clock reads.
  for (const std::int32_t t : {-10000000, 10000000}) {
    s.time = t;
    std::memcpy(g.path.samples.data() + (t < 0 ? 0 : sizeof s), &s, sizeof s);
  }
  g.role = neov::best_role;
  g.hidden = 0;
  g.car_model = 2;
  g.colour = 3;
  g.driver_name = {'G', 'H', 'O', 'S', 'T', 'L', 'Y'};
  neov::ghost_table.count = 1;
  neov::set_race_ghost_count(1);
}

// Each car's map label sits where the track's calibration puts its position.
void expect_marks_follow_the_cars() {
  for (std::size_t c = 0; c < 8; ++c) {
    const game::Vec3 p = game::car_race_records[c].position;
    const neov::MapPoint m = neov::map_position(p.x, p.z);
    EXPECT_NEAR(neov::map_car_marks[c].x, m.x, 1e-3f) << c;
    EXPECT_NEAR(neov::map_car_marks[c].y, 383.0f - m.y, 1e-3f) << c;
    EXPECT_EQ(neov::map_car_marks[c].colour, neov::car_display_colour(c)) << c;
    EXPECT_NE(neov::map_car_marks[c].colour >> 24, 0u) << c;
  }
}

// Worked out from the track's calibration row alone: the map picture's 256 texels span layout x
// 372 to 500 and, upside down, y 301 to 173, and the generated ring runs 60 texels round the
// picture's centre, so every car's label lies on the ring drawn in the picture.
void expect_marks_on_the_pictures_ring() {
  const neov::MinimapCalibration& k = neov::minimap_calibration[hud_track];
  for (std::size_t c = 0; c < 8; ++c) {
    const game::Vec3 p = game::car_race_records[c].position;
    const float u = k.u1 + (p.x - k.wx1) * (k.u1 - k.u2) / (k.wx1 - k.wx2);
    const float v = k.v1 + (p.z - k.wz1) * (k.v1 - k.v2) / (k.wz1 - k.wz2);
    EXPECT_NEAR(neov::map_car_marks[c].x, 372.0f + 0.5f * u, 0.01f) << c;
    EXPECT_NEAR(neov::map_car_marks[c].y, 301.0f - 0.5f * v, 0.01f) << c;
    EXPECT_NEAR(std::hypot(u - 128.0f, v - 128.0f), 60.0f, 4.0f)
        << "car " << c << " at texel " << u << ", " << v;
  }
}

TEST(NewerGameHud, MinimapRadarPlaceStreetNamesAndFogFollowTheRace) {
  GameRunner runner({.game = 2});
  ASSERT_TRUE(run_until_cabinet_numbered(runner));
  // Two laps: the list of split times under the race timer fills at the first lap's end.
  neov::track_laps_options[1][hud_track] = 2;
  neov::request_player_start();
  runner.run_ticks(8);
  ASSERT_EQ(game::game_mode, neov::mode_track_select);
  // Seven computer cars, whatever an earlier game in this process chose.
  neov::drones_enabled = 1;
  neov::select_state.no_drones = 0;
  // One cheat switched on in the settings: the race start lists it over the grid.
  runner.app().config->neov_gameplay.enabled_cheats.insert(neov::cheat_code_no_auto_reset);
  neov::request_track(hud_track);
  neov::request_transmission(true);
  // The link wait of a race alone passes in one frame, and the frame that passes it starts the
  // race's load: the lobby shows this cabinet's line and the track's record holders over it.
  for (int n = 0;
       n < 40000 && game::game_mode != neov::mode_link_join && game::game_mode != neov::mode_load_race; ++n)
    runner.run_ticks(1);
  runner.draw_frame("newer-hud-lobby");
  EXPECT_EQ(game::game_mode, neov::mode_load_race);
  for (int n = 0; n < 1600 && game::game_mode != neov::mode_pre_race; ++n) {
    if (game::game_mode == neov::mode_load_race) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    runner.run_ticks(25);
  }
  ASSERT_EQ(game::game_mode, neov::mode_pre_race);
  ASSERT_EQ(game::current_track, hud_track);
  ASSERT_EQ(game::car_count, 8);
  runner.run_ticks(50);
  // The fog bank of this track starts white and thick.
  EXPECT_EQ(game::fog_mode, game::fog_mode_track);
  EXPECT_TRUE(game::fog_enabled());
  EXPECT_EQ(game::lighting.last_fog_colour & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_GT(game::fog_levels[game::fog_step_count - 1], 180);
  EXPECT_EQ(neov::current_track_locator, &neov::locate_on_track6);
  runner.draw_frame("newer-hud-grid");
  EXPECT_EQ(neov::active_cheat_list.names.size(), 1u);

  for (int n = 0; n < 80 && game::game_mode != neov::mode_race; ++n) runner.run_ticks(25);
  ASSERT_EQ(game::game_mode, neov::mode_race);
  runner.run_ticks(250, drive_round_the_ring);
  const std::array<neov::MapCarMark, 8> before = marks_now();
  expect_marks_follow_the_cars();
  runner.run_ticks(3000, drive_round_the_ring);
  expect_marks_follow_the_cars();
  expect_marks_on_the_pictures_ring();
  for (std::size_t c = 0; c < 8; ++c) {
    const float moved =
        std::hypot(neov::map_car_marks[c].x - before[c].x, neov::map_car_marks[c].y - before[c].y);
    EXPECT_GT(moved, 1.0f) << "car " << c << " moved round the map";
  }
  // The radar shows the viewed car at its centre, heading up.
  EXPECT_FLOAT_EQ(neov::radar_marks[0].x, 37.0f);
  EXPECT_FLOAT_EQ(neov::radar_marks[0].y, 383.0f - 107.0f);
  EXPECT_FLOAT_EQ(neov::radar_marks[0].dy, 1.0f);
  // Place from the cars' track distances.
  std::int32_t ahead = 0;
  for (std::size_t c = 1; c < 8; ++c)
    ahead += neov::car_progress[c].distance > neov::car_progress[0].distance ? 1 : 0;
  EXPECT_EQ(neov::player_race_place(), ahead);
  // The player's street from its location; the computer cars' records know theirs too.
  const float d0 =
      neov::region_track_distance(game::car_race_records[0].position.x, game::car_race_records[0].position.z);
  EXPECT_EQ(neov::car_locations[0].area_name, d0 <= 2500.0f ? "Forrest Rise" : "Glenholm") << d0;
  for (std::size_t c = 1; c < 8; ++c) EXPECT_FALSE(neov::car_locations[c].area_name.empty()) << c;
  // A race alone with computer cars tags none of them: tags are for linked players and ghosts.
  for (std::size_t c = 0; c < 8; ++c) EXPECT_EQ(neov::tag_states[c].visible, 0) << c;
  EXPECT_EQ(game::fog_mode, game::fog_mode_track);
  // At the start the standings list the player alone: computer cars get no row.
  EXPECT_EQ(neov::standings_list(), (std::vector<std::uint8_t>{0}));
  // A ghost just ahead: its tag over it, its mark on the map and on the radar, and a row in the
  // standings, which the race reset lists as it lists a ghost loaded with the race.
  place_ghost_ahead(50.0f);
  neov::prepare_standings_list();
  runner.run_ticks(5, drive_round_the_ring);
  EXPECT_EQ(neov::tag_states[8].visible, 1);
  EXPECT_GT(neov::tag_states[8].depth_scale, neov::tag_label_depths[7]) << "near enough for its name";
  EXPECT_EQ(neov::radar_marks[8].colour, neov::car_colour(2, 3));
  EXPECT_LT(neov::radar_marks[8].y, 383.0f - 74.0f + 1.0f);
  EXPECT_EQ(neov::race_slot_name(8), "GHOSTLY");
  // Every car casts a shadow on the road; the viewed car's shows only from the far views.
  std::int32_t shadows = 0;
  for (std::size_t c = 0; c < 8; ++c) {
    const std::int32_t q = neov::car_shadow_quads[c];
    ASSERT_GE(q, 0) << c;
    ASSERT_GT(game::world_quads[static_cast<std::size_t>(q)].state, 0) << c;
    shadows += game::world_quads[static_cast<std::size_t>(q)].hidden == 0 ? 1 : 0;
  }
  EXPECT_GE(shadows, 6);
  // The next split point passed pops up its time for three seconds.
  const std::int32_t popped_before = neov::split_display.shown_at;
  // The player starts from the back of the grid, so the next split point may be a lap away.
  for (int n = 0; n < 200 && neov::split_display.shown_at == popped_before; ++n)
    runner.run_ticks(25, drive_round_the_ring);
  EXPECT_NE(neov::split_display.shown_at, popped_before);
  EXPECT_FALSE(neov::split_display.time_text.empty());
  // The trip odometer rolls with the distance driven.
  EXPECT_GT(game::car_race_records[0].trip_miles, 0.1f);
  // A cheat typed in the race: its notice over the road, at full strength for 1.5 s.
  neov::show_cheat_notice(neov::cheat_code_hold_race_timer, 0);
  runner.run_ticks(5, drive_round_the_ring);
  EXPECT_TRUE(neov::cheat_notice.armed);
  runner.draw_frame("newer-hud-mid-race");
  // The drawn frame sorts the rows by track distance: the one further along the lap leads.
  ASSERT_NE(neov::race_ghosts(0), nullptr);
  const std::vector<std::uint8_t> leader_first =
      neov::race_ghosts(0)->track_distance > neov::car_progress[0].distance ? std::vector<std::uint8_t>{8, 0}
                                                                            : std::vector<std::uint8_t>{0, 8};
  EXPECT_EQ(neov::standings_list(), leader_first);
  neov::ghost_table.count = 0;
  // The first lap's end records its split; the list under the race timer shows it.
  for (int n = 0; n < 1500 && neov::race_splits.count == 0 && game::game_mode == neov::mode_race; ++n)
    runner.run_ticks(25, drive_round_the_ring);
  ASSERT_EQ(neov::race_splits.count, 1) << game::game_mode << " d " << neov::car_progress[0].distance
                                        << " pos " << neov::split_points.player_position << "/"
                                        << neov::split_points.count << " laps " << neov::split_points.laps;
  EXPECT_GT(neov::race_splits.durations[0], 10000);
  runner.run_ticks(5, drive_round_the_ring);
  runner.draw_frame("newer-hud-second-lap");

  // The player stops and waits: no further checkpoint extends the race time, which runs out; the
  // cars coast to a stop, the race is over without the player's finish, and the results say the
  // game is over.
  const InputScript stand = [](std::uint64_t) { return TickInput{.brake = 1.0f}; };
  const std::int32_t left = game::countdown_remaining();
  ASSERT_GT(left, 0);
  const auto limit = static_cast<std::uint64_t>(left) / 4 + 500;
  ASSERT_TRUE(runner.run_until([] { return game::countdown_remaining() < 100; }, limit, stand));
  ASSERT_EQ(game::game_mode, neov::mode_race);
  EXPECT_FALSE(game::time_out_coasting);
  // The race's last moment: the player standing, the clock about to run out.
  runner.draw_frame("newer-hud-time-up");
  runner.run_ticks(50, stand);
  EXPECT_TRUE(game::time_out_coasting) << "the race time ran out";
  // The computer cars, finished or not, coast to a stop; then the race is over.
  ASSERT_TRUE(runner.run_until([] { return game::game_mode == neov::mode_results; }, 15000, stand));
  EXPECT_EQ(game::car_race_records[0].finished, 0);
  EXPECT_EQ(game::car_race_records[0].race_time_ms, 0);
  EXPECT_EQ(neov::race_result.race_time, 0) << "no finish time without a finish";
  for (std::size_t c = 0; c < 8; ++c)
    EXPECT_LT(std::fabs(game::car_sim_records[c].speedometer), 1.0f) << "car " << c << " stopped";
  // "GAME OVER" blinks with the clock's 256 ms bit.
  while ((game::millisecond_clock.load() & 256) == 0) runner.run_ticks(4);
  runner.draw_frame("newer-hud-time-out-results");
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// The strongest black full-window layer among the quads of the frame being drawn, -1 for none.
int black_layer_alpha(const Application& app) {
  int alpha = -1;
  for (const ScreenQuad& q : app.quad_batcher.quads()) {
    const std::uint32_t c = q.vertices[0].color;
    if ((q.flags & quad_window_pixels) != 0 && (c & 0xFFFFFFu) == 0) alpha = std::max(alpha, int(c >> 24));
  }
  return alpha;
}

// After the link wait the pre-race comes in from black over 125 ms: its first frames lie under a
// black layer that thins out, and then the layer is gone. Screenshots of the fade and after it.
TEST(NewerGameHud, ThePreRaceComesInFromBlack) {
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(load_first_track_race(runner));
  std::vector<int> alphas;
  for (int k = 0; k < 12; ++k) {
    int alpha = -1;
    runner.draw_frame(k == 2 ? "newer-prerace-fading-in" : "",
                      [&] { alpha = black_layer_alpha(runner.app()); });
    alphas.push_back(alpha);
  }
  EXPECT_GT(alphas[0], 100) << "nearly black at first";
  EXPECT_LT(alphas[2], alphas[0]) << "thinning out";
  EXPECT_EQ(alphas.back(), -1) << "gone after 125 ms";
  runner.draw_frame("newer-prerace-faded-in");
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// The quads of one frame drawn, kept as a screenshot when named.
std::vector<ScreenQuad> drawn_quads(GameRunner& runner, const std::string& screenshot = {}) {
  std::vector<ScreenQuad> quads;
  runner.draw_frame(screenshot, [&] { quads = runner.app().quad_batcher.quads(); });
  return quads;
}

bool same_picture(const ScreenQuad& a, const ScreenQuad& b) {
  if (a.texture != b.texture || a.flags != b.flags) return false;
  for (std::size_t k = 0; k < 4; ++k) {
    const ScreenVertex &p = a.vertices[k], &q = b.vertices[k];
    if (p.y != q.y || p.u != q.u || p.v != q.v || p.color != q.color || p.w != q.w) return false;
  }
  return true;
}

// How far each quad of `after` lies to the right of the same quad of `before`, for the quads that
// show one picture (texels, height, colour) found once in each frame.
std::vector<float> sideways_moves(const std::vector<ScreenQuad>& before,
                                  const std::vector<ScreenQuad>& after) {
  std::vector<float> moves;
  for (const ScreenQuad& b : after) {
    const auto like = [&b](const ScreenQuad& q) { return same_picture(q, b); };
    if (std::count_if(after.begin(), after.end(), like) != 1 ||
        std::count_if(before.begin(), before.end(), like) != 1)
      continue;
    const ScreenQuad& a = *std::find_if(before.begin(), before.end(), like);
    moves.push_back(b.vertices[0].x - a.vertices[0].x);
  }
  return moves;
}

// Car 0's side force sways the race screens by force / 6000 of the virtual screen: with the cars
// held still, a race frame under a force of 60000 draws the race screens' quads 10 units right of
// where the frame without it drew them, while the attract's track screen over its demo race stays
// put under the same force. Screenshots of the race frames without and with the force.
TEST(NewerGameHud, CarZerosSideForceSwaysTheRaceScreensAndNotTheAttracts) {
  GameRunner runner({.game = 2});
  constexpr float force = 60000.0f;
  const auto moves_under_force = [&runner](const std::string& screenshots) {
    game::race_simulation_running = 0;
    game::car_sim_records[0].force_sum.y = 0.0f;
    const std::vector<ScreenQuad> still =
        drawn_quads(runner, screenshots.empty() ? "" : screenshots + "-still");
    game::car_sim_records[0].force_sum.y = force;
    const std::vector<ScreenQuad> swayed =
        drawn_quads(runner, screenshots.empty() ? "" : screenshots + "-swayed");
    game::car_sim_records[0].force_sum.y = 0.0f;
    game::race_simulation_running = 1;
    return sideways_moves(still, swayed);
  };
  ASSERT_TRUE(run_until_cabinet_numbered(runner));
  neov::attract_step = 17;
  game::set_countdown(20000);
  ASSERT_TRUE(runner.run_until(
      [] { return game::race_simulation_running == 1 && !neov::demo_race_loading(); }, 3000));
  runner.run_ticks(40);
  const std::vector<float> attract_moves = moves_under_force("");
  EXPECT_GE(attract_moves.size(), 20u) << "the track's best times";
  EXPECT_EQ(std::count(attract_moves.begin(), attract_moves.end(), 0.0f),
            static_cast<std::ptrdiff_t>(attract_moves.size()))
      << "the attract's screens stay";

  ASSERT_NO_FATAL_FAILURE(start_first_track_race(runner));
  runner.run_ticks(100);
  ASSERT_EQ(game::game_mode, neov::mode_race);
  const std::vector<float> race_moves = moves_under_force("newer-hud-side-force");
  EXPECT_GE(race_moves.size(), 20u) << "the race screens";
  EXPECT_EQ(std::count_if(race_moves.begin(), race_moves.end(),
                          [](float m) { return std::fabs(m - force / 6000.0f) < 1e-3f; }),
            static_cast<std::ptrdiff_t>(race_moves.size()))
      << "each race screen quad sways";
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
