// Presses ImGui widgets from a test with the mouse, found by their ids.
#include "support/imgui_driver.hpp"

#include <imgui_internal.h>

namespace tvl::test {

namespace {

ImGuiWindow* find_window(const std::string& name) {
  const std::size_t slash = name.find('/');
  if (slash == std::string::npos) return ImGui::FindWindowByName(name.c_str());
  ImGuiWindow* parent = ImGui::FindWindowByName(name.substr(0, slash).c_str());
  if (parent == nullptr) return nullptr;
  const std::string child = name.substr(slash + 1);
  const ImGuiID id = ImHashStr(child.c_str(), 0, parent->ID);
  char title[256];
  ImFormatString(title, sizeof title, "%s/%s_%08X", parent->Name, child.c_str(), id);
  return ImGui::FindWindowByName(title);
}

ImGuiID widget_id(ImGuiID seed, std::initializer_list<IdPart> parts) {
  for (const IdPart& part : parts) {
    if (const int* n = std::get_if<int>(&part)) {
      seed = ImHashData(n, sizeof *n, seed);
      continue;
    }
    const std::string& label = std::get<std::string>(part);
    constexpr std::string_view table_prefix = "table:";
    // A table's first instance pushes its own id for its cells.
    const char* text =
        label.rfind(table_prefix, 0) == 0 ? label.c_str() + table_prefix.size() : label.c_str();
    seed = ImHashStr(text, 0, seed);
  }
  return seed;
}

} // namespace

bool ImGuiDriver::window_shown(const std::string& name) {
  ImGuiWindow* window = find_window(name);
  return window != nullptr && (window->Active || window->WasActive);
}

bool ImGuiDriver::click(const std::string& name, std::initializer_list<IdPart> parts) {
  ImGuiWindow* window = find_window(name);
  if (window == nullptr || !(window->Active || window->WasActive)) return false;
  const ImGuiID id = widget_id(window->ID, parts);
  // Focusing the widget makes ImGui record its rectangle when it is next drawn.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // A window's first focus may run ImGui's own navigation start, which picks its first widget;
  // focusing again after it wins.
  for (int attempt = 0; attempt < 3 && !(g.NavId == id && g.NavIdIsAlive); ++attempt) {
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(id, window);
    frame();
  }
  if (g.NavId != id || !g.NavIdIsAlive || g.NavWindow == nullptr) return false;
  const auto nav_rect = [&g] {
    return ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
  };
  // A window that sizes itself (a prompt) may still move for a few frames after it opened.
  ImRect rect = nav_rect();
  for (int settle = 0; settle < 10; ++settle) {
    frame();
    if (g.NavWindow == nullptr) return false;
    const ImRect now = nav_rect();
    if (now.Min.x == rect.Min.x && now.Min.y == rect.Min.y && now.Max.x == rect.Max.x &&
        now.Max.y == rect.Max.y)
      break;
    rect = now;
  }
  if (rect.GetWidth() <= 0.0f) return false;
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = rect.GetCenter();
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  // The frame after the press draws what it changed.
  frame();
  return true;
}

} // namespace tvl::test
