// Fast-time table comparators, validation, sorting and insertion; recent times and thresholds.
#include "neov/score_tables.hpp"

#include "neov/player_table.hpp"
#include "neov/players_file.hpp"
#include "neov/race_result_record.hpp"
#include "neov/record_globals.hpp"

#include <algorithm>
#include <cstring>

namespace tvl::neov {

const std::array<std::int32_t, 8> default_free_game_times = {135000, 190000, 190000, 190000,
                                                             250000, 261000, 330000, 240000};

namespace {

// A value of 0 marks an empty entry. Read as the largest time, it sorts behind every real one.
std::int32_t time_value(const ScoreEntry& e) { return e.value == 0 ? 0x7FFFFFFF : e.value; }

// Bits 16 to 20 of the descriptor hold the laps, 0 to 31.
std::uint32_t entry_laps(const ScoreEntry& e) { return (e.descriptor >> 16) & 0x1F; }

// The race times a table keeps: every validation (each insertion and each load) clears the rest.
bool kept_race_time(std::int32_t value) { return value >= 30000 && value <= 3000000; }

} // namespace

// The shorter time ranks first, and equal times go to the lower profile index, which keeps the
// order the same from one sort to the next.
bool compare_split_entries(const ScoreEntry& a, const ScoreEntry& b) {
  const std::int32_t va = time_value(a);
  const std::int32_t vb = time_value(b);
  if (va != vb) return va < vb;
  return a.profile < b.profile;
}

// Ranks by time per lap, so races of different lengths share a table: 200000 over 4 laps (50000)
// beats 110000 over 2 (55000). A lap count of 0 uses the whole time. An empty entry stays last
// even when divided by 31 laps, as 69273666 is still far above the longest race time kept.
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

// For counts, where more is better. An empty entry's 0 needs no special case here: it already
// falls behind every positive value.
bool compare_descending_entries(const ScoreEntry& a, const ScoreEntry& b) {
  if (a.value != b.value) return a.value > b.value;
  return a.profile < b.profile;
}

namespace {

std::uint32_t entry_kind(const ScoreEntry& e) { return e.descriptor >> 30; }

// n is 100 for the ranked rows alone, or 101 to let the latest entry in row 100 compete with them.
void sort_entries(ScoreTable& table, std::size_t n, ScoreComparator compare) {
  std::sort(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n),
            [compare](const ScoreEntry& a, const ScoreEntry& b) { return compare(a, b); });
}

void validate_and_sort(ScoreTable& table, ScoreComparator compare) { sort_score_table(table, compare); }

void age_out_entries(ScoreTable& table) {
  const std::int64_t now = current_minute_code();
  for (std::size_t i = 0; i < 100; ++i) {
    ScoreEntry& e = table[i];
    // Skips empty rows and keeps a profile index outside the player table from reaching slots
    // below.
    if (e.value == 0 || e.profile < 0 || e.profile >= player_table.count) continue;
    const std::uint32_t last_used = player_table.slots[static_cast<std::size_t>(e.profile)].last_used;
    // The difference is taken in 64 bits, so a last_used later than now gives a negative number
    // and the entry stays.
    if (now - static_cast<std::int64_t>(last_used) >= 0x40000000) clear_score_entry(e);
  }
}

// Keeps the first of a profile's entries, so the table must be sorted beforehand for that to be
// the best one. Cleared rows leave gaps, which the caller closes by sorting again.
void remove_duplicates(ScoreTable& table) {
  for (std::size_t i = 0; i < 99; ++i) {
    for (std::size_t j = i + 1; j < 100; ++j) {
      if (table[i].profile == table[j].profile && table[i].value != 0 && table[j].value != 0)
        clear_score_entry(table[j]);
    }
  }
}

// Guards the indexing of two columns and eight tracks; callers test it before they touch
// score_tables.
bool table_shown(std::int32_t track) {
  return shown_table_column >= 0 && shown_table_column <= 1 && track >= 0 && track < 8;
}

ScoreEntry make_entry(std::uint32_t descriptor, std::uint32_t kind, std::int32_t value,
                      std::int32_t profile) {
  // The kind takes the top two bits, where entry_kind reads it back; the lower 30, laps included,
  // stay as the race result had them.
  return ScoreEntry{(descriptor & 0x3FFFFFFFu) | (kind << 30), value, profile};
}

} // namespace

