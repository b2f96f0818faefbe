// players.rwm, scores.rwm and teams.rwm in the newer game's PLAYERS save folder: loading once
// per run, repair of damaged or outdated files, and writing.
#pragma once

#include "neov/player_profile.hpp"
#include "neov/record_globals.hpp"
#include "neov/score_tables.hpp"

#include <cstdint>
#include <filesystem>

namespace tvl::neov {

// The most each file's format holds, which is all that its readers take of it: a larger file is
// damaged. players.rwm: the version byte, the count, and the table's profiles in the largest
// (version 24) record.
inline constexpr std::uint64_t players_file_limit = 5 + std::uint64_t{player_table_size} * v24_profile_size;
inline constexpr std::size_t scores_file_size = 1 + sizeof(ScoreTables) + 8;
inline constexpr std::size_t teams_file_size = 4 + 8 + sizeof(RecentTimesTable) + 4;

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
