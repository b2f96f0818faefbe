// The configuration file: where it lives, loading, the bad-file path and saving.
#include "core/config.hpp"

#include "core/app_globals.hpp"

#include <atomic>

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

// Setting files hold a player's remembered PIN hash and machine details: owner-only.
constexpr mode_t config_file_mode = S_IRUSR | S_IWUSR;

} // namespace

std::filesystem::path find_local_config_file() {
  std::filesystem::path beside_executable = executable_folder() / config_file_name;
  if (path_exists(beside_executable)) return beside_executable;
  std::filesystem::path in_working_directory = std::filesystem::current_path() / config_file_name;
  if (path_exists(in_working_directory)) return in_working_directory;
  return {};
}

bool has_local_config() { return !find_local_config_file().empty(); }

std::filesystem::path config_file_path() {
  std::filesystem::path local = find_local_config_file();
  if (!local.empty()) return local;
  return user_app_folder() / config_file_name;
}

Config::Config(std::filesystem::path file_path, bool found_locally)
    : file_path(std::move(file_path)), found_locally(found_locally ? 1 : 0) {
  config_instance.store(this);
  load();
}

Config::~Config() {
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

void Config::load() {
  if (!path_exists(file_path)) {
    save();
    return;
  }
  spdlog::info("Loading configuration file from \"{}\"", path_text(file_path));
  try {
    TomlValue document = parse_toml_file(path_text(file_path));
    const TomlTable empty;
    const TomlTable& root = document.is_table() ? document.as_table() : empty;

    const TomlTable assets = toml_table_copy(root, "assets");
    if (const std::string* path = toml_string(assets, "path")) {
      asset_folder = std::filesystem::path(*path);
      if (!path_exists(asset_folder)) {
        if (found_locally != 0 && asset_folder.is_relative()) {
          asset_folder = file_path.parent_path() / std::filesystem::path(*path);
        }
        if (!path_exists(asset_folder)) {
          throw config_parse_error(fmt::format("Asset path doesn't exist: \"{}\"", path_text(asset_folder)));
        }
      }
    }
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
  spdlog::warn("Failed to parse configuration file. Renaming bad file to \"{}\". Error: {}",
               bad_config_file_name, error.what());
  try {
    std::filesystem::path target = file_path.parent_path() / bad_config_file_name;
    std::filesystem::rename(file_path, target);
  } catch (const std::filesystem::filesystem_error& e) {
    spdlog::error("Failed to move the bad configuration file. It has not been moved. Error: {}", e.what());
    return;
  }
  save();
}

void Config::save() {
  std::lock_guard lock(mutex_);
  save_locked();
}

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
      const std::filesystem::path bad = file_path.parent_path() / bad_config_file_name;
      std::error_code ec;
      std::filesystem::rename(file_path, bad, ec);
      if (ec)
        throw config_error(fmt::format("Could not save the settings: \"{}\" no longer parses ({}) and could "
                                       "not be kept aside as \"{}\": {}",
                                       path_text(file_path), e.what(), bad_config_file_name, ec.message()));
      spdlog::warn("Configuration file no longer parses. Renaming it to \"{}\" and saving anew. Error: {}",
                   bad_config_file_name, e.what());
      document = TomlTable{};
    }
    if (!document.is_table()) document = TomlTable{};
  } else {
    spdlog::info("Saving new configuration file to \"{}\"", path_text(file_path));
  }
  TomlTable& root = document.as_table();

  TomlTable assets = toml_table_copy(root, "assets");
  if (!asset_folder.empty()) assets["path"] = TomlValue(path_text(asset_folder));
  TomlTable& setup = toml_ensure_table(assets, "setup_complete");
  setup["cgm"] = TomlValue(cgm_setup_complete != 0);
  setup["neovis"] = TomlValue(neov_setup_complete != 0);
  root["assets"] = TomlValue(std::move(assets));

  TomlTable display_table = toml_table_copy(root, "display");
  display.write_toml(display_table);
  root["display"] = TomlValue(std::move(display_table));

  TomlTable gameplay = toml_table_copy(root, "gameplay");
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
  version["semantic"] = TomlValue(std::string(version_number));
  version["hash"] = TomlValue(std::string(build_hash));
  root["version"] = TomlValue(std::move(version));

  // The new text goes to a temporary file that replaces the old one only once it is complete,
  // so a failed write never leaves a broken file behind.
  try {
    platform::write_file_atomically(file_path, format_toml(document), config_file_mode);
  } catch (const std::filesystem::filesystem_error& e) {
    throw config_error(
        fmt::format("Could not save the settings to \"{}\": {}", path_text(file_path), e.code().message()));
  }
}

} // namespace tvl
