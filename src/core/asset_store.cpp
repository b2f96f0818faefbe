// Asset store: variant detection, data-set completeness, path resolution and the migration of
// the older flat asset layout.
#include "core/asset_store.hpp"

#include "core/player_notices.hpp"

#include <array>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/config.hpp"
#include "core/user_folders.hpp"
#include "platform/frame_stalls.hpp"
#include "core/asset_manifest.hpp"

namespace fs = std::filesystem;

namespace tvl {

// Works out which variant of each game is installed below the asset folder and turns asset names
// into paths and open streams there. Constructing the store first moves an older flat layout into
// place, then refresh_installed_games fills installed_bits and the two variants, which later path
// lookups read. Detection also writes back to the Config: a game whose data is gone loses its
// setup flag, and a fallback variant replaces the configured one. A required file that cannot be
// opened leaves a message in the store, held under a mutex until take_missing_file_message
// collects it.
const std::string_view cgm_migration_entries[15] = {
    "ATTRACT", "CARS",   "DRONETEST", "HISCORE",   "HUD",       "LANG",      "MOVIES",    "REFLECT",
    "SELECT",  "STATIC", "TRACKS",    "audio.u62", "audio.u61", "audio.u53", "audio.u49",
};

namespace {

std::atomic<AssetStore*> asset_store_instance{nullptr};

// Errors that mean "nothing is there", including a parent that is a file and a name the system
// cannot represent. Other errors, such as denied access, are thrown by the callers, so an
// unreadable folder is not mistaken for an absent one.
bool is_missing(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::filename_too_long || ec == std::errc::invalid_argument;
}

// Follows links; a missing path is a plain "no".
bool is_existing_directory(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec && !is_missing(ec)) throw fs::filesystem_error("status", path, ec);
  return !ec && fs::is_directory(status);
}

bool is_existing_regular_file(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec && !is_missing(ec)) throw fs::filesystem_error("status", path, ec);
  return !ec && fs::is_regular_file(status);
}

// Only a folder that plainly holds the older game's data at its top level is rearranged: a few
// of the files that every extraction wrote there. A folder that merely has a "CARS" or "MOVIES"
// entry of its own is left alone.
bool holds_flat_cgm_layout(const fs::path& folder) {
  if (is_existing_regular_file(folder / "STATIC" / "objects.rom") &&
      is_existing_regular_file(folder / "STATIC" / "textures.rom"))
    return true;
  if (is_existing_regular_file(folder / "TRACKS" / "TRACK1" / "roaddat.rom")) return true;
  // One audio ROM at the top level is enough; the other three need not be there.
  for (AssetType rom : {AssetType::AudioU62, AssetType::AudioU61, AssetType::AudioU53, AssetType::AudioU49})
    if (is_existing_regular_file(folder / audio_rom_file_name(rom))) return true;
  return false;
}

// Checks presence only: min_size is not compared, optional entries are ignored, and an empty
// manifest counts as complete.
bool all_required_exist(const fs::path& folder, const AssetManifest& manifest) {
  for (const auto& entry : manifest)
    if (entry.required == 1 && !path_exists(folder / entry.path)) return false;
  return true;
}

// Any game number but 1 and 2 yields none, which asset_path then resolves below "unknown".
GameVariant variant_of_game(const AssetStore& store, int game) {
  if (game == 1) return store.cgm_variant.load();
  if (game == 2) return store.neov_variant.load();
  return GameVariant::none;
}

} // namespace

void migrate_asset_folder(const Config& config) {
  const fs::path folder = config.asset_folder();
  if (folder.empty() || !path_exists(folder)) return;
  const fs::path target = folder / "cragmoor";
  // An existing "cragmoor" folder rules the move out, so nothing in it can be overwritten by the
  // renames below.
  if (path_exists(target)) return;
  if (!holds_flat_cgm_layout(folder)) return;

  spdlog::info("Assets: Starting migration...");
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) throw fs::filesystem_error("create_directories", target, ec);
  for (auto entry : cgm_migration_entries) {
    const fs::path from = folder / entry;
    // The layout test looks at only a few files, so any of the fifteen entries may be absent and
    // is passed over.
    if (!path_exists(from)) continue;
    const fs::path to = target / entry;
    fs::rename(from, to, ec);
    if (ec) throw fs::filesystem_error("rename", from, to, ec);
    spdlog::info("Assets: Moved {} to {}", from.string(), to.string());
  }
  spdlog::info("Assets: Migration complete!");
}

GameVariant best_neov_variant(std::uint32_t bits) {
  if (bits & variant_bit(GameVariant::neovisse)) return GameVariant::neovisse;
  if (bits & variant_bit(GameVariant::neoviste)) return GameVariant::neoviste;
  return GameVariant::none;
}

