// The games' settings pages: Gameplay of both games under the working-copy rule and what Apply
// hands the running game, and the Music Player's calls as the sound board receives them.
#include "core/app_globals.hpp"
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "app/game_settings_windows.hpp"
#include "app/ui_layer.hpp"
#include "audio/audio_system.hpp"
#include "cgm/race_state.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "neov/cheats.hpp"
#include "neov/record_globals.hpp"
#include "settings/gameplay_pages.hpp"
#include "settings/music_player_pages.hpp"

#include "cgm/sound_board_spy.hpp"
#include "support/cgm_audio_rom_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_items.hpp"
#include "support/ui_snapshot.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fstream>
#include <sstream>

namespace tvl {
namespace {

using test::board_command;

// Runs the settings pages of both games and follows an edit from a page's working copy to the
// configuration, the games' globals and the saved file. Most tests open a settings window in a
// UiLayer without a renderer, edit the page object directly and press Apply by its item id,
// running frames in between so the layer can react. Music player tests look at the calls a spy
// receives, or build the page on a real AudioSystem without the layer. The games' globals outlive
// a test, so the fixtures put back the sound gate and the active game.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GamePagesTest : public ::testing::Test {
protected:
  GamePagesTest()
      : config(dir / "tarnvale.toml", true),
        assets(&config),
        layer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &config, &assets, nullptr,
              nullptr, nullptr) {
    frame();
  }
  // Both are process-wide: the older music player's test sets active_game to 1 and closes the
  // sound gate, and a failed assertion could end a test before it reopens it.
  ~GamePagesTest() override {
    active_game = 0;
    game::game_sounds_enabled = 1;
  }

  void frame() {
    layer.begin_frame();
    layer.process_actions(running, requested);
    layer.render(nullptr);
    layer.end_frame();
  }
  // The cast is unchecked, so the caller must name the type that the slot really holds. Two frames
  // run because ImGui may need the first to measure a new window before it can lay it out.
  template <class Window>
  Window& open(std::uint8_t slot) {
    layer.open_window(slot);
    frame();
    frame();
    return static_cast<Window&>(*layer.slot(slot).window);
  }
  // ImGui ids are hashed from parent to child, so the title, "Actions" and "Apply" must match the
  // window's own nesting exactly. The frames after the press let the button see it and the page
  // carry it out.
  void apply(const char* title) {
    test::press_item(test::item_id(test::item_id(test::window_id(title), "Actions"), "Apply"));
    frame();
    frame();
  }
  // A fatal assertion in a helper returns from the helper alone; the calling test is marked failed
  // but goes on.
  void show_tab(const char* label) {
    ASSERT_TRUE(test::select_tab(label)) << label;
    frame();
    frame();
  }
  // Reads the draw data of the frame rendered last, so a change to a page needs a frame() before
  // it shows. The picture is written out and not compared with anything.
  void snapshot(const char* name) {
    test::write_snapshot_png(test::snapshot_draw_data(ImGui::GetDrawData()),
                             test::ui_artifact_path("settings", name));
  }

  // The order matters: config needs the directory, assets needs config, and layer is given
  // pointers to both. Destruction runs the other way, so the layer goes first.
  test::TempDir dir;
  Config config;
  AssetStore assets;
  UiLayer layer;
  bool running = true;
  std::uint8_t requested = 0;
};

