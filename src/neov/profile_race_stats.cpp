// The newer game's profile race statistics and unlocks.
#include "neov/profile_race_stats.hpp"

#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_profile.hpp"
#include "neov/player_table.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_result_record.hpp"
#include "neov/record_globals.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace tvl::neov {

namespace {

// Serves both as the mask when a word is read and as the cap when it is written; 0x3FFFF is 262143
// ms, a little over 4 minutes 22 seconds.
constexpr std::uint32_t best_split_mask = 0x3FFFF;
// Stands in for a missing time in the unlock tests: nothing is above it, so each "below the
// threshold" comparison fails.
constexpr std::int32_t no_time = INT_MAX;

// Offsets of the statistics in this cabinet's link state record.
constexpr std::size_t state_best_time = 48;
constexpr std::size_t state_best_split = 52;
constexpr std::size_t state_mode = 0;
constexpr std::size_t state_mileage = 78;
constexpr std::size_t state_linked_wins = 82;
constexpr std::size_t state_track = 88;

// Per track: race-time thresholds a0..a2 and split thresholds s0, s1 (ms) of the colour unlocks.
struct UnlockThresholds {
  // a0..a2 are compared with the average lap of the best race, not with the whole race time. The
  // values rise from a0 to a2 and from s0 to s1, because the tests run from the strictest down.
  std::int32_t a0, a1, a2, s0, s1;
};
// Indexed by track. The all-zero last row opens nothing extra, since no positive time is below 0.
constexpr std::array<UnlockThresholds, profile_track_count> unlock_thresholds{{
    {48333, 50000, 51666, 45000, 50000},
    {66666, 68333, 70000, 60000, 65000},
    {65000, 66666, 70000, 60000, 70000},
    {66666, 70000, 73333, 65000, 70000},
    {91666, 93333, 95000, 85000, 95000},
    {82000, 84000, 85500, 80000, 84000},
    {105000, 107500, 109000, 101000, 106000},
    {0, 0, 0, 0, 0},
}};

constexpr std::uint8_t no_colour = 255;
// Rows are car models and columns are colours. The used entries fill each row from the left, and
// their number equals that model's entry in car_colour_limits, so the two tables must change
// together.
constexpr std::array<std::array<std::uint8_t, 8>, 12> car_sprites{{
    {94, 120, 88, 113, 115, 124, no_colour, no_colour},
    {89, 106, 93, 141, 102, 126, 136, no_colour},
    {112, 96, 103, 129, 135, 90, no_colour, no_colour},
    {114, 91, 123, 97, 125, 104, 118, no_colour},
    {101, 98, 133, 107, 131, 92, 128, 132},
    {105, 99, 121, 100, 95, 130, 127, 122},
    {110, 109, 134, 108, 111, 117, 116, 119},
    {145, 147, 146, 144, no_colour, no_colour, no_colour, no_colour},
    {139, 140, 137, 138, no_colour, no_colour, no_colour, no_colour},
    {151, 142, 150, 143, no_colour, no_colour, no_colour, no_colour},
    {149, 148, no_colour, no_colour, no_colour, no_colour, no_colour, no_colour},
    {no_colour, no_colour, no_colour, no_colour, no_colour, no_colour, no_colour, no_colour},
}};

// Copies bytes because the record is a plain byte buffer; this avoids alignment and aliasing
// trouble. Nothing checks the offset or the width, so the caller must name the exact type stored
// there.
template <class T>
T state_field(const LinkSlot& slot, std::size_t offset) {
  T v;
  std::memcpy(&v, slot.state.data() + offset, sizeof v);
  return v;
}

template <class T>
void set_state_field(LinkSlot& slot, std::size_t offset, T v) {
  std::memcpy(slot.state.data() + offset, &v, sizeof v);
}

// The shift binds tighter than the mask: bits 16-20 hold the laps, 0 to 31.
std::uint32_t descriptor_laps(std::uint32_t descriptor) { return descriptor >> 16 & 31u; }
// Four bits give 0 to 15, which can exceed the profile's tables, so callers test the result with
// profile_track before indexing.
std::int32_t descriptor_track(std::uint32_t descriptor) {
  return static_cast<std::int32_t>(descriptor >> 4 & 15u);
}
// One bit, so the result is a valid column without a check.
std::int32_t descriptor_column(std::uint32_t descriptor) {
  return static_cast<std::int32_t>(descriptor >> 15 & 1u);
}

bool profile_track(std::int32_t track) { return track >= 0 && track < profile_track_count; }

// The distance the player's car has driven in this race so far, whole units.
std::int32_t race_distance_so_far() {
  return static_cast<std::int32_t>(std::trunc(game::car_sim_records[0].trip_miles));
}

// The first step that v exceeds wins, so steps must be listed from the highest down. With {499,
// 4}, {249, 3} and otherwise 2, a v of 300 gives 3 and 249 gives 2.
std::uint16_t by_steps(std::int32_t v, std::initializer_list<std::pair<std::int32_t, std::uint16_t>> steps,
                       std::uint16_t otherwise) {
  for (const auto& [above, colours] : steps)
    if (v > above) return colours;
  return otherwise;
}

} // namespace

