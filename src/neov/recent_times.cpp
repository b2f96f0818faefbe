// Recent race times, the free-game test and the thresholds.
#include "neov/recent_times.hpp"

#include "neov/players_file.hpp"
#include "neov/record_globals.hpp"

#include <algorithm>
#include <vector>

namespace tvl::neov {

namespace {

// Keeps a ring of recent race times for each track and column and derives from it the time that
// wins a free game. Times are stored scaled to three laps, so races of different lengths compare.
// record_race_time judges the race against the current threshold, adds the time, counts races and
// wins, recomputes the thresholds and saves. The indices are not checked here, so callers test
// valid_place first or loop within its ranges.
std::int32_t* column_words(std::int32_t track, std::int32_t column) {
  return recent_times.words[static_cast<std::size_t>(track)][static_cast<std::size_t>(column)];
}

bool valid_place(std::int32_t track, std::int32_t column) {
  return track >= 0 && track < 8 && column >= 0 && column < 2;
}

// Live ring times from the tail up to the head, in ring order.
std::vector<std::int32_t> live_times(const std::int32_t* w) {
  std::vector<std::int32_t> out;
  // The head slot itself is not live, and equal positions mean an empty ring. With tail 98 and
  // head 1 the slots 98, 99 and 0 are read. Both positions must be within 0..99, or the loop might
  // never meet the head; check_ring ensures that.
  for (std::int32_t i = w[recent_tail]; i != w[recent_head]; i = (i + 1) % 100)
    out.push_back(w[recent_ring + i]);
  return out;
}

// A ring position outside 0..99 (a file written elsewhere) empties that ring.
void check_ring(std::int32_t* w) {
  if (w[recent_head] < 0 || w[recent_head] > 99 || w[recent_tail] < 0 || w[recent_tail] > 99) {
    w[recent_head] = 0;
    w[recent_tail] = 0;
  }
}

} // namespace

std::int32_t free_game_ghost_time(std::int32_t track, std::int32_t column, std::int32_t laps) {
  if (!valid_place(track, column) || laps == 0) return 0;
  // Scales the three-lap threshold to the race: 60000 ms over 5 laps gives 100000 ms. The product
  // is formed in 64 bits so that it cannot overflow.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(laps) *
                                   column_words(track, column)[recent_threshold] / 3);
}

bool free_game_won(std::int32_t track, std::int32_t column, std::int32_t time, std::int32_t laps) {
  load_teams_file();
  if (free_game_percentage == 0 || race_cheat_used != 0 || laps == 0 || time == 0) return false;
  if (!valid_place(track, column)) return false;
  // The time is scaled to three laps before comparing, and the division drops fractions. The extra
  // 1 offsets the 1 that update_free_game_thresholds takes off, so a time equal to the percentile
  // still wins.
  return static_cast<std::int64_t>(time) * 3 / laps <=
         static_cast<std::int64_t>(column_words(track, column)[recent_threshold]) + 1;
}

void record_race_time(std::int32_t track, std::int32_t column, std::int32_t time, std::int32_t laps) {
  if (!valid_place(track, column) || laps <= 0 || race_cheat_used != 0) return;
  // Must come before the time is added and the thresholds are updated, or the race would be judged
  // against a limit it had itself moved.
  const bool won = free_game_won(track, column, time, laps);
  if (time <= 0) return;
  add_recent_time(track, column, static_cast<std::int32_t>(static_cast<std::int64_t>(time) * 3 / laps));
  std::int32_t* w = column_words(track, column);
  auto races = static_cast<std::uint32_t>(w[recent_races]) + 1u;
  auto wins = static_cast<std::uint32_t>(w[recent_wins]) + (won ? 1u : 0u);
  // Before the race counter can wrap to 0, both counts are halved, which keeps the win rate nearly
  // unchanged.
  if (races == 0xFFFFFFFFu) {
    races = 0x7FFFFFFF;
    wins /= 2;
  }
  w[recent_races] = static_cast<std::int32_t>(races);
  w[recent_wins] = static_cast<std::int32_t>(wins);
  update_free_game_thresholds();
  save_teams_file();
}

