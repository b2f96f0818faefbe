// A newer-game race without the program around it: the race globals back at a known state, a
// straight test track whose progress zone measures the distance along scene x, and a progress.rom
// writer for the reader's tests.
#pragma once

#include "core/app_globals.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_paths.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/car_placement.hpp"
#include "neov/link_slots.hpp"
#include "neov/car_ticks.hpp"
#include "neov/game_modes.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_seams.hpp"
#include "neov/track_progress.hpp"
#include "support/manual_game_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace tvl::test {

// Little-endian progress.rom bytes.
class ProgressRomWriter {
public:
  ProgressRomWriter& i32(std::int32_t v) { return raw(&v, 4); }
  ProgressRomWriter& u32(std::uint32_t v) { return raw(&v, 4); }
  ProgressRomWriter& f32(float v) { return raw(&v, 4); }
  ProgressRomWriter& i16(std::int16_t v) { return raw(&v, 2); }
  ProgressRomWriter& u8(std::uint8_t v) { return raw(&v, 1); }
  ProgressRomWriter& zeros(std::size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  ProgressRomWriter& plane(float nx, float nz, float d) { return zeros(8).f32(nx).f32(nz).f32(d); }
  // A zone: box, planes (index, excluded side), kind 1 line (a, b, c) or arc (centre, reference).
  struct Zone {
    float x_min = -1e6f, z_min = -1e6f, x_max = 1e6f, z_max = 1e6f;
    std::vector<std::pair<std::int16_t, std::uint8_t>> planes;
    std::array<float, 5> p{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float offset = 0.0f, scale = 1.0f;
    std::uint8_t kind = 1;
    std::uint8_t plane_count_override = 0xFF;
  };
  ProgressRomWriter& zone(const Zone& z) {
    f32(z.x_min).f32(z.z_min).f32(z.x_max).f32(z.z_max);
    for (std::size_t i = 0; i < 4; ++i) i16(i < z.planes.size() ? z.planes[i].first : 0);
    for (std::size_t i = 0; i < 4; ++i) u8(i < z.planes.size() ? z.planes[i].second : 0);
    for (const float v : z.p) f32(v);
    f32(z.offset).zeros(4).f32(z.scale).zeros(4).u8(z.kind);
    u8(z.plane_count_override != 0xFF ? z.plane_count_override : static_cast<std::uint8_t>(z.planes.size()));
    return zeros(2);
  }
  std::vector<std::uint8_t> bytes;

private:
  ProgressRomWriter& raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
};

// A file with no planes or records, one zone and a lap length.
inline std::vector<std::uint8_t> one_zone_progress_rom(const ProgressRomWriter::Zone& z, float lap) {
  ProgressRomWriter w;
  w.i32(2).u32(0).u32(0).u32(1).zone(z).f32(lap);
  return w.bytes;
}

// The race globals of a solo race on a straight track along scene x (world y) measured 1:1 by one
// line zone, lap length 1000, with computer-car path 0 running along world y.
class RaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    active_game.store(2);
    game::reset_clocks();
    game::advance_clocks();
    game::game_mode = neov::mode_race;
    game::demo_race = 0;
    game::current_track = 0;
    game::viewed_car = 0;
    game::race_ended = 0;
    game::time_out_coasting = false;
    game::frame_counter = 0;
    game::set_countdown(300000);
    neov::select_state = {};
    neov::linked_cabinets = 0;
    neov::track_start_poses = {};
    neov::camera_view = neov::view_chase;
    neov::view_flag_event_ms = 0;
    for (std::size_t c = 0; c < game::car_slot_count; ++c) {
      game::car_sim_records[c] = {};
      game::car_sim_records[c].reset_countdown = -1;
      game::car_race_records[c] = {};
    }
    for (std::size_t c = 0; c < game::race_car_count; ++c) {

      neov::race_slot_table[c] = {};
    }
    neov::player_off_track = 0;
    straight_paths();
    neov_progress(ProgressRomWriter::Zone{}, 1000.0f);
  }
  void TearDown() override {
    neov::track_distance_function = nullptr;
    active_game.store(0);
    game::game_mode = 0;
  }

  // Distance = |scene x| (world y), measured by the zone alone: the first track's own locator
  // knows nothing of this straight.
  void neov_progress(const ProgressRomWriter::Zone& z, float lap) {
    neov::set_up_track_progress(0, neov::parse_progress_file(one_zone_progress_rom(z, lap)),
                                neov::zone_track_distance);
  }

  // Path 0: 40 nodes, 25 ft apart along world y from the origin, looping.
  static void straight_paths() {
    auto& path = game::drone_paths[0];
    path.header.node_count = 40;
    path.header.present = 1;
    path.header.loop_start = 0;
    path.header.last_node = 39;
    for (std::size_t n = 0; n < 40; ++n) path.nodes[n].position = {0.0f, 25.0f * static_cast<float>(n), 0.0f};
  }

  // Moves a car's race record to scene x and counts a displayed frame.
  float drive_to(std::size_t car, float x) {
    game::car_race_records[car].position = {x, 0.0f, 0.0f};
    ++game::frame_counter;
    return neov::update_car_track_distance(car);
  }

  ManualGameClock clock_;
  std::mutex mutex_;
};

} // namespace tvl::test
