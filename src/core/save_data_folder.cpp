// Save-data folder resolution and the one-time move of the older game's best-times file.
#include "core/save_data_folder.hpp"

#include <mutex>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/private_folder.hpp"

#include "core/app_globals.hpp"
#include "core/bad_file_copy.hpp"
#include "core/config.hpp"
#include "core/player_notices.hpp"
#include "core/user_folders.hpp"

namespace fs = std::filesystem;

namespace tvl {

namespace {

constexpr std::string_view best_times_file = "highscores.bin";

// Set on the thread that loads a file, read by the writers' threads.
std::mutex left_alone_mutex;
std::set<fs::path> left_alone;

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

bool set_aside_damaged_save_file(const fs::path& file, std::string_view what, std::string_view unsaved) {
  // The running instance that keeps the save data sees to it; this one writes nothing anyway.
  if (save_data_read_only) {
    report_save_file_problem(
        file, fmt::format("{}; another running Tarnvale keeps the save data, so it is left as it is", what));
    return true;
  }
  const BadFileCopy kept = keep_bad_file_copy(file, file.string() + ".bad");
  using Outcome = BadFileCopy::Outcome;
  std::string told(what);
  switch (kept.outcome) {
    case Outcome::nothing_to_keep: break;
    case Outcome::copied:
    case Outcome::already_kept:
      told += fmt::format("; the file as it was is kept as {}", kept.copy.filename().string());
      break;
    case Outcome::no_free_name:
      told += fmt::format("; it could not be kept aside, as every name for a copy beside it is taken, so it "
                          "is left as it is and {}",
                          unsaved);
      break;
    case Outcome::failed:
      told += fmt::format("; it could not be kept aside as {} ({}), so it is left as it is and {}",
                          kept.copy.filename().string(), kept.error, unsaved);
      break;
  }
  {
    // A copy kept at a later start of the run (a name was freed since) makes the saves safe again.
    const std::lock_guard lock(left_alone_mutex);
    if (kept.safe())
      left_alone.erase(file);
    else
      left_alone.insert(file);
  }
  report_save_file_problem(file, told);
  return kept.safe();
}

bool save_file_left_alone(const fs::path& file) {
  const std::lock_guard lock(left_alone_mutex);
  return left_alone.contains(file);
}

void stop_leaving_save_file_alone(const fs::path& file) {
  const std::lock_guard lock(left_alone_mutex);
  left_alone.erase(file);
}

} // namespace tvl
