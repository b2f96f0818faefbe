// The configuration file: where it lives, loading, the bad-file path and saving.
#include "core/config.hpp"

#include "core/app_globals.hpp"
#include "core/bad_file_copy.hpp"

#include <atomic>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "core/toml_value.hpp"
#include "core/version.hpp"
#include "core/user_folders.hpp"
#include "platform/atomic_file.hpp"

namespace tvl {
namespace {

// Main thread writes it; game code on the simulation thread reads it.
std::atomic<Config*> config_instance{nullptr};

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// A folder that cannot be reached for any reason (absent, a share that does not answer) counts as
// missing: it is away, not wrong.
bool folder_reachable(const std::filesystem::path& path) {
  // The error_code overload reports a failure through ec instead of throwing, so an unreachable
  // share gives false here.
  std::error_code ec;
  const bool folder = std::filesystem::is_directory(path, ec);
  return folder && !ec;
}

// Setting files hold a player's remembered PIN hash and machine details: owner-only.
constexpr mode_t config_file_mode = S_IRUSR | S_IWUSR;

} // namespace

// A file beside the executable wins over one in the working directory. The working directory is
// read at each call, so the answer can change if the process moves to another folder.
std::filesystem::path find_local_config_file() {
  std::filesystem::path beside_executable = executable_folder() / config_file_name;
  if (path_exists(beside_executable)) return beside_executable;
  std::filesystem::path in_working_directory = std::filesystem::current_path() / config_file_name;
  if (path_exists(in_working_directory)) return in_working_directory;
  return {};
}

bool has_local_config() { return !find_local_config_file().empty(); }

std::filesystem::path free_bad_config_path(const std::filesystem::path& folder) {
  return free_bad_copy_path(folder / bad_config_file_name);
}

std::filesystem::path config_file_path() {
  std::filesystem::path local = find_local_config_file();
  if (!local.empty()) return local;
  return user_app_folder() / config_file_name;
}

Config::Config(std::filesystem::path file_path, bool found_locally)
    : file_path(std::move(file_path)), found_locally(found_locally ? 1 : 0) {
  // The pointer is published before the file is read, so until load() returns, instance() gives an
  // object whose members may still hold their defaults.
  config_instance.store(this);
  load();
}

Config::~Config() {
  // The pointer is cleared before the final save, so code asking instance() during that save
  // already gets null. A pointer fetched earlier is not affected by this.
  config_instance.store(nullptr);
  // No exception may leave a destructor: a file that cannot be re-read or written is left as
  // it is.
  try {
    save();
  } catch (const std::exception& e) {
    spdlog::error("Failed to save configuration file to \"{}\": {}", path_text(file_path), e.what());
  } catch (...) {
    spdlog::error("Failed to save configuration file to \"{}\": unknown error", path_text(file_path));
  }
}

Config* Config::instance() { return config_instance.load(); }

// Returns a copy made under the lock, so the caller can use the path after the lock is released.
std::filesystem::path Config::asset_folder() const {
  const std::lock_guard lock(asset_folder_mutex_);
  return asset_folder_;
}

void Config::set_asset_folder(std::filesystem::path folder) {
  const std::lock_guard lock(asset_folder_mutex_);
  asset_folder_ = std::move(folder);
}

// Copies each section of the parsed document into its member. An exception from a section reader
// takes the same route as a parse error and ends in handle_bad_file. Both that route and a missing
// file call save(), which locks mutex_, so the caller must not hold it.
void Config::load() {
  if (!path_exists(file_path)) {
    save();
    return;
  }
  spdlog::info("Loading configuration file from \"{}\"", path_text(file_path));
  try {
    TomlValue document = parse_toml_file(path_text(file_path));
    // The root reference points either into document or at this empty table, so both have to live
    // until the last section is read. A document that is not a table reads as one without
    // sections.
    const TomlTable empty;
    const TomlTable& root = document.is_table() ? document.as_table() : empty;

    const TomlTable assets = toml_table_copy(root, "assets");
    if (const std::string* path = toml_string(assets, "path")) {
      std::filesystem::path folder(*path);
      // A relative path is tried against the working directory first, then, for a local settings
      // file, against that file's folder. With the file in /games, "data" becomes "/games/data" if
      // only that folder exists, and the next save writes the longer path. If neither is
      // reachable, the path stays as typed.
      if (found_locally != 0 && folder.is_relative() && !folder_reachable(folder)) {
        std::filesystem::path beside = file_path.parent_path() / folder;
        if (folder_reachable(beside)) folder = std::move(beside);
      }
      set_asset_folder(folder);
      // A folder that is away (an unplugged drive, an unmounted share) is no fault of the file:
      // every setting is read and kept, and the path is written back as it was typed.
      if (asset_folder_missing()) {
        spdlog::warn("Asset path doesn't exist: \"{}\". The settings are kept; both games need their data "
                     "until it is back",
                     path_text(folder));
        notices_.push_back(
            {"Game Data Folder Missing",
             fmt::format("The folder that holds the games' data cannot be found:\n\n{}\n\nBoth "
                         "games need it and show Setup until it is back (a drive plugged in "
                         "again, a network share mounted). Your settings are kept.",
                         path_text(folder))});
      }
    }
    // Two forms are accepted: a single boolean sets the cgm flag alone, while a table sets either
    // flag, and a key missing from it leaves that flag unchanged. save_locked writes the table
    // form.
    if (const TomlValue* setup = toml_find(assets, "setup_complete")) {
      if (setup->is_boolean()) {
        cgm_setup_complete = setup->as_boolean() ? 1 : 0;
      } else if (setup->is_table()) {
        if (auto b = toml_bool(setup->as_table(), "cgm")) cgm_setup_complete = *b ? 1 : 0;
        if (auto b = toml_bool(setup->as_table(), "neovis")) neov_setup_complete = *b ? 1 : 0;
      }
    }

    display.read_toml(toml_table_copy(root, "display"));

    const TomlTable gameplay = toml_table_copy(root, "gameplay");
    general.read_toml(gameplay);
    cgm_gameplay.read_toml(gameplay);
    // The general and cgm settings share the "gameplay" table itself, while the neov settings sit
    // in its "neovis" subtable. Without that subtable they keep their current values.
    if (const TomlTable* neovis = toml_table(gameplay, "neovis")) neov_gameplay.read_toml(*neovis);

    audio.read_toml(toml_table_copy(root, "audio"));

    const TomlTable input = toml_table_copy(root, "input");
    if (const TomlTable* joysticks = toml_table(input, "joysticks")) {
      read_joystick_mappings(joystick_mappings, *joysticks);
    }
    if (const TomlTable* gamepads = toml_table(input, "gamepads")) {
      read_gamepad_mappings(gamepad_mappings, *gamepads);
    }
  } catch (const std::exception& e) {
    handle_bad_file(e);
  }
}

void Config::handle_bad_file(const std::exception& error) {
  std::filesystem::path copy;
  try {
    // Moving the file away comes before save(), which then finds nothing at file_path and starts
    // from an empty document instead of parsing the bad text again.
    copy = set_aside_bad_file();
  } catch (const std::filesystem::filesystem_error& e) {
    spdlog::warn("Failed to parse configuration file. Error: {}", error.what());
    spdlog::error("Failed to move the bad configuration file. It has not been moved. Error: {}", e.what());
    notices_.push_back({"Settings File Unreadable",
                        fmt::format("The settings file\n\n{}\n\ncould not be read:\n\n{}\n\nIt could not be "
                                    "set aside either ({}), so it is left as it is and the settings start "
                                    "from their defaults.",
                                    path_text(file_path), error.what(), e.code().message())});
    // Returns without calling save(), since the unreadable file is still in place and save() would
    // have to set it aside first.
    return;
  }
  spdlog::warn("Failed to parse configuration file. Renaming bad file to \"{}\". Error: {}",
               path_text(copy.filename()), error.what());
  note_bad_file(copy, error.what());
  save();
}

std::filesystem::path Config::set_aside_bad_file() {
  // The same bad file found again (put back, or left by a move that failed) is kept once.
  if (std::filesystem::path same = same_bad_copy(file_path, file_path.parent_path() / bad_config_file_name);
      !same.empty()) {
    // The copy found holds the same bytes, so removing the file loses nothing, and the older
    // copy's path is what the notice shows.
    std::filesystem::remove(file_path);
    return same;
  }
  // An empty target means that all the allowed names are taken. It is turned into a
  // filesystem_error, so both callers handle it in the same catch as a failed rename.
  std::filesystem::path target = free_bad_config_path(file_path.parent_path());
  if (target.empty())
    throw std::filesystem::filesystem_error("rename", file_path,
                                            file_path.parent_path() / bad_config_file_name,
                                            std::make_error_code(std::errc::file_exists));
  // On POSIX a rename replaces an existing target without asking, which is why a free name is
  // chosen first.
  std::filesystem::rename(file_path, target);
  return target;
}

void Config::note_bad_file(const std::filesystem::path& copy, const std::string& reason) {
  // save_locked calls this with mutex_ held, and the mutex is not recursive, so taking the lock
  // here would deadlock.
  notices_.push_back({"Settings File Set Aside",
                      fmt::format("The settings file\n\n{}\n\ncould not be read:\n\n{}\n\nIt is kept as\n\n{}"
                                  "\n\nand the settings start again from their defaults.",
                                  path_text(file_path), reason, path_text(copy))});
}

bool Config::asset_folder_missing() const {
  // Works on a copy, so asset_folder_mutex_ is not held while the file system answers, which may
  // be slow for a network share. An empty path means no folder is set and does not count as
  // missing.
  const std::filesystem::path folder = asset_folder();
  return !folder.empty() && !folder_reachable(folder);
}

std::vector<ConfigNotice> Config::take_notices() {
  std::lock_guard lock(mutex_);
  // The exchange hands the list over and leaves an empty one, so a second call returns nothing
  // unless a later save added a notice.
  return std::exchange(notices_, {});
}

void Config::save() {
  std::lock_guard lock(mutex_);
  save_locked();
}

// Expects mutex_ to be held. Reads the file again, lays the members over its sections and writes
// the result, so keys that the section writers do not touch survive. If the text cannot be parsed,
// it has to be set aside before anything is written.
void Config::save_locked() {
  if (save_data_read_only) {
    spdlog::info("Another instance of Tarnvale keeps \"{}\"; this one does not save it",
                 path_text(file_path));
    return;
  }
  TomlValue document = TomlValue(TomlTable{});
  if (path_exists(file_path)) {
    try {
      document = parse_toml_file(path_text(file_path));
    } catch (const std::exception& e) {
      // Changed on disk into something that no longer parses: kept aside, as a bad file is at
      // loading, and the settings written afresh, so that neither is lost.
      std::filesystem::path bad;
      try {
        bad = set_aside_bad_file();
      } catch (const std::filesystem::filesystem_error& moved) {
        // Throwing here ends the save before the write, so a file that could not be set aside is
        // not overwritten.
        throw config_error(fmt::format("Could not save the settings: \"{}\" no longer parses ({}) and could "
                                       "not be kept aside as \"{}\": {}",
                                       path_text(file_path), e.what(), bad_config_file_name,
                                       moved.code().message()));
      }
      spdlog::warn("Configuration file no longer parses. Renaming it to \"{}\" and saving anew. Error: {}",
                   path_text(bad.filename()), e.what());
      note_bad_file(bad, e.what());
      document = TomlTable{};
    }
    // Text that parses to something other than a table is replaced, because as_table() below needs
    // one.
    if (!document.is_table()) document = TomlTable{};
  } else {
    spdlog::info("Saving new configuration file to \"{}\"", path_text(file_path));
  }
  // This is a reference into document, so each section assigned through it is part of what
  // format_toml writes at the end.
  TomlTable& root = document.as_table();

  TomlTable assets = toml_table_copy(root, "assets");
  // asset_folder() takes its own mutex while mutex_ is held. Keep that order: code holding
  // asset_folder_mutex_ must not go on to lock mutex_. An empty folder leaves the path already in
  // the file as it is.
  if (const std::filesystem::path folder = asset_folder(); !folder.empty())
    assets["path"] = TomlValue(path_text(folder));
  // The setup reference points into assets, so both flags must be set before assets is moved into
  // root.
  TomlTable& setup = toml_ensure_table(assets, "setup_complete");
  setup["cgm"] = TomlValue(cgm_setup_complete != 0);
  setup["neovis"] = TomlValue(neov_setup_complete != 0);
  root["assets"] = TomlValue(std::move(assets));

  TomlTable display_table = toml_table_copy(root, "display");
  display.write_toml(display_table);
  root["display"] = TomlValue(std::move(display_table));

  TomlTable gameplay = toml_table_copy(root, "gameplay");
  // Mirrors load(): two writers fill the same table and the third its "neovis" subtable, all
  // before the table is moved into root.
  general.write_toml(gameplay);
  cgm_gameplay.write_toml(gameplay);
  neov_gameplay.write_toml(toml_ensure_table(gameplay, "neovis"));
  root["gameplay"] = TomlValue(std::move(gameplay));

  TomlTable input = toml_table_copy(root, "input");
  write_joystick_mappings(joystick_mappings, toml_ensure_table(input, "joysticks"));
  write_gamepad_mappings(gamepad_mappings, toml_ensure_table(input, "gamepads"));
  root["input"] = TomlValue(std::move(input));

  TomlTable audio_table = toml_table_copy(root, "audio");
  audio.write_toml(audio_table);
  root["audio"] = TomlValue(std::move(audio_table));

  TomlTable version = toml_table_copy(root, "version");
  // The version is written for information: load() does not read this section.
  version["semantic"] = TomlValue(std::string(version_number));
  version["hash"] = TomlValue(std::string(build_hash));
  root["version"] = TomlValue(std::move(version));

  // The new text goes to a temporary file that replaces the old one only once it is complete,
  // so a failed write never leaves a broken file behind.
  try {
    platform::write_file_atomically(file_path, format_toml(document), config_file_mode);
  } catch (const std::filesystem::filesystem_error& e) {
    // The file system error is reworded as a config_error that names the settings file, whichever
    // path the failing step was working on.
    throw config_error(
        fmt::format("Could not save the settings to \"{}\": {}", path_text(file_path), e.code().message()));
  }
}

} // namespace tvl
