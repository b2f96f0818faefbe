// Program-wide state of the newer game's records: the player table and who is signed in, the
// fast-time tables, the recent race times with the free-game percentage, and the race facts the
// records read. Main thread only (the per-frame step, front end and results); no locks.
#pragma once

#include "neov/player_profile.hpp"
#include "neov/score_tables.hpp"

#include <array>
#include <cstdint>

namespace tvl {
class SaveDataFolder;
}

namespace tvl::neov {

inline constexpr std::int32_t player_table_size = 1024;

struct PlayerTable {
  std::array<PlayerProfile, player_table_size> slots;
  // Stands for nobody signed in; never saved.
  PlayerProfile guest;
  std::int32_t count = 0;
  std::uint8_t loaded = 0;
};

enum class SignInMethod : std::int32_t {
  None = 0,
  ExactPhone = 2,
  UniqueSuffix = 3,
  NewProfile = 5,
  Remembered = 6
};

extern PlayerTable player_table;
// The signed-in profile; the guest profile when nobody is.
extern PlayerProfile* current_profile;
// The last profile signed in (answers the login "7"), or null.
extern PlayerProfile* remembered_profile;
extern SignInMethod current_sign_in_method;
// Set when players.rwm exists but could not be read or kept aside: nothing writes over it in
// this run, so the profiles it holds are never lost.
extern std::uint8_t players_file_locked;

extern ScoreTables score_tables;
extern std::uint8_t score_tables_loaded;

extern RecentTimesTable recent_times;
extern std::uint8_t recent_times_loaded;
// The free-game percentage the thresholds were computed for (stored in teams.rwm).
extern std::int32_t recent_times_percentage;
// The configured free-game percentage: 15 with the free-game ghost on, else 0.
extern std::int32_t free_game_percentage;
// The fast-time table the results show: a track and a column (2 = none shown).
extern std::int32_t shown_table_track;
extern std::int32_t shown_table_column;

// The save folder the records are read from and written to; set at game start.
extern const SaveDataFolder* records_save_folder;

// Race facts the records read, filled by the race code.
// A cheat was used in the race just run.
extern std::uint8_t race_cheat_used;
// The ghost recording was on in the race just run.
extern std::uint8_t ghost_recording_enabled;
// The track the ghosts belong to (0..7) and its lap setting.
extern std::int32_t ghost_track;
extern std::int32_t track_lap_setting;
// The race's handling choice, colour and car model, stored with a new ghost.
extern std::uint8_t race_handling_choice;
extern std::uint8_t race_colour;
extern std::uint8_t race_car_model;

} // namespace tvl::neov
