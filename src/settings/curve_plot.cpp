// A small line plot on ImGui's draw list: the response curves of the input mapping pages with the
// live input point, in the interface's plot style and colormap.
#include "settings/curve_plot.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <vector>

namespace tvl::ui {

// Draws a line through sample points, with an optional marker, straight into the current window's
// draw list. curve_plot reserves a frame in the layout, insets it by the padding from plot_style,
// fits both axes to the samples and the marker, and maps everything to pixels. plot_style
// multiplies the default sizes by the interface scale s, and plot_colormap supplies the line
// colour from entry 0 and the marker colour from entry 1.
PlotStyle plot_style(float s) {
  PlotStyle style;
  style.line_weight *= s;
  style.marker_size *= s;
  style.plot_border_size *= s;
  style.plot_padding = ImVec2(style.plot_padding.x * s, style.plot_padding.y * s);
  return style;
}

const std::array<ImVec4, 11>& plot_colormap() {
  static const std::array<ImVec4, 11> colours{{
      {0.604f, 0.468f, 0.167f, 1.0f},
      {0.761f, 0.594f, 0.229f, 1.0f},
      {0.877f, 0.734f, 0.455f, 1.0f},
      {0.941f, 0.883f, 0.723f, 1.0f},
      {0.984f, 0.958f, 0.885f, 1.0f},
      {0.982f, 0.982f, 0.982f, 1.0f},
      {0.893f, 0.962f, 0.952f, 1.0f},
      {0.731f, 0.906f, 0.881f, 1.0f},
      {0.49f, 0.788f, 0.769f, 1.0f},
      {0.081f, 0.659f, 0.635f, 1.0f},
      {0.0f, 0.518f, 0.468f, 1.0f},
  }};
  return colours;
}

// Returns false when the window skips its items or the frame is clipped away, and true otherwise,
// even if there is no curve to draw. xs and ys must each hold count values; they are joined in
// array order.
bool curve_plot(const char* id, ImVec2 size, const float* xs, const float* ys, int count,
                std::optional<ImVec2> point, float s) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect frame(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  // Comes before ItemAdd so that a plot scrolled out of view still takes up its space in the
  // layout.
  ImGui::ItemSize(frame);
  if (!ImGui::ItemAdd(frame, window->GetID(id))) return false;

  const PlotStyle style = plot_style(s);
  const ImRect area(ImVec2(frame.Min.x + style.plot_padding.x, frame.Min.y + style.plot_padding.y),
                    ImVec2(frame.Max.x - style.plot_padding.x, frame.Max.y - style.plot_padding.y));
  ImDrawList* draw = window->DrawList;
  draw->AddRectFilled(area.Min, area.Max, ImGui::GetColorU32(ImGuiCol_FrameBg));
  draw->AddRect(area.Min, area.Max, ImGui::GetColorU32(ImGuiCol_Border), 0.0f, 0, style.plot_border_size);
  // Without samples, min_element would return an end pointer that must not be read. A size below
  // twice the padding gives a negative width or height.
  if (count <= 0 || area.GetWidth() <= 0.0f || area.GetHeight() <= 0.0f) return true;

  // Both axes fitted to what is drawn.
  float x0 = *std::min_element(xs, xs + count), x1 = *std::max_element(xs, xs + count);
  float y0 = *std::min_element(ys, ys + count), y1 = *std::max_element(ys, ys + count);
  if (point) {
    x0 = std::min(x0, point->x), x1 = std::max(x1, point->x);
    y0 = std::min(y0, point->y), y1 = std::max(y1, point->y);
  }
  // A flat range would make map divide by zero. Samples that are all 0 get the axis -0.5..0.5 and
  // run through the middle.
  if (x1 - x0 <= 0.0f) x0 -= 0.5f, x1 += 0.5f;
  if (y1 - y0 <= 0.0f) y0 -= 0.5f, y1 += 0.5f;
  // Screen y grows downwards, so y0 lands on the bottom edge and y1 on the top one. On a 200 pixel
  // wide area with x from 0 to 1, x = 0.25 lies 50 pixels from the left.
  auto map = [&](float x, float y) {
    return ImVec2(area.Min.x + (x - x0) / (x1 - x0) * area.GetWidth(),
                  area.Max.y - (y - y0) / (y1 - y0) * area.GetHeight());
  };

  draw->PushClipRect(area.Min, area.Max, true);
  // One vertex per horizontal pixel is all the line can show.
  const int step = std::max(1, count / std::max(1, static_cast<int>(area.GetWidth())));
  std::vector<ImVec2> line;
  // With 1000 samples on 300 pixels the step is 3: the loop adds 334 points and the line below one
  // more, exactly 1000 / 3 + 2 = 335.
  line.reserve(static_cast<std::size_t>(count / step + 2));
  for (int i = 0; i < count; i += step) line.push_back(map(xs[i], ys[i]));
  // The stride can jump over the last sample, so it is added explicitly; if the loop ended on it,
  // the repeated point changes nothing visible.
  line.push_back(map(xs[count - 1], ys[count - 1]));
  draw->AddPolyline(line.data(), static_cast<int>(line.size()), ImGui::GetColorU32(plot_colormap()[0]), 0,
                    style.line_weight);
  if (point)
    draw->AddCircleFilled(map(point->x, point->y), style.marker_size, ImGui::GetColorU32(plot_colormap()[1]));
  draw->PopClipRect();
  return true;
}

} // namespace tvl::ui
