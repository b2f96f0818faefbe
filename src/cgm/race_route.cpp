// The older game's race route: set-up, checkpoint passing, positions, bonuses and finishes.
#include "cgm/race_route.hpp"

#include "cgm/best_times_file.hpp"
#include "cgm/game_boot.hpp"
#include "cgm/race_distance.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"
#include "game/boot_reset.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/fixed_point_math.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/race_route_data.hpp"
#include "game/random_numbers.hpp"
#include "game/road_data.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

// Follows the cars round the checkpoints of a track and derives laps, positions, time bonuses and
// finishes from that. setup_race_route resets the race and lays out the route steps, for which the
// checkpoints must already be set up. update_race_progress then does the recurring work: it moves
// cars past their next checkpoint, refreshes distances, ranks the cars by them, and pays bonuses
// into the countdown. finish_car_race records a finish and fixes the finishers' order. The results
// live in the shared car records, and calls to screens, music and the link go through these hooks.
RaceRouteHooks race_route_hooks{};
std::uint32_t bonus_until = 0;
// With bonus_lap, the next checkpoint whose bonus is still unpaid. One pair serves all cars, so a
// second car reaching the same checkpoint earns nothing more.
std::int16_t bonus_checkpoint = 1;
std::int16_t bonus_lap = 0;
// -1 means not chosen yet; pick_demo_start_node keeps returning any other value unchanged.
std::int16_t demo_start_node = -1;
std::int16_t demo_start_checkpoint = 0;

const game::BootValues race_route_boot_values{boot_resets(),   bonus_until,     bonus_checkpoint,
                                              bonus_lap,       demo_start_node, demo_start_checkpoint,
                                              race_route_hooks};

