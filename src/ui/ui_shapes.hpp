// Small shape helpers the interface's drawn pictures (emblems, icon glyphs) share.
#pragma once

#include <algorithm>

namespace tvl::ui {

// Coverage of an edge at signed distance d (pixels), for soft outlines.
inline float cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

} // namespace tvl::ui
