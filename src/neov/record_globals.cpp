// Definitions of the newer game's record state.
#include "neov/record_globals.hpp"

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

} // namespace tvl::neov
