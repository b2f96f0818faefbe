// The newer game's split timing.
#include "neov/split_timing.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_calls.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "neov/car_ticks.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/drone_setup.hpp"
#include "neov/effect_events.hpp"
#include "neov/game_modes.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_finish.hpp"
#include "neov/track_progress.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace tvl::neov {

// Times a race by comparing the cars' track distances with a list of points laid out lap after lap
// along the checkpoint route. update_split_timing builds the list on a race frame that finds it
// empty; later frames walk it with two cursors, player_position for car 0's splits and calls,
// extension_position for the countdown time the human cars share. Crossing times are interpolated
// from distance samples, so car_progress must be current before the update. record_split turns
// them into durations and improves the packed record word. reset_split_timing must run between
// races, or the old points stay in use.
SplitPoints split_points{};
float final_distance = 0.0f;
SplitRecord race_splits{};
const game::BootValues split_timing_boot_values{boot_resets(), split_points, final_distance, race_splits};
// Starts as an empty function, so take_player_split can call it without a null check.
void (*show_split_time)(std::int32_t) = [](std::int32_t) {};

namespace {

constexpr std::int16_t last_checkpoint_index = 19;
// The highest index walk_checkpoints may fill, which keeps it inside the 1024 slots of the points
// array.
constexpr std::int32_t last_split_entry = 1022;
constexpr std::uint8_t split_priority = 16;
constexpr std::int32_t lap_mismatch_ms = 5000;

bool timer_held() { return game::hold_race_timer.load(); }

// The distance along the track from one checkpoint to the next, forward (wrapped by a lap).
float checkpoint_stretch(const game::CheckpointRecord& from, const game::CheckpointRecord& to) {
  // Crossing the start line makes the difference negative: on a lap of 5000, from 4800 to 200
  // gives -4600, and one lap more gives 400. An unmeasurable gate makes the stretch 0.
  const float a = track_distance_at(from.position);
  const float b = track_distance_at(to.position);
  if (a == off_track_distance || b == off_track_distance) return 0.0f;
  float d = b - a;
  if (d < 0.0f) d += lap_length();
  return d;
}

// Rounds milliseconds to the nearest second: 12400 gives 12, 12500 gives 13, and 200 is raised to
// 1. The ceiling of 254 keeps a bonus from being read as final_split_extension (255).
std::uint8_t extension_seconds(float bonus_ms) {
  return static_cast<std::uint8_t>(
      std::clamp(static_cast<std::int32_t>((bonus_ms + 500.0f) / 1000.0f), 1, 254));
}

const game::CheckpointRecord& race_checkpoint(std::int16_t i) {
  return game::race_checkpoints.checkpoints[static_cast<std::size_t>(i)];
}

// The gates must lie on the track in their route order, one round of them measuring one lap. A
// gate table that does not (a gate the track cannot measure, or gates out of the track's order,
// which stretch every lap over several) is the table's fault: each bad gate is logged, and the
// points are laid out from the gates as they stand.
void log_bad_gates() {
  const game::CheckpointTrack& track = game::race_checkpoints;
  bool off_track = false;
  for (std::int16_t i = 0; i < track.count; ++i) {
    if (track_distance_at(race_checkpoint(i).position) != off_track_distance) continue;
    spdlog::error("Race: checkpoint gate {} of track {} stands off the track; its split points are taken "
                  "as no distance past the gate before",
                  i, game::current_track + 1);
    off_track = true;
  }
  // With a gate off the track its stretches count as 0, so the length of a round would mean
  // nothing.
  if (off_track) return;
  float round = 0.0f;
  std::int16_t c = game::race_route.loop_start;
  // The bound on n ends the walk even when the route never comes back to loop_start.
  for (std::int16_t n = 0; n <= track.count && c >= 0 && c < track.count; ++n) {
    const std::int16_t next = game::next_checkpoint_index(c);
    if (next < 0 || next >= track.count) return;
    round += checkpoint_stretch(race_checkpoint(c), race_checkpoint(next));
    c = next;
    if (c != game::race_route.loop_start) continue;
    // One round may run up to 5% over the lap length before the order is reported.
    if (round > 1.05f * lap_length())
      spdlog::error("Race: the checkpoint gates of track {} are out of the track's order: one round of them "
                    "runs {:.0f} along a lap of {:.0f}",
                    game::current_track + 1, round, lap_length());
    return;
  }
}

// The points along the checkpoints, lap after lap; returns the index of the last point.
std::int32_t walk_checkpoints() {
  // Starts from checkpoint 0 at the start line's distance and adds one stretch per step, so
  // distances keep growing across laps.
  SplitPoints& s = split_points;
  float running = start_line_distance();
  std::int32_t lap_ends = 0;
  std::int32_t last = 0;
  std::int16_t d = 0;
  for (std::int32_t i = 0;; ++i) {
    const std::int16_t next = game::next_checkpoint_index(d);
    if (next < 0 || next >= game::race_checkpoints.count) break;
    const game::CheckpointRecord& from = race_checkpoint(d);
    running += checkpoint_stretch(from, race_checkpoint(next));
    SplitPoint& point = s.points[static_cast<std::size_t>(i)];
    point.distance = running;
    point.lap = static_cast<std::int8_t>(std::min(lap_ends, 127));
    // The bonus comes from the gate the stretch leaves, not the one it reaches, and changes to the
    // later-lap value once a lap has ended.
    point.extension = extension_seconds(lap_ends == 0 ? from.first_lap_bonus : from.later_lap_bonus);
    point.flags = 0;
    point.checkpoint = next;
    // On a route 0, 1, 2, 3, 0 with loop_start and lap_checkpoint both 0, the first lap end is
    // point 3. Its lap was stored before lap_ends goes up, so it carries 0, the index of the lap
    // it closes.
    if (i > game::race_route.loop_start && next == game::race_route.lap_checkpoint) {
      point.flags |= split_lap_end;
      ++lap_ends;
    }
    last = i;
    if (next > last_checkpoint_index || lap_ends >= s.laps || i >= last_split_entry) break;
    d = next;
  }
  return last;
}

// Point 0 stands for the start of lap 1. A lap end carries the index of the lap it closes, so
// adding 2 gives the one-based number of the lap that begins: in a 3-lap race the end of lap index
// 1 gives 3, the last lap, and the start events fire again.
void fire_point_events(const SplitPoint& point, std::int32_t position) {
  if (position == 0) {
    fire_lap_events(1);
    if (split_points.laps == 1) fire_start_events();
  } else if ((point.flags & split_lap_end) != 0) {
    const std::int32_t lap = point.lap + 2;
    fire_lap_events(lap);
    if (lap == split_points.laps) fire_start_events();
  }
}

// Takes at most one point a frame. While the timer is held the cursor stays put, so a point passed
// meanwhile is handled once the timer runs again.
void take_player_split() {
  SplitPoints& s = split_points;
  if (s.player_position >= s.count || timer_held()) return;
  const SplitPoint& point = s.points[static_cast<std::size_t>(s.player_position)];
  if (car_progress[0].distance <= point.distance) return;
  const std::int32_t t = split_crossing_time(0, point.distance);
  game::CarRaceRecord& player = game::car_race_records[0];
  std::int32_t call = checkpoint_call;
  if (point.extension == final_split_extension && player.race_time_ms == 0) {
    // A race time of 0 means not finished yet, so a crossing at 0 ms is stored as 1.
    player.race_time_ms = std::max(t, 1);
    hold_hud_assets = 1;
    record_split(t);
    if (is_player_signed_in() && cheat_used == 0) load_profile_track_stats();
    call = finish_call;
  } else if ((point.flags & split_lap_end) != 0) {
    // In a 3-lap race the end of lap index 0 gives r = 3 and picks laps_to_go_calls[1]; the end of
    // lap index 1 gives r = 2 and picks entry 0. The range check on r keeps the index within the
    // three entries.
    const std::int32_t r = s.laps - point.lap;
    update_map_lap_marker(2, r - 1);
    record_split(t);
    call = r >= 2 && r <= 4 ? laps_to_go_calls[r - 2] : final_lap_call;
  }
  // The laps completed once this point is passed: one lap to go at the track's notice checkpoint
  // turns the banners.
  const std::int32_t laps_done = point.lap + ((point.flags & split_lap_end) != 0 ? 1 : 0);
  if (point.checkpoint == game::race_route.final_lap_notice_checkpoint && laps_done == s.laps - 1)
    show_finish_texture();
  show_split_time(t);
  start_sound(explorer_race != 0 ? checkpoint_call : call, split_priority);
  ++s.player_position;
}

// The human cars share one cursor, so the first of them past a point earns its time for all and
// the others get nothing more for it. Within a frame, the next car in the list is already tested
// against the following point.
void award_extensions() {
  SplitPoints& s = split_points;
  for (std::int16_t k = 0; k < game::human_car_list.count; ++k) {
    if (s.extension_position >= s.count) return;
    const auto c = static_cast<std::size_t>(std::clamp<std::int16_t>(game::human_car_list.cars[k], 0, 7));
    const SplitPoint& point = s.points[static_cast<std::size_t>(s.extension_position)];
    if (car_progress[c].distance <= point.distance) continue;
    fire_point_events(point, s.extension_position);
    if (point.extension != final_split_extension) {
      // Car 0 is left out because take_player_split starts a sound for its own crossings.
      if (c != 0) play_sound_call(extension_call);
      game::add_countdown_time(static_cast<std::int32_t>(point.extension) * 1000);
    }
    ++s.extension_position;
  }
}

void time_computer_finishes() {
  if (timer_held()) return;
  for (const std::size_t c : game::active_race_slots()) {
    const game::CarSimRecord& car = game::car_sim_records[c];
    game::CarRaceRecord& race = game::car_race_records[c];
    // Car 0 gets its time in take_player_split. A nonzero time is final, so a car is timed once.
    if (c == 0 || car.driven_here == 0 || race.race_time_ms != 0) continue;
    if (car_progress[c].distance > final_distance)
      race.race_time_ms = std::max(split_crossing_time(c, final_distance), 1);
  }
}

// The split record word the race starts from: the one the race statistics show for the track.
std::uint32_t shown_split_record() {
  return static_cast<std::uint32_t>(shown_race_stats().best_split_record);
}

} // namespace

