// The object renderer the main loop records each frame. Only the calls of the main loop exist
// so far; drawing comes later.
#pragma once

#include <cstdint>

namespace tvl {

struct FrameContext;

class ObjectRenderer {
public:
  void begin_frame(std::uint32_t, bool) {}
  void build_draw_lists(FrameContext&) {}
  void draw_pass(FrameContext&, int) {}
};

} // namespace tvl
