// BitmapFont: one font texture's glyph table (glyph centres and widths in texture units), built
// from a row of the static font table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "assets/asset_handle.hpp"
#include "assets/decoded_texture.hpp"

namespace tvl {

struct BitmapFontDesc {
  std::string_view texture_name;
  // Characters in texture order.
  std::string_view glyphs;
  float x_offset = 0.0f;
  float y_offset = 0.0f;
  // Proportional fonts: one edge more than there are glyphs (texels); empty for fixed-grid fonts.
  std::span<const float> edges;
  std::uint16_t cell_width = 0;
  std::uint16_t cell_height = 0;
  std::uint16_t glyphs_per_row = 0;
  // A proportional font whose edge table is not known: its edges are measured on its texture
  // when the font is built (an empty font when the glyphs cannot be told apart).
  bool edges_unknown = false;
};

inline constexpr std::size_t bitmap_font_count = 26;
extern const std::array<BitmapFontDesc, bitmap_font_count> bitmap_font_table;

struct BitmapFont {
  TextureRef texture;
  BitmapFontDesc desc;
  float glyph_half_width = 0.0f;
  float glyph_half_height = 0.0f;
  std::array<float, 2> half_cell{};
  bool proportional = false;
  // Per character code: glyph centre (u, v) in texture units.
  std::array<std::array<float, 2>, 256> centres{};
  std::array<float, 256> half_width_texels{};
  std::array<float, 256> half_width_units{};

  // The empty font of a missing texture.
  explicit BitmapFont(const BitmapFontDesc& desc);
  BitmapFont(AssetHandle handle, const DecodedTexture& texture, const BitmapFontDesc& desc);
};

// The edge table of a proportional font measured on its texture (RGBA8 level 0): per row band of
// the cell height, each glyph is a run of inked columns, in glyph-string order. Empty when the runs
// do not match the glyph string.
std::vector<float> measure_font_edges(const DecodedTexture& texture, const BitmapFontDesc& desc);

// Texture units per texel of a font texture: small textures are scaled up into the 256-unit space.
float font_texture_scale(std::uint16_t width, std::uint16_t height);

} // namespace tvl
