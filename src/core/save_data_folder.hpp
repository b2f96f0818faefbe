// The per-user save-data folder beside the configuration file, with one folder per game.
#pragma once

#include <filesystem>
#include <string_view>

namespace tvl {

class Config;

// Moves the older game's best-times file from root into root/"hillrn" (creating that folder).
void migrate_save_data(const std::filesystem::path& root);

class SaveDataFolder {
public:
  explicit SaveDataFolder(const Config& config);

  // root/"hillrn" for game 1, root/"neovis" otherwise; not created here.
  void game_folder(std::filesystem::path& out, int game) const;
  void game_file_path(std::filesystem::path& out, std::string_view file_name, int game) const;

  std::filesystem::path root;
};

// A save file that could not be read as it was written: logged naming the file with its folder,
// and told to the player (see tell_player), whichever thread found it. `what` says what was wrong
// and what the game did about it ("is damaged; ...").
void report_save_file_problem(const std::filesystem::path& file, std::string_view what);

} // namespace tvl
