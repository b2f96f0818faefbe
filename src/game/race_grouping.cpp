// Grouping of the computer cars around the human players and the humans' catch-up reset.
#include "game/race_grouping.hpp"
#include "game/boot_reset.hpp"

#include "core/app_globals.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/game_entry.hpp"
#include "game/race_state.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

std::uint8_t catch_up_enabled = 0;
const BootValues catch_up_boot_values{shared_boot_resets(), catch_up_enabled};
// Indexed by car and rebuilt by assign_drone_targets: 10 for each other human close by, plus 1 for
// each pairing made by pair_humans.
std::array<std::int32_t, 8> drone_crowd_marks{};

namespace {

constexpr std::int16_t human_slot_kind = 2;
constexpr std::int16_t drone_slot_kind = 1;

bool in_race(std::int32_t car) { return car >= 0 && race_slot_active(std::size_t(car)); }

float distance_of(std::int32_t car) {
  return in_race(car) ? car_race_records[std::size_t(car)].track_distance : 0.0f;
}

float squared_gap(std::int32_t a, std::int32_t b) {
  // A car compared with itself counts as 10000 units away, so it does not pass for a near
  // neighbour.
  if (a == b) return 1e8f;
  const Vec3 d = car_race_records[std::size_t(a)].position - car_race_records[std::size_t(b)].position;
  return dot(d, d);
}

// One pass of pairing each uncrowded human with an uncrowded computer car next to it in race
// order.
void pair_humans(const RaceCarList& all, const RaceCarList& humans) {
  for (const std::int16_t human : humans.view()) {
    // A mark above 9 means another human is within 70 units, and such a human gets no computer
    // car.
    if (!in_race(human) || drone_crowd_marks[std::size_t(human)] > 9) continue;
    std::int32_t p = 0;
    while (p < all.count && all.cars[std::size_t(p)] != human) ++p;
    // Yields the car at list position q, or -1 when q is off the list or the car is out of the
    // race, not a computer car or already paired.
    auto candidate = [&](std::int32_t q) -> std::int32_t {
      if (q < 0 || q >= all.count) return -1;
      const std::int32_t car = all.cars[std::size_t(q)];
      if (!in_race(car) || car_sim_records[std::size_t(car)].slot_kind != drone_slot_kind) return -1;
      return drone_crowd_marks[std::size_t(car)] == 0 ? car : -1;
    };
    const std::int32_t ahead = candidate(p - 1), behind = candidate(p + 1);
    std::int32_t chosen = -1;
    // With both neighbours free the nearer one is taken, and a tie goes to the car ahead.
    if (ahead >= 0 && behind >= 0)
      chosen = squared_gap(human, ahead) > squared_gap(human, behind) ? behind : ahead;
    else
      chosen = ahead >= 0 ? ahead : behind;
    if (chosen < 0) continue;
    ++drone_crowd_marks[std::size_t(human)];
    ++drone_crowd_marks[std::size_t(chosen)];
    car_sim_records[std::size_t(chosen)].target_car = human;
  }
}

// The rate limit of both factors: at most 0.01 a frame towards the new value.
float approach(float current, double target) {
  // From 1.0 with a target of 0.9 the result is 0.99.
  return float(std::clamp(target, double(current) - 0.01, double(current) + 0.01));
}

// For each active car driven here, picks u for drone_speed_factor and v for group_factor from the
// gaps to its target or its neighbours in race order. Speeding up raises v from g towards l with u
// left at h; slowing down lowers u from h towards m with v left at g.
void update_factors(const RaceCarList& all, const RaceCarList& humans) {
  // Positions are spread over the race's car count, holes in the grid aside.
  const std::size_t count = std::min<std::size_t>(car_count, race_car_count);
  // A lone car would otherwise divide by zero.
  const double spread = count > 1 ? double(count - 1) : 1.0;
  std::int32_t last_human_position = -1;
  for (const std::int16_t h : humans.view())
    if (in_race(h))
      last_human_position =
          std::max<std::int32_t>(last_human_position, car_race_records[std::size_t(h)].race_position);

  for (const std::size_t car : active_race_slots()) {
    CarSimRecord& sim = car_sim_records[car];
    if (!sim.driven_here) continue;
    const CarRaceRecord& race = car_race_records[car];
    const std::int32_t c = race.race_position;
    const double e = double(c) / spread;
    const double f = double(race.target_position) / 7.0;
    const double own = race.track_distance;
    // e runs from 0 for the leader to 1 for the last car, and f grows with the target position.
    // With both 0, g and h are 1, l is 1.1 and m is 0.9; with both 1 they are 0.94, 0.91, 0.85 and
    // 0.3.
    const double g = 1.0 - (0.02 + 0.039999999999999994 * f) * e;
    const double h = 1.0 - 0.040000000000000036 * f - (0.02 + 0.030000000000000002 * f) * e;
    const double l = 1.1 - 0.10000000000000009 * f - (0.05 + 0.09999999999999999 * f) * e;
    const double m = 0.9 - (0.1 + 0.5 * f) * e;
    auto l_far = [l](double gap) { return gap < -300.0 ? 1.2 * l : l; };
    // A position off the list yields the car itself, which makes the gap 0.
    auto at = [&](std::int32_t position) -> std::int32_t {
      return position >= 0 && position < all.count ? all.cars[std::size_t(position)] : std::int32_t(car);
    };
    double u = h, v = g;
    // Using the gap to the car ahead, as the last car does.
    auto by_gap_ahead = [&](double a) {
      // The gap is negative while the other car leads. With g 1 and l 1.1, a gap of -225 gives v
      // 1.05; with h 1 and m 0.9, a gap of -75 gives u 0.95.
      if (a < -150.0) {
        v = interpolate_clamped(-150.0, -300.0, g, l_far(a), a);
        u = h;
      } else {
        u = interpolate_clamped(-150.0, 0.0, h, m, a);
        v = g;
      }
    };
    // Using the lead `gap` over the car behind: a lead under `near` speeds the car up, a larger
    // one slows it.
    auto by_gap_behind = [&](double gap, double near) {
      // With near 200, g 1 and l 1.1, a lead of 100 gives v 1.05; with h 1 and m 0.9, a lead of
      // 350 gives u 0.95.
      if (gap < near) {
        v = interpolate_clamped(near, 0.0, g, l, gap);
        u = h;
      } else {
        u = interpolate_clamped(500.0, near, m, h, gap);
        v = g;
      }
    };
    const std::int32_t target = sim.target_car;
    // A car whose target is its own index has no target and goes by its race position instead.
    if (target != sim.car_index && in_race(target)) {
      const double d = own - distance_of(target);
      if (d < -20.0) {
        v = interpolate_clamped(-300.0, -60.0, l_far(d), g, d);
        u = h;
      } else {
        v = g;
        // A car leading its human slows from 60 units on and reaches m at 200, unless that human
        // is paired with two cars.
        u = drone_crowd_marks[std::size_t(target)] > 1 ? h : interpolate_clamped(200.0, 60.0, m, h, d);
      }
    } else if (c == 0) {
      by_gap_behind(own - distance_of(at(1)), 200.0);
    } else if (std::size_t(c) + 1 >= count) {
      by_gap_ahead(own - distance_of(at(c - 1)));
    } else {
      const double a = own - distance_of(at(c - 1));
      const double b = own - distance_of(at(c + 1));
      // With both neighbours within 150 the car steers towards the middle of them. For a = -100
      // and b = 40 the mean is -30, so v moves from g at -70 towards l at -200, about 23 percent
      // of the way.
      if (a > -150.0 && b < 150.0) {
        const double mean = (a + b) / 2.0;
        if (mean < 0.0) {
          v = interpolate_clamped(a - mean, -200.0, g, l, a);
          u = h;
        } else {
          u = interpolate_clamped(b - mean, 200.0, h, m, b);
          v = g;
        }
      } else {
        std::int32_t ahead = 0, here_or_behind = 0;
        for (const std::int16_t hc : humans.view()) {
          if (!in_race(hc)) continue;
          (car_race_records[std::size_t(hc)].race_position < c ? ahead : here_or_behind) += 1;
        }
        // More humans level or behind than ahead makes the car mind its lead over the car behind;
        // otherwise, ties included, it chases the car ahead.
        if (ahead < here_or_behind) {
          by_gap_behind(b, 150.0);
        } else {
          by_gap_ahead(a);
        }
      }
    }
    if (race_ended != 0 || time_out_coasting) v = g;
    // Cars ahead of the rearmost human go back to the plain factors on this notice. With no human
    // in the race the position is -1 and this does not apply.
    if (final_lap_notice != 0 && c < last_human_position) {
      u = h;
      v = g;
    }
    sim.drone_speed_factor = approach(sim.drone_speed_factor, u);
    sim.group_factor = approach(sim.group_factor, v);
  }
}

} // namespace

