// The newer game's fast-time tables (scores.rwm's payload) and recent race times with the
// free-game thresholds (teams.rwm's payload): entries, insertion, validation and sorting.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

struct PlayerProfile;

// Table kinds, kept in bits 30-31 of an entry's descriptor.
enum ScoreKind : std::uint32_t { race_kind = 0, split_kind = 1, mileage_kind = 2, items_kind = 3 };

struct ScoreEntry {
  // Race descriptor with the table kind in bits 30-31.
  std::uint32_t descriptor;
  // 0 = empty entry.
  std::int32_t value;
  // Slot of the player table, -1 for a guest.
  std::int32_t profile;
};

// Entries 0..99 ranked; entry 100 holds the last recorded race's entry.
using ScoreTable = std::array<ScoreEntry, 101>;

struct ScoreColumnTables {
  ScoreTable split;
  ScoreTable race;
  ScoreTable items;
};

struct ScoreTables {
  // [track][0 solo, 1 linked]
  ScoreColumnTables tracks[8][2];
  ScoreTable mileage;
};
static_assert(sizeof(ScoreEntry) == 12 && sizeof(ScoreTables) == 59388);

// Per track and column 105 words: head, tail, a ring of 100 three-lap times, the free-game
// threshold, races counted and free games won.
struct RecentTimesTable {
  std::int32_t words[8][2][105];
};
static_assert(sizeof(RecentTimesTable) == 6720);

inline constexpr int recent_head = 0;
inline constexpr int recent_tail = 1;
inline constexpr int recent_ring = 2;
inline constexpr int recent_threshold = 102;
inline constexpr int recent_races = 103;
inline constexpr int recent_wins = 104;

// Default three-lap free-game time per track when no recent time is known.
extern const std::array<std::int32_t, 8> default_free_game_times;

// Calls fn(table) for all 49 tables.
template <class Fn>
void for_each_score_table(ScoreTables& tables, Fn&& fn) {
  fn(tables.mileage);
  for (auto& track : tables.tracks) {
    for (auto& column : track) {
      fn(column.split);
      fn(column.race);
      fn(column.items);
    }
  }
}

using ScoreComparator = bool (*)(const ScoreEntry&, const ScoreEntry&);
bool compare_split_entries(const ScoreEntry& a, const ScoreEntry& b);
bool compare_race_entries(const ScoreEntry& a, const ScoreEntry& b);
bool compare_descending_entries(const ScoreEntry& a, const ScoreEntry& b);

inline void clear_score_entry(ScoreEntry& e) { e = ScoreEntry{0, 0, 0}; }

} // namespace tvl::neov
