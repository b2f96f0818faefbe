// Definitions of the newer game's record state.
#include "neov/record_globals.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

namespace tvl::neov {

PlayerTable player_table{};
PlayerProfile* current_profile = &player_table.guest;
PlayerProfile* remembered_profile = nullptr;
SignInMethod current_sign_in_method = SignInMethod::None;
std::uint8_t players_file_locked = 0;

ScoreTables score_tables{};
std::uint8_t score_tables_loaded = 0;

RecentTimesTable recent_times{};
std::uint8_t recent_times_loaded = 0;
std::int32_t recent_times_percentage = 0;
std::int32_t free_game_percentage = 15;
std::int32_t shown_table_track = 0;
std::int32_t shown_table_column = 2;

const SaveDataFolder* records_save_folder = nullptr;

std::uint8_t race_cheat_used = 0;
std::uint8_t ghost_recording_enabled = 0;
std::int32_t ghost_track = 0;
std::int32_t track_lap_setting = 3;
std::uint8_t race_handling_choice = 0;
std::uint8_t race_colour = 0;
std::uint8_t race_car_model = 0;

// The tables are read afresh from the save folder after a boot, as in a new process (the save
// folder is the boot's own, set before this runs); a profile changed in the game before was saved
// when that game was left.
const game::BootValues record_boot_values{boot_resets(),
                                          player_table,
                                          current_profile,
                                          remembered_profile,
                                          current_sign_in_method,
                                          players_file_locked,
                                          score_tables,
                                          score_tables_loaded,
                                          recent_times,
                                          recent_times_loaded,
                                          recent_times_percentage,
                                          free_game_percentage,
                                          shown_table_track,
                                          shown_table_column,
                                          race_cheat_used,
                                          ghost_recording_enabled,
                                          ghost_track,
                                          track_lap_setting,
                                          race_handling_choice,
                                          race_colour,
                                          race_car_model};

} // namespace tvl::neov