double interpolate_clamped(double a, double b, double va, double vb, double x) {
  // Averages the two values where the division below would blow up. The range may run downwards:
  // from 200 to 60, x = 130 lies halfway.
  if (std::fabs(a - b) < 0.001) return (va + vb) / 2.0;
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return va + (vb - va) * t;
}

void reset_catchup_factors() {
  car_sim_records[0].catch_up_factor = 1.0f;
  for (std::size_t i = 1; i < race_car_count; ++i)
    if (car_sim_records[i].driven_here == 1) car_sim_records[i].catch_up_factor = 1.0f;
}

// The steps depend on their order: targets and marks are cleared, close humans are marked, pairs
// are formed from those marks, and update_factors reads the result.
void assign_drone_targets() {
  RaceCarList all, humans, drones;
  list_cars_by_position(all, humans, drones);
  if (active_game.load() == newer_game_id && humans.count == 0) return;
  for (std::int16_t i = 0; i < drones.count; ++i) {
    const std::int16_t car = drones.cars[std::size_t(i)];
    if (in_race(car)) car_race_records[std::size_t(car)].weight_row = i;
  }
  assign_drone_paths(drones.view());
  if (drones.count == 0) return;
  const std::int32_t n = drones.count;

  if (countdown_elapsed() < 5000) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int16_t car = drones.cars[std::size_t(i)];
      if (!in_race(car)) continue;
      // Spreads the field early on: with five computer cars the foremost gets 1.06 and the last
      // 0.98. These values are set directly, without the rate limit of approach.
      car_sim_records[std::size_t(car)].group_factor = float(0.98 + 0.02 * double(n - 1 - i));
      car_sim_records[std::size_t(car)].drone_speed_factor = 1.0f;
    }
    return;
  }

  if (humans.count > 0) {
    // Shares the computer cars out in race order. Five cars and two humans give k = 3, so three
    // take the first human's position and two the second's; cars left over after rounding keep
    // their old target_position.
    const auto k = std::lround(double(n) / double(humans.count));
    std::int32_t next = 0;
    for (const std::int16_t human : humans.view()) {
      if (!in_race(human)) continue;
      for (long j = 0; j < k && next < n; ++j, ++next) {
        const std::int16_t car = drones.cars[std::size_t(next)];
        if (in_race(car))
          car_race_records[std::size_t(car)].target_position =
              car_race_records[std::size_t(human)].race_position;
      }
    }
  }
  for (const std::int16_t car : drones.view())
    if (in_race(car))
      car_sim_records[std::size_t(car)].target_car = car_sim_records[std::size_t(car)].car_index;
  drone_crowd_marks.fill(0);
  for (std::int16_t i = 0; i < humans.count; ++i)
    for (std::int16_t j = std::int16_t(i + 1); j < humans.count; ++j) {
      const std::int16_t a = humans.cars[std::size_t(i)], b = humans.cars[std::size_t(j)];
      // 4900 is 70 squared, matching the squared distance.
      if (!in_race(a) || !in_race(b) || squared_gap(a, b) >= 4900.0f) continue;
      drone_crowd_marks[std::size_t(a)] += 10;
      drone_crowd_marks[std::size_t(b)] += 10;
    }
  pair_humans(all, humans);
  // A human paired once still has a mark below 10, so this pass can give it a second car.
  if (current_track == 0) pair_humans(all, humans);
  update_factors(all, humans);
}

} // namespace tvl::game
