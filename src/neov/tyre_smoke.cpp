// The newer game's tyre smoke and rear sparks.
#include "neov/tyre_smoke.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/car_records.hpp"
#include "game/lfsr32.hpp"
#include "game/race_state.hpp"
#include "neov/race_camera.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

// Turns each car's race flags, speed and wheel surfaces into smoke and sparks.
// update_car_particles is the per-frame entry: it picks the emitters, the emit functions check the
// indices and work out a point and a particle kind, and feed sets the trail's size and spacing
// before emitting towards that point. The trails are shared state that lasts between frames until
// reset_tyre_smoke replaces them.
std::array<std::array<ParticleTrail, 5>, 8> smoke_trails{};
std::array<std::array<ParticleTrail, 3>, 8> spray_trails{};
const game::BootValues tyre_smoke_boot_values{boot_resets(), smoke_trails, spray_trails};

namespace {

// Per emitter kind: base spacing, spacing per speed, random spacing, size fall-off per speed and
// the first value (size or alpha scale); for other cars and for car 0.
struct SmokeRow {
  float s0, s1, s2, s3, s4;
};
// Rows are indexed by particle kind, so their order must match the kind constants below.
constexpr std::array<SmokeRow, 6> other_rows{{{4, 0, 0, 0, 0.5f},
                                              {8, 0, 0.6f, 0, 0.5f},
                                              {4, 0, 0, 0, 0.5f},
                                              {0.75f, 0.001f, 0.5f, 0, 1.0f},
                                              {10, 0, 0, 0, 1.0f},
                                              {0.75f, 0, 0, 0, 0.5f}}};
constexpr std::array<SmokeRow, 6> player_rows{{{2, 0, 0, 0, 0.75f},
                                               {2, 0, 2, 0, 1.0f},
                                               {2, 0, 0, 0, 0.75f},
                                               {0.1f, 0.001f, 0.05f, 0, 1.0f},
                                               {1, 0, 0, 0, 1.0f},
                                               {0.75f, 0, 0, 0, 0.75f}}};
constexpr std::size_t body_kind = 5;
constexpr std::size_t spray_kind = 3;
constexpr std::size_t crash_kind = 4;
// Each emitter's interval setting on first use (ms).
constexpr std::uint32_t first_use_interval = 76;

constexpr std::uint32_t crashed_flags = 0x60;
constexpr std::uint32_t hard_landing_flag = 0x800;
constexpr std::uint32_t scrape_right_flag = 0x80;
constexpr std::uint32_t scrape_left_flag = 0x100;
// Tyre smoke bits of wheels 0..3.
constexpr std::array<std::uint32_t, 4> smoke_bits{0x40000, 0x80000, 0x10000, 0x20000};

// The car indexes both the trails and the race records, so it has to fit the two.
bool valid(std::size_t car) { return car < smoke_trails.size() && car < game::car_race_records.size(); }

void feed(ParticleTrail& trail, std::size_t car, std::size_t kind, bool wheel, game::Vec3 point) {
  // Every row has a positive base spacing, so the threshold is above zero after the first feed and
  // this setting is not applied again.
  if (trail.min_interval == 0 && trail.threshold == 0.0f) trail.min_interval = first_use_interval;
  const SmokeRow& s = (car == 0 ? player_rows : other_rows)[kind];
  const float speed = std::fabs(game::car_race_records[car].speedometer);
  // Only wheel smoke shrinks with speed, and its factor does not drop below 0.2. With a fall-off
  // of 0 the factor is 1 and the row's value passes unchanged.
  const float first = wheel ? std::max(0.2f, 1.0f - s.s3 * speed) * s.s4 : s.s4;
  trail.size_scale = first;
  trail.alpha_scale = first;
  // For kind 3 at speed 200 with a random value of 0.5, car 0 gets 0.1 + 0.2 + 0.025 = 0.325 and
  // another car 0.75 + 0.2 + 0.25 = 1.2.
  trail.spacing = s.s1 * speed + s.s0 + s.s2 * game::lfsr_unit_random();
  trail.threshold = trail.spacing * trail.spacing;
  trail.emit_towards(kind, point);
}

game::Vec3 wheel_point(std::size_t car, std::size_t wheel) {
  // Works on a copy, so the suspension offset does not reach the race record.
  game::Vec3 p = game::car_race_records[car].wheel_position[wheel];
  p.y += game::car_sim_records[car].render_suspension[wheel];
  return p;
}

// The viewed car makes no smoke of its own in the close views: it would fill the screen.
bool close_view_of(std::size_t car) { return car == game::viewed_car && camera_view < view_chase; }

} // namespace

