// The game runtime following the program window: the HUD layout takes the window's pixel size.
#include "game/window_layout.hpp"
#include "core/config.hpp"
#include "game/screen_layout.hpp"
#include "render/window.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

namespace tvl {
namespace {

// Opens a real 800 by 600 window with the layout callback and checks that the shared window layout
// takes its width, once after construction and again after a size event to 1024.
TEST(WindowLayoutTest, TheHudLayoutFollowsTheWindowsPixelSize) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    test::TempDir dir{"tvl-window-layout"};
    Config config(dir / "tarnvale.toml", false);
    DisplaySettings& r = config.display;
    r.mode = WindowMode::windowed;
    r.position_x = 100;
    r.position_y = 50;
    r.position_set = 1;
    r.width = 800;
    r.height = 600;
    r.size_set = 1;
    // The display settings are filled in before this, because the window is laid out during
    // construction.
    Window window(&config, "Tarnvale", game::follow_window_layout);
    EXPECT_FLOAT_EQ(game::window_layout.width, 800.0f) << "laid out once the window stands";
    window.handle_window_event(WindowEvent::pixel_size_changed, 1024, 768);
    EXPECT_FLOAT_EQ(game::window_layout.width, 1024.0f);
  }
  // The inner block has already destroyed the window, so video was still up while it went.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace tvl
