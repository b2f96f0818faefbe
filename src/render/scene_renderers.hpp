// The renderers the main loop records each frame: overlay images, screen quads, world quads
// and the object tree. Only the calls of the main loop exist so far; drawing comes later.
#pragma once

#include <cstdint>

namespace tvl {

struct FrameContext;

class OverlayImageRenderer {
public:
  void upload(std::uint32_t) {}
  void draw(FrameContext&) {}
};

class QuadRenderer {
public:
  void upload_texture_info(std::uint32_t) {}
  void draw(FrameContext&) {}
};

class WorldQuadRenderer {
public:
  void draw(FrameContext&) {}
};

class ObjectRenderer {
public:
  void begin_frame(std::uint32_t, bool) {}
  void build_draw_lists(FrameContext&) {}
  void draw_pass(FrameContext&, int) {}
};

} // namespace tvl
