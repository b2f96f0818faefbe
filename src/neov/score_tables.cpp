// Fast-time table comparators, validation, sorting and insertion; recent times and thresholds.
#include "neov/score_tables.hpp"

namespace tvl::neov {

const std::array<std::int32_t, 8> default_free_game_times = {135000, 190000, 190000, 190000,
                                                             250000, 261000, 330000, 240000};

namespace {

std::int32_t time_value(const ScoreEntry& e) { return e.value == 0 ? 0x7FFFFFFF : e.value; }

std::uint32_t entry_laps(const ScoreEntry& e) { return (e.descriptor >> 16) & 0x1F; }

} // namespace

bool compare_split_entries(const ScoreEntry& a, const ScoreEntry& b) {
  const std::int32_t va = time_value(a);
  const std::int32_t vb = time_value(b);
  if (va != vb) return va < vb;
  return a.profile < b.profile;
}

bool compare_race_entries(const ScoreEntry& a, const ScoreEntry& b) {
  auto per_lap = [](const ScoreEntry& e) {
    const auto v = static_cast<std::uint32_t>(time_value(e));
    const std::uint32_t laps = entry_laps(e);
    return static_cast<std::int32_t>(laps != 0 ? v / laps : v);
  };
  const std::int32_t va = per_lap(a);
  const std::int32_t vb = per_lap(b);
  if (va != vb) return va < vb;
  return a.profile < b.profile;
}

bool compare_descending_entries(const ScoreEntry& a, const ScoreEntry& b) {
  if (a.value != b.value) return a.value > b.value;
  return a.profile < b.profile;
}

} // namespace tvl::neov
