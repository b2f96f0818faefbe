// Reading and writing the settings records from and to their configuration tables.
#include "core/settings_records.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/profile_pin_hash.hpp"
#include "core/toml_value.hpp"

namespace tvl {
namespace {

// File integers are 64-bit; narrower fields take the low 32 bits as a signed value.
std::int32_t low32(std::int64_t value) {
  // Going through the unsigned type keeps the low bits as they are: 4294967295 becomes -1, and
  // 4294967301 becomes 5.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// A number or a fallback when the key holds anything else; absent keys give nothing. NaN is not
// a usable setting and counts as another type.
std::optional<float> number_or(const TomlTable& table, std::string_view key, float fallback) {
  // Looked up first to tell an absent key, which leaves the caller's field alone, from a key of
  // the wrong type, which resets it to the fallback.
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr) return std::nullopt;
  std::optional<double> n = toml_number(table, key);
  // std::clamp hands NaN back unchanged, so the callers' clamps would not stop it.
  if (!n || std::isnan(*n)) return fallback;
  return static_cast<float>(*n);
}

// When the table gives no boolean for the key, the field keeps the value it had.
void read_flag(std::uint8_t& field, const TomlTable& table, std::string_view key) {
  if (auto b = toml_bool(table, key)) field = *b ? 1 : 0;
}

void set_value(TomlTable& table, std::string_view key, TomlValue value) {
  table[std::string(key)] = std::move(value);
}

void set_bool(TomlTable& table, std::string_view key, std::uint8_t flag) {
  set_value(table, key, TomlValue(flag != 0));
}

void set_float(TomlTable& table, std::string_view key, float value) {
  // Widening to double is exact, so casting back to float on reading restores the same value.
  set_value(table, key, TomlValue(static_cast<double>(value)));
}

void set_integer(TomlTable& table, std::string_view key, std::int64_t value) {
  set_value(table, key, TomlValue(value));
}

void set_string(TomlTable& table, std::string_view key, std::string_view value) {
  set_value(table, key, TomlValue(std::string(value)));
}

void erase_key(TomlTable& table, std::string_view key) { table.erase(std::string(key)); }

// Fills either cheat set through the member function passed in. Codes are added to what the set
// already holds; nothing is cleared first.
void read_cheat_array(neov::GameplaySettings& settings, const TomlTable& table, std::string_view key,
                      void (neov::GameplaySettings::*add)(std::int32_t)) {
  const TomlArray* array = toml_array(table, key);
  // An array longer than the number of cheats is ignored whole, not cut short.
  if (array == nullptr || array->size() > neov::cheat_count) return;
  for (const TomlValue& element : *array) {
    if (!element.is_integer()) continue;
    std::int64_t v = element.as_integer();
    // The bounds leave out 0 and 4294967295, which low32 would turn into -1: the two codes
    // unlock_cheat and enable_cheat refuse. A bad element is skipped and the rest are still read.
    if (v < 1 || v > 4294967294LL) continue;
    (settings.*add)(low32(v));
  }
}

void write_cheat_array(const neov::CheatCodeSet& codes, TomlTable& table, std::string_view key) {
  if (codes.empty()) {
    // An empty set removes the key, so codes saved earlier do not stay in the table.
    erase_key(table, key);
    return;
  }
  // Sorted so that saving the same sets twice writes the same text.
  std::vector<std::uint32_t> sorted;
  // Codes with the top bit set are negative in the set. Written unsigned, -2 becomes 4294967294,
  // which read_cheat_array accepts and turns back into -2.
  for (std::int32_t code : codes) sorted.push_back(static_cast<std::uint32_t>(code));
  std::sort(sorted.begin(), sorted.end());
  TomlArray array;
  for (std::uint32_t code : sorted) array.emplace_back(static_cast<std::int64_t>(code));
  set_value(table, key, TomlValue(std::move(array)));
}

// Empty text passes, so a caller that needs at least one digit has to check for that itself.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// ---- DisplaySettings -----------------------------------------------------------------------

void DisplaySettings::read_toml(const TomlTable& table) {
  auto px = toml_integer(table, "screen_position_x");
  auto py = toml_integer(table, "screen_position_y");
  // The coordinates count as a pair: with one missing, neither is taken and position_set stays as
  // it was.
  if (px && py) {
    position_x = low32(*px);
    position_y = low32(*py);
    position_set = 1;
  }
  auto w = toml_integer(table, "screen_width");
  auto h = toml_integer(table, "screen_height");
  // Width and height are likewise taken together or not at all.
  if (w && h) {
    width = low32(*w);
    height = low32(*h);
    size_set = 1;
  }
  if (auto d = toml_float(table, "screen_pixel_density"); d && !std::isnan(*d)) {
    pixel_density = static_cast<float>(*d);
  }
  // An unknown mode throws out of this method. By then the position, size and density are already
  // stored, while the keys below are still unread.
  if (const std::string* m = toml_string(table, "mode")) mode = parse_window_mode(*m);
  auto num = toml_integer(table, "refresh_rate_numerator");
  auto den = toml_integer(table, "refresh_rate_denominator");
  // A rate is a fraction, so half of one is ignored. A denominator of 0 is stored, and write_toml
  // then treats it as no rate.
  if (num && den) {
    refresh_rate_numerator = static_cast<std::uint32_t>(*num);
    refresh_rate_denominator = static_cast<std::uint32_t>(*den);
  }
  // An absent key keeps the current scale, a value of another type gives 1.0, and a number is held
  // to the range: 10 becomes 4. The two biases below work the same way.
  if (auto s = number_or(table, "interface_scale", 1.0f)) interface_scale = std::clamp(*s, 0.5f, 4.0f);
  if (auto b = number_or(table, "hud_position_bias", 0.95f)) hud_position_bias = std::clamp(*b, 0.0f, 1.0f);
  if (auto b = number_or(table, "draw_distance_bias", 2.0f)) draw_distance_bias = std::clamp(*b, 1.0f, 4.0f);
  // Brought to a supported step, so 6 in the file becomes 4.
  if (auto s = toml_integer(table, "msaa_samples")) msaa_samples = snap_msaa_samples(low32(*s));
  if (auto a = number_or(table, "anisotropic_filtering", 16.0f)) anisotropic_filtering = *a;
  // Values that have just been loaded do not count as a change.
  changed = 0;
}

void DisplaySettings::write_toml(TomlTable& table) const {
  set_string(table, "mode", window_mode_name(mode));
  // With no position set, the keys are neither written nor erased, so whatever the table holds
  // stays. The size below is handled alike.
  if (position_set != 0) {
    set_integer(table, "screen_position_x", position_x);
    set_integer(table, "screen_position_y", position_y);
  }
  if (size_set != 0) {
    set_integer(table, "screen_width", width);
    set_integer(table, "screen_height", height);
  }
  // Density and refresh rate are kept for exclusive full screen alone. The other modes erase the
  // keys, so values from an earlier full-screen save do not linger in the table.
  if (mode == WindowMode::full_screen) {
    set_float(table, "screen_pixel_density", pixel_density);
    if (refresh_rate_denominator != 0) {
      set_integer(table, "refresh_rate_numerator", refresh_rate_numerator);
      set_integer(table, "refresh_rate_denominator", refresh_rate_denominator);
    } else {
      erase_key(table, "refresh_rate_numerator");
      erase_key(table, "refresh_rate_denominator");
    }
  } else {
    erase_key(table, "screen_pixel_density");
    erase_key(table, "refresh_rate_numerator");
    erase_key(table, "refresh_rate_denominator");
  }
  // Values that read_toml stored pass, as it clamps to at least 0.5. For anything smaller the
  // table's own entry is left alone.
  if (interface_scale >= 0.5f) set_float(table, "interface_scale", interface_scale);
  set_float(table, "hud_position_bias", hud_position_bias);
  set_float(table, "draw_distance_bias", draw_distance_bias);
  set_integer(table, "msaa_samples", msaa_samples);
  set_float(table, "anisotropic_filtering", anisotropic_filtering);
}

// ---- GeneralSettings -----------------------------------------------------------------------

void GeneralSettings::read_toml(const TomlTable& table) {
  // Has to come before the speech language, which falls back on it.
  if (const std::string* l = toml_string(table, "language")) language = parse_language(*l);
  const TomlValue* audio = toml_find(table, "audio_language");
  if (audio == nullptr || audio->is_string()) {
    // Without a key, speech follows the text language: French text gives French speech, and
    // Japanese text ends up with English speech through the line below. An unknown name gives
    // English as well.
    Language speech = audio == nullptr ? language : parse_language(audio->as_string().str);
    // The games have no Japanese speech.
    audio_language = speech == Language::japanese ? Language::english : speech;
  } else {
    // A value of another type is reported and the current speech language stays.
    warn_wrong_toml_type("audio_language", *audio, "a string");
  }
  read_flag(metric, table, "metric");
  read_flag(explorer_mode, table, "explorer_mode");
  changed = 0;
}

void GeneralSettings::write_toml(TomlTable& table) const {
  set_string(table, "language", language_key_name(language));
  set_string(table, "audio_language", language_key_name(audio_language));
  set_bool(table, "metric", metric);
  set_bool(table, "explorer_mode", explorer_mode);
}

// ---- Tracks --------------------------------------------------------------------------------

std::string track_key_name(std::size_t n) { return "track-" + std::to_string(n + 1); }

void read_track_settings(TrackSettingsList& tracks, const TomlTable& table) {
  for (std::size_t n = 0; n < track_count; ++n) {
    const TomlTable* t = toml_table(table, track_key_name(n));
    // A track without a table keeps its settings and its changed flag.
    if (t == nullptr) continue;
    if (auto d = toml_integer(*t, "difficulty")) {
      // Difficulty runs from 0 to 7, and a value outside goes to the nearer end: 12 becomes 7.
      tracks[n].difficulty = static_cast<std::uint8_t>(std::clamp(low32(*d), 0, 7));
    }
    if (auto l = toml_integer(*t, "laps")) {
      // Clamped before it is narrowed to a byte: 300 laps become 99, where narrowing first would
      // give 44. The lower bound keeps a race from having no laps.
      tracks[n].laps = static_cast<std::uint8_t>(std::clamp(low32(*l), 1, 99));
    }
    tracks[n].changed = 0;
  }
}

void write_track_settings(const TrackSettingsList& tracks, TomlTable& table) {
  for (std::size_t n = 0; n < track_count; ++n) {
    const std::string key = track_key_name(n);
    // Starts from the track's table as it stands, so keys in it other than the two set here
    // survive the save.
    TomlTable t = toml_table_copy(table, key);
    set_integer(t, "difficulty", tracks[n].difficulty);
    set_integer(t, "laps", tracks[n].laps);
    table[key] = TomlValue(std::move(t));
  }
}

// Gives a character out of A-Z, 0-9, "!", "?" and ".": "a" becomes "A" and a space becomes "!". It
// works on single bytes, so a letter that takes two bytes in UTF-8 turns into two "!".
char sanitize_default_name_char(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '?' || c == '.') {
    return c;
  }
  return '!';
}

// ---- cgm::GameplaySettings -----------------------------------------------------------------

namespace cgm {

GameplaySettings::GameplaySettings() {
  // Pairs of difficulty and laps in track order: the third track gets difficulty 3 and 2 laps. If
  // track_count grows, add pairs too; an omitted one would be {0, 0}, and 0 laps is below what
  // read_track_settings allows.
  static constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, track_count> defaults = {
      {{2, 2}, {3, 3}, {3, 2}, {3, 3}, {3, 3}, {3, 2}, {3, 2}}};
  for (std::size_t n = 0; n < track_count; ++n) {
    tracks[n].difficulty = defaults[n].first;
    tracks[n].laps = defaults[n].second;
  }
}

void GameplaySettings::read_toml(const TomlTable& table) {
  if (const std::string* c = toml_string(table, "car_color")) car_color = parse_car_color(*c);
  read_flag(show_damage, table, "show_damage");
  read_flag(retain_damage_after_manual_abort, table, "retain_damage_after_manual_abort");
  read_flag(remember_name, table, "remember_name");
  // Depends on the flag read just above. While names are not remembered, a name in the file is
  // ignored and default_name stays as it is.
  if (remember_name == 1) {
    if (const std::string* name = toml_string(table, "default_name")) {
      // Cut to eight bytes before cleaning; cleaning replaces characters one for one, so the
      // length does not change again.
      std::string clean = name->substr(0, 8);
      for (char& c : clean) c = sanitize_default_name_char(c);
      default_name = std::move(clean);
    }
  }
  read_track_settings(tracks, table);
  changed = 0;
}

void GameplaySettings::write_toml(TomlTable& table) const {
  set_string(table, "car_color", car_color_key_name(car_color));
  set_bool(table, "show_damage", show_damage);
  set_bool(table, "retain_damage_after_manual_abort", retain_damage_after_manual_abort);
  set_bool(table, "remember_name", remember_name);
  if (remember_name == 1) {
    set_string(table, "default_name", default_name);
  } else {
    // Removes a name saved while the flag was on. The record still holds its own copy.
    erase_key(table, "default_name");
  }
  write_track_settings(tracks, table);
}

} // namespace cgm

// ---- neov::GameplaySettings ----------------------------------------------------------------

namespace neov {

GameplaySettings::GameplaySettings() = default;

void GameplaySettings::read_toml(const TomlTable& table) {
  // An unknown variant name gives GameVariant::none, which write_toml then leaves out of the
  // table.
  if (const std::string* v = toml_string(table, "variant")) variant = parse_variant(*v);
  if (const std::string* h = toml_string(table, "hud_style")) hud_style = parse_hud_style(*h);
  if (const std::string* b = toml_string(table, "select_background")) {
    select_background = parse_select_background(*b);
  }
  read_flag(remember_last_player_profile, table, "remember_last_player_profile");
  if (const std::string* pin = toml_string(table, "last_player_profile_pin")) {
    if (is_profile_pin_hash(*pin)) {
      // The digits behind a loaded hash are unknown, so both arrays are zeroed. A hash with a
      // zeroed last_player_profile_pin_hashed is how has_last_player_profile_pin recognises a PIN
      // still waiting to be matched.
      last_player_profile_pin.fill(0);
      last_player_profile_pin_hashed.fill(0);
      last_player_profile_pin_hash = *pin;
    } else {
      // A PIN in clear, as earlier releases wrote it: taken, and stored hashed by the next
      // save.
      std::string_view digits = std::string_view(*pin).substr(0, 10);
      // Text with a non-digit among its first ten characters is ignored. Empty text passes
      // all_digits and clears the remembered PIN.
      if (all_digits(digits)) set_last_player_profile_pin(digits);
    }
  }
  read_flag(drone_car_liveries_from_profile, table, "drone_car_liveries_from_profile");
  read_flag(free_game_ghost, table, "free_game_ghost");
  read_flag(cabinet1_bug_fix, table, "cabinet1_bug_fix");
  read_flag(leader_sound_with_players_drones, table, "leader_sound_with_players_drones");
  read_flag(leader_sound_with_ghosts, table, "leader_sound_with_ghosts");
  read_flag(te_attract_movies, table, "te_attract_movies");
  read_track_settings(tracks, table);
  // Codes from the file join those already in the set, which is then filtered by
  // remove_unknown_cheat_codes. The enabled set goes the same way and is not checked against the
  // unlocked one.
  read_cheat_array(*this, table, "cheats_unlocked", &GameplaySettings::unlock_cheat);
  remove_unknown_cheat_codes(unlocked_cheats);
  read_cheat_array(*this, table, "cheats_enabled", &GameplaySettings::enable_cheat);
  remove_unknown_cheat_codes(enabled_cheats);
  changed = 0;
}

void GameplaySettings::write_toml(TomlTable& table) const {
  // Covers both none and a number outside the enumeration, whose key name is empty.
  if (variant != GameVariant::none && !variant_key_name(variant).empty()) {
    set_string(table, "variant", variant_key_name(variant));
  } else {
    erase_key(table, "variant");
  }
  set_string(table, "hud_style", hud_style_key_name(hud_style));
  set_string(table, "select_background", select_background_key_name(select_background));
  set_bool(table, "remember_last_player_profile", remember_last_player_profile);
  if (remember_last_player_profile == 1 && has_last_player_profile_pin()) {
    // Hashes again only when the digits are known and are not the ones the present hash was made
    // from. Each new hash has a new salt, so without this test every save would change the text.
    // If a loaded hash was never matched, last_pin is empty and the hash is written back as it
    // came.
    if (!last_pin().empty() &&
        (last_player_profile_pin_hash.empty() || last_player_profile_pin_hashed != last_player_profile_pin)) {
      last_player_profile_pin_hash = make_profile_pin_hash(last_pin());
      // Notes which digits the hash stands for, so the next save can tell whether they have
      // changed. Both fields are updated although the method is const.
      last_player_profile_pin_hashed = last_player_profile_pin;
    }
    set_string(table, "last_player_profile_pin", last_player_profile_pin_hash);
  } else {
    erase_key(table, "last_player_profile_pin");
  }
  set_bool(table, "drone_car_liveries_from_profile", drone_car_liveries_from_profile);
  set_bool(table, "free_game_ghost", free_game_ghost);
  set_bool(table, "cabinet1_bug_fix", cabinet1_bug_fix);
  set_bool(table, "leader_sound_with_players_drones", leader_sound_with_players_drones);
  set_bool(table, "leader_sound_with_ghosts", leader_sound_with_ghosts);
  set_bool(table, "te_attract_movies", te_attract_movies);
  write_track_settings(tracks, table);
  write_cheat_array(unlocked_cheats, table, "cheats_unlocked");
  write_cheat_array(enabled_cheats, table, "cheats_enabled");
}

bool GameplaySettings::is_cheat_unlocked(std::int32_t code) const { return unlocked_cheats.contains(code); }

void GameplaySettings::unlock_cheat(std::int32_t code) {
  // These two codes are never stored. Unlike the setters for whole sets below, adding a single
  // code leaves changed alone, so loading can use it.
  if (code == 0 || code == -1) return;
  unlocked_cheats.insert(code);
}

void GameplaySettings::enable_cheat(std::int32_t code) {
  if (code == 0 || code == -1) return;
  enabled_cheats.insert(code);
}

void GameplaySettings::set_unlocked_cheats(const CheatCodeSet& codes) {
  // Setting an equal set is not a change and so does not call for a save.
  if (codes == unlocked_cheats) return;
  changed = 1;
  unlocked_cheats = codes;
}

void GameplaySettings::set_enabled_cheats(const CheatCodeSet& codes) {
  // Same rule as for the unlocked set: the flag goes up only when the content differs.
  if (codes == enabled_cheats) return;
  changed = 1;
  enabled_cheats = codes;
}

std::string_view GameplaySettings::last_pin() const {
  // Ends at the first zero byte, so the array needs room for one after ten digits. The view points
  // into the record and shows whatever is put there later.
  return std::string_view(last_player_profile_pin.data());
}

void GameplaySettings::set_last_player_profile_pin(std::string_view digits) {
  // Old digits and hash go before the new ones are checked, so a refused PIN, such as one of
  // eleven digits, leaves none remembered. The argument must not be a view from last_pin, as this
  // would wipe it before the copy. The changed flag is left to the caller.
  last_player_profile_pin.fill(0);
  last_player_profile_pin_hash.clear();
  last_player_profile_pin_hashed.fill(0);
  if (digits.size() > 10 || !all_digits(digits)) return;
  std::copy(digits.begin(), digits.end(), last_player_profile_pin.begin());
}

// True for known digits and for a loaded hash not matched yet.
bool GameplaySettings::has_last_player_profile_pin() const {
  // A hash whose digits were known but have since been cleared in the record stands for
  // nothing any more.
  return last_player_profile_pin[0] != 0 ||
         (!last_player_profile_pin_hash.empty() && last_player_profile_pin_hashed[0] == 0);
}

void GameplaySettings::remember_profile_phone(std::string_view digits) {
  // While just a hash is known, last_pin is empty, so even the same PIN is set anew and marked as
  // a change. Once match_last_player_profile_pin has recovered the digits, the same PIN returns
  // here.
  if (remember_last_player_profile == 0 || last_pin() == digits) return;
  set_last_player_profile_pin(digits);
  changed = 1;
}

bool GameplaySettings::match_last_player_profile_pin(std::string_view digits) {
  // Empty input needs its own test because all_digits accepts it.
  if (digits.empty() || digits.size() > 10 || !all_digits(digits)) return false;
  // Known digits are compared directly, which spares the 256 hash rounds.
  if (last_player_profile_pin[0] != 0) return last_pin() == digits;
  if (!has_last_player_profile_pin()) return false;
  if (!profile_pin_matches(last_player_profile_pin_hash, digits)) return false;
  // A match reveals the digits behind the hash, so they are kept and later calls take the direct
  // comparison above.
  last_player_profile_pin.fill(0);
  std::copy(digits.begin(), digits.end(), last_player_profile_pin.begin());
  // Marks the existing hash as belonging to these digits, so write_toml saves it unchanged instead
  // of making one with a new salt.
  last_player_profile_pin_hashed = last_player_profile_pin;
  return true;
}

} // namespace neov

// ---- AudioSettings -------------------------------------------------------------------------

void AudioSettings::read_toml(const TomlTable& table) {
  // Read first because the attract volume may be copied from it below.
  if (auto v = number_or(table, "game_volume", 1.0f)) game_volume = std::clamp(*v, 0.0f, 1.0f);
  // With the key absent, the volumes are matched for this read, while the stored flag keeps its
  // value.
  std::uint8_t match = 1;
  if (const TomlValue* m = toml_find(table, "match_attract_to_game_volume")) {
    if (!m->is_boolean()) warn_wrong_toml_type("match_attract_to_game_volume", *m, "a boolean");
    // A value of another type is reported and then counts as on.
    match_attract_to_game_volume = m->is_boolean() ? (m->as_boolean() ? 1 : 0) : 1;
    match = match_attract_to_game_volume;
  }
  if (match == 1) {
    // The clamp also covers a game_volume that was not in the table and so was not clamped above.
    attract_volume = std::clamp(game_volume, 0.0f, 1.0f);
  } else if (auto v = number_or(table, "attract_volume", 1.0f)) {
    attract_volume = std::clamp(*v, 0.0f, 1.0f);
  }
  if (auto v = number_or(table, "background_volume", 0.25f)) {
    background_volume = std::clamp(*v, 0.0f, 1.0f);
  }
  // Earlier releases called it original_reverb.
  if (toml_find(table, "reverb") != nullptr) {
    // The newer key wins by being present: even when it holds no boolean, the older one is not
    // consulted.
    read_flag(reverb, table, "reverb");
  } else {
    read_flag(reverb, table, "original_reverb");
  }
  read_flag(stereo_compressor_neovis, table, "stereo_compressor_neovis");
  changed = 0;
}

void AudioSettings::write_toml(TomlTable& table) const {
  set_bool(table, "match_attract_to_game_volume", match_attract_to_game_volume);
  if (match_attract_to_game_volume == 1) {
    // A matched volume is worked out from game_volume on reading, so no separate one is kept.
    erase_key(table, "attract_volume");
  } else {
    set_float(table, "attract_volume", attract_volume);
  }
  set_float(table, "game_volume", game_volume);
  set_float(table, "background_volume", background_volume);
  // The value moves to the new key below, so the table does not end up with both names.
  erase_key(table, "original_reverb");
  set_bool(table, "reverb", reverb);
  set_bool(table, "stereo_compressor_neovis", stereo_compressor_neovis);
}

} // namespace tvl