std::int32_t recent_best_time(std::int32_t track, std::int32_t column) {
  if (!valid_place(track, column)) return 0;
  std::int32_t* w = column_words(track, column);
  check_ring(w);
  const auto times = live_times(w);
  if (times.empty()) return default_free_game_times[static_cast<std::size_t>(track)];
  return *std::min_element(times.begin(), times.end());
}

void add_recent_time(std::int32_t track, std::int32_t column, std::int32_t time) {
  if (!valid_place(track, column)) return;
  // Also validates the ring through check_ring, so the head read below is a usable index.
  const std::int32_t best = recent_best_time(track, column);
  std::int32_t* w = column_words(track, column);
  const std::int32_t h = w[recent_head];
  if (!(best != 0 && w[recent_ring + h] == best)) w[recent_ring + h] = time;
  w[recent_head] = (h + 1) % 100;
  // A head that caught up with the tail would read as an empty ring, so the tail moves one past it
  // and the oldest time drops out. At most 99 times are live.
  if (w[recent_head] == w[recent_tail]) w[recent_tail] = (w[recent_head] + 1) % 100;
}

// Sorts the positive live times and interpolates between neighbours. For 100, 200, 300, 400 at 30
// percent, x is 1.2 and the result 220; 0 percent gives the fastest time and 100 the slowest. A
// result of 0 means there were no times.
std::int32_t recent_time_percentile(std::int32_t track, std::int32_t column, std::int32_t percentage) {
  if (!valid_place(track, column)) return 0;
  std::int32_t* w = column_words(track, column);
  check_ring(w);
  std::vector<std::int32_t> times = live_times(w);
  std::erase_if(times, [](std::int32_t t) { return t <= 0; });
  std::sort(times.begin(), times.end());
  const auto n = static_cast<std::int32_t>(times.size());
  if (n == 0) return 0;
  float x = static_cast<float>(n) * static_cast<float>(std::clamp(percentage, 0, 100)) / 100.0f;
  if (x >= static_cast<float>(n)) x = static_cast<float>(n - 1);
  const auto i = static_cast<std::int32_t>(x);
  if (i + 1 >= n) return times[static_cast<std::size_t>(i)];
  const float a = static_cast<float>(times[static_cast<std::size_t>(i)]);
  const float b = static_cast<float>(times[static_cast<std::size_t>(i + 1)]);
  return static_cast<std::int32_t>(a + (x - static_cast<float>(i)) * (b - a));
}

void update_free_game_thresholds() {
  for (std::int32_t t = 0; t < 8; ++t) {
    for (std::int32_t c = 0; c < 2; ++c) {
      std::int32_t* w = column_words(t, c);
      check_ring(w);
      float q = static_cast<float>(free_game_percentage);
      if (recent_times_percentage == free_game_percentage) {
        if (w[recent_races] != 0) {
          const float r = static_cast<float>(static_cast<std::uint32_t>(w[recent_wins])) * 100.0f /
                          static_cast<float>(static_cast<std::uint32_t>(w[recent_races]));
          // A win rate above the target tightens the limit by four times the excess: with a target
          // of 10 and a rate of 12, q falls to 2. It never goes below 0, and a rate under the
          // target does not loosen it.
          if (r > q) q = std::max(0.0f, q + (r - q) * -4.0f);
        }
      } else {
        // The percentage has changed, so wins counted under the old one no longer apply and the
        // count restarts.
        w[recent_races] = 1;
        w[recent_wins] = 0;
      }
      const std::int32_t v = recent_time_percentile(t, c, static_cast<std::int32_t>(q));
      std::int32_t threshold;
      if (v != 0) {
        threshold = v - 1;
      } else {
        // Without usable times the ring is seeded with the track's default as its single live
        // entry.
        w[recent_head] = 1;
        w[recent_tail] = 0;
        w[recent_ring] = default_free_game_times[static_cast<std::size_t>(t)];
        threshold = w[recent_ring];
      }
      w[recent_threshold] = threshold;
    }
  }
  // Set only after the loops, because every ring compares against the old value to notice a
  // change.
  recent_times_percentage = free_game_percentage;
}

} // namespace tvl::neov
