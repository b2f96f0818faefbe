// A small but complete data set of both games, made by the tests' own file writers, for booting
// and running the games without the arcade drives.
//
// Layout, as the setup wizard's extraction leaves it below the data folder (the configuration's
// [assets] path):
//   <data_root>/cragmoor/   the older game: every file of its drive's manifest (front-end screens,
//                           TRACKS/TRACKn and TRACKS/MIRRORn for n = 1..7, the car colour folders,
//                           DRONETEST/temp0.rom) and the four audio ROMs audio.u62, .u61, .u53, .u49;
//   <data_root>/neovisse/   the newer game (Brightline edition, which the program prefers): every
//                           file of its manifest (screens, language and movie folders, TRACKS/TRACKn
//                           and TRACKS/DEV/TRACKn for n = 1..8 with dobs.rom, vl_zpath.rom,
//                           vlut.rom and progress.rom, reflections, car colours,
//                           AUDIO banks and streams, PHAN clamp files, XPATH reference paths).
// The newer game's players, scores and teams files are save data: they live on the drive as
// PLAYERS/*.rwm and the extraction imports them into <save folder>/neovis/PLAYERS/, where the
// save folder is the folder that holds the configuration file tarnvale.toml.
//
// The program finds the data through tarnvale.toml: [assets] path = the data folder and
// setup_complete = { cgm = true, neovis = true }. The configuration file is looked for beside the
// executable, then in the working directory, then in $XDG_DATA_HOME/Tarnvale (by default
// ~/.local/share/Tarnvale). write_game_config writes such a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tvl::test {

enum class GameDataGames : unsigned { cgm = 1, neov = 2, both = 3 };

constexpr bool has_game(GameDataGames set, GameDataGames game) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(game)) != 0;
}

// Files by "/"-separated path relative to the set's folder (or the drive's root).
using GameFiles = std::map<std::string, std::vector<std::uint8_t>>;

// The older game's drive files (its manifest) and its four audio ROMs (0x200000 bytes each).
GameFiles cgm_drive_files();
GameFiles cgm_audio_rom_files();
// The newer game's drive files: its manifest's files and the tracks' optional progress.rom.
GameFiles neov_drive_files();
// The newer game's save files as they stand on its drive: PLAYERS/players.rwm, scores.rwm and
// teams.rwm.
GameFiles neov_save_files();

// The set folder names below the data folder.
inline constexpr const char* cgm_set_folder = "cragmoor";
inline constexpr const char* neov_set_folder = "neovisse";

// Writes the extracted folders of the chosen games below data_root (see above).
void write_game_data(const std::filesystem::path& data_root, GameDataGames games = GameDataGames::both);
// Writes the newer game's players, scores and teams files below save_root/neovis/PLAYERS.
void write_game_save_data(const std::filesystem::path& save_root);
// Writes config_folder/tarnvale.toml pointing the program at data_root with both games set up.
void write_game_config(const std::filesystem::path& config_folder, const std::filesystem::path& data_root);

// What pack_game_data wrote.
struct PackedGameData {
  std::filesystem::path cgm_raw, cgm_chd;
  std::filesystem::path neov_raw, neov_chd;
  // audio.u62, audio.u61, audio.u53, audio.u49 loose, and all four in one ZIP archive.
  std::vector<std::filesystem::path> audio_roms;
  std::filesystem::path audio_zip;
};

// Writes each chosen game's drive image (raw, and CHD made by `chdman createhd`) and the older
// game's audio ROMs (loose, and zipped by `zip`) into out. Throws when chdman or zip fails.
PackedGameData pack_game_data(const std::filesystem::path& out, GameDataGames games = GameDataGames::both);

} // namespace tvl::test
