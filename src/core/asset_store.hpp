// Where the extracted arcade data of each game lives: the installed variant of each game, the
// completeness of each data set, and paths and streams of files below the asset folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/settings_codecs.hpp"
#include "core/asset_types.hpp"

namespace tvl {

class Config;

// The fifteen top-level entries of the older flat layout, moved into "cragmoor" at start-up.
extern const std::string_view cgm_migration_entries[15];

// Moves the older game's data from the asset folder itself into its variant folder, when the
// folder holds that older layout and has no "cragmoor" folder yet.
void migrate_asset_folder(const Config& config);

// 5 when the Brightline bit is set, else 4 for the Arenaline bit, else none; never the base set.
GameVariant best_neov_variant(std::uint32_t bits);

// Whether name is a relative path that stays inside the folder it is appended to: no root, no
// ".." component, no embedded NUL.
bool is_contained_asset_name(std::string_view name);

// A game's data file that cannot be opened. An iostream failure, as every other read error of
// the data files is, so what catches those still catches it; its message is what a player is
// shown: the file, and that running the game's setup again brings it back.
class unreadable_asset_error : public std::ios_base::failure {
public:
  explicit unreadable_asset_error(std::string_view name);
  const char* what() const noexcept override { return message.c_str(); }

private:
  std::string message;
};

class AssetStore {
public:
  explicit AssetStore(Config* config);
  AssetStore(const AssetStore&) = delete;
  AssetStore& operator=(const AssetStore&) = delete;

  static AssetStore* instance();
  static void clear_instance();

  // asset_folder / variant folder of the game / name. Game 1 uses the older game's variant,
  // game 2 the newer game's, anything else (or nothing installed) resolves below "unknown".
  // A name that is absolute or climbs out with ".." raises std::invalid_argument.
  void asset_path(std::filesystem::path& out, std::string_view name, int game) const;
  // A file that cannot be opened, or a refused name, leaves the stream failed.
  void open_asset(std::ifstream& out, std::string_view name, std::ios::openmode mode, int game) const;
  // A file the game cannot go on without: one that cannot be opened throws
  // unreadable_asset_error, and is kept as the missing file whatever catches the error.
  void open_required_asset(std::ifstream& out, std::string_view name, std::ios::openmode mode,
                           int game) const;
  // Keeps a file the game cannot go on without, found missing or unreadable, for the shell to
  // name (a file read through its own error rules notes it here). Any thread notes one.
  void note_missing_file(std::string_view name) const;
  // The message of the first file noted since the last call (see unreadable_asset_error); empty
  // when none was. The main thread takes it.
  std::string take_missing_file_message();
  // False for a missing file and for a refused name; other file-system failures raise.
  bool asset_exists(std::string_view name, int game) const;

  // Records the variant a finished setup wizard installed; games other than 1 and 2 are ignored.
  void set_installed_variant(int game, GameVariant variant);

  void refresh_installed_games();
  bool is_asset_set_complete(AssetType type) const;
  bool has_asset_folder(AssetType type) const;
  GameVariant detect_cgm_variant();
  GameVariant detect_neov_variant();
  std::uint32_t neov_variant_bits(bool require_complete) const;

  Config* config;
  // Written at start-up and when a setup wizard finishes, on the main thread; read by the
  // asset loading and simulation threads, hence atomic.
  std::atomic<std::uint32_t> installed_bits{0};
  std::atomic<GameVariant> cgm_variant{GameVariant::none};
  std::atomic<GameVariant> neov_variant{GameVariant::none};

private:
  // Guards missing_file_message (written by the thread that failed to open the file).
  mutable std::mutex missing_file_mutex;
  mutable std::string missing_file_message;
};

// A data file the game goes on without, found damaged: logged and told to the player (see
// tell_player) naming the file; `what` says what was wrong and what the game does instead.
void report_damaged_data_file(std::string_view name, std::string_view what);

// Runs read, the reading of the file `name`: whatever it fails with comes out naming the file (a
// message that names it already stays as it is).
template <class Read>
decltype(auto) naming_file(std::string_view name, Read&& read) {
  try {
    return read();
  } catch (const std::exception& e) {
    if (std::string_view(e.what()).find(name) != std::string_view::npos) throw;
    throw std::runtime_error(std::string(name) + ": " + e.what());
  }
}

// Runs read, a reading of the game's data file `name`: whatever it fails with is passed on as it
// is, and the file is noted in store (when there is one) for the shell to name to the player, as a
// missing one is.
template <class Read>
decltype(auto) noting_file(const AssetStore* store, std::string_view name, Read&& read) {
  try {
    return read();
  } catch (const std::exception&) {
    if (store != nullptr) store->note_missing_file(name);
    throw;
  }
}

// Runs read, the reading of the data file `name` (a game file read through its own error rules):
// whatever it fails with comes out naming the file, for the log, and the file is noted for the
// shell to name to the player, as a missing one is.
template <class Read>
decltype(auto) read_data_file(const AssetStore& store, std::string_view name, Read&& read) {
  return noting_file(&store, name, [&]() -> decltype(auto) { return naming_file(name, read); });
}

} // namespace tvl