void emit_wheel_smoke(std::size_t car, std::size_t wheel, std::size_t kind) {
  if (!valid(car) || wheel > 3 || kind >= particle_type_count || close_view_of(car)) return;
  feed(smoke_trails[car][wheel], car, kind, true, wheel_point(car, wheel));
}

void emit_tyre_smoke(std::size_t car, std::size_t wheel) {
  if (!valid(car) || wheel > 4 || close_view_of(car)) return;
  if (wheel == 4) {
    // The body has no surface of its own: it takes a fixed kind and the car's position.
    feed(smoke_trails[car][4], car, body_kind, false, game::car_race_records[car].position);
    return;
  }
  const std::int16_t surface = game::car_race_records[car].surface_code[wheel];
  // Surface 6 gives no smoke on any wheel, and surface 2 gives it only on wheels 0 and 1.
  if (surface == 6 || (surface == 2 && wheel >= 2)) return;
  const std::size_t kind = surface == 1 ? 0 : surface == 2 ? 1 : 2;
  feed(smoke_trails[car][wheel], car, kind, true, wheel_point(car, wheel));
}

void emit_rear_spray(std::size_t car, std::size_t point) {
  // There is no close-view test here, so the viewed car keeps its sparks in those views.
  if (!valid(car) || point > 2) return;
  const game::CarRaceRecord& race = game::car_race_records[car];
  const game::CarSimRecord& sim = game::car_sim_records[car];
  game::Vec3 p;
  if (point == 0) {
    p = (race.wheel_position[2] + race.wheel_position[3]) * 0.5f;
    // Each side is held at zero or above before averaging, so a negative suspension value cannot
    // lower the point: 0.4 and -0.2 lift it by 0.2.
    p.y += 0.5f * (std::max(0.0f, sim.render_suspension[2]) + std::max(0.0f, sim.render_suspension[3]));
  } else {
    const game::Matrix3& m = race.orientation;
    // Points 1 and 2 map to wheels 2 and 3, shifted 2.25 units along the orientation's second row.
    p = race.wheel_position[point + 1] + game::Vec3{m[3], m[4], m[5]} * 2.25f;
  }
  feed(spray_trails[car][point], car, spray_kind, false, p);
}

void update_car_particles(std::size_t car) {
  if (!valid(car) || particles_ready == 0) return;
  const game::CarRaceRecord& race = game::car_race_records[car];
  const std::uint32_t flags = race.flags;
  // A crash replaces the sparks rather than adding to them.
  if ((flags & crashed_flags) != 0) {
    for (std::size_t w = 0; w < 4; ++w) emit_wheel_smoke(car, w, crash_kind);
    emit_tyre_smoke(car, 4);
  } else {
    if ((flags & hard_landing_flag) != 0) emit_rear_spray(car, 0);
    if ((flags & scrape_right_flag) != 0) emit_rear_spray(car, 1);
    if ((flags & scrape_left_flag) != 0) emit_rear_spray(car, 2);
  }
  // Comes after the flag effects, so a crashed car smokes even at a standstill; only the sliding
  // and surface smoke below needs a speed above 5.
  if (std::fabs(race.speedometer) <= 5.0f) return;
  for (std::size_t w = 0; w < 4; ++w) {
    if (race.surface_code[w] == 2 || (flags & smoke_bits[w]) != 0) emit_tyre_smoke(car, w);
  }
}

void reset_tyre_smoke() {
  // Whole trails are replaced, so no spacing or size from earlier feeds carries over.
  for (auto& car : smoke_trails) car.fill(ParticleTrail{});
  for (auto& car : spray_trails) car.fill(ParticleTrail{});
}

} // namespace tvl::neov