// Checks the 100 ranked rows and leaves the latest entry in row 100 alone. It depends on the
// player table being loaded: with a count of 0, every ranked row would be cleared.
void validate_score_table(ScoreTable& table) {
  for (std::size_t i = 0; i < 100; ++i) {
    ScoreEntry& e = table[i];
    if (e.profile < 0 || e.profile >= player_table.count) {
      clear_score_entry(e);
      continue;
    }
    // The kind comes from the entry, not from the table it lies in. A race time of 29999 is
    // cleared and 30000 stays; a split is cleared from 1 to 29999, and 0 is left as an empty row.
    const std::uint32_t kind = entry_kind(e);
    if (kind == race_kind && e.value != 0 && !kept_race_time(e.value)) clear_score_entry(e);
    if (kind == split_kind && e.value >= 1 && e.value <= 29999) clear_score_entry(e);
  }
}

// Validation comes first so that the rows it clears are sorted to the end instead of leaving holes
// among the ranked ones.
void sort_score_table(ScoreTable& table, ScoreComparator compare) {
  validate_score_table(table);
  sort_entries(table, 100, compare);
}

// Each table must be sorted with the comparator its insertions use, as insert_score_entry takes
// row 99 for the worst.
void sort_all_score_tables() {
  sort_score_table(score_tables.mileage, compare_descending_entries);
  for (auto& track : score_tables.tracks) {
    for (auto& column : track) {
      sort_score_table(column.split, compare_split_entries);
      sort_score_table(column.race, compare_race_entries);
      sort_score_table(column.items, compare_descending_entries);
    }
  }
}

void insert_score_entry(ScoreTable& table, ScoreComparator compare, const ScoreEntry& entry, bool update) {
  // An entry without a profile cannot be ranked, so it is kept only as the latest one, whatever
  // update says.
  if (entry.profile == -1) {
    table[100] = entry;
    return;
  }
  for (std::size_t k = 0; k < 100; ++k) {
    if (table[k].profile != entry.profile) continue;
    // A profile holds one ranked row, replaced only by a better entry: 190000 takes the place of
    // 200000 over the same laps, while 210000 changes nothing in the ranking.
    if (compare(entry, table[k])) {
      table[k] = entry;
      validate_and_sort(table, compare);
    }
    // The latest entry is shown even when it did not beat the player's own best.
    if (update) table[100] = entry;
    return;
  }
  // Relies on the table being sorted: whoever beats row 99 beats the worst ranked entry or fills
  // an empty row.
  const bool ranks = compare(entry, table[99]);
  if (!update) {
    if (ranks) {
      table[99] = entry;
      validate_and_sort(table, compare);
      validate_and_sort(table, compare);
    }
    return;
  }
  if (ranks) {
    // Rows without a profile and long-unused players give way first, so the new entry pushes out a
    // current player only when no room is left.
    for (std::size_t i = 0; i < 100; ++i)
      if (table[i].profile == -1) clear_score_entry(table[i]);
    age_out_entries(table);
    validate_and_sort(table, compare);
  }
  // The entry competes from row 100: sorting all 101 rows moves it to its rank and drops the worst
  // into row 100. That row is then overwritten with the entry again, so it ends up both ranked and
  // kept as the latest.
  table[100] = entry;
  sort_entries(table, 101, compare);
  table[100] = entry;
  remove_duplicates(table);
  validate_and_sort(table, compare);
  validate_and_sort(table, compare);
}

void record_race_scores(const RaceResultRecord& result, bool update) {
  const std::uint32_t d = result.descriptor;
  if ((d & 8u) != 0) return;
  // The file is loaded before anything is inserted, and without loaded tables nothing is recorded.
  load_scores_file();
  if (score_tables_loaded == 0) return;
  const std::int32_t p = player_index_of(find_player_by_phone(result.phone));
  // An unknown player still goes on when update is set: index -1 then fills only the latest rows.
  if (p < 0 && !update) return;
  // The track lies in bits 4 to 7 and can read up to 15, but there are tables for eight. A
  // descriptor of 0x8030 means track 3, column 1.
  const std::uint32_t track = (d >> 4) & 0xF;
  if (track > 7) return;
  ScoreColumnTables& t = score_tables.tracks[track][(d >> 15) & 1];
  // A value of 0 means the race gave no such result, so that table keeps its latest entry too.
  if (result.best_split != 0)
    insert_score_entry(t.split, compare_split_entries, make_entry(d, split_kind, result.best_split, p),
                       update);
  if (result.items != 0)
    insert_score_entry(t.items, compare_descending_entries, make_entry(d, items_kind, result.items, p),
                       update);
  if (result.race_time != 0)
    insert_score_entry(t.race, compare_race_entries, make_entry(d, race_kind, result.race_time, p), update);
  if (result.total_miles != 0)
    insert_score_entry(score_tables.mileage, compare_descending_entries,
                       make_entry(d, mileage_kind, result.total_miles, p), update);
}

void clear_latest_entries() {
  for_each_score_table(score_tables, [](ScoreTable& table) { clear_score_entry(table[100]); });
}

