// The plain settings records the configuration holds, each with its file reader and writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings_codecs.hpp"
#include "core/toml_fwd.hpp"
#include "core/cheat_registry.hpp"

namespace tvl {

// Every record begins with `changed`: code that replaces a value by a different one sets it,
// readers leave it at 0, writers ignore it.

struct DisplaySettings {
  std::uint8_t changed = 0;
  std::int32_t position_x = 0;
  std::int32_t position_y = 0;
  std::uint8_t position_set = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t size_set = 0;
  WindowMode mode = WindowMode::full_screen_borderless;
  float pixel_density = 1.0f;
  std::uint32_t refresh_rate_numerator = 0;
  std::uint32_t refresh_rate_denominator = 0; // 0 = none
  float interface_scale = 0.0f;               // 0 = not set, else 0.5..4
  float hud_position_bias = 0.95f;
  float draw_distance_bias = 2.0f;
  std::int32_t msaa_samples = 4;
  float anisotropic_filtering = 16.0f; // below 1 = off

  // Raises config_parse_error for a window mode name it cannot read.
  void read_toml(const TomlTable& table);
  void write_toml(TomlTable& table) const;

  friend bool operator==(const DisplaySettings&, const DisplaySettings&) = default;
};

struct GeneralSettings {
  std::uint8_t changed = 0;
  std::uint8_t metric = 0;
  std::uint8_t explorer_mode = 0;
  Language language = Language::english;
  Language audio_language = Language::english; // never Japanese

  void read_toml(const TomlTable& table);
  void write_toml(TomlTable& table) const;

  friend bool operator==(const GeneralSettings&, const GeneralSettings&) = default;
};

struct TrackSettings {
  std::uint8_t changed = 0;
  std::uint8_t difficulty = 3; // 0..7
  std::uint8_t laps = 3;       // 1..99

  friend bool operator==(const TrackSettings&, const TrackSettings&) = default;
};

inline constexpr std::size_t track_count = 7;
using TrackSettingsList = std::array<TrackSettings, track_count>;

// "track-1" .. "track-7" for n = 0..6.
std::string track_key_name(std::size_t n);
void read_track_settings(TrackSettingsList& tracks, const TomlTable& table);
void write_track_settings(const TrackSettingsList& tracks, TomlTable& table);

// Upper-cases a lower-case letter and replaces anything outside "A-Z0-9!?." by '!'.
char sanitize_default_name_char(char c);

namespace cgm {

struct GameplaySettings {
  GameplaySettings();

  std::uint8_t changed = 0;
  std::uint8_t show_damage = 1;
  std::uint8_t retain_damage_after_manual_abort = 0;
  std::uint8_t remember_name = 1;
  CarColor car_color = CarColor::red;
  // The simulation thread writes it (best-times name entry) under Config::mutex().
  std::string default_name; // at most 8 characters
  TrackSettingsList tracks;

  void read_toml(const TomlTable& table);
  void write_toml(TomlTable& table) const;

  friend bool operator==(const GameplaySettings&, const GameplaySettings&) = default;
};

} // namespace cgm

namespace neov {

struct GameplaySettings {
  GameplaySettings();

  std::uint8_t changed = 0;
  GameVariant variant = GameVariant::none;
  HudStyle hud_style = HudStyle::updated;
  SelectBackground select_background = SelectBackground::default_background;
  std::uint8_t remember_last_player_profile = 1;
  // The last player's PIN in memory only: up to 10 ASCII digits, zero-terminated; empty = none
  // known. The file holds only a salted hash of it (last_player_profile_pin_hash); the clear
  // digits come back when the player profiles load and one of them matches the hash. The
  // simulation thread writes it under Config::mutex().
  std::array<char, 11> last_player_profile_pin{};
  // The stored form read from the file, kept while no clear PIN is known.
  mutable std::string last_player_profile_pin_hash; // made from the clear PIN at save
  // The digits last_player_profile_pin_hash stands for, when known (empty for a hash read from
  // the file and not matched yet). Game code may write last_player_profile_pin directly; a
  // save compares the two so that a new or cleared PIN never leaves the old hash in the file.
  mutable std::array<char, 11> last_player_profile_pin_hashed{};
  std::uint8_t drone_car_liveries_from_profile = 0;
  std::uint8_t free_game_ghost = 1;
  std::uint8_t cabinet1_bug_fix = 1;
  std::uint8_t leader_sound_with_players_drones = 1;
  std::uint8_t leader_sound_with_ghosts = 0;
  std::uint8_t te_attract_movies = 1;
  TrackSettingsList tracks;
  // Both sets are changed by the simulation thread under Config::mutex().
  CheatCodeSet unlocked_cheats;
  CheatCodeSet enabled_cheats;

  void read_toml(const TomlTable& table);
  void write_toml(TomlTable& table) const;

  bool is_cheat_unlocked(std::int32_t code) const;
  // Codes 0 and -1 are ignored; neither sets `changed`.
  void unlock_cheat(std::int32_t code);
  void enable_cheat(std::int32_t code);
  // Replace the set and set `changed` only when the given set differs.
  void set_unlocked_cheats(const CheatCodeSet& codes);
  void set_enabled_cheats(const CheatCodeSet& codes);

  // The PIN as text (empty when none is known).
  std::string_view last_pin() const;
  // Stores a PIN of up to 10 digits (anything else clears it); the stored hash is dropped and
  // made anew from the digits at the next save.
  void set_last_player_profile_pin(std::string_view digits);
  // Whether a PIN is remembered at all, known in clear or only as the hash from the file.
  bool has_last_player_profile_pin() const;
  // When no clear PIN is known and the stored hash matches the given profile PIN, takes it as
  // the clear PIN and returns true; also true when the clear PIN equals it. The player-profile
  // loader calls this for each profile it reads.
  bool match_last_player_profile_pin(std::string_view digits);
  // When profile memory is on and the remembered login differs from the digits, stores them and
  // sets `changed`.
  void remember_profile_phone(std::string_view digits);

  friend bool operator==(const GameplaySettings&, const GameplaySettings&) = default;
};

} // namespace neov

struct AudioSettings {
  std::uint8_t changed = 0;
  float game_volume = 1.0f;
  float attract_volume = 1.0f;
  float background_volume = 0.25f;
  std::uint8_t match_attract_to_game_volume = 1;
  std::uint8_t reverb = 1;
  std::uint8_t stereo_compressor_neovis = 1;

  void read_toml(const TomlTable& table);
  void write_toml(TomlTable& table) const;

  friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

} // namespace tvl