namespace {

using game::car_race_records;
using game::car_sim_records;
using game::race_checkpoints;
using game::race_route;
using game::route_steps;

constexpr std::int16_t human_slot_kind = 2;

// The flag of the minimap's next-lap marker: armed by the set-up, placed at the first lap.
std::uint8_t marker_armed = 0;
std::int16_t marker_checkpoint = 0;
const game::BootValues lap_marker_boot_values{boot_resets(), marker_armed, marker_checkpoint};

std::size_t route_track() {
  return std::size_t(std::clamp(game::current_track, 0, std::int32_t(game::route_track_count) - 1));
}

bool valid_checkpoint(std::int32_t c) { return c >= 0 && c < race_checkpoints.count; }

const CheckpointRecord& checkpoint(std::int32_t c) {
  // The inner max keeps the upper bound at 0 when there are no checkpoints, because std::clamp is
  // undefined with an upper bound below the lower one. Callers that need a real checkpoint test
  // valid_checkpoint first.
  return race_checkpoints.checkpoints[std::size_t(
      std::clamp<std::int32_t>(c, 0, std::max<std::int32_t>(race_checkpoints.count - 1, 0)))];
}

game::Vec3 forward_of(const CheckpointRecord& c) {
  return {c.orientation[6], c.orientation[7], c.orientation[8]};
}

const RoadSection* section_at(std::int32_t index) { return game::road_section_at(index); }

// Road-unit distance between two sections, whole units.
std::uint32_t section_gap(std::int32_t a, std::int32_t b) {
  const RoadSection* p = section_at(a);
  const RoadSection* q = section_at(b);
  // A missing section counts as no distance, so the running total simply stays where it was.
  if (!p || !q) return 0;
  const game::Vec3 d = (q->position - p->position) * road_units_per_world_unit;
  const double squared = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
  // Capped before the conversion, because turning a double too large for 32 bits into an integer
  // is undefined. The root is therefore at most 65535 road units.
  const auto bounded = static_cast<std::uint32_t>(std::min(squared, 4294967295.0));
  return game::integer_sqrt(bounded) / std::uint32_t(road_units_per_world_unit);
}

bool add_route_step(std::int16_t section) {
  if (std::size_t(route_steps.count) >= game::route_step_capacity) return false;
  const std::size_t i = std::size_t(route_steps.count++);
  route_steps.section[i] = section;
  // Distances are running totals from the first step: gaps of 40 and 35 give 0, 40 and 75. A full
  // table is refused above, before anything changes.
  route_steps.distance[i] =
      i == 0 ? std::uint16_t(0)
             : std::uint16_t(route_steps.distance[i - 1] + section_gap(route_steps.section[i - 1], section));
  route_steps.path_node[i] = 0;
  return true;
}

void note_arrival(std::int16_t c) {
  auto& a = game::route_arrivals;
  if (std::size_t(a.count) >= a.checkpoint.size()) return;
  a.checkpoint[std::size_t(a.count)] = c;
  // Refers to the step added last, so the arrival must be noted after the walk has reached the
  // checkpoint's section.
  a.step[std::size_t(a.count)] = std::int16_t(route_steps.count - 1);
  ++a.count;
}

// The lead-in, one lap and two further checkpoint stretches, section by section.
void build_route_steps() {
  route_steps = {};
  game::route_arrivals = {};
  route_steps.first_step.fill(0);
  if (race_checkpoints.count <= 0) return;
  const std::int16_t dir = race_checkpoints.road_direction;
  const std::int16_t s0 = checkpoint(0).road_section;
  // Two sections before checkpoint 0 go in first, which puts the checkpoint's own section at step
  // 2.
  add_route_step(game::prev_road_section(game::prev_road_section(s0, dir), dir));
  add_route_step(game::prev_road_section(s0, dir));
  add_route_step(s0);
  route_steps.first_step[0] = 2;
  note_arrival(0);
  std::array<std::uint8_t, game::checkpoint_slots> left{};
  std::array<bool, game::checkpoint_slots> reached{};
  reached[0] = true;
  std::int16_t c = 0;
  int repeat_stretches = 0;
  while (repeat_stretches < 2) {
    // A stretch is a repeat when its starting checkpoint has been left before. With the order 0,
    // 1, 2, 0 the walk does 0-1, 1-2, 2-0, then the repeats 0-1 and 1-2, and ends.
    const bool repeat = left[std::size_t(c)]++ > 0;
    const std::int16_t n = game::next_checkpoint_index(c);
    if (!valid_checkpoint(n)) break;
    std::int16_t s = route_steps.section[std::size_t(route_steps.count - 1)];
    const std::int16_t target = checkpoint(n).road_section;
    bool full = false;
    // Bounded by the table's capacity, so a target section that is never met cannot loop forever.
    // The unfinished stretch gets no arrival.
    for (std::size_t guard = 0; s != target; ++guard) {
      s = game::next_road_section(s, dir);
      if (guard >= game::route_step_capacity || !add_route_step(s)) {
        full = true;
        break;
      }
    }
    if (full) break;
    // Two checkpoints on one section arrive at the same step.
    if (route_steps.count == 0) break;
    // Only the first arrival sets first_step; the repeated stretches must not move it to a later
    // lap.
    if (!reached[std::size_t(n)]) {
      reached[std::size_t(n)] = true;
      route_steps.first_step[std::size_t(n)] = std::int16_t(route_steps.count - 1);
    }
    note_arrival(n);
    if (repeat) ++repeat_stretches;
    c = n;
  }
}

void set_race_positions_by_distance(const game::RaceSlotList& cars, std::uint8_t first_position) {
  // Finished cars keep their positions and the others are picked by greatest track distance. With
  // one finisher among four cars, first_position is 1 and the rest get 1, 2 and 3. Equal distances
  // go to the car listed first.
  constexpr std::size_t none = game::race_car_count;
  std::array<bool, game::race_car_count> placed{};
  for (const std::size_t i : cars)
    if (car_race_records[i].finished == 1) placed[i] = true;
  for (std::uint8_t position = first_position; position < cars.size(); ++position) {
    std::size_t best = none;
    for (const std::size_t i : cars) {
      if (placed[i]) continue;
      if (best == none || car_race_records[i].track_distance > car_race_records[best].track_distance)
        best = i;
    }
    if (best == none) break;
    placed[best] = true;
    car_race_records[best].race_position = position;
  }
}

void update_lead_notice() {
  const std::uint16_t viewed = game::viewed_car;
  if (viewed >= game::race_car_count) return;
  // An attract demo plays the notice too when it runs with its sounds.
  const bool leading =
      car_race_records[viewed].race_position == 0 && (game::demo_race == 0 || game::demo_race_sounds != 0);
  // Losing the lead clears both fields, so regaining it plays the first sound again and restarts
  // the 3 seconds before the second.
  if (!leading) {
    game::lead_taken_ms = 0;
    game::lead_notice_done = 0;
    return;
  }
  if (game::lead_taken_ms == 0) {
    game::lead_taken_ms = game::now_ms();
    game::lead_notice_done = 0;
    play_sound_call(0x8088);
  } else if (!game::lead_notice_done && game::now_ms() - game::lead_taken_ms >= 3000) {
    game::lead_notice_done = 1;
    play_sound_call(0x8089);
  }
}

bool passes(std::size_t car) {
  const game::CarSimRecord& sim = car_sim_records[car];
  if (!valid_checkpoint(sim.next_checkpoint)) return false;
  const CheckpointRecord& p = checkpoint(sim.next_checkpoint);
  const game::Vec3 d = car_race_records[car].position - p.position;
  // The car must be within the radius, measured without height, and beyond the plane through the
  // checkpoint. Only the next checkpoint is tested, so one reached out of order does not count.
  return d.x * d.x + d.z * d.z < float(p.radius_squared) && game::dot(d, forward_of(p)) > 0.0f;
}

} // namespace