void reset_split_timing() {
  game::race_ended = 0;
  // The points themselves are left in place; a count of 0 is what makes update_split_timing lay
  // them out afresh.
  split_points.count = 0;
  split_points.laps = 0;
  split_points.player_position = 0;
  split_points.extension_position = 0;
  split_points.closing_distance = 0.0f;
  split_points.closing_fired = 0;
  final_distance = 0.0f;
  race_splits = {};
}

// An early return leaves the count at 0, so update_split_timing tries again on the next race
// frame.
void build_split_points() {
  SplitPoints& s = split_points;
  s.count = 0;
  // The checkpoint table covers tracks 0 to 7 only.
  if (game::current_track < 0 || game::current_track > 7 || lap_length() <= 0.0f) return;
  s.laps = explorer_race != 0 ? 99 : std::clamp<std::int32_t>(race_laps(), 1, 99);
  if (game::race_checkpoints.checkpoints == nullptr || game::race_checkpoints.count <= 0) return;
  log_bad_gates();
  const std::int32_t last = walk_checkpoints();
  // The finish needs a point before it for the closing distance. With a single point, that point
  // is copied to index 1, the count becomes 2, and closing and final distance are equal.
  const std::int32_t e = std::max(last, 1);
  if (last < 1) s.points[1] = s.points[0];
  s.closing_distance = s.points[static_cast<std::size_t>(e - 1)].distance;
  final_distance = s.points[static_cast<std::size_t>(e)].distance;
  // Overwrites the bonus of the last point, so reaching the finish adds no countdown time.
  s.points[static_cast<std::size_t>(e)].extension = final_split_extension;
  s.count = e + 1;
}

