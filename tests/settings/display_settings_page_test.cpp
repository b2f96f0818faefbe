// The Display page's tables: the resolution tree built from the displays' modes, the MSAA
// options, and what counts as an unapplied change.
#include "core/config.hpp"
#include "settings/display_settings_page.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tvl {
namespace {

DisplayMode mode(int w, int h, int hz, float density = 1.0f) {
  DisplayMode m;
  m.w = w;
  m.h = h;
  m.pixel_density = density;
  m.refresh_rate_numerator = hz;
  m.refresh_rate_denominator = 1;
  m.refresh_rate = static_cast<float>(hz);
  return m;
}

DisplayInfo display(DisplayId id, std::vector<DisplayMode> modes) {
  DisplayInfo d;
  d.id = id;
  d.name = std::to_string(id) + ": Test Display";
  d.bounds = SDL_Rect{static_cast<int>(id - 1) * 1920, 0, 1920, 1080};
  d.usable_bounds = SDL_Rect{0, 0, 1920, 1040};
  d.desktop_mode = mode(1920, 1080, 60);
  d.current_mode = d.desktop_mode;
  d.fullscreen_modes = std::move(modes);
  return d;
}

TEST(DisplayTree, GroupsModesBySizeAndStartsWithTheCustomEntry) {
  DisplayMap displays;
  displays[1] = display(1, {mode(1920, 1080, 144), mode(1920, 1080, 60), mode(1280, 720, 60)});
  displays[2] = display(2, {mode(2560, 1440, 60)});

  WindowModeState windowed{WindowMode::windowed, 1, WindowSize{1280, 960}, {}};
  const DisplayTree tree = build_display_tree(displays, windowed);
  ASSERT_EQ(tree.size(), 2u);
  const DisplayEntry& first = tree.at(1);
  ASSERT_EQ(first.resolutions.size(), 3u);
  EXPECT_EQ(first.resolutions[0].label, "1280x960 (Custom)");
  EXPECT_TRUE(first.resolutions[0].refresh_rates.empty());
  EXPECT_EQ(first.resolutions[1].label, "1920x1080");
  ASSERT_EQ(first.resolutions[1].refresh_rates.size(), 2u);
  EXPECT_EQ(first.resolutions[1].refresh_rates[0].numerator, 144);
  EXPECT_EQ(first.default_index, 1u);
  EXPECT_EQ(tree.at(2).position.x, 1920);
  // No desktop-sized mode: the default stays at the first real entry.
  EXPECT_EQ(tree.at(2).default_index, 1u);

  // A window too large for the usable area, or any full-screen mode: the usable area instead.
  WindowModeState large{WindowMode::windowed, 1, WindowSize{2000, 1200}, {}};
  EXPECT_EQ(build_display_tree(displays, large).at(1).resolutions[0].label, "1920x1040 (Custom)");
  WindowModeState fullscreen{WindowMode::full_screen, 1, WindowSize{1280, 720}, {}};
  EXPECT_EQ(build_display_tree(displays, fullscreen).at(1).resolutions[0].label, "1920x1040 (Custom)");
}

TEST(DisplayTree, ShowsDensityOnlyForDisplaysWithMixedDensities) {
  DisplayMap displays;
  displays[1] = display(1, {mode(1920, 1080, 60, 2.0f), mode(1920, 1080, 60, 1.0f)});
  displays[1].mixed_densities = 1;
  const DisplayTree tree = build_display_tree(displays, {});
  ASSERT_EQ(tree.at(1).resolutions.size(), 3u);
  EXPECT_EQ(tree.at(1).resolutions[1].label, "1920x1080 (2x)");
  EXPECT_EQ(tree.at(1).resolutions[2].label, "1920x1080 (1x)");
  EXPECT_EQ(tree.at(1).default_index, 2u);
}

TEST(DisplayTree, MsaaOptionsFollowTheSampleMask) {
  EXPECT_EQ(msaa_options(0b1111), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(msaa_options(0b1010), (std::vector<int>{1, 3}));
  const std::pair<int, int> counts[] = {{1, 0},  {2, 1},  {4, 2}, {8, 3}, {16, 4},
                                        {32, 5}, {64, 6}, {3, 0}, {0, 0}};
  for (auto [count, index] : counts) EXPECT_EQ(msaa_option_index(count), index) << count;
  EXPECT_EQ(msaa_sample_count(0), 1);
  EXPECT_EQ(msaa_sample_count(4), 16);
  EXPECT_EQ(msaa_sample_count(9), 1);
  EXPECT_STREQ(msaa_label(msaa_option_index(3)), "Off");
}

TEST(DisplayPage, WindowedSizesAreNotUnappliedChanges) {
  test::TempDir dir;
  Config config(dir / "tarnvale.toml", true);
  config.display.mode = WindowMode::windowed;
  config.display.width = 800;
  config.display.height = 600;
  config.display.size_set = 1;
  DisplaySettingsPage page(nullptr, &config, nullptr, nullptr, nullptr);
  page.working = config.display;
  page.working.width = 1024;
  page.update_dirty();
  EXPECT_FALSE(page.is_dirty());
  page.working.mode = WindowMode::full_screen;
  page.update_dirty();
  EXPECT_TRUE(page.is_dirty());
  page.working = config.display;
  page.working.msaa_samples = 8;
  page.update_dirty();
  EXPECT_TRUE(page.is_dirty());
}

} // namespace
} // namespace tvl

#include "render/window.hpp"

#include <SDL2/SDL.h>

namespace tvl {
namespace {

// The page over a real window on the virtual display: the tree comes from SDL, a resize relabels
// the custom entry, and Apply changes the window's mode live.
TEST(DisplayPageWindow, AppliesTheModeToTheWindowAndFollowsResizes) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    test::TempDir dir;
    Config config(dir / "tarnvale.toml", true);
    config.display.mode = WindowMode::windowed;
    config.display.width = 800;
    config.display.height = 600;
    config.display.size_set = 1;
    Window window(&config, "Tarnvale");
    DisplaySettingsPage page(nullptr, &config, &window, nullptr, nullptr);
    page.load();
    ASSERT_FALSE(page.displays.empty());
    const DisplayEntry* entry = page.find_display(window.display_id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->resolutions[0].label, "800x600 (Custom)");

    // A resize while windowed relabels the custom entry and changes nothing to apply.
    SDL_SetWindowSize(window.sdl_window, 1024, 700);
    // Wait for the resize event itself (the X server answers when it likes).
    for (int i = 0; i < 500 && page.find_display(window.display_id)->resolutions[0].width != 1024; ++i) {
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      SDL_Delay(10);
    }
    EXPECT_EQ(page.find_display(window.display_id)->resolutions[0].label, "1024x700 (Custom)");
    page.update_dirty();
    EXPECT_FALSE(page.is_dirty());

    // Borderless full screen, applied live and written to the record.
    store_edit(page.working, page.working.mode, WindowMode::full_screen_borderless);
    page.select_mode(window.display_id, entry->default_index, 0);
    EXPECT_TRUE(page.is_dirty());
    page.commit();
    page.apply();
    page.update_dirty();
    EXPECT_FALSE(page.is_dirty());
    EXPECT_EQ(window.mode, WindowMode::full_screen_borderless);
    EXPECT_EQ(config.display.mode, WindowMode::full_screen_borderless);

    // And back to a window.
    store_edit(page.working, page.working.mode, WindowMode::windowed);
    page.select_mode(window.display_id, 0, 0);
    page.commit();
    page.apply();
    EXPECT_EQ(window.mode, WindowMode::windowed);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace tvl
