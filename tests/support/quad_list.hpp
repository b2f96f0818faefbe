// A quad sink that keeps the quads drawn into it in a plain list, for tests of 2-D drawing: with
// no fonts, or with test fonts of a fixed glyph grid.
#pragma once

#include "assets/decoded_texture.hpp"
#include "render/bitmap_font.hpp"
#include "render/screen_quad_sink.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tvl::test {

class QuadList : public ScreenQuadSink {
public:
  QuadList() = default;
  // count fonts of glyphs in 16 x 16 cells, 16 to a row of a 256-texel texture: font f on texture
  // font_handle(f). The fonts keep a view of glyphs, so it outlives them (a literal).
  QuadList(std::string_view glyphs, std::uint16_t count) {
    DecodedTexture texture;
    texture.width = 256;
    texture.height = 256;
    const BitmapFontDesc desc{"TESTFONT", glyphs, 0, 0, {}, 16, 16, 16, false};
    for (std::uint16_t f = 0; f < count; ++f) fonts_.emplace_back(font_handle(f), texture, desc);
  }
  static AssetHandle font_handle(std::uint16_t f) {
    return make_asset_handle(3, static_cast<std::uint16_t>(f + 1));
  }

  const std::vector<BitmapFont>& fonts() const override { return fonts_; }
  void push_quad(const ScreenQuad& quad) override { quads.push_back(quad); }
  std::vector<ScreenQuad> quads;

private:
  std::vector<BitmapFont> fonts_;
};

} // namespace tvl::test