void update_split_timing() {
  if (game::game_mode != mode_race) return;
  if (split_points.count == 0) {
    build_split_points();
    return;
  }
  take_player_split();
  if (split_points.closing_fired == 0 && car_progress[0].distance > split_points.closing_distance) {
    // Set even when the timer is held, so in that case the swap triggers are skipped and not fired
    // later.
    split_points.closing_fired = 1;
    if (!timer_held()) fire_finish_swap_triggers();
  }
  award_extensions();
  time_computer_finishes();
}

// Steps back from the current countdown time in proportion to the distance driven past x. With
// samples 1000 and 1010 taken 20 ms apart and x = 1004, the car is 6 of 10 units past, so 12 ms
// come off. A car that has not moved forward gets the current time.
std::int32_t split_crossing_time(std::size_t c, float x) {
  const CarProgress& p = car_progress[c];
  const float a = p.distance;
  const float a0 = p.previous_distance[0];
  const std::int32_t elapsed = std::max(game::countdown_elapsed(), 0);
  float back = 0.0f;
  if (a > a0) {
    // However old the previous sample (taken before the start, or before the car left the
    // measured track), the crossing lies within the race.
    const auto now = static_cast<std::int32_t>(game::millisecond_clock.load());
    const auto since = static_cast<float>(std::clamp(now - p.previous_ms[0], 1, std::max(elapsed, 1)));
    back = std::clamp((a - x) * since / (a - a0), 0.0f, static_cast<float>(elapsed));
  }
  return elapsed - static_cast<std::int32_t>(back);
}

