// Interface fonts at a scale, the fit to the device's texture limit, style and themes.
#include "core/app_globals.hpp"
#include "ui/ui_fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tvl::ui {
namespace {

class ImGuiFixture : public ::testing::Test {
protected:
  void SetUp() override { ImGui::CreateContext(); }
  void TearDown() override {
    ImGui::DestroyContext();
    active_game = 0;
  }
  UiFonts fonts;
  int uploads = 0;
  FontTextureUpload upload = [this] { ++uploads; };
};

TEST(LowerInterfaceScale, DropsToTheNextQuarterBelow) {
  const std::pair<float, float> cases[] = {{1.0f, 0.75f}, {1.1f, 1.0f},  {1.2f, 1.0f}, {0.75f, 0.5f},
                                           {2.0f, 1.75f}, {4.0f, 3.75f}, {0.6f, 0.5f}};
  for (auto [from, to] : cases) {
    float s = from;
    lower_interface_scale(s);
    EXPECT_FLOAT_EQ(s, to) << from;
  }
  float s = 0.5f;
  EXPECT_THROW(
      {
        try {
          lower_interface_scale(s);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(),
                       "Unable to rescale interface any lower to support your graphics device. This "
                       "should never occur.");
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(ImGuiFixture, FontSizesFollowTheScale) {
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

// The selected tab is the brightest: a tab under the mouse or with the keyboard's focus (drawn
// in the hovered colour) must not outshine it, or the page shown is not the tab that stands out.
TEST_F(ImGuiFixture, TheSelectedTabIsBrighterThanAHoveredOrFocusedOne) {
  for (void (*apply)(ImGuiStyle&) : {apply_cgm_theme, apply_neov_theme}) {
    ImGuiStyle& style = ImGui::GetStyle();
    apply(style);
    const ImVec4 bg = style.Colors[ImGuiCol_WindowBg];
    // Relative luminance of a colour laid over the window's background.
    const auto luminance = [&](ImGuiCol index) {
      const ImVec4 c = style.Colors[index];
      const auto over = [&](float v, float b) { return v * c.w + b * (1.0f - c.w); };
      return 0.2126f * over(c.x, bg.x) + 0.7152f * over(c.y, bg.y) + 0.0722f * over(c.z, bg.z);
    };
    EXPECT_GT(luminance(ImGuiCol_TabActive), luminance(ImGuiCol_TabHovered));
    EXPECT_GT(luminance(ImGuiCol_TabActive), luminance(ImGuiCol_Tab));
  }
}

TEST_F(ImGuiFixture, EmblemsLiveInTheAtlas) {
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
  const int cx = static_cast<int>((img.uv0.x + img.uv1.x) * 0.5f * w);
  const int cy = static_cast<int>((img.uv0.y + img.uv1.y) * 0.5f * h);
  EXPECT_EQ(pixels[(cy * w + cx) * 4 + 3], 255);
}

// The help marker's "?" is the regular font's question mark copied into the icon cell. The atlas
// holds that glyph oversampled across, so a plain texel copy drew it three times too wide and cut
// it off at the cell's edge: fragments of a "?". Drawn right, its ink has the glyph's on-screen
// size and carries as much ink as the glyph does on screen.
TEST_F(ImGuiFixture, TheHelpMarkerIconIsTheQuestionMarkAtItsOnScreenSize) {
  for (const float scale : {1.0f, 1.5f}) {
    load_fonts(fonts, scale);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    const auto alpha = [&](int x, int y) { return static_cast<int>(pixels[(y * w + x) * 4 + 3]); };
    const auto texel = [](float uv, int size) {
      return static_cast<int>(std::lround(uv * static_cast<float>(size)));
    };

    const ImFontGlyph* mark = fonts[UiFont::regular]->FindGlyphNoFallback('?');
    const ImFontGlyph* icon = fonts[UiFont::icons]->FindGlyphNoFallback(0xE915);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(icon, nullptr);
    double mark_ink = 0.0;
    for (int y = texel(mark->V0, h); y < texel(mark->V1, h); ++y)
      for (int x = texel(mark->U0, w); x < texel(mark->U1, w); ++x) mark_ink += alpha(x, y);
    const double across = (mark->U1 - mark->U0) * w / (mark->X1 - mark->X0);
    const double down = (mark->V1 - mark->V0) * h / (mark->Y1 - mark->Y0);
    mark_ink /= across * down; // the ink it shows on screen

    double icon_ink = 0.0;
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = texel(icon->V0, h); y < texel(icon->V1, h); ++y) {
      for (int x = texel(icon->U0, w); x < texel(icon->U1, w); ++x) {
        icon_ink += alpha(x, y);
        if (alpha(x, y) < 64) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, left) << "scale " << scale << ": the icon has no ink";
    EXPECT_NEAR(right - left + 1, mark->X1 - mark->X0, 2.0) << "scale " << scale;
    EXPECT_NEAR(bottom - top + 1, mark->Y1 - mark->Y0, 2.0) << "scale " << scale;
    EXPECT_NEAR(icon_ink / mark_ink, 1.0, 0.1) << "scale " << scale;
  }
}

// The drawn prompt arrows and the warning sign: a triangle filled inside (not a cell filled
// round a triangle-shaped hole) whose apex points the glyph's way on screen, where rows grow
// downwards.
TEST_F(ImGuiFixture, ArrowAndWarningGlyphsPointTheirWay) {
  load_fonts(fonts, 1.0f);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  enum Apex { up, down, left, right };
  const struct {
    UiFont font;
    ImWchar code;
    Apex apex;
  } cases[] = {{UiFont::prompts, 0xEA83, up},
               {UiFont::prompts, 0xE9CC, down},
               {UiFont::prompts, 0xEA7D, left},
               {UiFont::prompts, 0xEA82, right},
               {UiFont::icons, 0xE91A, up}};
  for (const auto& c : cases) {
    const ImFontGlyph* g = fonts[c.font]->FindGlyphNoFallback(c.code);
    ASSERT_NE(g, nullptr) << std::hex << c.code;
    const int x0 = static_cast<int>(std::lround(g->U0 * w)), x1 = static_cast<int>(std::lround(g->U1 * w));
    const int y0 = static_cast<int>(std::lround(g->V0 * h)), y1 = static_cast<int>(std::lround(g->V1 * h));
    // Ink in the cell's halves: an apex's half holds less of a triangle than its base's.
    double top = 0, bottom = 0, left_half = 0, right_half = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const double a = pixels[(y * w + x) * 4 + 3] / 255.0;
        (2 * (y - y0) < y1 - y0 ? top : bottom) += a;
        (2 * (x - x0) < x1 - x0 ? left_half : right_half) += a;
      }
    }
    EXPECT_LT(top + bottom, 0.5 * (x1 - x0) * (y1 - y0)) << std::hex << c.code << ": inked outside";
    const double toward = c.apex == up     ? top
                          : c.apex == down ? bottom
                          : c.apex == left ? left_half
                                           : right_half;
    const double away = c.apex == up     ? bottom
                        : c.apex == down ? top
                        : c.apex == left ? right_half
                                         : left_half;
    EXPECT_LT(toward, 0.8 * away) << std::hex << c.code;
  }
}

} // namespace
} // namespace tvl::ui