TEST_F(GamePagesTest, OlderGameplayPageEditsAppliesAndSaves) {
  auto& window = open<cgm::GameSettingsWindow>(CgmGameSettings);
  cgm::GameplaySettingsPage& page = window.gameplay;
  EXPECT_FALSE(page.extra_set_installed);
  EXPECT_EQ(page.color_labels[0], "Red");
  EXPECT_EQ(page.color_labels[8], "White (Unavailable)");
  snapshot("cgm_gameplay.png");

  // The fast-time name keeps only what the name entry itself could enter.
  const std::pair<char, char> typed[] = {{'a', 'A'}, {'Z', 'Z'},  {'7', '7'},  {'?', '?'},
                                         {'.', '.'}, {'!', '\0'}, {'#', '\0'}, {' ', '\0'}};
  // A result of '\0' means the character is refused; lower-case letters are raised to upper case.
  for (auto [in, out] : typed) EXPECT_EQ(cgm::filter_name_char(in), out) << in;

  // Edits are the working copy's until Apply.
  store_edit(page.working, page.working.car_color, CarColor::white);
  store_edit(page.working, page.working.show_damage, std::uint8_t{0});
  page.working.tracks[2].difficulty = 6;
  page.working.tracks[2].laps = 12;
  // Called before is_dirty so that the answer takes in the edits just made to the working copy.
  page.update_dirty();
  EXPECT_TRUE(page.is_dirty());
  // The configuration must not have the 12 yet; it arrives with Apply.
  EXPECT_NE(config.cgm_gameplay.tracks[2].laps, 12);
  apply("Cragmoor Settings");
  EXPECT_FALSE(page.is_dirty());
  EXPECT_EQ(config.cgm_gameplay.car_color, CarColor::white);
  // The saved choice and the one in the game differ on purpose: the configuration keeps white,
  // while the game gets colour 0 as long as the extra set is absent.
  EXPECT_EQ(cgm::car_colour, 0) << "white needs the extra car set";
  EXPECT_EQ(cgm::show_damage, 0);
  EXPECT_EQ(game::track_difficulty[2], 6);
  EXPECT_EQ(game::configured_track_laps[2], 12);
  EXPECT_EQ(game::track_laps[2], 12);
  EXPECT_NE(read_file(dir / "tarnvale.toml").find("laps = 12"), std::string::npos);

  // A track's values arriving out of range go into the game clamped.
  TrackSettingsList wild = config.cgm_gameplay.tracks;
  wild[0].laps = 0;
  wild[1].laps = 150;
  wild[1].difficulty = 200;
  apply_track_settings(wild);
  EXPECT_EQ(game::track_laps[0], 1);
  EXPECT_EQ(game::track_laps[1], 99);
  EXPECT_EQ(game::track_difficulty[1], 7);
}

TEST_F(GamePagesTest, NewerGameplayPageForgetsThePinAndKeepsCheatsUnlockedMeanwhile) {
  // Set before the window opens, so the PIN is already stored when the page starts editing.
  // Switching off the remembered profile must clear it on Apply.
  config.neov_gameplay.set_last_player_profile_pin("1234");
  auto& window = open<neov::GameSettingsWindow>(NeovGameSettings);
  neov::GameplaySettingsPage& page = window.gameplay;
  EXPECT_FALSE(page.arenaline_installed());
  snapshot("neov_gameplay.png");

  // Without the Arenaline set its choices show their defaults whatever the file says.
  store_edit(page.working, page.working.remember_last_player_profile, std::uint8_t{0});
  page.update_dirty();
  EXPECT_TRUE(page.is_dirty());
  // A cheat unlocked with the keypad while the window is open survives this page's Apply.
  config.neov_gameplay.unlock_cheat(4711);
  // Set by hand to see which Apply touches it: the first leaves 15 alone, the second comes with
  // the ghost switched off and sets 0.
  neov::free_game_percentage = 15;
  apply("Neovista Settings");
  EXPECT_FALSE(config.neov_gameplay.has_last_player_profile_pin());
  EXPECT_EQ(config.neov_gameplay.remember_last_player_profile, 0);
  EXPECT_TRUE(config.neov_gameplay.is_cheat_unlocked(4711));
  EXPECT_EQ(neov::free_game_percentage, 15);

  store_edit(page.working, page.working.free_game_ghost, std::uint8_t{0});
  page.update_dirty();
  apply("Neovista Settings");
  EXPECT_EQ(neov::free_game_percentage, 0);
  EXPECT_NE(read_file(dir / "tarnvale.toml").find("free_game_ghost = false"), std::string::npos);
}

