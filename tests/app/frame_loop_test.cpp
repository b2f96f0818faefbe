// The frame's render pass: the shell's menus alone leave the depth target unloaded, which the
// interface never tests, and a game's scene after them starts from a cleared one again.
#include "app/application.hpp"
#include "app/frame_loop.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "game/object_tree.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

namespace tvl::test {
namespace {

TEST(FrameLoopDepth, TheMenuAloneLeavesDepthUnloadedAndAGameAfterItClearsIt) {
  // Checked between submissions too: the menu's frame and the game's that follow share the
  // depth target.
  GameRunner runner({.game = 1, .start_in_shell = true});
  for (int i = 0; i < 3; ++i) {
    runner.draw_frame();
    EXPECT_FALSE(runner.loop().depth_tested()) << "menu frame " << i;
  }
  runner.app().ui->ui_context().actions->push(UiAction::select_game(1));
  runner.draw_frame();
  runner.draw_frame();
  ASSERT_EQ(active_game.load(), 1);
  // The attract's pictures are screen quads, which may test depth.
  runner.run_ticks(400);
  runner.draw_frame();
  EXPECT_TRUE(runner.loop().depth_tested());
  // Its demo race draws the world.
  ASSERT_TRUE(runner.run_until([] { return game::object_tree.root >= 0; }, 6000));
  runner.draw_frame("older-attract-scene-after-the-menu");
  EXPECT_TRUE(runner.loop().depth_tested());
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
