// Finding and pressing interface items in tests: an item's ImGui id from the labels and ids on
// its path (window name first), and a press queued for the next frame.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

namespace tvl::test {

inline ImGuiID window_id(const char* window_name) { return ImHashStr(window_name); }
inline ImGuiID item_id(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }
inline ImGuiID item_id(ImGuiID seed, int id) { return ImHashData(&id, sizeof(id), seed); }

// The item is pressed when it is drawn in the next frame (call between frames).
inline void press_item(ImGuiID id) { ImGui::ActivateItem(id); }

// Selects, from the next frame on, the tab of that label in the first tab bar that has one;
// false when no tab bar has it.
inline bool select_tab(const char* label) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int n = 0; n < g.TabBars.GetMapSize(); ++n) {
    ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
    if (bar == nullptr) continue;
    for (ImGuiTabItem& tab : bar->Tabs) {
      if (std::string_view(bar->GetTabName(&tab)) == label) {
        bar->NextSelectedTabId = tab.ID;
        return true;
      }
    }
  }
  return false;
}

} // namespace tvl::test