void setup_track_route() { game::setup_track_checkpoints(route_track(), (mirror_track & 1) != 0); }

void setup_race_route(bool explorer) {
  bonus_checkpoint = 1;
  bonus_lap = 0;
  game::race_ended = 0;
  game::race_time_budget.awarded = 0;
  game::race_time_budget.pending = 0;
  const std::size_t track = route_track();
  race_route.loop_start = game::route_index_rows[track].loop_start;

  std::int32_t laps = explorer && game::solo_race_without_drones() ? 99 : game::track_laps[track];
  // Done before the bonuses are scaled, which take the raised lap count; update_map_lap_marker
  // takes the extra lap off again for its number.
  if (track == 3) ++laps;
  race_route.laps = std::int16_t(laps);

  game::race_time_budget.total = game::scale_checkpoint_bonuses(laps, game::track_difficulty[track]);
  const std::int16_t lap_cp = race_route.lap_checkpoint;
  update_map_lap_marker(0, lap_cp);
  build_route_steps();
}

// Phase 0 remembers the checkpoint, and the first phase 2 call places the marker there. That call
// replaces the given value with the race's lap count, so 4 laps on track 3 show as 3. Later phase
// 2 calls show the value they are given.
void update_map_lap_marker(std::int32_t phase, std::int32_t value) {
  if (phase == 0) {
    marker_armed = 1;
    marker_checkpoint = std::int16_t(value);
  } else if (phase == 2) {
    if (marker_armed) {
      value = race_route.laps - (route_track() == 3 ? 1 : 0);
      if (valid_checkpoint(marker_checkpoint)) {
        const CheckpointRecord& c = checkpoint(marker_checkpoint);
        const bool shown = value >= 2 || game::demo_race != 0;
        race_route_hooks.set_map_checkpoint_marker(c.position.x, c.position.z, shown ? 1 : 0);
      }
      marker_armed = 0;
    }
    lap_marker_number = std::int16_t(value);
  }
}

void pass_checkpoint(std::uint16_t car) {
  if (car >= game::race_car_count) return;
  game::CarSimRecord& sim = car_sim_records[car];
  game::CarRaceRecord& race = car_race_records[car];
  const std::int16_t c = sim.next_checkpoint;
  if (!valid_checkpoint(c)) return;
  const CheckpointRecord& p = checkpoint(c);
  const bool at_lap = c == race_route.lap_checkpoint;
  // Counted before the laps left are worked out below, so crossing the lap checkpoint already
  // includes the lap just completed.
  if (at_lap) ++sim.checkpoint_lap;
  sim.last_checkpoint = c;
  sim.next_checkpoint = game::next_checkpoint_index(c);
  const std::int32_t laps = race_route.laps;

  if (car == 0) {
    if (at_lap) {
      // Laps still to go: 1 plays 0x80A2 and takes the marker away, 2 plays 0x80A3, and 9 plays
      // 0x80AA. At 0 the race-over screen appears, unless finished is 255 because the time was
      // extended.
      const std::int32_t r = laps - sim.checkpoint_lap;
      update_map_lap_marker(2, r);
      if (r == 1) {
        race_route_hooks.set_map_checkpoint_marker(p.position.x, p.position.z, 0);
        play_sound_call(0x80A2);
      } else if (r >= 2 && r <= 9) {
        play_sound_call(std::uint16_t(0x80A2 + r - 1));
      } else if (sim.checkpoint_lap == laps && race.finished != 255) {
        race_route_hooks.show_race_over_screen(true);
        for (std::int32_t song = 0; song <= 6; ++song) race_route_hooks.play_race_music(song);
        play_sound_call(0x803C);
      } else {
        play_sound_call(0x8084);
      }
    } else {
      play_sound_call(0x8084);
      if (c == race_route.final_lap_notice_checkpoint && laps == sim.checkpoint_lap + 1)
        race_route_hooks.show_finish_banners();
    }
    // Worked out again at each checkpoint car 0 passes, so the notice is cleared at the following
    // one.
    final_lap_notice =
        (c == race_route.final_lap_notice_checkpoint && laps == sim.checkpoint_lap + 1) ? 1 : 0;
  }
  // The race time at the checkpoint's plane, not at the frame that noticed the car past it: the
  // time shown at the finish line is the finish time.
  const game::Vec3 forward = forward_of(p);
  float correction = 0.0f;
  const float along_speed = game::dot(race.velocity, forward);
  // Distance past the plane divided by speed through it, in ms: 1 unit at speed 50 is 20 ms, so
  // 65450 becomes 65430. At speeds of 1 or less the correction stays 0, which avoids a huge or
  // reversed one.
  if (along_speed > 1.0f) correction = 1000.0f * game::dot(race.position - p.position, forward) / along_speed;
  const auto crossed = static_cast<std::int32_t>(float(game::countdown_elapsed()) - correction);
  if (car == game::viewed_car) race_route_hooks.show_checkpoint_time(crossed);

  // Set only on completing the last lap, and not for a car already finished or in extended time. A
  // nonzero value is what update_race_progress sends over the link until finish_car_race clears
  // it.
  if (at_lap && sim.checkpoint_lap == laps && race.finished == 0) race.race_time_ms = crossed;
}