// Clears the ranked rows only, then sorts to close the gaps. The other profiles' indices are not
// renumbered here.
void remove_player_scores(std::int32_t profile_index) {
  load_scores_file();
  for_each_score_table(score_tables, [profile_index](ScoreTable& table) {
    for (std::size_t i = 0; i < 100; ++i)
      if (table[i].profile == profile_index) clear_score_entry(table[i]);
  });
  sort_all_score_tables();
}

namespace {

void best_entry(std::int32_t track, ScoreEntry& out, bool split) {
  if (!table_shown(track)) {
    // Tells the caller there is nothing to show: bit 3 is set and the value is 0, while the rest
    // of out keeps what the caller put there.
    out.descriptor |= 8u;
    out.value = 0;
    return;
  }
  load_scores_file();
  const ScoreColumnTables& t =
      score_tables.tracks[static_cast<std::size_t>(track)][static_cast<std::size_t>(shown_table_column)];
  // Row 0 is the best only because the tables are kept sorted; in an empty table it has the value
  // 0.
  out = split ? t.split[0] : t.race[0];
}

} // namespace

void best_race_entry(std::int32_t track, ScoreEntry& out) { best_entry(track, out, false); }
void best_split_entry(std::int32_t track, ScoreEntry& out) { best_entry(track, out, true); }

bool time_enters_race_table(std::int32_t track, std::int32_t time, std::int32_t laps) {
  if (!table_shown(track)) return false;
  // Profile -1 sorts before every real index, so a time equal to that of row 99 counts as entering
  // the table.
  const ScoreEntry e{
      (static_cast<std::uint32_t>(laps & 0x1F) << 16) | (static_cast<std::uint32_t>(track) << 4), time, -1};
  const auto& table =
      score_tables.tracks[static_cast<std::size_t>(track)][static_cast<std::size_t>(shown_table_column)].race;
  return compare_race_entries(e, table[99]);
}

// True when the time misses the table and all 100 entries have a value above level in their
// descriptor's low three bits. With level 2, a table of 3s and 4s passes, and a single 2 in it
// gives false.
bool race_table_entries_above(std::int32_t track, std::int32_t time, std::int32_t laps, std::int32_t level) {
  if (time_enters_race_table(track, time, laps) || !table_shown(track)) return false;
  const auto& table =
      score_tables.tracks[static_cast<std::size_t>(track)][static_cast<std::size_t>(shown_table_column)].race;
  for (std::size_t i = 0; i < 100; ++i)
    if (static_cast<std::int32_t>(table[i].descriptor & 7u) <= level) return false;
  return true;
}

bool qualifies_for_options(std::int32_t track, std::int32_t finish_time, std::int32_t laps,
                           std::int32_t level) {
  // An unfinished race has no time to rank, and an empty value would read as the slowest; a time
  // the table would clear again (under half a minute) is offered nothing either.
  if (!kept_race_time(finish_time)) return false;
  return time_enters_race_table(track, finish_time, laps) ||
         race_table_entries_above(track, finish_time, laps, level);
}

// Numbers the ranked rows in one run: 100 rows, three kinds, eight tracks, two columns, then
// mileage from 4800 to 4899. For n = 2850 the row is 50, the kind 1 (race), the track 9 % 8 = 1
// and the column 1. Row 100 has no number, and an n out of range gives an empty entry.
ScoreEntry score_entry_at(std::int32_t n) {
  if (n < 0 || n > 4899) return ScoreEntry{0, 0, 0};
  const auto entry = static_cast<std::size_t>(n % 100);
  if (n > 4799) return score_tables.mileage[entry];
  const std::int32_t kind = (n / 100) % 3;
  const auto& t =
      score_tables.tracks[static_cast<std::size_t>((n / 300) % 8)][static_cast<std::size_t>((n / 2400) % 2)];
  return kind == 0 ? t.split[entry] : kind == 1 ? t.race[entry] : t.items[entry];
}

void race_result_from_score_entry(std::int32_t n, RaceResultRecord& out) {
  std::memset(&out, 0, sizeof out);
  const ScoreEntry e = score_entry_at(n);
  out.descriptor = e.descriptor;
  const PlayerProfile* p = player_profile_at(e.profile);
  std::memcpy(out.zero, p->name.data(), p->name.size());
  out.phone = p->phone;
  // Must follow the numbering in score_entry_at, or the value would land in the wrong field.
  const std::int32_t kind = n > 4799 ? 3 : (n / 100) % 3;
  // One field is filled and the others stay 0 from the memset, which record_race_scores takes as
  // no result.
  switch (kind) {
    case 0: out.best_split = e.value; break;
    case 1: out.race_time = e.value; break;
    case 2: out.items = e.value; break;
    default: out.total_miles = e.value; break;
  }
}

} // namespace tvl::neov
