// Presses ImGui widgets from a test as a mouse user would: finds a widget's id from its window,
// tables and labels as ImGui builds it, learns its rectangle through keyboard focus, then moves
// the mouse there and clicks. A disabled widget ignores the click, as it does for a user.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <variant>

#include <imgui.h>

namespace tvl::test {

// One step of an id path below a window: a label (string) or a PushID(int). A label
// "table:NAME" stands for the id a table pushes for its cells.
using IdPart = std::variant<std::string, int>;

class ImGuiDriver {
public:
  // `frame` runs one whole UI frame (new frame, windows, render).
  explicit ImGuiDriver(std::function<void()> frame) : frame(std::move(frame)) {}

  // Clicks the widget reached through `parts` inside the window of that name ("Parent/Child" for
  // a child window of Parent). False when the window or the widget was not drawn.
  bool click(const std::string& window, std::initializer_list<IdPart> parts);
  // Whether a window of that name was drawn in the last frame.
  static bool window_shown(const std::string& window);

private:
  std::function<void()> frame;
};

} // namespace tvl::test
