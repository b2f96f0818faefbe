// An idle main menu draws the same picture frame after frame: once it has held still for two
// drawn frames, the next are shown again from a copy of it instead of being drawn, and look the
// same; a key, a window opened over it, a resize or a game's scene draws again.
#include "app/application.hpp"
#include "app/frame_loop.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tvl::test {
namespace {

using Pixels = std::vector<unsigned char>;

Pixels read_pixels(const std::filesystem::path& path) {
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> data(stbi_load(path.c_str(), &w, &h, &channels, 4),
                                                       stbi_image_free);
  if (!data) return {};
  return Pixels(data.get(), data.get() + std::size_t(w) * std::size_t(h) * 4);
}

class StillMenuFrames : public ::testing::Test {
protected:
  // A tenth of a second a frame: the menu's emblem blend settles in a few frames.
  GameRunner runner_{{.game = 1, .frame_interval_us = 100000, .start_in_shell = true}};

  FrameLoop& loop() { return runner_.loop(); }
  const MainMenuWindow& menu() {
    return dynamic_cast<const MainMenuWindow&>(*runner_.app().ui->slot(MainMenu).window);
  }

  struct Settled {
    // The pictures of the last drawn frame, of the first frame copied from it (shown on a
    // swapchain image that last held an older picture) and of the last copied frame.
    Pixels drawn;
    Pixels first_copy;
    Pixels last_copy;
  };
  // Draws frames, each kept as a screenshot, until the menu has been shown from a copy `run`
  // frames in a row (its emblem blend moves for a while after it opens or the focus moves).
  Settled settle(const std::string& name, int run = 3) {
    int copies_in_a_row = 0;
    std::filesystem::path drawn_shot, first_copy_shot, last_copy_shot;
    for (int i = 0; i < 150 && copies_in_a_row < run; ++i) {
      const std::uint64_t drawn = loop().frames_drawn(), copied = loop().frames_copied();
      const std::filesystem::path shot = runner_.draw_frame(name);
      const bool copy = loop().frames_copied() == copied + 1;
      EXPECT_EQ(loop().frames_drawn() + loop().frames_copied(), drawn + copied + 1);
      const char* kind = !copy ? "-drawn.png" : copies_in_a_row == 0 ? "-first-copy.png" : "-last-copy.png";
      std::filesystem::path& kept = !copy                  ? drawn_shot
                                    : copies_in_a_row == 0 ? first_copy_shot
                                                           : last_copy_shot;
      kept = shot.parent_path() / (name + kind);
      std::filesystem::rename(shot, kept);
      copies_in_a_row = copy ? copies_in_a_row + 1 : 0;
    }
    if (copies_in_a_row < run) {
      ADD_FAILURE() << "the idle menu was not shown from a copy " << run << " frames in a row";
      return {};
    }
    return {read_pixels(drawn_shot), read_pixels(first_copy_shot), read_pixels(last_copy_shot)};
  }
};

TEST_F(StillMenuFrames, AnIdleMenuIsShownFromACopyThatLooksAsDrawn) {
  const std::uint64_t drawn_at_start = loop().frames_drawn();
  const Settled still = settle("still-menu", 4);
  ASSERT_FALSE(still.drawn.empty());
  EXPECT_TRUE(still.first_copy == still.drawn) << "a copied frame shows the picture last drawn";
  EXPECT_TRUE(still.last_copy == still.drawn);
  // Two drawn frames of the picture before the first copy; after the start, no more than the
  // blend's steps took.
  EXPECT_GE(loop().frames_drawn() - drawn_at_start, 2u);
  EXPECT_LT(loop().frames_drawn() - drawn_at_start, 80u);
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

TEST_F(StillMenuFrames, AKeyOrAWindowOpenedOverItDrawsTheMenuAgain) {
  struct Change {
    const char* name;
    std::function<void(GameRunner&)> make;
    // Drawn of the two frames after it, at least: ImGui may keep a window it opens hidden for its
    // first frame.
    std::uint64_t drawn;
  };
  const Change changes[] = {
      // The first arrow press takes the focus to the past's "Start", the second to the future's.
      {"key", [](GameRunner& r) { r.press_key(SDL_SCANCODE_RIGHT); }, 2},
      // A window opened over the menu (the pointer's position is the X server's, which other
      // test programs on the same display move too).
      {"window",
       [](GameRunner& r) {
         r.app().ui->ui_context().actions->push(
             UiAction::open_window(static_cast<std::uint8_t>(SystemSettings)));
       },
       1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const std::string name = std::string("still-menu-") + change.name;
    const Pixels still = settle(name + "-before").last_copy;
    ASSERT_FALSE(still.empty());
    const std::uint64_t drawn_before = loop().frames_drawn();
    change.make(runner_);
    // The focus shows from the frame after the one that took the key.
    runner_.draw_frame();
    runner_.release_key(SDL_SCANCODE_RIGHT);
    const Pixels changed = read_pixels(runner_.draw_frame(name + "-after"));
    EXPECT_GE(loop().frames_drawn(), drawn_before + change.drawn) << "the frames after the change are drawn";
    ASSERT_EQ(changed.size(), still.size());
    EXPECT_FALSE(changed == still) << "the screenshot shows the change";
  }
  EXPECT_EQ(menu().focused_column(), 1) << "the key moved the focus";
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

TEST_F(StillMenuFrames, AResizedWindowKeepsAPictureOfItsNewSize) {
  ASSERT_FALSE(settle("still-menu-before-resize").last_copy.empty());
  // Smaller: a copy of the old size would not fit the new images.
  SDL_SetWindowSize(runner_.app().window.sdl_window, 512, 384);
  const Settled resized = settle("still-menu-resized");
  ASSERT_EQ(resized.drawn.size(), std::size_t{512} * 384 * 4);
  EXPECT_TRUE(resized.first_copy == resized.drawn);
  EXPECT_TRUE(resized.last_copy == resized.drawn);
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

TEST_F(StillMenuFrames, AGameFrameIsNeverCopied) {
  ASSERT_FALSE(settle("still-menu-before-game").last_copy.empty());
  runner_.app().ui->ui_context().actions->push(UiAction::select_game(1));
  runner_.draw_frame();
  runner_.draw_frame();
  ASSERT_EQ(active_game.load(), 1);
  // The attract's title stands still for many frames, drawn on screen quads.
  runner_.run_ticks(400);
  const std::uint64_t copied = loop().frames_copied();
  for (int i = 0; i < 5; ++i) {
    runner_.draw_frame();
    ASSERT_TRUE(loop().depth_tested());
  }
  EXPECT_EQ(loop().frames_copied(), copied);
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

// Back in the shell after a game, nothing the game left on screen is drawn under the menu (it
// showed through the menu's background), and the idle menu is copied again.
TEST_F(StillMenuFrames, BackInTheShellAfterAGameTheIdleMenuIsCopiedAgain) {
  runner_.app().ui->ui_context().actions->push(UiAction::select_game(1));
  runner_.draw_frame();
  runner_.draw_frame();
  ASSERT_EQ(active_game.load(), 1);
  runner_.run_ticks(400);
  runner_.draw_frame();
  runner_.app().ui->ui_context().actions->push(UiAction::select_game(0));
  runner_.draw_frame();
  runner_.draw_frame();
  ASSERT_EQ(active_game.load(), 0);
  const Settled back = settle("still-menu-after-game");
  ASSERT_FALSE(back.drawn.empty());
  EXPECT_TRUE(back.last_copy == back.drawn);
}

} // namespace
} // namespace tvl::test
