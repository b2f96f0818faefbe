// The main menu's emblem: the two games' emblems, the newer over the older at the opacity the
// menu's blend gives it, are drawn as one picture of them mixed, so the emblem's square is filled
// once a frame; on screen it shows what drawing the two in turn shows.
#include "app/application.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "support/game_runner.hpp"
#include "ui/ui_emblems.hpp"
#include "ui/ui_fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace tvl::test {
namespace {

// A corner of the picture: an image quad's vertices sample exactly these.
bool corner(const ImVec2& uv, const UiImage& image) {
  return (uv.x == image.uv0.x || uv.x == image.uv1.x) && (uv.y == image.uv0.y || uv.y == image.uv1.y);
}

struct EmblemQuads {
  int past = 0, future = 0, mixed = 0;
  ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
};

// The vertices of the frame's draw lists at each emblem's corners, and where the mix lies.
EmblemQuads emblem_vertices() {
  EmblemQuads q;
  const ImDrawData* d = ImGui::GetDrawData();
  const UiImage past = ui::emblem_image(0), future = ui::emblem_image(1),
                mixed = ui::emblem_image(ui::mixed_emblem);
  for (int n = 0; d != nullptr && n < d->CmdListsCount; ++n) {
    for (const ImDrawVert& v : d->CmdLists[n]->VtxBuffer) {
      // The pictures lie side by side in the atlas, where corners meet: the mix is asked first.
      if (corner(v.uv, mixed)) {
        ++q.mixed;
        q.min = ImVec2(std::min(q.min.x, v.pos.x), std::min(q.min.y, v.pos.y));
        q.max = ImVec2(std::max(q.max.x, v.pos.x), std::max(q.max.y, v.pos.y));
      } else {
        q.past += corner(v.uv, past);
        q.future += corner(v.uv, future);
      }
    }
  }
  return q;
}

using Texels = std::vector<unsigned char>;

Texels emblem(int index) {
  Texels t(std::size_t{ui::emblem_texels} * ui::emblem_texels * 4);
  ui::write_emblem(index, t.data(), std::size_t{ui::emblem_texels} * 4);
  return t;
}

const unsigned char* texel(const Texels& t, int x, int y) {
  return t.data() + (std::size_t(y) * ui::emblem_texels + std::size_t(x)) * 4;
}

// Whether the texel and its eight neighbours are one colour, so filtering cannot change it.
bool flat(const Texels& t, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (!std::equal(texel(t, x, y), texel(t, x, y) + 4, texel(t, x + dx, y + dy))) return false;
  return true;
}

std::array<float, 3> over(std::array<float, 3> dst, const unsigned char* src, float opacity) {
  const float a = static_cast<float>(src[3]) / 255.0f * opacity;
  for (int c = 0; c < 3; ++c) dst[c] = static_cast<float>(src[c]) * a + dst[c] * (1.0f - a);
  return dst;
}

TEST(MainMenuEmblem, TheTwoEmblemsAreOneQuadShowingThemDrawnInTurn) {
  // Checked between submissions too: the mix is written into the atlas the frame before may
  // still sample.
  GameRunner runner({.game = 1, .both_games = true, .width = 1280, .height = 720, .start_in_shell = true});
  for (int i = 0; i < 3; ++i) runner.draw_frame();
  const std::filesystem::path shot = runner.draw_frame("main-menu-emblem");
  const UiContext& ui = runner.app().ui->ui_context();
  ASSERT_TRUE(ui.mixed_emblem_ready);
  const int level = ui.mixed_emblem_level;
  ASSERT_GE(level, 0);

  const EmblemQuads q = emblem_vertices();
  EXPECT_EQ(q.past + q.future + q.mixed, 4) << "the emblem's square is drawn by one quad; older " << q.past
                                            << ", newer " << q.future << ", mixed " << q.mixed << " vertices";
  ASSERT_EQ(q.mixed, 4);

  int w = 0, h = 0, channels = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> pixels(stbi_load(shot.c_str(), &w, &h, &channels, 3),
                                                         stbi_image_free);
  ASSERT_NE(pixels, nullptr) << shot;
  const ImU32 clear = MainMenuWindow::background_for_blend(static_cast<float>(level) / 255.0f);
  const std::array<float, 3> background{float(clear & 0xff), float((clear >> 8) & 0xff),
                                        float((clear >> 16) & 0xff)};
  const Texels past = emblem(0), future = emblem(1);
  const float side = q.max.x - q.min.x;
  ASSERT_GT(side, 16.0f);
  int checked = 0;
  for (int ty = 8; ty < ui::emblem_texels - 8; ty += 12) {
    for (int tx = 8; tx < ui::emblem_texels - 8; tx += 12) {
      if (!flat(past, tx, ty) || !flat(future, tx, ty)) continue;
      const int px = static_cast<int>(std::floor(q.min.x + (tx + 0.5f) * side / ui::emblem_texels));
      const int py = static_cast<int>(std::floor(q.min.y + (ty + 0.5f) * side / ui::emblem_texels));
      ASSERT_TRUE(px >= 0 && px < w && py >= 0 && py < h);
      const auto want = over(over(background, texel(past, tx, ty), 1.0f), texel(future, tx, ty),
                             static_cast<float>(level) / 255.0f);
      const unsigned char* got = pixels.get() + (std::size_t(py) * w + px) * 3;
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], 3.0f) << "texel " << tx << "," << ty << " channel " << c;
      ++checked;
    }
  }
  EXPECT_GT(checked, 50);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
