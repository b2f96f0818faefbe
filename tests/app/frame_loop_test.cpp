// The frame's render pass: the shell's menus alone leave the depth target unloaded, which the
// interface never tests, and a game's scene after them starts from a cleared one again. A game's
// frame that cannot be drawn as listed never ends the program. Frames with nothing to draw on (a
// minimised window, an image the window system does not give) run the game's frame undrawn, at
// the arcade's pace.
#include "app/application.hpp"
#include "app/frame_loop.hpp"
#include "app/ui_layer.hpp"
#include "assets/texture_manager.hpp"
#include "core/app_globals.hpp"
#include "game/game_clock.hpp"
#include "game/hud_sprite.hpp"
#include "game/object_tree.hpp"
#include "game/render_state.hpp"
#include "render/quad_batcher.hpp"
#include "render/screen_quad.hpp"
#include "render/swapchain_manager.hpp"
#include "support/game_runner.hpp"
#include "support/log_capture.hpp"
#include "support/stepped_frame_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// A screen quad whose picture is not on the GPU (its group let go while the game still names it)
// is left out, said once, and the game goes on; any other failure of a game's frame takes the game
// back to the shell with the reason, as a failed game step does.
TEST(FrameLoopFailures, AQuadWithoutItsPictureIsLeftOutAndAnyOtherFailureStopsOnlyTheGame) {
  GameRunner runner({.game = 2});
  runner.run_ticks(200);
  ASSERT_EQ(active_game.load(), 2);
  constexpr int unloaded_bank = TextureManager::bank_count - 1;
  test::LogCapture log;
  for (int i = 0; i < 2; ++i) {
    // No picture is kept before the shell's frames: the interface's first staging buffer there may
    // take the memory of a kept picture's read-back, which the validation layer takes for a hazard.
    runner.draw_frame("", [&] {
      ScreenQuad q;
      make_centered_quad(q, make_asset_handle(unloaded_bank, 3), 320, 240, 160, 120, 128, 128, 64, 64,
                         0xFFFFFFFFu, 0);
      runner.app().quad_batcher.push_quad(q);
    });
  }
  EXPECT_TRUE(runner.running());
  EXPECT_EQ(active_game.load(), 2) << runner.app().game_frame_error;
  EXPECT_EQ(log.count("is not on the GPU"), 1u) << log.text();

  // An overlay sprite of a group that is not loaded: its picture cannot even be described.
  runner.draw_frame("", [&] {
    auto sprite = std::make_shared<game::HudSprite>();
    sprite->handle = make_asset_handle(unloaded_bank, 0);
    sprite->draw.handle = sprite->handle;
    sprite->draw.width = 64.0f;
    sprite->draw.height = 64.0f;
    game::overlay_images.push_back(sprite);
  });
  EXPECT_TRUE(runner.running());
  runner.draw_frame();
  EXPECT_EQ(active_game.load(), 0) << "back in the shell";
  const UiLayer& ui = *runner.app().ui;
  EXPECT_EQ(ui.message_heading(), "Game Stopped");
  const std::string reason = "Unable to determine object loader by index " + std::to_string(unloaded_bank);
  EXPECT_NE(ui.message().find(reason), std::string::npos) << ui.message();
  runner.draw_frame("shell-after-a-frame-that-failed");
  EXPECT_TRUE(runner.running());
  EXPECT_EQ(runner.validation_errors(), 0u);
}

std::uint64_t frames_shown(FrameLoop& loop) {
  return loop.frames_drawn() + loop.frames_copied() + loop.frames_cleared();
}

