// A small line plot on ImGui's draw list: the response curves of the input mapping pages with the
// live input point, in the interface's plot style and colormap.
#pragma once

#include <imgui.h>

#include <array>
#include <optional>

namespace tvl::ui {

struct PlotStyle {
  float line_weight = 1.0f;
  float marker_size = 4.0f;
  float plot_border_size = 1.0f;
  ImVec2 plot_padding{10.0f, 10.0f};
};

// The plot style at an interface scale, and the "PRBrBG" colormap (11 interpolated colours).
PlotStyle plot_style(float interface_scale);
const std::array<ImVec4, 11>& plot_colormap();

// Draws xs/ys as a line in an area of `size`, both axes fitted to the data, and the point when
// given. Returns whether the plot was visible.
bool curve_plot(const char* id, ImVec2 size, const float* xs, const float* ys, int count,
                std::optional<ImVec2> point, float interface_scale);

} // namespace tvl::ui
