// Shared widgets: title font rule, slider rounding, byte units, easing and measured centring.
#include "ui/ui_widgets.hpp"

#include "support/bare_imgui_context.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl::ui {
namespace {

// Checks the shared widget helpers against fixed expected values. The pure functions are called
// directly with edge inputs such as null, zero and exact halves. The centring test instead needs a
// live ImGui context and an open frame, because it measures a real button before placing it.
TEST(UiWidgets, TitleFontRule) {
  EXPECT_TRUE(title_skips_font(nullptr));
  EXPECT_TRUE(title_skips_font("#1"));
  // A '#' in any position is enough to skip the font, not just a leading one.
  EXPECT_TRUE(title_skips_font("A#B"));
  EXPECT_TRUE(title_skips_font("##x"));
  EXPECT_FALSE(title_skips_font("Ab"));
  EXPECT_FALSE(title_skips_font("A"));
}

TEST(UiWidgets, PercentSliderStoresWholeSteps) {
  EXPECT_FLOAT_EQ(percent_to_step(12.3f, 0.001f), 0.123f);
  EXPECT_FLOAT_EQ(percent_to_step(0.04f, 0.001f), 0.0f);
  // 0.05 percent is 0.0005, exactly half a step, and goes up to 0.001, while 0.0004 above drops to
  // zero.
  EXPECT_FLOAT_EQ(percent_to_step(0.05f, 0.001f), 0.001f);
  EXPECT_FLOAT_EQ(percent_to_step(100.0f, 0.001f), 1.0f);
  // Halves round away from zero: -0.1235 becomes -0.124, not -0.123.
  EXPECT_FLOAT_EQ(percent_to_step(-12.35f, 0.001f), -0.124f);
}

TEST(UiWidgets, ByteSizes) {
  struct Case {
    std::uint64_t bytes;
    double value;
    const char* unit;
  };
  const Case cases[] = {{0, 0.0, "B"},
                        {1023, 1023.0, "B"},
                        {1024, 1.0, "KiB"},
                        {1536, 1.5, "KiB"},
                        {1ull << 20, 1.0, "MiB"},
                        {1ull << 30, 1.0, "GiB"},
                        {1ull << 40, 1.0, "TiB"},
                        {1ull << 50, 1.0, "PiB"},
                        {1ull << 60, 1.0, "EiB"},
                        {~0ull, 16.0, "EiB"}};
  for (const auto& c : cases) {
    ByteSize size;
    to_byte_size(&size, c.bytes);
    EXPECT_DOUBLE_EQ(size.value, c.value) << c.bytes;
    EXPECT_STREQ(size.unit, c.unit) << c.bytes;
  }
}

TEST(UiWidgets, ApproachExponentialHalvesEveryFifthOfASecond) {
  EXPECT_FLOAT_EQ(approach_exponential(0.0f, 1.0f, 0.2f), 0.5f);
  // Two half-lives of 0.2 s leave a quarter of the distance: 1 to 0.5 to 0.25.
  EXPECT_FLOAT_EQ(approach_exponential(1.0f, 0.0f, 0.4f), 0.25f);
  EXPECT_FLOAT_EQ(approach_exponential(0.3f, 0.3f, 1.0f), 0.3f);
  EXPECT_FLOAT_EQ(approach_exponential(0.0f, 1.0f, 0.0f), 0.0f);
}

// Draws one frame of a window whose item is measured off-screen, then placed centred.
TEST(UiWidgets, MeasuredItemIsCentredAcrossTheRegion) {
  const test::BareImGuiContext imgui(ImVec2(800, 600));
  ImGui::NewFrame();
  // Item rectangles are in screen coordinates, so a window at the origin lets min.x be compared
  // without an offset.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("##Test", nullptr, ImGuiWindowFlags_NoDecoration);
  CenterRegion region;
  ImVec2 saved;
  begin_measure(saved);
  ImGui::Button("Centre me", ImVec2(100, 30));
  const ImVec2 size = end_measure();
  region.begin_item(saved.y, size.x);
  ImGui::Button("Centre me", ImVec2(100, 30));
  const ImVec2 min = ImGui::GetItemRectMin();
  CenterRegion::end_item();
  ImGui::End();
  ImGui::EndFrame();
  EXPECT_FLOAT_EQ(size.x, 100.0f);
  // (400 - 100) / 2 = 150; equal padding on both sides does not shift the centre.
  EXPECT_FLOAT_EQ(min.x, 150.0f);
}

} // namespace
} // namespace tvl::ui
