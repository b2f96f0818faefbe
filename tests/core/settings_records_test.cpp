// Reading and writing the settings records: types, fallbacks, clamping, round trips.
#include "core/settings_records.hpp"
#include "core/toml_value.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace tvl {
namespace {

// The five settings records together with the layout of the file they share. read and write must
// use the same tables: general and cgm both live directly in "gameplay", and neov lives in
// "neovis" below it.
struct Records {
  DisplaySettings display;
  GeneralSettings general;
  cgm::GameplaySettings cgm;
  neov::GameplaySettings neov;
  AudioSettings audio;

  void read(const std::string& text) {
    // root refers into doc, so doc has to stay alive until the last record has been read.
    TomlValue doc = parse_toml_text(text);
    const TomlTable& root = doc.as_table();
    display.read_toml(toml_table_copy(root, "display"));
    TomlTable gameplay = toml_table_copy(root, "gameplay");
    general.read_toml(gameplay);
    cgm.read_toml(gameplay);
    // Without a neovis table the neov record is not read at all and keeps its defaults. The other
    // records are read in any case, from an empty table if theirs is missing.
    if (const TomlTable* n = toml_table(gameplay, "neovis")) neov.read_toml(*n);
    audio.read_toml(toml_table_copy(root, "audio"));
  }