std::int32_t split_start_allowance(std::int32_t track) { return track == 0 ? 4733 : 4500; }

// Storing the gap instead of the first split is what lets both times fit in 32 bits. On track 1,
// first 50000 and best 45000 give a gap of 50000 - 49500 = 500. A gap outside the 14-bit range is
// cut to its limit, so that first split does not read back exactly.
std::uint32_t pack_split_record(std::int32_t first, std::int32_t best, std::int32_t track) {
  const std::uint32_t split = static_cast<std::uint32_t>(std::clamp<std::int64_t>(best, 0, best_split_mask));
  // Worked in 64 bits so that extreme inputs cannot overflow before the clamp.
  const std::int64_t gap = std::int64_t{first} - (std::int64_t{best} + split_start_allowance(track));
  const auto field = static_cast<std::int32_t>(std::clamp<std::int64_t>(gap, -8192, 8191));
  // The shift is done unsigned: a negative gap keeps its low 14 bits in place and its upper copies
  // of the sign fall off the top.
  return split | (static_cast<std::uint32_t>(field) << 18);
}

SplitTimes unpack_split_record(std::uint32_t word, std::int32_t track) {
  // Without this test an unset record would read back as a first split equal to the allowance,
  // 4500 or 4733 ms.
  if (word == 0) return {};
  const auto split = static_cast<std::int32_t>(word & best_split_mask);
  // Shifting the signed word right brings the gap's sign down with it, so negative gaps survive.
  const std::int32_t gap = static_cast<std::int32_t>(word) >> 18;
  return {split + gap + split_start_allowance(track), split};
}

std::int32_t profile_split_time(const PlayerProfile* profile, std::int32_t track, std::int32_t column,
                                std::int32_t first) {
  if (profile == nullptr) profile = current_profile;
  // No profile, a track outside the table or a bad column all give 0, the same answer as an unset
  // time.
  if (profile == nullptr || !profile_track(track) || column < 0 || column > 1) return 0;
  const auto word = static_cast<std::uint32_t>(
      profile->best_splits[static_cast<std::size_t>(track)][static_cast<std::size_t>(column)].value);
  const SplitTimes t = unpack_split_record(word, track);
  return first == 0 ? t.first : t.best;
}

ShownRaceStats shown_race_stats() {
  const LinkSlot& own = link_slots[0];
  return {state_field<std::int32_t>(own, state_best_time), state_field<std::int32_t>(own, state_best_split),
          state_field<std::uint16_t>(own, state_mileage), state_field<std::uint16_t>(own, state_linked_wins)};
}

void set_shown_race_stats(const ShownRaceStats& stats) {
  LinkSlot& own = link_slots[0];
  set_state_field(own, state_best_time, stats.best_time);
  set_state_field(own, state_best_split, stats.best_split_record);
  set_state_field(own, state_mileage, stats.mileage);
  set_state_field(own, state_linked_wins, stats.linked_wins);
}

std::int32_t count_linked_players_on_track() {
  std::int32_t n = 0;
  // Slot 0 is this cabinet's own, so the count starts at 1.
  for (std::size_t k = 1; k < link_slots.size(); ++k) {
    const LinkSlot& slot = link_slots[k];
    if (slot.time_to_live == 0) continue;
    // A cabinet in the linked_cabinets mask counts at once, without a look at its mode or track.
    if ((linked_cabinets >> k & 1u) != 0) {
      ++n;
      continue;
    }
    const auto mode = state_field<std::uint16_t>(slot, state_mode);
    const auto flags = state_field<std::uint16_t>(slot, link_state_flags);
    const bool racing_elsewhere = mode == 0 || mode == 8 || mode == 10 || mode == 12;
    // A cabinet that is not linked counts only when its mode is none of the four above, flag bit 8
    // is clear and its track byte matches ours.
    if (!racing_elsewhere && (flags & 8u) == 0 && slot.state[state_track] == game::current_track) ++n;
  }
  return n;
}

