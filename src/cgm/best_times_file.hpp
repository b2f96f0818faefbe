// The older game's best-times file highscores.bin: loading and repair, rank search, insertion,
// the per-track save, and what happens to a finished race's time.
#pragma once

#include "cgm/best_times_table.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tvl {
class SaveDataFolder;
}

namespace tvl::cgm {

inline constexpr std::uint32_t best_time_min_ms = 60000;
inline constexpr std::uint32_t best_time_placeholder_ms = 600000;
inline constexpr std::uint16_t no_best_time_rank = 0xFFFF;
inline constexpr std::int16_t unplaced_best_time_rank = 100;
inline constexpr std::size_t best_times_track_bytes = sizeof(BestTimesTable::value_type);
inline constexpr std::size_t best_times_file_bytes = sizeof(BestTimesTable);
inline constexpr int best_time_name_chars = 8;

// One rule for the times the table holds: what loading keeps (placeholders included) and what a
// race may enter (no placeholder), so a time accepted at a race's end survives the next start.
constexpr bool is_stored_best_time(std::uint32_t time) {
  return time >= best_time_min_ms && time <= best_time_placeholder_ms;
}
constexpr bool is_best_time_result(std::uint32_t time) {
  return is_stored_best_time(time) && time < best_time_placeholder_ms;
}

// State beside the table, not stored in the file; main thread only.
// 1 for an entry inserted since the last race set-up (drawn highlighted).
extern std::array<std::array<std::uint8_t, best_times_rows>, best_times_tracks> best_time_new_flags;
// Where the last race's time went, -1 and -1 when none; rank 100: it did not place.
extern std::int16_t highlighted_rank;
extern std::int16_t highlighted_track;
// The last race's time, waiting for its name.
extern std::uint32_t pending_best_time;
// Set for a top-ten time; the name entry clears them when it starts and ends.
extern std::uint8_t name_entry_pending;
extern std::uint8_t name_entry_active;
// Millisecond clock when the race-end sound started, 0 when none.
extern std::int64_t race_end_sound_at;
// A cheat was used in the race just run; no time of such a race is kept. Set by the race code.
extern std::uint8_t race_cheat_used;

inline constexpr std::size_t default_best_time_name_count = 37;
extern const std::array<std::string_view, default_best_time_name_count> default_best_time_names;
// The name of every time entered at ranks 10 to 99.
extern const std::string_view fixed_default_best_time_name;
// State of the default-name generator; 1 at program start.
extern std::uint32_t default_name_generator_state;
// Advances the generator once and gives an index into default_best_time_names.
std::size_t random_default_name_index();

// A character a stored name may hold: the sprite font's glyphs except the braces and the space.
bool is_best_time_name_char(char c);
// Replaces every character before the first zero byte that a name may not hold by a space.
void sanitise_best_time_name(std::array<char, 9>& name);
// A placeholder entry of 600000 ms under the name (at most 8 characters kept).
void make_default_best_time(BestTimeEntry& entry, std::string_view name);
// The new-entry flags cleared, no highlighted time.
void reset_best_time_highlight();

// highscores.bin in the older game's save folder.
std::filesystem::path best_times_file_path(const SaveDataFolder& folder);
// Reads the file into the table (created as zero blocks when missing), repairs every track's
// table and resets the highlight. A file that cannot be read leaves the all-default table.
void load_best_times(const SaveDataFolder& folder);
// Repairs one track's table: out-of-range or out-of-order entries removed (defaults appended),
// names made printable. Returns how many entries that held something were removed.
std::size_t repair_best_times(std::int16_t track);

// The rank a time would take, or no_best_time_rank.
std::uint16_t find_best_time_rank(std::uint32_t time, std::int16_t track);
// Inserts the time under the name and saves the track; no change when it does not place or the
// same entry is already there.
void insert_best_time(const SaveDataFolder& folder, std::string_view name, std::uint32_t time,
                      std::int16_t track, std::uint8_t mirrored, std::int16_t car_model);
// Writes the track's 1600 bytes, as the table holds them now, into the file through a temporary
// file renamed over it, on a thread of its own after every save asked for before; a failure is
// logged and leaves the file as it was.
void save_best_times(const SaveDataFolder& folder, std::int16_t track);
// Returns once every save asked for so far is on disk (the game left, the program ending, the file
// read again).
void wait_for_best_times_saves();

// What a finished race's time leads to.
enum class RaceEndOutcome : std::uint8_t {
  // The race does not count (not finished, a cheat, a demo race).
  not_recorded,
  // The time did not place, or is out of range: the track's table is shown.
  show_table,
  // A top-ten time: the driver is asked for a name.
  ask_name,
  // Ranks 10 to 99: entered at once under the fixed default name, then the table is shown.
  enter_default_name,
};

struct RaceEndDecision {
  RaceEndOutcome outcome = RaceEndOutcome::not_recorded;
  // The rank search's result (no_best_time_rank when none).
  std::uint16_t rank = no_best_time_rank;
  // The time is in range and sets the highlight.
  bool highlights = false;
};

// The decision alone, from the race's facts and the table as it stands.
RaceEndDecision decide_race_end(std::int16_t track, std::uint32_t time, bool counts);

// The race-end step of the mode machine: back to attract at the track's table, and the time
// recorded as decide_race_end says.
RaceEndDecision record_race_result(const SaveDataFolder& folder, std::int16_t track, std::uint32_t time,
                                   std::uint8_t mirrored, std::int16_t car_model);

} // namespace tvl::cgm
