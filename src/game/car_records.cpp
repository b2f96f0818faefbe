// The per-car record tables both games share, and the per-frame publish of a car's state.
#include "game/car_records.hpp"

#include "core/app_globals.hpp"
#include "game/camera_control.hpp"
#include "game/boot_reset.hpp"
#include "game/car_dynamics.hpp"
#include "game/game_entry.hpp"
#include "game/game_clock.hpp"

namespace tvl::game {

// Holds the car tables and copies a car's simulation record into the race record that the frame
// code reads. publish_car_state first fills in pose and link values. For a car simulated here it
// then derives road words, flags and damage counters and writes the lap bytes, which a linked car
// gets from the link; after that both kinds take the same path. The order matters: update_flags
// compares solid with the solid_copy of the previous publish, which is renewed only near the end.
std::array<CarSimRecord, car_slot_count> car_sim_records{};
std::array<CarRaceRecord, car_slot_count> car_race_records{};
std::uint8_t car_count = 0;
std::uint16_t viewed_car = 0;

const BootValues car_records_boot_values{shared_boot_resets(), car_sim_records, car_race_records, car_count,
                                         viewed_car};

namespace {

constexpr std::uint32_t flag_solid_changed = 0x8;
// Includes flag_crash_hold (0x10), so a crash sets its own hold: the three bits stay after crashed
// returns to 0, and once the hold bit is cleared elsewhere the next update drops the other two.
constexpr std::uint32_t flags_crashed = 0x70;
constexpr std::uint32_t flag_scrape_right = 0x80;
constexpr std::uint32_t flag_scrape_left = 0x100;
constexpr std::uint32_t flag_hard_bump = 0x800;
constexpr std::uint32_t flag_braking = 0x1000;

// First bit of each corner's 2-bit damage counter, by corner 0..3.
constexpr std::array<unsigned, 4> damage_shift{28, 30, 24, 26};

// The word most wheels agree on among those with road under them (or a word at all); the lower
// wheel wins a tie. Returns false when no wheel takes part.
bool vote_road_word(const CarSimRecord& car, std::size_t first, std::uint16_t& winner) {
  std::int32_t best = 0;
  for (std::size_t w = 0; w < 4; ++w) {
    // A wheel on surface 6 with a word of 0 has no vote. Words 5, 7, 7, 5 on voting wheels give
    // two votes each, and 5 wins through wheel 0.
    const auto takes_part = [&car, first](std::size_t i) {
      return car.surface_code[i] != 6 || car.road_words[first + i] != 0;
    };
    if (!takes_part(w)) continue;
    std::int32_t count = 0;
    for (std::size_t v = 0; v < 4; ++v) {
      if (takes_part(v) && car.road_words[first + v] == car.road_words[first + w]) ++count;
    }
    if (count > best) {
      best = count;
      winner = car.road_words[first + w];
    }
  }
  return best > 0;
}

void update_road_words(const CarSimRecord& car, CarRaceRecord& race, std::int32_t now) {
  std::uint16_t word = 0;
  if (vote_road_word(car, 0, word)) race.road_word = word;
  // Unlike road_word, this word must differ for more than 200 ms before it is taken. A return to
  // the old word cancels the wait, but a change to a third word doesn't restart it: the word that
  // wins when the time is up is used.
  if (vote_road_word(car, 4, word)) {
    if (word == race.route_word) {
      race.route_word_since = 0;
    } else if (race.route_word_since == 0) {
      race.route_word_since = now;
    } else if (now - race.route_word_since > 200) {
      race.route_word = word;
      race.route_word_since = 0;
    }
  }
  race.road_zone = static_cast<std::uint8_t>(race.road_word >> 14 & 3);
}

void update_flags(CarSimRecord& car, const CarRaceRecord& race) {
  std::uint32_t flags = car.flags;
  if (car.crashed) {
    flags |= flags_crashed;
  } else if (!(flags & flag_crash_hold)) {
    flags &= ~flags_crashed;
  }
  flags = car.brake != 0.0f ? flags | flag_braking : flags & ~flag_braking;
  // Cleared first, so a scrape flag lasts only while both corners of its side feel sideways force
  // above 20 ft/s.
  flags &= ~(flag_scrape_right | flag_scrape_left);
  if (car.speed > 20.0f) {
    if (car.corner_force[0].y != 0.0f && car.corner_force[2].y != 0.0f) flags |= flag_scrape_right;
    if (car.corner_force[1].y != 0.0f && car.corner_force[3].y != 0.0f) flags |= flag_scrape_left;
  }
  // Set from level 3 and cleared at 0; levels 1 and 2 leave the flag as it was.
  if (car.bump_level > 2) flags |= flag_hard_bump;
  if (car.bump_level == 0) flags &= ~flag_hard_bump;
  if (race.solid_copy == 0 && car.solid != 0) flags |= flag_solid_changed;
  if (race.solid_copy != 0 && car.solid == 0) flags &= ~flag_solid_changed;
  car.flags = flags;
}

} // namespace

void count_wheel_damage(CarSimRecord& car, std::size_t wheel) {
  const Vec3 force = car.corner_force[wheel];
  // The limit is a squared force, so a hit counts from about 31600 lb. A hit that lasts over
  // several publishes is counted again in each.
  if (dot(force, force) < 1e9f || car.solid != 1 || car.suspension_travel[wheel] > 2.0f) return;
  // The newer game's limit of 1 keeps its counters at 0.
  const std::uint32_t limit = active_game.load() == 2 ? 1 : 3;
  const unsigned shift = damage_shift[wheel];
  const std::uint32_t counter = (car.flags >> shift & 3u) + 1;
  // With a limit of 3 the counter goes 0, 1, 2 and stops there, so it can't carry into the
  // neighbouring corner's bits.
  if (counter < limit) car.flags = (car.flags & ~(3u << shift)) | counter << shift;
}

void publish_car_state(std::uint16_t car_slot) {
  CarSimRecord& car = car_sim_records.at(car_slot);
  CarRaceRecord& race = car_race_records.at(car_slot);
  const auto now = static_cast<std::int32_t>(millisecond_clock.load());
  const Matrix3& m = car.render_orientation;

  race.position = to_scene(car.render_position);
  race.velocity = to_scene(car.render_velocity);
  race.orientation = to_scene(m);
  race.world_velocity = car.render_velocity;
  race.world_position = car.render_position;
  for (std::size_t w = 0; w < 4; ++w) {
    race.wheel_position[w] = to_scene(car.render_position + multiply(m, car.wheel_offset[w]));
  }
  race.wheel_offset = car.wheel_offset;
  race.acceleration = to_scene(car.link_snapshot.world_accel);
  race.wheel_speed = car.link_snapshot.wheel_speed;
  race.tachometer = static_cast<std::uint16_t>(car.link_snapshot.tachometer);
  race.engine_torque_word = static_cast<std::uint16_t>(car.link_snapshot.engine_torque);
  // The low four bits are the car choice and the next three the paint: 0x35 gives choice 5 and
  // paint 3.
  race.car_choice = static_cast<std::int16_t>(car.link_snapshot.identity & 15);
  race.paint = static_cast<std::int16_t>(car.link_snapshot.identity >> 4 & 7);
  race.crashed = car.crashed;
  // Taking the extremes also zeroes them, so this must run once per publish and for the viewed car
  // alone.
  if (car_slot == viewed_car) sway_force = take_force_extremes(car);

  // The cars this cabinet simulates; the others' lap bytes come from the link.
  const bool local = car_slot == 0 || car.driven_here;
  if (local) {
    update_road_words(car, race, now);
    update_flags(car, race);
    for (std::size_t w = 0; w < 4; ++w) count_wheel_damage(car, w);
    race.body_velocity = car.velocity;
    for (std::size_t w = 0; w < 4; ++w) {
      const Matrix3& contact = car.wheel_contact[w].matrix;
      // On level ground the contact normal points down, as world z does: (0, 0, 1) is negated and
      // becomes (0, 1, 0), up in scene axes.
      race.ground_normal[w] = to_scene(Vec3{-contact[2], -contact[5], -contact[8]});
    }
    car.link_lap_bytes = {static_cast<std::uint8_t>(car.last_checkpoint),
                          static_cast<std::uint8_t>(car.checkpoint_lap), static_cast<std::uint8_t>(race.lap)};
  }

  race.surface_code = car.surface_code;
  race.last_checkpoint = car.link_lap_bytes[0];
  race.checkpoint_lap = car.link_lap_bytes[1];
  race.lap_copy = car.link_lap_bytes[2];
  race.speedometer = car.speedometer;
  race.trip_miles = car.trip_miles;

  if (race.restart_request == 0 && car.crashed == 0 && car.reset_countdown == -1) {
    // Both games count laps with the older game's path follower.
    game_entry(older_game_id).advance_car_path_progress(car_slot);
  }
  race.resetting = car.reset_countdown != -1 ? 1 : 0;
  race.flags = car.flags;

  race.solid_copy = car.solid;
  // A solid_lost_ms of 0 means no loss is noted, so the stamp and the blink reset happen once per
  // loss, until bit 0 of solid is set again.
  if (car.solid == 0 && race.solid_lost_ms == 0) {
    race.solid_lost_ms = now;
    race.blink_countdown = -1;
    race.blink_phase = 255;
  }
  if (car.solid & 1) race.solid_lost_ms = 0;
  race.snapshot_received = car.snapshot_received;
}

bool car_is_racing(std::size_t car) {
  if (car >= race_car_count) return false;
  const CarSimRecord& s = car_sim_records[car];
  const CarRaceRecord& r = car_race_records[car];
  // A finished value of 255, a result that does not count, also keeps the car from racing.
  return s.active == 1 && r.finished == 0 && s.crashed == 0 && s.reset_countdown == -1 &&
         r.restart_request == 0 && s.off_path == 0;
}

} // namespace tvl::game