void award_checkpoint_bonus() {
  const std::int16_t lap_cp = race_route.lap_checkpoint;
  std::int16_t a = bonus_checkpoint;
  std::int16_t l = bonus_lap;
  // The lap count a car has on reaching the checkpoint. Passing the lap checkpoint raises the
  // count, so after lap 0 it is due at 1, while those before it are due at 0.
  auto due_lap = [&] { return std::int16_t(a == lap_cp ? l + 1 : l); };
  std::int16_t e = due_lap();
  bool extension = false, awarded = false;
  for (const std::size_t i : game::active_race_slots()) {
    game::CarSimRecord& sim = car_sim_records[i];
    const game::CarRaceRecord& race = car_race_records[i];
    // Cars not driven here do not go through pass_checkpoint, so their checkpoints are taken from
    // the race record.
    if (i != 0 && sim.driven_here == 0) {
      sim.last_checkpoint = race.last_checkpoint;
      sim.next_checkpoint = game::next_checkpoint_index(race.last_checkpoint);
    }
    if (sim.slot_kind != human_slot_kind || !valid_checkpoint(a)) continue;
    const bool reached =
        race.checkpoint_lap > e ||
        (race.checkpoint_lap == e && checkpoint(race.last_checkpoint).number >= checkpoint(a).number);
    // The last crossing of the lap checkpoint ends the race and pays no bonus.
    if (!reached || (a == lap_cp && e == race_route.laps)) continue;
    const CheckpointRecord& cp = checkpoint(a);
    const auto bonus = static_cast<std::int32_t>(l <= 0 ? cp.first_lap_bonus : cp.later_lap_bonus);
    game::RaceTimeBudget& budget = game::race_time_budget;
    // Pending time is paid off first. With 12000 pending, a bonus of 10000 leaves 2000 and adds
    // nothing; with 4000 pending, it lengthens the countdown by 6000.
    if (budget.pending > bonus) {
      budget.pending -= bonus;
      extension = false;
    } else {
      game::countdown_length_ms += std::uint32_t(bonus - budget.pending);
      budget.awarded += bonus - budget.pending;
      budget.pending = 0;
      extension = true;
    }
    awarded = true;
    // The move to the next checkpoint takes effect within the loop, so the next car is tested
    // against that one. Each car can pay for one checkpoint per call, and a backlog clears over
    // further calls.
    a = game::next_checkpoint_index(a);
    l = e;
    e = due_lap();
  }
  bonus_checkpoint = a;
  bonus_lap = l;
  if (awarded && extension) {
    play_sound_call(0x8085);
    bonus_until = std::uint32_t(game::now_ms() + 3000);
  }
}

