// A quad sink that keeps the quads drawn into it in a plain list, for tests of 2-D drawing that
// needs no fonts.
#pragma once

#include "render/screen_quad_sink.hpp"

#include <vector>

namespace tvl::test {

class QuadList : public ScreenQuadSink {
public:
  const std::vector<BitmapFont>& fonts() const override { return fonts_; }
  void push_quad(const ScreenQuad& quad) override { quads.push_back(quad); }
  std::vector<ScreenQuad> quads;

private:
  std::vector<BitmapFont> fonts_;
};

} // namespace tvl::test