// A minimised window's frames wait for a deadline a period after the last one's: the frame's own
// work is part of its period, not added to it.
TEST(FrameLoopUndrawnFrames, AMinimisedWindowsFramesComeThirtyASecondWhateverTheirWork) {
  GameRunner runner({.game = 1, .start_in_shell = true});
  runner.draw_frame();
  runner.minimise_window(true);
  SteppedFrameClock clock;
  FrameOptions options;
  options.undrawn_clock = &clock;
  // The game's frame takes 8 ms.
  options.after_game_frame = [&] { clock.advance(std::chrono::milliseconds(8)); };
  const std::uint64_t shown = frames_shown(runner.loop());
  const std::uint64_t game_frames = game::frame_counter.load();
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(runner.loop().step(options));
  EXPECT_EQ(frames_shown(runner.loop()), shown) << "nothing to draw on";
  EXPECT_EQ(game::frame_counter.load() - game_frames, 31u);
  const auto& ends = clock.wait_ends;
  ASSERT_EQ(ends.size(), 31u);
  for (std::size_t i = 1; i < ends.size(); ++i)
    ASSERT_EQ(ends[i] - ends[i - 1], UndrawnFramePacer::period) << "frame " << i;
  EXPECT_EQ(ends[30] - ends[0], 30 * UndrawnFramePacer::period) << "thirty frames in one second";
  runner.minimise_window(false);
  runner.draw_frame();
  EXPECT_EQ(frames_shown(runner.loop()), shown + 1);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// A window system that gives no image to the next acquires, in the dispatcher while it lives:
// they find none (timeout, or not ready when they only look), and every acquire's timeout is kept.
class WithheldImages {
public:
  explicit WithheldImages(int count) {
    real_acquire = VULKAN_HPP_DEFAULT_DISPATCHER.vkAcquireNextImageKHR;
    left = count;
    timeouts.clear();
    VULKAN_HPP_DEFAULT_DISPATCHER.vkAcquireNextImageKHR = acquire;
  }
  ~WithheldImages() { VULKAN_HPP_DEFAULT_DISPATCHER.vkAcquireNextImageKHR = real_acquire; }
  WithheldImages(const WithheldImages&) = delete;
  WithheldImages& operator=(const WithheldImages&) = delete;

  static inline std::vector<std::uint64_t> timeouts;

private:
  static VKAPI_ATTR VkResult VKAPI_CALL acquire(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout,
                                                VkSemaphore semaphore, VkFence fence, uint32_t* index) {
    timeouts.push_back(timeout);
    if (left == 0) return real_acquire(device, swapchain, timeout, semaphore, fence, index);
    --left;
    return timeout == 0 ? VK_NOT_READY : VK_TIMEOUT;
  }
  static inline int left = 0;
  static inline PFN_vkAcquireNextImageKHR real_acquire = nullptr;
};

// A window system that does not give the next image (a window unmapped while a frame was drawn)
// holds a frame no longer than the acquire's timeout: the frame goes undrawn and the game runs on,
// the frames after it only look for an image, and once one comes frames are drawn again.
TEST(FrameLoopUndrawnFrames, AFrameWhoseImageDoesNotComeGoesUndrawnAndTheGameRunsOn) {
  GameRunner runner({.game = 1});
  // Into the attract's pictures.
  runner.run_ticks(600);
  runner.draw_frame();
  const WithheldImages withheld(4);
  const std::vector<std::uint64_t>& timeouts = WithheldImages::timeouts;
  const std::uint64_t shown = frames_shown(runner.loop());
  const std::uint64_t game_frames = game::frame_counter.load();
  const std::uint64_t ticks = runner.ticks();
  for (int i = 0; i < 4; ++i) runner.draw_frame();
  EXPECT_EQ(frames_shown(runner.loop()), shown) << "no image to draw on";
  EXPECT_EQ(game::frame_counter.load() - game_frames, 4u) << "the game's frames ran undrawn";
  EXPECT_GT(runner.ticks(), ticks);
  ASSERT_EQ(timeouts.size(), 4u);
  EXPECT_EQ(timeouts[0], SwapchainManager::acquire_timeout_ns);
  EXPECT_LE(timeouts[0], 1'000'000'000u) << "a wait with a bound, under a second";
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(timeouts[i], 0u) << "look " << i;

  runner.draw_frame("older-attract-after-images-were-withheld");
  runner.draw_frame();
  EXPECT_EQ(frames_shown(runner.loop()), shown + 2);
  ASSERT_EQ(timeouts.size(), 6u);
  EXPECT_EQ(timeouts[4], 0u);
  EXPECT_EQ(timeouts[5], SwapchainManager::acquire_timeout_ns);
  EXPECT_EQ(active_game.load(), 1);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
