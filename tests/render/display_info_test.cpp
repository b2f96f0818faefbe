// Display validation, default placement and full-screen mode search on made-up display lists.
#include "render/display_info.hpp"
#include "core/settings_records.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include <spdlog/spdlog.h>

#include <sstream>

namespace tvl {
namespace {

// Describes one full-screen mode. The rate is the fraction hz / den, so 60000 over 1001 stands for
// 59.94 Hz, and refresh_rate holds that quotient as a float.
DisplayMode mode(DisplayId id, int w, int h, int hz, float density = 1.0f, int den = 1) {
  DisplayMode m;
  m.display_id = id;
  m.w = w;
  m.h = h;
  m.pixel_density = density;
  m.refresh_rate = static_cast<float>(hz) / static_cast<float>(den);
  m.refresh_rate_numerator = hz;
  m.refresh_rate_denominator = den;
  return m;
}

// Makes a display whose desktop mode is its full bounds at 60 Hz, whatever the mode list holds.
// default_window_size is worked out last because it depends on the usable area and the modes
// assigned above it.
DisplayInfo display(DisplayId id, SDL_Rect bounds, SDL_Rect usable, std::vector<DisplayMode> modes) {
  DisplayInfo i;
  i.id = id;
  i.name = std::to_string(id) + ": Test";
  i.bounds = bounds;
  i.usable_bounds = usable;
  i.desktop_mode = mode(id, bounds.w, bounds.h, 60);
  i.current_mode = i.desktop_mode;
  i.fullscreen_modes = std::move(modes);
  i.default_window_size = default_window_size_for(i);
  return i;
}

// A primary 1920 x 1080 display with a task bar, and a 2560 x 1440 display to its right.
DisplayMap two_displays() {
  DisplayMap map;
  map.emplace(1, display(1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040},
                         {mode(1, 1920, 1080, 60), mode(1, 1920, 1080, 50), mode(1, 1280, 1024, 60),
                          mode(1, 1024, 768, 75), mode(1, 1024, 768, 60), mode(1, 800, 600, 60)}));
  map.emplace(2, display(2, {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400},
                         {mode(2, 2560, 1440, 144), mode(2, 2560, 1440, 60), mode(2, 1920, 1080, 60)}));
  return map;
}

// Gives each test its own two displays, placement and captured log. Validation and resolution
// write to the record, p and out they are passed, so a test that calls them repeatedly resets p or
// out, or clears the log, where left-over values would blur a check.
class DisplayConfig : public ::testing::Test {
protected:
  std::size_t count(std::string_view text) const { return log_.count(text); }

  // Both set flags are raised so that the position and size count as configured. The changed flag
  // stays 0, so a 1 seen later comes from the validation.
  DisplaySettings windowed(int x, int y, int w, int h) {
    DisplaySettings r;
    r.mode = WindowMode::windowed;
    r.position_x = x;
    r.position_y = y;
    r.position_set = 1;
    r.width = w;
    r.height = h;
    r.size_set = 1;
    return r;
  }

