// A game whose data folder lost a file it needs, or holds it damaged, as a player meets it: the
// program never ends for it. Without a file the game cannot be played, the game goes back to the
// shell; without a sound bank it plays on silent. Either way a message in the window names the
// file (and, for a lost one, says to run the setup again), kept as a screenshot. A damaged save
// file is named the same way, and the game goes on.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "game/race_state.hpp"
#include "neov/game_modes.hpp"
#include "neov/select_requests.hpp"
#include "support/game_data.hpp"
#include "support/bad_copy_names.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/save_data_writers.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tvl::test {
namespace {

struct MissingFile {
  std::uint8_t game;
  const char* file; // below the game's set folder
  // Cut to its first 100 bytes instead of removed.
  bool damaged;
  // The newer game's race screens are only loaded for a player's race, which the test starts.
  bool player_race;
  bool game_goes_on;
  const char* title;
  const char* screenshot;
};

class MissingGameData : public ::testing::TestWithParam<MissingFile> {};

TEST_P(MissingGameData, NeverEndsTheProgramAndNamesTheFile) {
  const MissingFile& c = GetParam();
  TempDir data{"missing-data"};
  write_game_data(data.path(), c.game == 1 ? GameDataGames::cgm : GameDataGames::neov);
  const char* set = c.game == 1 ? cgm_set_folder : neov_set_folder;
  if (c.damaged) {
    std::filesystem::resize_file(data.path() / set / c.file, 100);
  } else {
    ASSERT_TRUE(std::filesystem::remove(data.path() / set / c.file));
  }
  GameRunnerOptions options{.game = c.game, .data_root = data.path()};
  // A player's configuration names the newer game's set once it was first chosen.
  options.configure = [](Config& config) { config.neov_gameplay.variant = GameVariant::neovisse; };
  GameRunner runner(std::move(options));
  UiLayer& ui = *runner.app().ui;
  const auto shown = [&] { return !ui.message().empty(); };
  if (c.player_race) {
    ASSERT_TRUE(run_until_cabinet_numbered(runner));
    neov::request_player_start();
    runner.run_ticks(8);
    neov::request_track(0);
    neov::request_transmission(true);
    runner.run_until_loaded([] { return game::game_mode == neov::mode_load_race; }, shown, 40000);
  } else {
    // The attract mode's demo race wants its files within seconds.
    runner.run_until(shown, 6000);
  }
  ASSERT_TRUE(runner.running()) << "the program ended";
  EXPECT_EQ(ui.message_heading(), c.title);
  EXPECT_NE(ui.message().find(c.file), std::string::npos) << ui.message();
  // The older game's audio ROMs are named in the board's own words.
  if (c.file != std::string_view("audio.u62") && (!c.game_goes_on || !c.damaged))
    EXPECT_NE(ui.message().find("setup again"), std::string::npos) << ui.message();
  runner.draw_frame();
  runner.draw_frame(c.screenshot);
  EXPECT_EQ(active_game.load(), c.game_goes_on ? c.game : 0);
  EXPECT_TRUE(runner.running());
}

INSTANTIATE_TEST_SUITE_P(
    Files, MissingGameData,
    ::testing::Values(
        MissingFile{1, "HUD/textures.rom", false, false, false, "Game Data Missing",
                    "missing-data-cgm-hud-textures"},
        MissingFile{1, "HUD/textures.rom", true, false, false, "Game Data Missing",
                    "damaged-data-cgm-hud-textures"},
        MissingFile{1, "STATIC/objects.rom", false, false, false, "Game Data Missing",
                    "missing-data-cgm-static-models"},
        MissingFile{1, "STATIC/objects.rom", true, false, false, "Game Data Missing",
                    "damaged-data-cgm-static-models"},
        MissingFile{1, "audio.u62", false, false, true, "No Sound", "missing-data-cgm-audio-rom"},
        // Read by the boot: without it the game has no fonts.
        MissingFile{2, "STATIC/textures.rom", false, false, false, "Game Data Missing",
                    "missing-data-neov-static-textures"},
        MissingFile{2, "STATIC/textures.rom", true, false, false, "Game Data Missing",
                    "damaged-data-neov-static-textures"},
        MissingFile{2, "HUD/textures.rom", false, true, false, "Game Data Missing",
                    "missing-data-neov-hud-textures"},
        MissingFile{2, "HUD/textures.rom", true, true, false, "Game Data Missing",
                    "damaged-data-neov-hud-textures"},
        MissingFile{2, "AUDIO/common.bnk", false, false, true, "No Sound", "missing-data-neov-common-bank"},
        MissingFile{2, "AUDIO/common.bnk", true, false, true, "No Sound", "damaged-data-neov-common-bank"}));

// What lies beside the damaged file before the game starts.
enum class Beside {
  nothing,
  earlier_copy,     // a copy of an earlier damaged file, which stays
  same_copy,        // a copy kept earlier of these very bytes, which stands for them
  every_name_taken, // no name left for a copy: the file is left as it is
};

struct DamagedSaveFile {
  std::uint8_t game;
  const char* file; // below the save-data folder
  std::size_t keep; // the file's first bytes kept, or garbage of this size where it was empty
  const char* screenshot;
  Beside beside = Beside::nothing;
};

class DamagedSaveData : public ::testing::TestWithParam<DamagedSaveFile> {};

TEST_P(DamagedSaveData, NamesTheFileAndTheGameGoesOn) {
  const DamagedSaveFile& c = GetParam();
  std::filesystem::path file;
  std::string damaged;
  GameRunnerOptions options{.game = c.game};
  options.configure = [&](Config& config) {
    config.neov_gameplay.variant = GameVariant::neovisse;
    file = config.file_path.parent_path() / c.file;
    std::filesystem::create_directories(file.parent_path());
    if (std::filesystem::exists(file)) {
      std::filesystem::resize_file(file, c.keep);
    } else {
      std::ofstream(file, std::ios::binary) << std::string(c.keep, '\xA5');
    }
    if (c.beside == Beside::earlier_copy)
      std::ofstream(file.string() + ".bad", std::ios::binary) << "earlier";
    if (c.beside == Beside::same_copy) std::filesystem::copy_file(file, file.string() + ".bad");
    if (c.beside == Beside::every_name_taken) take_every_bad_copy_name(file.string() + ".bad");
    std::ifstream in(file, std::ios::binary);
    damaged = std::string(std::istreambuf_iterator<char>(in), {});
  };
  GameRunner runner(std::move(options));
  UiLayer& ui = *runner.app().ui;
  ASSERT_TRUE(runner.run_until([&] { return !ui.message().empty(); }, 6000));
  EXPECT_EQ(ui.message_heading(), "Save Data");
  EXPECT_NE(ui.message().find("\"" + file.string() + "\""), std::string::npos) << ui.message();
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  if (c.beside == Beside::every_name_taken) {
    EXPECT_NE(ui.message().find("so it is left as it is and"), std::string::npos) << ui.message();
    EXPECT_TRUE(read(file) == damaged) << "the file was written over";
  } else {
    const std::string copy =
        file.filename().string() + (c.beside == Beside::earlier_copy ? ".1.bad" : ".bad");
    EXPECT_NE(ui.message().find("kept as " + copy), std::string::npos) << ui.message();
  }
  if (c.beside == Beside::earlier_copy)
    EXPECT_EQ(read(file.string() + ".bad"), "earlier") << "the copy kept earlier was replaced";
  if (c.beside == Beside::same_copy)
    EXPECT_FALSE(std::filesystem::exists(file.parent_path() / (file.filename().string() + ".1.bad")))
        << "the same bytes were kept twice";
  runner.draw_frame();
  runner.draw_frame(c.screenshot);
  // The whole of it is in the window: its long line wraps.
  const ImGuiWindow* popup = ImGui::FindWindowByName("Save Data##Message");
  ASSERT_NE(popup, nullptr);
  EXPECT_GE(popup->Pos.x, 0.0f);
  EXPECT_LE(popup->Pos.x + popup->Size.x, ImGui::GetMainViewport()->Size.x);
  EXPECT_LE(popup->ContentSize.x, popup->WorkRect.GetWidth()) << "a line runs past the window's edge";
  EXPECT_EQ(active_game.load(), c.game);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSaveData,
    ::testing::Values(DamagedSaveFile{1, "hillrn/highscores.bin", 11200, "damaged-save-cgm-best-times"},
                      DamagedSaveFile{1, "hillrn/highscores.bin", 11200, "damaged-save-cgm-best-times-again",
                                      Beside::earlier_copy},
                      DamagedSaveFile{1, "hillrn/highscores.bin", 11200,
                                      "damaged-save-cgm-best-times-kept-before", Beside::same_copy},
                      DamagedSaveFile{1, "hillrn/highscores.bin", 11200,
                                      "damaged-save-cgm-best-times-left-as-it-is", Beside::every_name_taken},
                      DamagedSaveFile{2, "neovis/PLAYERS/scores.rwm", 100, "damaged-save-neov-scores"},
                      DamagedSaveFile{2, "neovis/PLAYERS/scores.rwm", 100,
                                      "damaged-save-neov-scores-left-as-it-is", Beside::every_name_taken}));

// A damaged profile beside a scores file of another version, whose cleared best times write the
// players file at once: both are told in one window, the players file kept aside before that
// write.
TEST(DamagedPlayersFile, ADamagedProfileBesideAnOlderScoresFileIsKeptAsideFirst) {
  std::filesystem::path players;
  neov::test::Bytes damaged;
  GameRunnerOptions options{.game = 2};
  options.configure = [&](Config& config) {
    config.neov_gameplay.variant = GameVariant::neovisse;
    const std::filesystem::path folder = config.file_path.parent_path() / "neovis" / "PLAYERS";
    std::filesystem::create_directories(folder);
    players = folder / "players.rwm";
    damaged = neov::test::players_file(
        25, {neov::test::make_profile("ANN", "1111"), neov::test::make_profile("BOB", "2222")});
    std::fill(damaged.begin() + 5 + sizeof(neov::PlayerProfile), damaged.end(), std::uint8_t{0xA5});
    neov::test::Bytes scores = neov::test::scores_file(neov::ScoreTables{});
    scores[0] = 30;
    const auto write = [](const std::filesystem::path& path, const neov::test::Bytes& bytes) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(players, damaged);
    write(folder / "scores.rwm", scores);
  };
  GameRunner runner(std::move(options));
  UiLayer& ui = *runner.app().ui;
  ASSERT_TRUE(runner.run_until([&] { return !ui.message().empty(); }, 6000));
  EXPECT_EQ(ui.message_heading(), "Save Data");
  EXPECT_NE(ui.message().find("players.rwm\" holds 1 damaged profile, which is left out; the file as it "
                              "was is kept as players.rwm.bad"),
            std::string::npos)
      << ui.message();
  EXPECT_NE(ui.message().find("scores.rwm\" has version 30"), std::string::npos) << ui.message();
  std::ifstream in(players.string() + ".bad", std::ios::binary);
  EXPECT_TRUE(neov::test::Bytes(std::istreambuf_iterator<char>(in), {}) == damaged);
  runner.draw_frame();
  runner.draw_frame("damaged-save-neov-profile-beside-older-scores");
  EXPECT_EQ(active_game.load(), 2);
}

// The newer game's songs are streamed while it runs: one that cannot be played is named in the
// window and left out, and the game goes on with its sounds.
TEST(DamagedSongs, AreNamedAndTheGameGoesOn) {
  TempDir data{"damaged-songs"};
  write_game_data(data.path(), GameDataGames::neov);
  for (const auto& entry : std::filesystem::directory_iterator(data.path() / neov_set_folder / "AUDIO"))
    if (entry.path().extension() == ".str") std::filesystem::resize_file(entry.path(), 100);
  GameRunnerOptions options{.game = 2, .data_root = data.path()};
  options.configure = [](Config& config) { config.neov_gameplay.variant = GameVariant::neovisse; };
  GameRunner runner(std::move(options));
  UiLayer& ui = *runner.app().ui;
  ASSERT_TRUE(runner.run_until([&] { return !ui.message().empty(); }, 6000));
  EXPECT_EQ(ui.message_heading(), "Game Data Damaged");
  EXPECT_NE(ui.message().find(".str\" cannot be played"), std::string::npos) << ui.message();
  EXPECT_NE(ui.message().find("setup again"), std::string::npos) << ui.message();
  runner.draw_frame();
  runner.draw_frame("damaged-data-neov-songs");
  EXPECT_EQ(active_game.load(), 2);
  EXPECT_TRUE(runner.running());
}

} // namespace
} // namespace tvl::test
