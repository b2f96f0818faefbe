// The one configuration object and the file it lives in: location, loading, the bad-file path
// and saving.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/bad_file_copy.hpp"
#include "core/config_error.hpp"
#include "core/device_mapping_store.hpp"
#include "core/settings_codecs.hpp"
#include "core/settings_records.hpp"

namespace tvl {

inline constexpr std::string_view config_file_name = "tarnvale.toml";
inline constexpr std::string_view bad_config_file_name = "tarnvale.bad.toml";
// The name the next bad file is kept under in folder: the first of tarnvale.bad.toml,
// tarnvale.bad.1.toml, ... up to bad_copy_limit that does not exist; empty when every one does.
std::filesystem::path free_bad_config_path(const std::filesystem::path& folder);

// Something about the file the player is told on screen, once, at the start that met it.
struct ConfigNotice {
  std::string title;
  std::string text;
};

// executable_folder()/tarnvale.toml, else <working directory>/tarnvale.toml, else empty.
std::filesystem::path find_local_config_file();
bool has_local_config();
// The local file when there is one, else user_app_folder()/tarnvale.toml.
std::filesystem::path config_file_path();

class Config {
public:
  // Builds the defaults, registers the instance, then loads the file (creating it when
  // missing, replacing it when bad).
  Config(std::filesystem::path file_path, bool found_locally);
  // Saves; a failing save is logged and leaves the file as it was.
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // The live configuration, or null.
  static Config* instance();

  // Reads the file into the members. Called once by the constructor.
  void load();
  // Merges the members into the file as it stands and writes it through a temporary file in
  // the same folder, readable by its owner only. A file that no longer parses is kept as
  // tarnvale.bad.toml and replaced. A failed write raises config_error naming the file and the
  // cause, and the old file is kept. Locks mutex().
  void save();
  // Logs, keeps the file under the first free bad-file name (a copy kept earlier is never
  // replaced), writes a fresh one and leaves a notice saying where the copy is and why.
  void handle_bad_file(const std::exception& error);
  // Whether asset_folder names a folder that cannot be reached now (an unplugged drive, an
  // unmounted share). The games need their data until it is back; no setting is dropped for it.
  bool asset_folder_missing() const;
  // The notices of this start, for the shell to show; empty afterwards.
  std::vector<ConfigNotice> take_notices();

  // Guards the members that game code on the simulation thread changes while a game runs
  // (cgm_gameplay.default_name, neov_gameplay's PIN and cheat sets) against save(). Not
  // recursive: do not call save() while holding it.
  std::mutex& mutex() const { return mutex_; }

  // Get-or-create: a stored mapping whose type is still unknown takes device_type.
  JoystickMapping& joystick_mapping(const std::string& id, const std::string& device_name,
                                    InputDeviceType device_type);
  GamepadMapping& gamepad_mapping(const std::string& id, const std::string& device_name,
                                  InputDeviceType device_type);
  // Stores a copy of mapping under id, creating the entry when missing.
  JoystickMapping& set_joystick_mapping(const std::string& id, const JoystickMapping& mapping);
  GamepadMapping& set_gamepad_mapping(const std::string& id, const GamepadMapping& mapping);
  // The keyboard bindings, filled with the defaults on first use.
  KeyboardMouseMapping& keyboard_mouse_mapping();

  // The folder that holds the extracted game data. Any thread reads it (the upload, movie,
  // sound-loader and task threads resolve assets in it); the main thread changes it when a setup
  // wizard finishes. Both take asset_folder_mutex_, so a read gets a whole path, never half of one.
  std::filesystem::path asset_folder() const;
  void set_asset_folder(std::filesystem::path folder);

  std::filesystem::path file_path;
  std::uint8_t cgm_setup_complete = 0;
  std::uint8_t neov_setup_complete = 0;
  std::uint8_t found_locally = 0;
  DisplaySettings display;
  GeneralSettings general;
  cgm::GameplaySettings cgm_gameplay;
  neov::GameplaySettings neov_gameplay;
  AudioSettings audio;
  JoystickMappingMap joystick_mappings;
  GamepadMappingMap gamepad_mappings;
  // In memory only; the file has no section for it.
  KeyboardMouseMapping keyboard_mouse_record;

private:
  void save_locked();
  // Moves the file to the first free bad-file name and returns that path, or removes it when a
  // bad-file copy already holds the same bytes and returns that copy's path; a file-system error
  // leaves it where it is.
  std::filesystem::path set_aside_bad_file();
  void note_bad_file(const std::filesystem::path& copy, const std::string& reason);

  // Main thread only.
  std::vector<ConfigNotice> notices_;

  // Main thread and simulation thread; see mutex().
  mutable std::mutex mutex_;
  mutable std::mutex asset_folder_mutex_;
  // Written by the main thread, read by any; guarded by asset_folder_mutex_ (see asset_folder()).
  std::filesystem::path asset_folder_;
};

} // namespace tvl