  test::LogCapture log_{"%l %v"};
  DisplayMap displays = two_displays();
  WindowPlacement p;
  DisplayMode out;
};

// SDL's centred-on-display marker combined with a zero-based display index, while ids here start
// at 1: id 2 gives 0x2FFF0001.
constexpr std::int32_t centred(DisplayId id) { return static_cast<std::int32_t>(0x2FFF0000u | (id - 1)); }

// The limit is the usable area and not the bounds, hence 1040 rows and not 1080. The position
// stays at 100,100 although a window 1920 wide then runs past the right edge: size and position
// are checked apart.
TEST_F(DisplayConfig, WindowedSizeLargerThanUsableAreaIsCut) {
  auto r = windowed(100, 100, 3000, 2000);
  ASSERT_TRUE(validate_display_config(displays, r, p, out));
  EXPECT_EQ(p.display_id, 1u);
  EXPECT_EQ(p.size, (WindowSize{1920, 1040}));
  EXPECT_EQ(p.position, (WindowPoint{100, 100}));
  EXPECT_EQ(r.width, 1920);
  EXPECT_EQ(r.height, 1040);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(
      count("warning SDL: Configured display width (3000) is not valid for the current display. Resetting "
            "to maximum available width (1920)..."),
      1u);
  EXPECT_EQ(
      count("warning SDL: Configured display height (2000) is not valid for the current display. Resetting "
            "to maximum available height (1040)..."),
      1u);
  EXPECT_EQ(p.refresh_rate, (RefreshRatio{60, 1}));
  EXPECT_EQ(count("Display configured - Display ID: 1, Mode: \"windowed\", Resolution: 1920x1040@60Hz 1x"),
            1u);
}

// Zero and negative sizes are treated like oversized ones: the maximum replaces them and the
// warning quotes the configured value.
TEST_F(DisplayConfig, WindowedSizeOfZeroOrLessTakesTheUsableArea) {
  auto r = windowed(100, 100, 0, -20);
  ASSERT_TRUE(validate_display_config(displays, r, p, out));
  EXPECT_EQ(p.size, (WindowSize{1920, 1040}));
  EXPECT_EQ(r.width, 1920);
  EXPECT_EQ(r.height, 1040);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(count("Configured display width (0) is not valid"), 1u);
  EXPECT_EQ(count("Configured display height (-20) is not valid"), 1u);
}

// Two checks in a row: the full bounds choose the display, then the point must lie in that
// display's usable area. 100,1040 passes the first, whose rows run to 1079, and fails the second,
// whose rows end at 1039, so display 1 is kept and the window is centred on it.
TEST_F(DisplayConfig, WindowedPositionChecks) {
  struct Case {
    int x, y;
    DisplayId display;
    bool kept;
    bool point_warning;
  };
  const Case cases[] = {
      {100, 50, 1, true, false},       {2000, 100, 2, true, false}, // on the second display
      {-5000, 0, 1, false, true},                                   // on no display: primary, centred
      {100, 1040, 1, false, false},    // on the display but below its usable area
      {1919, 1039, 1, true, false},    // last usable pixel
      {1920 + 2560, 0, 1, false, true} // one past the second display
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    log_.clear();
    p = {};
    auto r = windowed(c.x, c.y, 800, 600);
    ASSERT_TRUE(validate_display_config(displays, r, p, out));
    EXPECT_EQ(p.display_id, c.display);
    if (c.kept) {
      EXPECT_EQ(p.position, (WindowPoint{c.x, c.y}));
      EXPECT_EQ(r.changed, 0);
    } else {
      // The centred marker goes into the record as well as the placement, and changed tells that
      // the record no longer holds what was configured.
      EXPECT_EQ(p.position, (WindowPoint{centred(c.display), centred(c.display)}));
      EXPECT_EQ(r.position_x, centred(c.display));
      EXPECT_EQ(r.position_y, centred(c.display));
      EXPECT_EQ(r.changed, 1);
      EXPECT_EQ(count("SDL: Configured window position is not valid for the assumed display. Resetting..."),
                1u);
    }
    EXPECT_EQ(count("SDL: Unable to find a display at point"), c.point_warning ? 1u : 0u);
  }
}

TEST_F(DisplayConfig, ExclusiveFullScreenModes) {
  auto r = windowed(0, 0, 1024, 768);
  r.mode = WindowMode::full_screen;
  // The 75 Hz mode of this size comes first in the list, so getting 60 shows that the wanted rate
  // decides.
  r.refresh_rate_numerator = 60;
  r.refresh_rate_denominator = 1;
  ASSERT_TRUE(validate_display_config(displays, r, p, out));
  EXPECT_EQ(out.w, 1024);
  EXPECT_EQ(out.refresh_rate_numerator, 60);
  EXPECT_EQ(p.size, (WindowSize{1024, 768}));
  EXPECT_EQ(p.position, (WindowPoint{0, 0}));
  EXPECT_EQ(r.changed, 0) << "a mode that exists leaves the record alone";

  // No wanted rate: the fastest mode of the size.
  r.refresh_rate_denominator = 0;
  // A zero denominator alone means no wanted rate; the numerator still says 60 here.
  ASSERT_TRUE(validate_display_config(displays, r, p, out));
  EXPECT_EQ(out.refresh_rate_numerator, 75);

  // A size no mode reaches: the desktop mode, written back.
  r = windowed(2000, 10, 4000, 3000);
  // The point 2000,10 lies on the second display, so the fallback is that display's desktop mode,
  // 60 Hz, although its list also has 2560 x 1440 at 144 Hz.
  r.mode = WindowMode::full_screen;
  r.refresh_rate_numerator = 30;
  r.refresh_rate_denominator = 1;
  log_.clear();
  ASSERT_TRUE(validate_display_config(displays, r, p, out));
  EXPECT_EQ(p.display_id, 2u);
  EXPECT_EQ(p.position, (WindowPoint{1920, 0}));
  EXPECT_EQ(out.w, 2560);
  EXPECT_EQ(p.size, (WindowSize{2560, 1440}));
  EXPECT_EQ(r.width, 2560);
  EXPECT_EQ(r.height, 1440);
  EXPECT_EQ(r.refresh_rate_numerator, 60u);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(
      count("SDL: Unable to find closest fullscreen display mode at 4000x3000@30Hz (High Density: false)"),
      1u);
  EXPECT_EQ(
      count(
          "SDL: Display configuration for full-screen mode was not valid for display ID \"2\". Falling back "
          "to native desktop display mode."),
      1u);
}

// The configured point only picks the display: 2100,100 selects the second one, whose origin and
// desktop size then replace the position and the 800 x 600.
TEST_F(DisplayConfig, BorderlessTakesTheDesktopSize) {
  auto r = windowed(2100, 100, 800, 600);
  r.mode = WindowMode::full_screen_borderless;
  ASSERT_TRUE(validate_display_config(displays, r, p, out));
  EXPECT_EQ(p.position, (WindowPoint{1920, 0}));
  EXPECT_EQ(p.size, (WindowSize{2560, 1440}));
  EXPECT_EQ(r.width, 2560);
  EXPECT_EQ(r.changed, 1);
}

TEST_F(DisplayConfig, NothingConfiguredResolvesFromThePrimaryDisplay) {
  DisplaySettings r; // size_set 0, borderless by default
  // With size_set at 0 validation gives up without changing the record or the placement, and
  // display id 0 stands for no display. resolve_display_config then fills in both from the primary
  // display.
  EXPECT_FALSE(validate_display_config(displays, r, p, out));
  EXPECT_EQ(r.changed, 0);
  EXPECT_EQ(p.display_id, 0u);
  resolve_display_config(displays, r, p, out);
  EXPECT_EQ(p.display_id, 1u);
  EXPECT_EQ(p.mode, WindowMode::full_screen_borderless);
  EXPECT_EQ(p.size, (WindowSize{1920, 1080}));
  EXPECT_EQ(r.size_set, 1);
  EXPECT_EQ(r.position_set, 1);
  EXPECT_EQ(r.width, 1920);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(count("Resolved a valid display configuration - Display ID: 1, Mode: \"full_screen_borderless\", "
                  "Resolution: 1920x1080@60Hz 1x"),
            1u);

  // A windowed record without a size gets the whole usable area, 1920 x 1040, and not the
  // display's default window size of 1280 x 1024.
  DisplaySettings w;
  w.mode = WindowMode::windowed;
  p = {};
  resolve_display_config(displays, w, p, out);
  EXPECT_EQ(p.position, (WindowPoint{centred(1), centred(1)}));
  EXPECT_EQ(p.size, (WindowSize{1920, 1040}));

  DisplaySettings f;
  f.mode = WindowMode::full_screen;
  p = {};
  out = {};
  resolve_display_config(displays, f, p, out);
  EXPECT_EQ(out.w, 1920);
  EXPECT_EQ(p.size, (WindowSize{1920, 1080}));

  p = {};
  EXPECT_THROW(
      {
        try {
          // Caught here to check the text, then rethrown so that the surrounding EXPECT_THROW
          // still sees the exception.
          resolve_display_config(DisplayMap{}, r, p, out);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Unable to determine screen information for creating a window.");
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(DisplayConfig, DefaultWindowSizeFitsTheUsableArea) {
  // 1920 x 1080 is taller than the 1040 usable rows of display 1, so 1280 x 1024 is the largest
  // mode that fits. Display 2 passes over 2560 x 1440 in the same way, having 1400 usable rows.
  EXPECT_EQ(displays.at(1).default_window_size, (WindowSize{1280, 1024}));
  EXPECT_EQ(displays.at(2).default_window_size, (WindowSize{1920, 1080}));
  // Every mode at least as large as the usable area: the usable area itself, never 16384.
  auto big =
      display(3, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {mode(3, 1920, 1080, 60), mode(3, 1920, 1040, 60)});
  EXPECT_EQ(big.default_window_size, (WindowSize{1920, 1040}));
  auto none = display(4, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {});
  EXPECT_EQ(none.default_window_size, (WindowSize{1920, 1040}));
  // Modes of another density do not count.
  auto dense = display(5, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {mode(5, 1280, 720, 60, 2.0f)});
  EXPECT_EQ(dense.default_window_size, (WindowSize{1920, 1040}));
}

TEST_F(DisplayConfig, ClosestModeSearch) {
  std::vector<DisplayMode> modes = {mode(1, 3840, 2160, 60, 2.0f), mode(1, 1920, 1200, 60),
                                    mode(1, 1920, 1080, 60000, 1.0f, 1001), mode(1, 1920, 1080, 60),
                                    mode(1, 1600, 1200, 60)};
  DisplayMode m;
  // Both 1920 x 1200 and 1920 x 1080 cover 1900 x 1000; the nearer size wins, and of its two modes
  // the wanted 60000/1001 picks the fractional one. 1600 x 1200 is too narrow to be a candidate.
  ASSERT_TRUE(closest_fullscreen_mode(modes, 1900, 1000, {60000, 1001}, 1.0f, m));
  EXPECT_EQ(m.h, 1080);
  EXPECT_EQ(m.refresh_rate_denominator, 1001);
  ASSERT_TRUE(closest_fullscreen_mode(modes, 1920, 1080, {60, 1}, 1.0f, m));
  EXPECT_EQ(m.refresh_rate_denominator, 1);
  ASSERT_TRUE(closest_fullscreen_mode(modes, 1600, 1200, {0, 0}, 1.0f, m));
  EXPECT_EQ(m.w, 1600);
  EXPECT_FALSE(closest_fullscreen_mode(modes, 3840, 2160, {60, 1}, 1.0f, m))
      << "high-density modes need asking";
  ASSERT_TRUE(closest_fullscreen_mode(modes, 3840, 2160, {60, 1}, 2.0f, m));
  EXPECT_EQ(m.pixel_density, 2.0f);
  // An empty list fails in the same way as a size out of reach, and the default rate is logged as
  // 0Hz.
  EXPECT_FALSE(closest_fullscreen_mode(std::vector<DisplayMode>{}, 640, 480, {}, 1.0f, m));
  EXPECT_EQ(count("SDL: Unable to find closest fullscreen display mode at 640x480@0Hz (High Density: false)"),
            1u);
}

TEST(DisplayLabels, NamesAndRefreshRates) {
  // A name of one character or none counts as no name, while a null pointer has a wording of its
  // own.
  EXPECT_EQ(display_label(3, "X"), "3: Generic Display");
  EXPECT_EQ(display_label(3, ""), "3: Generic Display");
  EXPECT_EQ(display_label(2, "DP-1"), "2: DP-1");
  EXPECT_EQ(display_label(7, nullptr), "7: Unknown Display");
  EXPECT_EQ(refresh_rate_label(60, 1), "60Hz");
  // 60000 / 1001 = 59.94006 is shown with two decimals and whole rates with none; a zero
  // denominator gives 0Hz instead of a division by zero.
  EXPECT_EQ(refresh_rate_label(60000, 1001), "59.94Hz");
  EXPECT_EQ(refresh_rate_label(144, 1), "144Hz");
  EXPECT_EQ(refresh_rate_label(120, 0), "0Hz");
}

TEST(DisplayLookup, PrimaryPointAndFallback) {
  auto displays = two_displays();
  EXPECT_EQ(primary_display(displays), 1u);
  // Bounds are half-open: x 1920 is the first column of display 2, 1919 the last of display 1, and
  // y 1080 is one row below it, on no display. Row 1079 is outside the usable area but still
  // counts, since the lookup goes by the bounds.
  EXPECT_EQ(display_at_point(displays, 1920, 5), 2u);
  EXPECT_EQ(display_at_point(displays, 1919, 1079), 1u);
  EXPECT_EQ(display_at_point(displays, 0, 1080), 0u);
  EXPECT_EQ(display_info(displays, 2).id, 2u);
  // An unknown id still yields an existing display; the check leaves open which one.
  const auto fallback = display_info(displays, 9).id;
  EXPECT_TRUE(fallback == 1u || fallback == 2u);
  EXPECT_EQ(primary_display(DisplayMap{}), 0u);
}

} // namespace
} // namespace tvl
