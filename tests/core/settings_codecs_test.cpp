// Names of the configuration's enumerations and the multisample snap.
#include "core/settings_codecs.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tvl {
namespace {

TEST(SettingsCodecs, WindowModeNamesAndAliases) {
  EXPECT_EQ(parse_window_mode("windowed"), WindowMode::windowed);
  // "windowed_maximized" and "full_screen_windowed" are aliases that are only read. The writer
  // uses the name of the mode they stand for, so an alias disappears with the next save.
  EXPECT_EQ(parse_window_mode("windowed_maximized"), WindowMode::windowed);
  EXPECT_EQ(parse_window_mode("full_screen"), WindowMode::full_screen);
  EXPECT_EQ(parse_window_mode("full_screen_windowed"), WindowMode::full_screen_borderless);
  EXPECT_EQ(window_mode_name(parse_window_mode("full_screen_windowed")), "full_screen_borderless");
  // Window modes are strict: a wrong case, a near miss or an empty string throws, whereas the
  // other enumerations below fall back to a value.
  for (const char* bad : {"Windowed", "window", "fullscreen", ""}) {
    try {
      parse_window_mode(bad);
      // Reached only if the parser did not throw.
      ADD_FAILURE() << bad;
    } catch (const config_parse_error& e) {
      EXPECT_STREQ(e.what(), "Invalid configuration value provided");
    }
  }
  EXPECT_THROW(window_mode_name(static_cast<WindowMode>(3)), std::runtime_error);
}

TEST(SettingsCodecs, UnknownNamesReadAsValueZero) {
  EXPECT_EQ(parse_language("german"), Language::german);
  EXPECT_EQ(parse_language("German"), Language::english);
  // An out-of-range language is written as an empty name, which reads back as english. Car
  // colours, HUD styles and backgrounds instead write a real name, such as "red" for colour 9.
  EXPECT_EQ(language_key_name(static_cast<Language>(6)), "");
  EXPECT_EQ(parse_language(language_key_name(static_cast<Language>(6))), Language::english);
  EXPECT_EQ(parse_variant("neoviste"), GameVariant::neoviste);
  EXPECT_EQ(parse_variant("neovista"), GameVariant::none);
  EXPECT_EQ(parse_variant(""), GameVariant::none);
  EXPECT_EQ(variant_key_name(GameVariant::none), "");
  EXPECT_EQ(variant_key_name(static_cast<GameVariant>(6)), "");
  // "Red" is no colour name because of its capital. It gives red only through the fallback, just
  // as "pink" does.
  EXPECT_EQ(parse_car_color("Red"), CarColor::red);
  EXPECT_EQ(parse_car_color("pink"), CarColor::red);
  EXPECT_EQ(parse_car_color("white"), CarColor::white);
  EXPECT_EQ(car_color_key_name(static_cast<CarColor>(9)), "red");
  EXPECT_EQ(parse_hud_style("original"), HudStyle::original);
  EXPECT_EQ(hud_style_key_name(static_cast<HudStyle>(7)), "updated");
  EXPECT_EQ(parse_select_background("mtn"), SelectBackground::mtn);
  EXPECT_EQ(select_background_key_name(static_cast<SelectBackground>(2)), "default");
}

TEST(SettingsCodecs, NamesRoundTrip) {
  for (int i = 0; i <= 5; ++i) {
    auto l = static_cast<Language>(i);
    EXPECT_EQ(parse_language(language_key_name(l)), l);
  }
  // Starts at 1 because the variant none has an empty key name, which is checked above.
  for (int i = 1; i <= 5; ++i) {
    auto v = static_cast<GameVariant>(i);
    EXPECT_EQ(parse_variant(variant_key_name(v)), v);
  }
  for (int i = 0; i <= 8; ++i) {
    auto c = static_cast<CarColor>(i);
    EXPECT_EQ(parse_car_color(car_color_key_name(c)), c);
  }
}

TEST(SettingsCodecs, SnapMsaaSamples) {
  // The count is rounded down to a power of two and kept within 1 to 64: 15 gives 8, 24 gives 16,
  // 100 gives 64 and -5 gives 1.
  const std::pair<int, int> cases[] = {{-5, 1}, {0, 1},   {1, 1},   {2, 2},   {3, 2},   {6, 4},
                                       {15, 8}, {24, 16}, {33, 32}, {64, 64}, {100, 64}};
  for (auto [in, out] : cases) EXPECT_EQ(snap_msaa_samples(in), out) << in;
}

} // namespace
} // namespace tvl