void load_profile_track_stats() {
  // Starts at zero, so a player who is not signed in, or a track outside the profile's tables,
  // shows zeros instead of the previous values.
  ShownRaceStats stats;
  const std::int32_t t = game::current_track;
  if (is_player_signed_in()) {
    const PlayerProfile& p = *current_profile;
    // The profile's mileage grows only in update_profile_race_stats, so the distance of the race
    // under way is added here.
    stats.mileage = static_cast<std::uint16_t>(p.mileage + race_distance_so_far());
    if (profile_track(t)) {
      const auto track = static_cast<std::size_t>(t);
      // Column 1 holds records made with other cabinets on the track, column 0 those made alone.
      const std::size_t column = count_linked_players_on_track() != 0 ? 1 : 0;
      stats.linked_wins = static_cast<std::uint16_t>(std::clamp(p.linked_wins[track], 0, 65535));
      stats.best_time = p.best_times[track][column].value;
      stats.best_split_record = p.best_splits[track][column].value;
    }
  }
  set_shown_race_stats(stats);
}

void update_profile_race_stats(PlayerProfile* profile, const RaceResultRecord& result,
                               const RaceStanding& standing) {
  const std::uint32_t d = result.descriptor;
  // A descriptor with no laps marks a result that must not count: not even the race and mileage
  // totals change.
  if (profile == nullptr || profile != current_profile || descriptor_laps(d) == 0) return;
  PlayerProfile& p = *profile;
  const std::int32_t t = descriptor_track(d);
  const std::int32_t c = descriptor_column(d);
  if (profile_track(t)) {
    const auto track = static_cast<std::size_t>(t);
    ShownRaceStats shown = shown_race_stats();
    ProfileRecordPair& best = p.best_times[track][static_cast<std::size_t>(c)];
    // Times over different lap counts cannot be compared, so a new lap count replaces the record
    // even with a slower time. With equal laps the new time must be strictly lower; a race time of
    // 0 means none and changes nothing.
    if (result.race_time != 0 &&
        (descriptor_laps(best.descriptor) != descriptor_laps(d) || descriptor_laps(best.descriptor) == 0 ||
         best.value == 0 ||
         static_cast<std::uint32_t>(result.race_time) < static_cast<std::uint32_t>(best.value))) {
      best = {d, result.race_time};
      shown.best_time = result.race_time;
      new_best_time = 1;
    }
    ProfileRecordPair& splits = p.best_splits[track][static_cast<std::size_t>(c)];
    const SplitTimes stored = unpack_split_record(static_cast<std::uint32_t>(splits.value), t);
    const std::int32_t f = result.first_split;
    const std::int32_t b = result.best_split;
    // Unlike the race time, an equalled split passes this test. A record with either time missing
    // is rewritten too.
    if (stored.best == 0 || stored.first == 0 || (f != 0 && f <= stored.first) ||
        (b != 0 && b <= stored.best)) {
      // Takes the smaller of the two first splits, where 0 means missing and must not win as the
      // minimum.
      const std::int32_t first = stored.first == 0 ? f : f == 0 ? stored.first : std::min(f, stored.first);
      std::int32_t new_best = stored.best;
      if (b != 0 && (stored.best == 0 || b <= stored.best)) {
        new_best = b;
        new_best_split = 1;
      }
      // Both times share one word and one descriptor, so improving either replaces the whole pair.
      splits = {d, static_cast<std::int32_t>(pack_split_record(first, new_best, t))};
      shown.best_split_record = splits.value;
    }
    // The whole set is written back, so mileage and linked wins stay as they were read above.
    set_shown_race_stats(shown);
    p.last_race[track] = d;
    if (standing.humans >= 2) {
      if (standing.place == 1) ++p.linked_wins[track];
      // A negative score means there is no usable rank yet: score and count restart together,
      // before this race is added.
      if (p.rank_score < 0.0f) {
        p.ranked_races = 0;
        p.rank_score = 0.0f;
      }
      if (result.race_time != 0) {
        const double cars = standing.humans + standing.computers;
        // First place earns 1 and last place 1 / cars. Third of four cars earns 1 - 2/4 = 0.5.
        p.rank_score = static_cast<float>(p.rank_score + (1.0 - (standing.place - 1) / cars));
      }
      // Counts even without a race time, so such a race adds no points and lowers the average.
      ++p.ranked_races;
    }
  }
  // These totals lie outside the track test, so a race on a track without a table row still
  // counts.
  p.races += 1;
  p.mileage += result.race_miles;
  p.last_used = current_minute_code();
}

