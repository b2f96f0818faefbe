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

} // namespace tvl