void update_race_progress() {
  const game::RaceSlotList cars = game::active_race_slots();
  for (const std::size_t i : cars) {
    const game::CarSimRecord& sim = car_sim_records[i];
    const game::CarRaceRecord& race = car_race_records[i];
    if (i != 0 && sim.driven_here != 1) continue;
    // A car that has crashed or is being reset cannot pass a checkpoint.
    if (race.crash_started != 0 || sim.reset_countdown != -1) continue;
    if (passes(i)) pass_checkpoint(std::uint16_t(i));
  }
  for (const std::size_t i : cars) {
    const game::CarRaceRecord& race = car_race_records[i];
    if (race.race_time_ms == 0) continue;
    const std::int32_t items[4][2] = {{1, 0}, {16, std::int32_t(i)}, {8, race.race_time_ms}, {11, 0}};
    race_route_hooks.send_link_items(266, items, 4);
  }
  // The order matters from here on: positions need fresh distances, and the lead notice needs
  // fresh positions. The number of finishers is the first position left for the cars still racing.
  update_race_distances();
  std::uint8_t finished = 0;
  for (const std::size_t i : cars)
    if (car_race_records[i].finished == 1) ++finished;
  set_race_positions_by_distance(cars, finished);
  update_lead_notice();
  award_checkpoint_bonus();
}

void finish_car_race(std::uint16_t car, std::uint32_t time, bool end) {
  if (car >= game::race_car_count) return;
  game::CarRaceRecord& race = car_race_records[car];
  race.race_time_ms = 0;
  // The first test limits this to human cars in a race not yet ended. The countdown is only ever
  // cut to 5 seconds here, never raised.
  if (car_sim_records[car].slot_kind == human_slot_kind && game::race_ended == 0 &&
      game::countdown_remaining() > 5000)
    game::set_countdown_remaining(5000);
  // Leaves before any finish time or position is recorded.
  if (end) {
    game::game_mode = 9;
    return;
  }
  race.finish_value = time;
  race.finished = 1;
  const game::RaceSlotList cars = game::active_race_slots();
  std::array<std::size_t, game::race_car_count> order = cars.slots;
  const std::size_t n = cars.size();
  // Finishers come first, by finish time: slot 2 at 65430 and slot 5 at 64000 get positions 1 and
  // 0. Equal cars keep their slot order. Positions given here to unfinished cars last until
  // update_race_progress ranks them by distance.
  std::stable_sort(order.begin(), order.begin() + std::ptrdiff_t(n), [](std::size_t a, std::size_t b) {
    const game::CarRaceRecord& x = car_race_records[a];
    const game::CarRaceRecord& y = car_race_records[b];
    const bool fx = x.finished == 1, fy = y.finished == 1;
    if (fx != fy) return fx;
    return x.finish_value < y.finish_value;
  });
  for (std::size_t p = 0; p < n; ++p) car_race_records[order[p]].race_position = std::uint8_t(p);
}

void extend_race_time(bool) {
  game::set_countdown(600000);
  // The extended race counts for no best time.
  race_cheat_used = 1;
  // 255 is neither 0 nor 1, so the cars are still ranked by distance, but completing the laps
  // records no time and opens no race-over screen.
  for (auto& race : car_race_records) race.finished = 255;
  play_sound_call(0x803D);
  game::race_ended = 0;
}

std::int16_t pick_demo_start_node() {
  if (demo_start_node != -1) return demo_start_node;
  const std::int16_t count = race_checkpoints.count;
  std::int16_t largest = 0;
  for (std::int16_t i = 0; i < count; ++i)
    largest = std::max(largest, route_steps.first_step[std::size_t(i)]);
  std::int16_t i = count > 0 ? std::int16_t(game::random_uniform(std::uint32_t(count))) : 0;
  const std::int16_t start = route_steps.first_step[std::size_t(i)];
  // The stretch from the chosen checkpoint ends where the next one begins. With first steps 2, 10
  // and 18, choosing checkpoint 1 starts the random step at 10.
  const std::int16_t end = i + 1 < count ? route_steps.first_step[std::size_t(i + 1)] : route_steps.count;
  std::int32_t step =
      end > start ? start + std::int32_t(game::random_uniform(std::uint32_t(end - start))) : start;
  // Starts from the last-reached checkpoint onwards fall back to step 0 and checkpoint 0. In that
  // example, choosing checkpoint 2 gives at least 18 and so always falls back.
  if (step < 0 || step >= largest) {
    step = 0;
    i = 0;
  }
  demo_start_node = std::int16_t(step);
  demo_start_checkpoint = i;
  return demo_start_node;
}

} // namespace tvl::cgm