TEST_F(GamePagesTest, OlderMusicPlayerSendsForcedCallsPastTheClosedGate) {
  test::SoundBoardSpy spy;
  auto& window = open<cgm::GameSettingsWindow>(CgmGameSettings);
  cgm::MusicPlayerPage& page = window.music_player;
  page.enabled = true;
  // page.enabled gets its new value first and the call carries the opposite: true with false
  // switches the player on, false with true switches it off.
  page.set_player_enabled(false);
  EXPECT_EQ(game::game_sounds_enabled.load(), 0) << "the game's own sounds are held back";
  page.song = 1;
  page.advanced = true;
  show_tab("Music Player");
  snapshot("cgm_music_player.png");
  // take() also empties the spy, so this drops whatever was sent while switching on and drawing,
  // and the next check sees one call.
  spy.take();

  page.song = 4;
  // The gate is still closed here, so the call reaches the board although the game's own sounds
  // are held back.
  page.send_command(); // 0x8000 with no arguments
  EXPECT_EQ(spy.take(), (std::vector{board_command(0x8000)}));

  // Only calls the board has a handler for, with exactly the words its table names.
  EXPECT_EQ(cgm::command_argument_count(0x8006), 1u);
  // An argument count of 0 does not show that a command exists, since 0x8000 is valid and takes
  // none either. That is why is_known_command is asked separately.
  EXPECT_EQ(cgm::command_argument_count(0x9000), 0u);
  EXPECT_FALSE(cgm::is_known_command(0x9000));
  page.command = 0x9000;
  page.send_command();
  EXPECT_TRUE(spy.take().empty());
  page.command = 0x8006;
  page.arguments[0].value = 0x1234;
  // Filled in although 0x8006 takes one word: the board must receive 0x1234 and not this second
  // value.
  page.arguments[1].value = 0x5678;
  page.send_command();
  EXPECT_EQ(spy.take(), (std::vector{board_command(0x8006, {0x1234})}));

  const std::pair<char, char> typed[] = {{'a', 'A'}, {'F', 'F'}, {'9', '9'}, {'g', '\0'}, {'x', '\0'}};
  for (auto [in, out] : typed) EXPECT_EQ(cgm::filter_hex_char(in), out) << in;

  // Off in the older game's attract mode: the game's sound is back and its next song plays.
  active_game = 1;
  game::game_mode = 0;
  cgm::attract_music_on = 1;
  cgm::attract_song = 6;
  page.enabled = false;
  page.set_player_enabled(true);
  EXPECT_EQ(game::game_sounds_enabled.load(), 1);
  EXPECT_FALSE(page.advanced);
  EXPECT_EQ(cgm::attract_song, 0);
  const auto calls = spy.take();
  // The call is searched for in the whole list because others may be sent around it; the last call
  // must still go to the music handler.
  EXPECT_NE(std::find(calls.begin(), calls.end(), board_command(0x8000)), calls.end());
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().handler, cgm::handler_id::music);
}

TEST_F(GamePagesTest, CheatsUnlockAtOnceAndEnableOnApply) {
  auto& window = open<neov::GameSettingsWindow>(NeovGameSettings);
  neov::CheatsPage& page = window.cheats;
  show_tab("Cheats");
  snapshot("neov_cheats_locked.png");

  // A code that matches nothing stays typed.
  std::snprintf(page.code_text.data(), page.code_text.size(), "%s", "12345");
  page.submit_code();
  EXPECT_STREQ(page.code_text.data(), "12345");
  EXPECT_TRUE(page.unlocked.empty());

  // Digits unlock by code, letters by the name as the field can hold it; either is the
  // configuration's at once, so the page stays clean.
  std::snprintf(page.code_text.data(), page.code_text.size(), "%d", neov::cheat_code_physics_effect);
  page.submit_code();
  EXPECT_STREQ(page.code_text.data(), "");
  // The other two codes are entered as digits, so this name accounts for the class 5 cheat found
  // unlocked below.
  std::snprintf(page.code_text.data(), page.code_text.size(), "%s", "RALLYRACER");
  page.submit_code();
  // Printed as unsigned, so a code with the top bit set comes out as a large positive number. A
  // minus sign could not be typed, as the field's filter refuses '-'.
  std::snprintf(page.code_text.data(), page.code_text.size(), "%u",
                static_cast<std::uint32_t>(neov::cheat_code_no_auto_reset));
  page.submit_code();
  EXPECT_TRUE(page.unlocked.contains(neov::cheat_code_class_5));
  EXPECT_TRUE(page.unlocked.contains(neov::cheat_code_physics_effect));
  EXPECT_TRUE(page.unlocked.contains(neov::cheat_code_no_auto_reset));
  EXPECT_TRUE(config.neov_gameplay.is_cheat_unlocked(neov::cheat_code_physics_effect));
  page.update_dirty();
  EXPECT_FALSE(page.is_dirty());

  // One car modifier at a time; effects are independent.
  page.set_cheat_enabled(neov::cheat_code_class_4, true, true);
  page.set_cheat_enabled(neov::cheat_code_class_5, true, true);
  page.set_cheat_enabled(neov::cheat_code_physics_effect, false, true);
  EXPECT_FALSE(page.enabled.contains(neov::cheat_code_class_4));
  EXPECT_TRUE(page.enabled.contains(neov::cheat_code_class_5));
  // Unlike unlocking, enabling a cheat waits in the page until Apply, so it does count as a
  // change.
  page.update_dirty();
  EXPECT_TRUE(page.is_dirty());
  frame();
  snapshot("neov_cheats.png");
  apply("Neovista Settings");
  EXPECT_TRUE(config.neov_gameplay.enabled_cheats.contains(neov::cheat_code_class_5));
  EXPECT_TRUE(config.neov_gameplay.enabled_cheats.contains(neov::cheat_code_physics_effect));
  page.set_cheat_enabled(neov::cheat_code_class_5, true, false);
  EXPECT_FALSE(page.enabled.contains(neov::cheat_code_class_5));

  const std::pair<char, char> typed[] = {{'a', 'A'}, {'Z', 'Z'}, {'0', '0'}, {' ', '\0'}, {'-', '\0'}};
  for (auto [in, out] : typed) EXPECT_EQ(neov::filter_code_char(in), out) << in;
}

