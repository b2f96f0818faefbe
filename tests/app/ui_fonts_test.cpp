// Interface fonts at a scale, the fit to the device's texture limit, style and themes.
#include "core/app_globals.hpp"
#include "app/ui_fonts.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tvl::ui {
namespace {

// Runs font building, styling and theming against a real ImGui context with no window or graphics
// device. The tests pass a texture limit, an upload callback that only counts its calls, a font
// set and a scale, then read the results back from the atlas, the style or the shared metrics. The
// scale goes in by reference because fitting the atlas may lower it. Font pointers belong to the
// context's atlas, so they must not be used after teardown destroys it.
class ImGuiFixture : public ::testing::Test {
protected:
  void SetUp() override { ImGui::CreateContext(); }
  void TearDown() override {
    ImGui::DestroyContext();
    // The theme choice reads this global, so a value left here would leak into the next test.
    active_game = 0;
  }
  UiFonts fonts;
  int uploads = 0;
  FontTextureUpload upload = [this] { ++uploads; };
};

TEST(LowerInterfaceScale, DropsToTheNextQuarterBelow) {
  // The step is strictly downwards: 1.1 drops to 1.0, but 1.0, already on a quarter, drops to
  // 0.75.
  const std::pair<float, float> cases[] = {{1.0f, 0.75f}, {1.1f, 1.0f},  {1.2f, 1.0f}, {0.75f, 0.5f},
                                           {2.0f, 1.75f}, {4.0f, 3.75f}, {0.6f, 0.5f}};
  for (auto [from, to] : cases) {
    float s = from;
    lower_interface_scale(s);
    EXPECT_FLOAT_EQ(s, to) << from;
  }
  // 0.5 is the floor, so a further step throws.
  float s = 0.5f;
  EXPECT_THROW(
      {
        try {
          lower_interface_scale(s);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(),
                       "Unable to rescale interface any lower to support your graphics device. This "
                       "should never occur.");
          // Rethrown so that the outer EXPECT_THROW still sees the exception after its text is
          // checked.
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(ImGuiFixture, FontSizesFollowTheScale) {
  // Sizes are in UiFont order, since the loop casts the index; 36 at scale 1.25 gives 45.
  const std::pair<float, std::array<float, 7>> cases[] = {
      {1.0f, {20, 20, 36, 48, 20, 20, 48}},
      {1.5f, {30, 30, 54, 72, 30, 30, 72}},
      {1.25f, {25, 25, 45, 60, 25, 25, 60}},
      {0.75f, {15, 15, 27, 36, 15, 15, 36}},
  };
  for (const auto& [scale, sizes] : cases) {
    load_fonts(fonts, scale);
    for (std::size_t i = 0; i < ui_font_count; ++i) {
      ASSERT_NE(fonts[static_cast<UiFont>(i)], nullptr);
      EXPECT_FLOAT_EQ(fonts[static_cast<UiFont>(i)]->FontSize, sizes[i])
          << "scale " << scale << " font " << i;
    }
  }
  // Text renders from the atlas: 'A' exists in the menu font.
  EXPECT_NE(fonts[UiFont::menu]->FindGlyphNoFallback('A'), nullptr);
}

TEST_F(ImGuiFixture, AtlasTooLargeLowersTheScaleUntilItFits) {
  float scale = 2.0f;
  build_fonts({100000, 100000}, upload, fonts, scale);
  EXPECT_FLOAT_EQ(scale, 2.0f);
  EXPECT_EQ(uploads, 0); // first build: the back end uploads at its first frame
  const int big = ImGui::GetIO().Fonts->TexHeight;

  scale = 2.0f;
  // Half the height measured at scale 2 cannot hold that atlas, so at least one step down is
  // forced.
  const std::uint32_t limit = static_cast<std::uint32_t>(big) / 2;
  build_fonts({limit, limit}, upload, fonts, scale);
  EXPECT_LT(scale, 2.0f);
  EXPECT_GE(scale, 0.5f);
  EXPECT_LE(static_cast<std::uint32_t>(ImGui::GetIO().Fonts->TexHeight), limit);
  EXPECT_EQ(uploads, 1); // a rebuild uploads anew

  scale = 1.0f;
  EXPECT_THROW(build_fonts({16, 16}, upload, fonts, scale), std::runtime_error);
}

TEST_F(ImGuiFixture, StyleScalesSizesAndMetrics) {
  ImGuiStyle style;
  apply_style(style, 2.0f);
  EXPECT_FLOAT_EQ(style.WindowRounding, 6.0f);
  EXPECT_FLOAT_EQ(style.FramePadding.x, 14.0f);
  EXPECT_FLOAT_EQ(style.ScrollbarSize, 32.0f);
  // An alignment is a fraction, not a length, so it keeps its value at scale 2.
  EXPECT_FLOAT_EQ(style.WindowTitleAlign.x, 0.5f);
  EXPECT_FLOAT_EQ(ui::button_size.x, 240.0f);
  EXPECT_FLOAT_EQ(ui::button_size.y, 68.0f);
  EXPECT_FLOAT_EQ(ui::emblem_size.x, 512.0f);
  EXPECT_FLOAT_EQ(ui::dialog_button_size.x, 280.0f);
  EXPECT_FLOAT_EQ(ui::tab_padding.y, 10.0f);
  EXPECT_FLOAT_EQ(ui::flat_button_padding.x, 8.0f);
}

TEST_F(ImGuiFixture, ThemeFollowsTheGameActiveWhenApplied) {
  float scale = 1.0f;
  active_game = 1;
  apply_interface_scale({16384, 16384}, upload, fonts, scale);
  // This refers to the context's live style, so the checks after the second apply read the new
  // theme.
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].x, 0.123f);
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TabActive].y, 0.636f);
  EXPECT_FLOAT_EQ(style.DisabledAlpha, 0.35f);

  active_game = 0; // the shell uses the newer game's theme
  apply_interface_scale({16384, 16384}, upload, fonts, scale);
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].z, 0.302f);
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_NavHighlight].y, 0.64f);
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TabUnfocused].w, 0.97f);
  EXPECT_FLOAT_EQ(text_link_colour.y, 0.68f);
}

TEST_F(ImGuiFixture, EmblemsLiveInTheAtlas) {
  // The emblems are packed with the fonts, so the atlas is loaded before their coordinates are
  // asked for.
  load_fonts(fonts, 1.0f);
  for (int i = 0; i < 2; ++i) {
    const UiImage img = emblem_image(i);
    EXPECT_LT(img.uv0.x, img.uv1.x);
    EXPECT_LT(img.uv0.y, img.uv1.y);
    EXPECT_LE(img.uv1.x, 1.0f);
  }
  // The emblem's centre texel is opaque.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  const UiImage img = emblem_image(0);
  // Texture coordinates are fractions of the atlas: 0.25 to 0.75 across 1024 texels gives column
  // 512.
  const int cx = static_cast<int>((img.uv0.x + img.uv1.x) * 0.5f * w);
  const int cy = static_cast<int>((img.uv0.y + img.uv1.y) * 0.5f * h);
  // Rows hold w texels of four bytes each, and offset 3 is alpha.
  EXPECT_EQ(pixels[(cy * w + cx) * 4 + 3], 255);
}

} // namespace
} // namespace tvl::ui