bool is_contained_asset_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  const fs::path path(name);
  // Joining a path that has a root can discard the folder on its left, so "/x" would replace the
  // asset folder instead of extending it.
  if (path.has_root_name() || path.has_root_directory()) return false;
  // Compares whole components: "a..b" passes, while "STATIC/../x" is refused even though it would
  // end up inside the folder.
  for (const auto& part : path)
    if (part == "..") return false;
  return true;
}

// Keeps the Config pointer without owning it, so the Config must outlive the store. Migration has
// to come before detection, which looks for the "cragmoor" folder that migration creates.
AssetStore::AssetStore(Config* config_) : config(config_) {
  asset_store_instance = this;
  try {
    migrate_asset_folder(*config);
    refresh_installed_games();
  } catch (...) {
    // A store that never finished must not stay reachable through instance().
    clear_instance();
    throw;
  }
}

AssetStore* AssetStore::instance() { return asset_store_instance.load(); }

// The class has no destructor that resets the pointer, so this has to be called before the store
// is destroyed, or instance() would return a dangling pointer.
void AssetStore::clear_instance() { asset_store_instance = nullptr; }

void AssetStore::asset_path(fs::path& out, std::string_view name, int game) const {
  if (!is_contained_asset_name(name))
    throw std::invalid_argument(fmt::format("Assets: Refused asset name outside the asset folder: {}", name));
  out = config->asset_folder() / variant_folder_name(variant_of_game(*this, game)) / name;
}

void AssetStore::open_asset(std::ifstream& out, std::string_view name, std::ios::openmode mode,
                            int game) const {
  // Tested here as well as in asset_path, because asset_path throws on a refused name while this
  // method reports it through the stream state.
  if (!is_contained_asset_name(name)) {
    spdlog::error("Assets: Refused asset name outside the asset folder: {}", name);
    out.setstate(std::ios::failbit);
    return;
  }
  platform::note_file_read(name);
  fs::path path;
  asset_path(path, name, game);
  out.open(path, mode | std::ios::in);
}

// The base class gets only the file name; the full text for the player is stored in message, which
// the what() override returns.
unreadable_asset_error::unreadable_asset_error(std::string_view name)
    : std::ios_base::failure(std::string(name)),
      message(fmt::format("The game's data file \"{}\" is missing or cannot be read.\n\nRun the game's "
                          "setup again to extract its files from the arcade drive.",
                          name)) {}

// The text in what completes a sentence and the full stop is added here: "is too short" gives: The
// game's data file "x" is too short.
void report_damaged_data_file(std::string_view name, std::string_view what) {
  tell_player(
      "Game Data Damaged",
      fmt::format("The game's data file \"{}\" {}.\n\nRun the game's setup again to extract its files "
                  "from the arcade drive.",
                  name, what));
}

void AssetStore::open_required_asset(std::ifstream& out, std::string_view name, std::ios::openmode mode,
                                     int game) const {
  open_asset(out, name, mode, game);
  if (out.is_open()) return;
  // Noted before the throw, so the player can still be told about the file if a caller swallows
  // the exception.
  note_missing_file(name);
  throw unreadable_asset_error(name);
}

void AssetStore::note_missing_file(std::string_view name) const {
  const unreadable_asset_error error(name);
  std::lock_guard lock(missing_file_mutex);
  // Only the first file is kept until the message is taken; later failures are often consequences
  // of it and do not replace it.
  if (missing_file_message.empty()) missing_file_message = error.what();
}

std::string AssetStore::take_missing_file_message() {
  std::lock_guard lock(missing_file_mutex);
  // Reading and emptying happen under one lock, so a note from another thread lands either in this
  // message or in the next one.
  return std::exchange(missing_file_message, {});
}

bool AssetStore::asset_exists(std::string_view name, int game) const {
  if (!is_contained_asset_name(name)) return false;
  fs::path path;
  asset_path(path, name, game);
  return path_exists(path);
}

// Adds the variant's bit without clearing earlier ones, so installed_bits can name several
// variants while cgm_variant or neov_variant holds the one in use.
void AssetStore::set_installed_variant(int game, GameVariant variant) {
  if (game != 1 && game != 2) return;
  installed_bits |= variant_bit(variant);
  (game == 1 ? cgm_variant : neov_variant) = variant;
}

bool AssetStore::has_asset_folder(AssetType type) const {
  const fs::path folder = config->asset_folder();
  if (folder.empty()) return false;
  return is_existing_directory(folder / asset_type_set_name(type));
}

