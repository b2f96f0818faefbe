// Save-data folder resolution and the one-time move of the older game's best-times file.
#include "core/save_data_folder.hpp"

#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/private_folder.hpp"

#include "core/config.hpp"
#include "core/player_notices.hpp"
#include "core/user_folders.hpp"

namespace fs = std::filesystem;

namespace tvl {

namespace {

constexpr std::string_view best_times_file = "highscores.bin";

} // namespace

void migrate_save_data(const fs::path& root) {
  const fs::path folder = root / "hillrn";
  // Save folders hold the players' data: only their owner may enter them.
  if (!path_exists(folder)) platform::create_private_folders(folder);
  const fs::path target = folder / best_times_file;
  if (path_exists(target)) return;
  const fs::path source = root / best_times_file;
  if (!path_exists(source)) return;
  spdlog::info("Save Data: Starting migration...");
  std::error_code ec;
  fs::rename(source, target, ec);
  if (ec) throw fs::filesystem_error("rename", source, target, ec);
  spdlog::info("Save Data: Migration complete!");
}

SaveDataFolder::SaveDataFolder(const Config& config) : root(config.file_path.parent_path()) {
  migrate_save_data(root);
  // Earlier versions made the save folders and files with the user's default rights.
  for (const char* game : {"hillrn", "neovis"}) platform::tighten_private_folder(root / game);
}

void SaveDataFolder::game_folder(fs::path& out, int game) const {
  out = root / (game == 1 ? "hillrn" : "neovis");
}

void SaveDataFolder::game_file_path(fs::path& out, std::string_view file_name, int game) const {
  game_folder(out, game);
  out /= file_name;
}

void report_save_file_problem(const fs::path& file, std::string_view what) {
  tell_player("Save Data", fmt::format("The save file \"{}\" {}.", file.string(), what));
}

} // namespace tvl
