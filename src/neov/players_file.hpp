// players.rwm, scores.rwm and teams.rwm in the newer game's PLAYERS save folder: loading once
// per run, repair of damaged or outdated files, and writing.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tvl::neov {

std::filesystem::path players_folder_path();
std::filesystem::path players_file_path();
std::filesystem::path scores_file_path();
std::filesystem::path teams_file_path();

void load_players_file();
// Writes players.rwm, then scores.rwm. Nothing is written while players_file_locked is set.
void save_players_file();
void load_scores_file();
void save_scores_file();
void load_teams_file();
inline void load_recent_times() { load_teams_file(); }
void save_teams_file();
void clear_profile_best_times();
// Deletes every profile whose checksum fails (last slot first); gives how many.
std::int32_t delete_damaged_profiles();
void terminate_profile_texts();
void reset_player_table();
// The profile whose phone number the settings remember becomes the remembered player.
void find_remembered_profile();
void rebuild_score_files();
// Makes the next table access read the files again (after the save-data store replaced them).
void reload_records_on_next_use();

} // namespace tvl::neov