void record_split(std::int32_t t) {
  SplitRecord& r = race_splits;
  if (game::game_mode != mode_race || r.count >= static_cast<std::int32_t>(split_record_limit)) return;
  const auto n = static_cast<std::size_t>(r.count);
  // last_clock is 0 after a reset, so the first split is measured from the start of the countdown
  // clock.
  const std::int32_t duration = t - r.last_clock;
  r.durations[n] = duration;
  if (game::car_race_records[0].finished != 255) {
    if (n == 0 || duration < r.best) r.best = duration;
    if (is_player_signed_in()) {
      // The stored word is fetched at the first split; later splits compare with the word as this
      // race has already improved it.
      if (n == 0) r.record_word = shown_split_record();
      const std::uint32_t word = r.record_word;
      const SplitTimes stored = unpack_split_record(word, game::current_track);
      // The first split competes with the stored first time, later ones with the stored best. An
      // equal time counts as an improvement, and so does having no record (word 0).
      const std::int32_t compared = n == 0 ? stored.first : stored.best;
      if (word == 0 || compared >= duration) {
        if (stored.first != 0 && stored.best != 0) start_sound(new_best_split_call, split_priority);
        std::int32_t first = stored.first;
        std::int32_t best = stored.best;
        bool replace_best = false;
        // With 62000 and 58000 stored, a first split of 61000 replaces the first time and leaves
        // the best; a later 57500 then replaces the best.
        if (first == 0 || word == 0 || first >= r.durations[0]) {
          first = r.durations[0];
          r.new_best[n] = 1;
          replace_best = unpack_split_record(shown_split_record(), game::current_track).best == 0;
        }
        if (best == 0 || replace_best || best >= duration) {
          // Takes the mark off earlier splits so the newest best holds it. Entry 0 is spared,
          // since it marks the first-split record.
          for (std::size_t k = 1; k < n; ++k) r.new_best[k] = 0;
          best = duration;
          r.new_best[n] = 1;
        }
        r.record_word = pack_split_record(first, best, game::current_track);
      }
    }
  }
  ++r.count;
  r.last_clock = t;
}

float next_checkpoint_distance(bool with_lap) {
  const SplitPoints& s = split_points;
  for (std::int32_t i = s.player_position; i < s.count; ++i) {
    const SplitPoint& point = s.points[static_cast<std::size_t>(i)];
    // Ordinary checkpoints are passed over; the search stops at a lap end.
    if ((point.flags & split_lap_end) == 0) continue;
    return with_lap ? point.distance + lap_length() : point.distance;
  }
  return -1e9f;
}

void update_race_laps() {
  const auto now = static_cast<std::int32_t>(game::millisecond_clock.load());
  for (const std::size_t c : game::active_race_slots()) {
    game::CarRaceRecord& race = game::car_race_records[c];
    const game::CarSimRecord& car = game::car_sim_records[c];
    if (race.restart_request != 0 || race.crashed == 1 || car.reset_countdown >= 0) continue;
    // lap_mismatch_since holds the time a difference was first seen, 0 meaning none. Agreement
    // clears it, so lap_copy is taken over only after the two have differed for more than 5000 ms.
    if (race.lap == static_cast<std::int8_t>(race.lap_copy)) {
      race.lap_mismatch_since = 0;
    } else if (race.lap_mismatch_since == 0) {
      race.lap_mismatch_since = now;
    } else if (now - race.lap_mismatch_since > lap_mismatch_ms) {
      race.lap = static_cast<std::int8_t>(race.lap_copy);
      race.lap_mismatch_since = 0;
    }
    // The race distance stays the one measured along the track this frame: the grouping, the
    // catch-up, the split timing and the HUD all compare cars by it, and whole laps would put every
    // car of the first lap level.
  }
}

std::int32_t split_count() { return race_splits.count; }

std::int32_t race_best_split() { return race_splits.best; }

std::int32_t race_split_time(std::int32_t n) {
  if (n < 0 || n >= race_splits.count || n >= static_cast<std::int32_t>(split_record_limit)) return 0;
  return race_splits.durations[static_cast<std::size_t>(n)];
}

bool split_is_best(std::int32_t n) {
  // record_split stops counting at split_record_limit, so the check against count also bounds the
  // array index.
  if (n < 0 || n >= race_splits.count) return false;
  return race_splits.new_best[static_cast<std::size_t>(n)] != 0;
}

std::int32_t last_split_clock() { return race_splits.last_clock; }

} // namespace tvl::neov