// Gives the pages a real audio system, which needs SDL's audio subsystem. TearDown runs after the
// test body's locals are gone, so the AudioSystem is destroyed before the subsystem is shut down,
// and the sound gate is reopened even after a failure.
class MusicPlayerInTheShell : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  void TearDown() override {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    game::game_sounds_enabled = 1;
  }
};

TEST_F(MusicPlayerInTheShell, OlderPlayerStartsTheGamesSoundAndStopsItAgain) {
  test::TempDir dir;
  Config config(dir / "tarnvale.toml", true);
  config.set_asset_folder(dir / "assets");
  AssetStore assets(&config);
  test::CgmAudioRomWriter writer;
  // The older game's audio files have to be in the asset folder before the player is switched on
  // and starts that game's sound.
  writer.write_files(assets);
  AudioSystem audio(config, assets);
  {
    // The page lives in an inner block so that it is destroyed while audio still exists. The
    // checks after the block then see what closing alone did: game 1's audio stopped and the gate
    // open again.
    cgm::MusicPlayerPage page(nullptr, &config, &audio);
    page.enabled = true;
    page.set_player_enabled(false);
    EXPECT_TRUE(audio.has_game_audio(1)) << audio.cgm_error;
    EXPECT_EQ(game::game_sounds_enabled.load(), 0);
    // Closing the window while the player plays switches it off.
  }
  EXPECT_FALSE(audio.has_game_audio(1));
  EXPECT_EQ(game::game_sounds_enabled.load(), 1);
}

TEST_F(MusicPlayerInTheShell, NewerPlayerStartsTheGamesSoundAndStopsItAgain) {
  test::TempDir dir;
  Config config(dir / "tarnvale.toml", true);
  config.set_asset_folder(dir / "assets");
  AssetStore assets(&config);
  AudioSystem audio(config, assets);
  // No audio files are written for this game, and its sound is still expected to start. Declared
  // after audio, the page is destroyed before the system it points to.
  neov::MusicPlayerPage page(nullptr, &config, &audio);
  page.enabled = true;
  page.set_player_enabled(false);
  EXPECT_TRUE(audio.has_game_audio(2)) << audio.neov_error;
  EXPECT_EQ(game::game_sounds_enabled.load(), 0);
  // Here the player is switched off by the call, not by destroying the page, so both ways of
  // stopping are covered between the two tests.
  page.enabled = false;
  page.set_player_enabled(true);
  EXPECT_FALSE(audio.has_game_audio(2));
  EXPECT_EQ(game::game_sounds_enabled.load(), 1);
}

} // namespace
} // namespace tvl