std::array<char, 3> letter_grade(std::int32_t count, float value) {
  if (count == 0) return {'_', '_', '\0'};
  // A score of 1.7 over 2 races is 85 percent, which passes 80 but not 90 and gives "A ".
  const double p = static_cast<double>(value) * 100.0 / count;
  static constexpr std::array<std::pair<double, const char*>, 8> grades{
      {{90, "A+"}, {80, "A "}, {70, "A-"}, {60, "B+"}, {50, "B "}, {40, "B-"}, {30, "C+"}, {20, "C "}}};
  for (const auto& [at_least, text] : grades)
    if (p >= at_least) return {text[0], text[1], '\0'};
  return {'C', '-', '\0'};
}

std::uint16_t profile_unlock_level(bool use_profile, std::int32_t car) {
  // The starting values give the lowest level of each car, which is what a player without a
  // profile gets.
  std::int32_t m = 0, items = 0, races = 0, wins = 0, a = no_time, s = no_time;
  const std::int32_t t = game::current_track;
  if (use_profile && is_player_signed_in()) {
    const PlayerProfile& p = *current_profile;
    m = p.mileage;
    // Capped before the cast so that a huge count cannot turn negative.
    races = static_cast<std::int32_t>(std::min<std::uint32_t>(p.races, INT_MAX));
    if (profile_track(t)) {
      const auto track = static_cast<std::size_t>(t);
      items = PlayerProfile::count_track_items(&p, t);
      wins = p.linked_wins[track];
      const ProfileRecordPair& best = p.best_times[track][0];
      const std::uint32_t laps = descriptor_laps(best.descriptor);
      // The lap test also guards the division. 150000 ms over 3 laps averages 50000; on track 0
      // that is not below a1 (50000) but is below a2 (51666), so car 1 gets level 5.
      if (laps != 0 && best.value / static_cast<std::int32_t>(laps) != 0)
        a = best.value / static_cast<std::int32_t>(laps);
      const std::int32_t split =
          unpack_split_record(static_cast<std::uint32_t>(p.best_splits[track][0].value), t).best;
      if (split != 0) s = split;
    }
  }
  // The clamp only keeps the index in range: without a valid track, a and s are still no_time and
  // no threshold is met.
  const UnlockThresholds& th = unlock_thresholds[static_cast<std::size_t>(std::clamp(t, 0, 7))];
  switch (car) {
    case 0: return 6;
    case 1: return a < th.a0 ? 7 : a < th.a1 ? 6 : a < th.a2 ? 5 : 4;
    case 2: return s < th.s0 ? 6 : s < th.s1 ? 5 : 4;
    case 3: return races > 99 ? 7 : races >= 10 ? 6 : 5;
    // Steps are exclusive limits: 100 items are needed for level 8, and 99 give 7.
    case 4: return by_steps(items, {{99, 8}, {74, 7}, {49, 6}, {24, 5}}, 4);
    case 5: return by_steps(wins, {{199, 8}, {49, 7}, {19, 6}, {7, 5}}, 4);
    case 6: return by_steps(m, {{9999, 8}, {4999, 7}, {2048, 6}, {1499, 5}, {999, 4}, {399, 3}, {199, 2}}, 1);
    case 7: return by_steps(m, {{499, 4}, {249, 3}}, 2);
    case 8: return by_steps(m, {{599, 4}, {299, 3}}, 2);
    case 9: return by_steps(m, {{749, 4}, {349, 3}}, 2);
    case 10: return m >= 900 ? 2 : 1;
    default: return 0;
  }
}

std::int32_t select_item_sprite(std::int32_t car, std::int32_t colour) {
  // Both indexes are checked here because the table lookup itself does no checking.
  if (car < 0 || car > 11 || colour < 0 || colour > 7) return no_car_sprite;
  const std::uint8_t sprite = car_sprites[static_cast<std::size_t>(car)][static_cast<std::size_t>(colour)];
  return sprite == no_colour ? no_car_sprite : sprite;
}

} // namespace tvl::neov