  // root is taken by value: the caller's table stays as it was, and the returned copy holds its
  // keys merged with those of the records. With no argument the result holds only what the records
  // write.
  TomlTable write(TomlTable root = {}) const {
    display.write_toml(toml_ensure_table(root, "display"));
    TomlTable& gameplay = toml_ensure_table(root, "gameplay");
    general.write_toml(gameplay);
    cgm.write_toml(gameplay);
    neov.write_toml(toml_ensure_table(gameplay, "neovis"));
    audio.write_toml(toml_ensure_table(root, "audio"));
    return root;
  }
};

struct ReadCase {
  const char* name;
  const char* toml;
  // Receives the records after the text has been read into fresh ones, so it can also check fields
  // that the text does not mention.
  std::function<void(const Records&)> check;
};

// Each entry stands alone. Its name is what a failure prints, so it says which rule is being
// tested.
const ReadCase read_cases[] = {
    {"defaults from an empty file", "",
     [](const Records& r) {
       EXPECT_EQ(r.display, DisplaySettings{});
       EXPECT_EQ(r.general, GeneralSettings{});
       EXPECT_EQ(r.cgm, cgm::GameplaySettings{});
       EXPECT_EQ(r.neov, neov::GameplaySettings{});
       EXPECT_EQ(r.audio, AudioSettings{});
       // The defaults differ by track and by game: track 3 has 2 laps here, while track 7 of the
       // neovis record has 3.
       EXPECT_EQ(r.cgm.tracks[0].difficulty, 2);
       EXPECT_EQ(r.cgm.tracks[2].laps, 2);
       EXPECT_EQ(r.neov.tracks[6].laps, 3);
     }},
    {"interface scale of a string type falls back to 1", "[display]\ninterface_scale = 'big'\n",
     [](const Records& r) { EXPECT_EQ(r.display.interface_scale, 1.0f); }},
    {"interface scale clamped high", "[display]\ninterface_scale = 10\n",
     [](const Records& r) { EXPECT_EQ(r.display.interface_scale, 4.0f); }},
    {"interface scale clamped low", "[display]\ninterface_scale = 0.1\n",
     [](const Records& r) { EXPECT_EQ(r.display.interface_scale, 0.5f); }},
    {"position needs both keys", "[display]\nscreen_position_x = 10\n",
     [](const Records& r) { EXPECT_EQ(r.display.position_set, 0); }},
    {"position and size as integers",
     "[display]\nscreen_position_x = -10\nscreen_position_y = 20\nscreen_width = 800\nscreen_height = "
     "600.0\n",
     [](const Records& r) {
       // Both position keys are integers, so the position is taken, negative x included. The
       // height 600.0 is a floating-point value, which makes the size incomplete, and the width is
       // dropped with it.
       EXPECT_EQ(r.display.position_set, 1);
       EXPECT_EQ(r.display.position_x, -10);
       EXPECT_EQ(r.display.size_set, 0);
     }},
    {"pixel density as an integer is ignored", "[display]\nscreen_pixel_density = 2\n",
     [](const Records& r) { EXPECT_EQ(r.display.pixel_density, 1.0f); }},
    {"biases: wrong types take fallbacks, numbers clamp",
     "[display]\nhud_position_bias = true\ndraw_distance_bias = 9\nanisotropic_filtering = 'x'\nmsaa_samples "
     "= 6\n",
     [](const Records& r) {
       // A value of the wrong type takes the fallback (0.95 here, 16 for the filtering), while a
       // number out of range is moved to the nearest limit: 9 becomes 4. The 6 samples are snapped
       // down to 4.
       EXPECT_EQ(r.display.hud_position_bias, 0.95f);
       EXPECT_EQ(r.display.draw_distance_bias, 4.0f);
       EXPECT_EQ(r.display.anisotropic_filtering, 16.0f);
       EXPECT_EQ(r.display.msaa_samples, 4);
     }},
    {"not-a-number takes the fallback", "[display]\nhud_position_bias = nan\n[audio]\ngame_volume = nan\n",
     [](const Records& r) {
       // Not-a-number compares false with both limits, so clamping alone would let it through. It
       // has to be caught separately and replaced by the fallback.
       EXPECT_EQ(r.display.hud_position_bias, 0.95f);
       EXPECT_EQ(r.audio.game_volume, 1.0f);
     }},
    {"mode aliases", "[display]\nmode = 'windowed_maximized'\n",
     [](const Records& r) { EXPECT_EQ(r.display.mode, WindowMode::windowed); }},
    {"mode of another type is ignored", "[display]\nmode = 1\n",
     [](const Records& r) { EXPECT_EQ(r.display.mode, WindowMode::full_screen_borderless); }},
    {"japanese text gives english speech", "[gameplay]\nlanguage = 'japanese'\n",
     [](const Records& r) {
       // Speech has no japanese choice. With no audio_language in the file, japanese text is
       // paired with english speech.
       EXPECT_EQ(r.general.language, Language::japanese);
       EXPECT_EQ(r.general.audio_language, Language::english);
     }},
    {"japanese speech reads as english", "[gameplay]\nlanguage = 'french'\naudio_language = 'japanese'\n",
     [](const Records& r) {
       // The text language does not stand in for rejected speech: the result is english, not
       // french.
       EXPECT_EQ(r.general.language, Language::french);
       EXPECT_EQ(r.general.audio_language, Language::english);
     }},
    {"speech of another type keeps its value", "[gameplay]\nlanguage = 'german'\naudio_language = 3\n",
     [](const Records& r) { EXPECT_EQ(r.general.audio_language, Language::english); }},
    {"unknown enumeration names read as 0",
     "[gameplay]\nlanguage = 'Klingon'\ncar_color = 'pink'\n[gameplay.neovis]\nvariant = "
     "'neovista'\nhud_style = 'x'\nselect_background = 'y'\n",
     [](const Records& r) {
       // Unlike an unknown window mode, these unknown names do not stop the read. Each one quietly
       // gives the first value of its enumeration.
       EXPECT_EQ(r.general.language, Language::english);
       EXPECT_EQ(r.cgm.car_color, CarColor::red);
       EXPECT_EQ(r.neov.variant, GameVariant::none);
       EXPECT_EQ(r.neov.hud_style, HudStyle::updated);
       EXPECT_EQ(r.neov.select_background, SelectBackground::default_background);
     }},
    {"default name sanitised and cut to 8", "[gameplay]\ndefault_name = 'ab cdefghij'\n",
     [](const Records& r) { EXPECT_EQ(r.cgm.default_name, "AB!CDEFG"); }},
    {"default name not read without remember_name",
     "[gameplay]\nremember_name = false\ndefault_name = 'ABC'\n",
     [](const Records& r) { EXPECT_EQ(r.cgm.default_name, ""); }},
    {"track values clamp and use the low 32 bits",
     "[gameplay.track-1]\ndifficulty = -3\nlaps = 0\n[gameplay.track-2]\ndifficulty = 12\nlaps = 150\n"
     "[gameplay.track-3]\ndifficulty = 4294967297\nlaps = 'x'\n[gameplay.neovis.track-7]\ndifficulty = "
     "5\nlaps = 9\n",
     [](const Records& r) {
       // track-1 is element 0. Difficulty is kept within 0 to 7 and laps within 1 to 99, so -3
       // becomes 0 and 0 laps become 1.
       EXPECT_EQ(r.cgm.tracks[0].difficulty, 0);
       EXPECT_EQ(r.cgm.tracks[0].laps, 1);
       EXPECT_EQ(r.cgm.tracks[1].difficulty, 7);
       EXPECT_EQ(r.cgm.tracks[1].laps, 99);
       // 4294967297 is 2^32 + 1, and its low 32 bits are 1. The cut comes before the clamp;
       // clamping first would have given 7.
       EXPECT_EQ(r.cgm.tracks[2].difficulty, 1);
       // A lap count of the wrong type leaves the track's default of 2.
       EXPECT_EQ(r.cgm.tracks[2].laps, 2);
       EXPECT_EQ(r.neov.tracks[6].difficulty, 5);
       EXPECT_EQ(r.neov.tracks[6].laps, 9);
     }},
    {"booleans of another type are ignored",
     "[gameplay]\nmetric = 1\nshow_damage = 'no'\n[gameplay.neovis]\nfree_game_ghost = 0\n",
     [](const Records& r) {
       // The integers 1 and 0 are not taken as booleans, so metric stays off and the ghost stays
       // on.
       EXPECT_EQ(r.general.metric, 0);
       EXPECT_EQ(r.cgm.show_damage, 1);
       EXPECT_EQ(r.neov.free_game_ghost, 1);
     }},
    {"PIN with a non-digit is ignored", "[gameplay.neovis]\nlast_player_profile_pin = '12a4'\n",
     [](const Records& r) { EXPECT_FALSE(r.neov.has_last_player_profile_pin()); }},
    {"PIN of 12 digits keeps 10", "[gameplay.neovis]\nlast_player_profile_pin = '123456789012'\n",
     [](const Records& r) { EXPECT_EQ(r.neov.last_pin(), "1234567890"); }},
    {"cheats: known codes kept, unknown dropped, out of range skipped",
     "[gameplay.neovis]\ncheats_unlocked = [40218653, 5, 3091009580, 'x', 0, 4294967295]\n"
     "cheats_enabled = [190485, 638917]\n",
     [](const Records& r) {
       // Codes are held as signed 32-bit numbers: 3091009580 - 4294967296 = -1203957716. The
       // unknown 5, the string, 0 and 4294967295 (-1 when signed) leave no trace, and the rest of
       // the array is still read.
       EXPECT_EQ(r.neov.unlocked_cheats, (neov::CheatCodeSet{40218653, -1203957716}));
       EXPECT_EQ(r.neov.enabled_cheats, (neov::CheatCodeSet{190485, 638917}));
     }},
    {"cheat array of 11 elements unlocks nothing",
     "[gameplay.neovis]\ncheats_unlocked = [40218653, 31095102, 2091346, 638917, 7130452, 4061529, "
     "208146593, 190485, 15302948, 40218653, 40218653]\n",
     [](const Records& r) { EXPECT_TRUE(r.neov.unlocked_cheats.empty()); }},
    {"attract follows game volume without the match key",
     "[audio]\ngame_volume = 0.5\nattract_volume = 0.2\n",
     [](const Records& r) {
       // The match setting is on unless the file turns it off, so the file's 0.2 is overridden by
       // the game volume.
       EXPECT_EQ(r.audio.attract_volume, 0.5f);
       EXPECT_EQ(r.audio.match_attract_to_game_volume, 1);
     }},
    {"separate attract volume, clamped",
     "[audio]\nmatch_attract_to_game_volume = false\ngame_volume = 2\nattract_volume = -1\nbackground_volume "
     "= 'x'\n",
     [](const Records& r) {
       // With matching off, the attract volume stands on its own. Volumes are kept within 0 to 1,
       // so 2 becomes 1 and -1 becomes 0, while the string takes the background default of 0.25.
       EXPECT_EQ(r.audio.game_volume, 1.0f);
       EXPECT_EQ(r.audio.attract_volume, 0.0f);
       EXPECT_EQ(r.audio.background_volume, 0.25f);
     }},
    {"match key of another type counts as on",
     "[audio]\nmatch_attract_to_game_volume = 3\ngame_volume = 0.3\nattract_volume = 0.9\n",
     [](const Records& r) {
       EXPECT_EQ(r.audio.match_attract_to_game_volume, 1);
       EXPECT_EQ(r.audio.attract_volume, 0.3f);
     }},
    {"original_reverb read when reverb is absent", "[audio]\noriginal_reverb = false\n",
     [](const Records& r) { EXPECT_EQ(r.audio.reverb, 0); }},
    {"reverb wins over original_reverb", "[audio]\nreverb = true\noriginal_reverb = false\n",
     [](const Records& r) { EXPECT_EQ(r.audio.reverb, 1); }},
};

TEST(SettingsRecords, ReadCases) {
  for (const ReadCase& c : read_cases) {
    SCOPED_TRACE(c.name);
    // Records are made anew for each case, since values that the text leaves out must show the
    // defaults and not the previous case's results.
    Records r;
    r.read(c.toml);
    c.check(r);
    // Reading must not mark a record as changed, even where a value was clamped or replaced.
    EXPECT_EQ(r.display.changed + r.general.changed + r.cgm.changed + r.neov.changed + r.audio.changed, 0);
  }
}

TEST(SettingsRecords, RoundTripOfEveryField) {
  Records r;
  // The braces fill the fields by position, so a field added to or moved within the record means
  // these lists have to be changed as well.
  r.display = {1,    -5,     7,    1,     1280, 720,  1, WindowMode::full_screen,
               1.5f, 144000, 1001, 1.25f, 0.5f, 3.0f, 8, 4.0f};
  r.general = {1, 1, 1, Language::italian, Language::spanish};
  r.cgm.show_damage = 0;
  r.cgm.retain_damage_after_manual_abort = 1;
  r.cgm.car_color = CarColor::teal;
  r.cgm.default_name = "ZOE?.";
  // The two games get different values for the same track: track 1 has difficulty 0 and 10 laps in
  // one, 7 and 99 in the other. Mixed-up tracks or games would therefore show. All values stay
  // within the limits, or the read would alter them.
  for (std::size_t n = 0; n < track_count; ++n) {
    r.cgm.tracks[n] = {0, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(10 + n)};
    r.neov.tracks[n] = {0, static_cast<std::uint8_t>(7 - n), static_cast<std::uint8_t>(99 - n)};
  }
  r.neov.variant = GameVariant::neovisse;
  r.neov.hud_style = HudStyle::original;
  r.neov.select_background = SelectBackground::mtn;
  r.neov.drone_car_liveries_from_profile = 1;
  r.neov.free_game_ghost = 0;
  r.neov.cabinet1_bug_fix = 0;
  r.neov.leader_sound_with_players_drones = 0;
  r.neov.leader_sound_with_ghosts = 1;
  r.neov.te_attract_movies = 0;
  // The negative code checks that the sign survives writing and reading.
  r.neov.unlocked_cheats = {40218653, -1203957716, 15302948};
  r.neov.enabled_cheats = {-1203957716};
  r.audio = {1, 0.7f, 0.3f, 0.1f, 0, 0, 0};

  // The round trip goes through text, not just tables, so the formatter and the parser are covered
  // too.
  std::string text = format_toml(TomlValue(r.write()));
  Records back;
  back.read(text);
  // The changed flag is not saved and is 0 after a read, so it is cleared here before the records
  // are compared as a whole.
  r.display.changed = r.general.changed = r.audio.changed = 0;
  EXPECT_EQ(back.display, r.display);
  EXPECT_EQ(back.general, r.general);
  EXPECT_EQ(back.cgm, r.cgm);
  EXPECT_EQ(back.neov, r.neov);
  EXPECT_EQ(back.audio, r.audio);
}

TEST(SettingsRecords, WriterKeepsAndErasesKeysAsTheFileNeeds) {
  // The old file holds keys for settings that the records below leave unset or switch off, plus
  // foreign keys, so that erasing and keeping can both be seen.
  TomlValue file = parse_toml_text(
      "[display]\ninterface_scale = 2.0\nscreen_pixel_density = 2.0\nrefresh_rate_numerator = 60\n"
      "refresh_rate_denominator = 1\nscreen_width = 3\nscreen_height = 4\nextra = 'kept'\n"
      "[gameplay]\ndefault_name = 'OLD'\n[gameplay.track-1]\nnote = 'kept'\n"
      "[gameplay.neovis]\nvariant = 'neovis'\ncheats_enabled = [190485]\n"
      "[audio]\noriginal_reverb = true\nattract_volume = 0.1\n");
  Records r;
  r.display.mode = WindowMode::windowed;
  r.cgm.remember_name = 0;
  r.audio.reverb = 0;
  // write works on a copy, so the same file contents can be used again for the full-screen case
  // further down.
  TomlTable out = r.write(file.as_table());

  const TomlTable& display = out.at("display").as_table();
  EXPECT_EQ(display.at("interface_scale").as_floating(), 2.0); // scale 0 leaves the file's
  // Pixel density and refresh rate do not apply to a window, so the old values are removed instead
  // of being left behind.
  EXPECT_FALSE(display.contains("screen_pixel_density"));
  EXPECT_FALSE(display.contains("refresh_rate_numerator"));
  EXPECT_FALSE(display.contains("refresh_rate_denominator"));
  EXPECT_EQ(display.at("screen_width").as_integer(), 3); // size unset leaves the file's
  EXPECT_EQ(display.at("extra").as_string().str, "kept");
  EXPECT_EQ(display.at("mode").as_string().str, "windowed");
  const TomlTable& gameplay = out.at("gameplay").as_table();
  // The reader ignores default_name when remember_name is off, and the writer drops the old name
  // from the file as well.
  EXPECT_FALSE(gameplay.contains("default_name"));
  EXPECT_EQ(gameplay.at("track-1").as_table().at("note").as_string().str, "kept");
  const TomlTable& neovis = gameplay.at("neovis").as_table();
  // The variant is none and no cheats are enabled. Both are expressed by a missing key, not by an
  // empty value.
  EXPECT_FALSE(neovis.contains("variant"));
  EXPECT_FALSE(neovis.contains("cheats_enabled"));
  EXPECT_FALSE(neovis.contains("last_player_profile_pin"));
  const TomlTable& audio = out.at("audio").as_table();
  // Only "reverb" is written. The old key would have no effect beside it, because the reader
  // prefers "reverb".
  EXPECT_FALSE(audio.contains("original_reverb"));
  // Matching is on by default, so the attract volume follows the game volume and a stored one
  // would be ignored on reading.
  EXPECT_FALSE(audio.contains("attract_volume"));
  EXPECT_EQ(audio.at("reverb").as_boolean(), false);

  // Full screen writes the density and a refresh rate only with a denominator.
  r.display.mode = WindowMode::full_screen;
  r.display.refresh_rate_denominator = 0;
  TomlTable full = r.write(file.as_table());
  EXPECT_TRUE(full.at("display").as_table().contains("screen_pixel_density"));
  // The file's own 60/1 goes too, so no outdated rate is left behind.
  EXPECT_FALSE(full.at("display").as_table().contains("refresh_rate_numerator"));
  // A 0.95 held in single precision is written widened.
  EXPECT_EQ(full.at("display").as_table().at("hud_position_bias").as_floating(), static_cast<double>(0.95f));
}

TEST(SettingsRecords, CheatSetOperations) {
  neov::GameplaySettings s;
  // 0 and -1 are not accepted as codes and leave the set empty.
  s.unlock_cheat(0);
  s.unlock_cheat(-1);
  EXPECT_TRUE(s.unlocked_cheats.empty());
  s.unlock_cheat(190485);
  s.unlock_cheat(190485);
  EXPECT_TRUE(s.is_cheat_unlocked(190485));
  EXPECT_EQ(s.unlocked_cheats.size(), 1u);
  // unlock_cheat adds to the set without marking the record as changed. Only the set_ functions
  // below do that.
  EXPECT_EQ(s.changed, 0);
  // Setting an equal set is no change, so the flag stays at 0.
  s.set_unlocked_cheats({190485});
  EXPECT_EQ(s.changed, 0);
  s.set_unlocked_cheats({190485, 638917});
  EXPECT_EQ(s.changed, 1);
  // Cleared so that the next check shows what set_enabled_cheats does by itself.
  s.changed = 0;
  s.set_enabled_cheats({638917});
  EXPECT_EQ(s.changed, 1);
  EXPECT_EQ(s.enabled_cheats, (neov::CheatCodeSet{638917}));
}

TEST(SettingsRecords, PinIsStoredHashedAndMatchedAgainstProfiles) {
  neov::GameplaySettings s;
  s.set_last_player_profile_pin("5551234567");
  TomlTable table;
  s.write_toml(table);
  // The stored text is kept for a later comparison, which shows that saving again does not produce
  // a different hash.
  const std::string stored = table.at("last_player_profile_pin").as_string().str;
  EXPECT_EQ(stored.find("5551234567"), std::string::npos);
  EXPECT_EQ(format_toml(TomlValue(table)).find("5551234567"), std::string::npos);

  neov::GameplaySettings back;
  back.read_toml(table);
  // After a read only the hash is known: there is a PIN to match against, but last_pin has no
  // digits to return.
  EXPECT_TRUE(back.has_last_player_profile_pin());
  EXPECT_EQ(back.last_pin(), "");
  // A failed match leaves the digits unknown.
  EXPECT_FALSE(back.match_last_player_profile_pin("5551234568"));
  EXPECT_EQ(back.last_pin(), "");
  // Matching changes the record: on success the tried digits are taken over, and last_pin returns
  // them from then on.
  EXPECT_TRUE(back.match_last_player_profile_pin("5551234567"));
  EXPECT_EQ(back.last_pin(), "5551234567");

  // Saving again without a new PIN keeps the same stored text.
  TomlTable again;
  back.write_toml(again);
  EXPECT_EQ(again.at("last_player_profile_pin").as_string().str, stored);

  // Not remembering drops it from the file.
  back.remember_last_player_profile = 0;
  // Written into the table that already holds the PIN, so the key has to be erased and not just
  // skipped.
  back.write_toml(again);
  EXPECT_FALSE(again.contains("last_player_profile_pin"));

  // Game code stores a new login straight into the record: the next save hashes the new
  // digits instead of keeping the old hash.
  const char next[] = "5559876543";
  // std::end of a character array lies behind its closing zero, so eleven characters are copied.
  // The zero ends the text after the ten digits.
  std::copy(std::begin(next), std::end(next), back.last_player_profile_pin.begin());
  // Remembering was switched off above. Without this line no PIN would be written at all.
  back.remember_last_player_profile = 1;
  TomlTable replaced;
  back.write_toml(replaced);
  neov::GameplaySettings reread;
  reread.read_toml(replaced);
  // The old PIN no longer matches, which shows that its hash was replaced and not kept beside the
  // new one.
  EXPECT_FALSE(reread.match_last_player_profile_pin("5551234567"));
  // This match also fills in the digits, which the next step needs. Missing digits right after a
  // read still count as a stored login, whereas digits that were known and then cleared mean that
  // the login is gone.
  EXPECT_TRUE(reread.match_last_player_profile_pin("5559876543"));
  // Clearing the digits in place forgets the login, also in the file.
  reread.last_player_profile_pin.fill(0);
  EXPECT_FALSE(reread.has_last_player_profile_pin());
  EXPECT_FALSE(reread.match_last_player_profile_pin("5559876543"));
  TomlTable forgotten;
  reread.write_toml(forgotten);
  EXPECT_FALSE(forgotten.contains("last_player_profile_pin"));

  // An empty string clears a PIN read in clear from an earlier release.
  neov::GameplaySettings cleared;
  cleared.set_last_player_profile_pin("123");
  cleared.read_toml(parse_toml_text("last_player_profile_pin = ''\n").as_table());
  EXPECT_FALSE(cleared.has_last_player_profile_pin());
}

TEST(SettingsRecords, SanitizeDefaultNameChar) {
  EXPECT_EQ(sanitize_default_name_char('a'), 'A');
  EXPECT_EQ(sanitize_default_name_char('Z'), 'Z');
  EXPECT_EQ(sanitize_default_name_char('7'), '7');
  EXPECT_EQ(sanitize_default_name_char('?'), '?');
  EXPECT_EQ(sanitize_default_name_char('.'), '.');
  // Characters outside the allowed set become '!' and are not dropped, so the name keeps its
  // length: 'ab cdefghij' turns into AB!CDEFG after the cut to 8.
  EXPECT_EQ(sanitize_default_name_char(' '), '!');
  // One byte of a multi-byte character. It is handled alone, and it is negative where char is
  // signed.
  EXPECT_EQ(sanitize_default_name_char('\xC3'), '!');
  // The keys count from 1, the track index from 0.
  EXPECT_EQ(track_key_name(0), "track-1");
  EXPECT_EQ(track_key_name(6), "track-7");
}

} // namespace
} // namespace tvl