bool AssetStore::is_asset_set_complete(AssetType type) const {
  const fs::path folder = config->asset_folder();
  if (folder.empty()) return false;
  const fs::path cgm_folder = folder / "cragmoor";
  switch (type) {
    case AssetType::CragmoorDrive:
    case AssetType::NeovisDrive:
    case AssetType::NeovisteDrive:
    case AssetType::NeovisseDrive: {
      AssetManifest manifest = build_asset_manifest(type);
      if (type == AssetType::CragmoorDrive) {
        // The audio ROMs are separate inputs but share the "cragmoor" folder, and the older game's
        // set counts as complete only with all four. Appending them breaks the manifest's sorted
        // order, which all_required_exist does not depend on.
        const auto roms = audio_rom_manifest();
        manifest.insert(manifest.end(), roms.begin(), roms.end());
      }
      return all_required_exist(folder / asset_type_set_name(type), manifest);
    }
    case AssetType::AudioU62:
    case AssetType::AudioU61:
    case AssetType::AudioU53:
    case AssetType::AudioU49: {
      const auto name = audio_rom_file_name(type);
      return !name.empty() && path_exists(cgm_folder / name);
    }
    // This type stands for the drone models: DRONE1 to DRONE8 must each hold both model files.
    case AssetType::Unknown:
      for (int n = 0; n < 8; ++n) {
        const fs::path drone = cgm_folder / drone_folder(n);
        if (!path_exists(drone / "objects.rom") || !path_exists(drone / "textures.rom")) return false;
      }
      return true;
    case AssetType::AudioRomSet: return all_required_exist(cgm_folder, audio_rom_manifest());
    default: return false;
  }
}

// The folder alone is enough to report the game as installed; missing files inside it do not
// change the result. The drone set gets its own bit only when complete.
GameVariant AssetStore::detect_cgm_variant() {
  if (!has_asset_folder(AssetType::CragmoorDrive)) return GameVariant::none;
  installed_bits |= asset_type_bit(AssetType::CragmoorDrive);
  if (is_asset_set_complete(AssetType::Unknown)) installed_bits |= asset_type_bit(AssetType::Unknown);
  return GameVariant::cragmoor;
}

std::uint32_t AssetStore::neov_variant_bits(bool require_complete) const {
  std::uint32_t bits = 0;
  for (GameVariant v : {GameVariant::neovis, GameVariant::neoviste, GameVariant::neovisse}) {
    const AssetType type = variant_asset_type(v);
    if (has_asset_folder(type) && (!require_complete || is_asset_set_complete(type))) bits |= variant_bit(v);
  }
  return bits;
}

// A configured variant is kept as long as its folder exists, even if files are missing. If that
// folder is gone, any other variant folder is a candidate; with nothing configured, only complete
// sets are. The base set is never picked as a fallback, so it is returned only when it is the
// configured variant.
GameVariant AssetStore::detect_neov_variant() {
  auto& settings = config->neov_gameplay;
  const GameVariant configured = settings.variant;
  std::uint32_t bits = 0;
  if (configured != GameVariant::none) {
    bits = neov_variant_bits(false);
    installed_bits |= bits;
    if (bits & variant_bit(configured)) return configured;
  } else {
    bits = neov_variant_bits(true);
    installed_bits |= bits;
  }
  const GameVariant chosen = best_neov_variant(bits);
  if (chosen == GameVariant::none) return GameVariant::none;
  if (chosen != settings.variant) {
    // Marks the gameplay settings as changed along with the new variant, so the two must be set
    // together.
    settings.changed = 1;
    settings.variant = chosen;
  }
  return chosen;
}

void AssetStore::refresh_installed_games() {
  // Cleared first because the detection calls below only add bits.
  installed_bits = 0;
  // A data folder that is away for a while (an unplugged drive, an unmounted share) leaves both
  // games as set up: they need their data until it is back, and no setting is dropped for it.
  if (config->asset_folder_missing()) {
    cgm_variant = GameVariant::none;
    neov_variant = GameVariant::none;
    return;
  }
  // Without the setup flag detection is not run at all, so data lying in the folder does not make
  // a game installed.
  if (config->cgm_setup_complete) {
    const GameVariant v = detect_cgm_variant();
    if (v == GameVariant::none) config->cgm_setup_complete = 0;
    cgm_variant = v;
  } else {
    cgm_variant = GameVariant::none;
  }

  if (config->neov_setup_complete) {
    const GameVariant v = detect_neov_variant();
    if (v != GameVariant::none) {
      neov_variant = v;
      return;
    }
    // Nothing usable was found: the setup flag and the configured variant are both dropped, so the
    // next setup starts without a stale choice.
    config->neov_setup_complete = 0;
    auto& settings = config->neov_gameplay;
    if (settings.variant != GameVariant::none) {
      settings.changed = 1;
      settings.variant = GameVariant::none;
    }
  }
  neov_variant = GameVariant::none;
}

} // namespace tvl
