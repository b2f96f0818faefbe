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

struct RaceResultRecord;

// The race's results into the tables (update false: a record from a linked cabinet).
void record_race_scores(const RaceResultRecord& result, bool update);
void insert_score_entry(ScoreTable& table, ScoreComparator compare, const ScoreEntry& entry, bool update);
void validate_score_table(ScoreTable& table);
void sort_score_table(ScoreTable& table, ScoreComparator compare);
void sort_all_score_tables();
void clear_latest_entries();
// Clears every ranked entry of a profile index, then sorts.
void remove_player_scores(std::int32_t profile_index);
void best_race_entry(std::int32_t track, ScoreEntry& out);
void best_split_entry(std::int32_t track, ScoreEntry& out);
bool time_enters_race_table(std::int32_t track, std::int32_t time, std::int32_t laps);
bool race_table_entries_above(std::int32_t track, std::int32_t time, std::int32_t laps, std::int32_t level);
// Whether a finish counts as a fast time of the shown table: it ranks among the track's best
// hundred, or every ranked time there was driven at a harder level than the player's. The results
// screen then points the player at the select screen's options.
bool qualifies_for_options(std::int32_t track, std::int32_t finish_time, std::int32_t laps,
                           std::int32_t level);
// Flat entry index 0..4899 of the linked-cabinet score walk.
inline constexpr std::int32_t score_walk_entry_count = 4900;
ScoreEntry score_entry_at(std::int32_t n);
void race_result_from_score_entry(std::int32_t n, RaceResultRecord& out);

} // namespace tvl::neov
