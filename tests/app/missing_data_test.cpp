// A game whose data folder lost a file it needs, as a player meets it: the program never ends for
// it; the game goes back to the shell, and a message in the window names the file and says to run
// the setup again. Kept as a screenshot.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "support/game_data.hpp"
#include "support/game_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tvl::test {
namespace {

TEST(MissingGameData, TheOlderGameWithoutItsHudTexturesStopsWithAMessageNamingTheFile) {
  TempDir data{"missing-data"};
  write_game_data(data.path(), GameDataGames::cgm);
  ASSERT_TRUE(std::filesystem::remove(data.path() / "cragmoor" / "HUD" / "textures.rom"));
  GameRunner runner({.game = 1, .data_root = data.path()});
  // The attract mode's demo race wants the HUD within seconds.
  const bool stopped = runner.run_until([] { return active_game.load() == 0; }, 4000);
  ASSERT_TRUE(runner.running()) << "the program ended";
  ASSERT_TRUE(stopped) << "the game ran on";
  runner.draw_frame();
  runner.draw_frame("missing-data-cgm-hud-textures");
  const std::string& message = runner.app().ui->message();
  EXPECT_NE(message.find("HUD/textures.rom"), std::string::npos) << message;
  EXPECT_NE(message.find("setup again"), std::string::npos) << message;
  EXPECT_TRUE(runner.running());
}

} // namespace
} // namespace tvl::test
