// ScreenQuadSink: what 2D text and picture drawing needs of the quad batcher (its bitmap fonts and
// its frame's quad list), so that layout code can also fill a plain list.
#pragma once

#include <vector>

#include "render/bitmap_font.hpp"
#include "render/screen_quad.hpp"

namespace tvl {

class ScreenQuadSink {
public:
  virtual ~ScreenQuadSink() = default;
  virtual const std::vector<BitmapFont>& fonts() const = 0;
  // Appends the quad to this frame's list and registers its texture.
  virtual void push_quad(const ScreenQuad& quad) = 0;
};

} // namespace tvl
