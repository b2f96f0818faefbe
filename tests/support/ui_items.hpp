// Finding and pressing interface items in tests: an item's ImGui id from the labels and ids on
// its path (window name first), and a press queued for the next frame.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace tvl::test {

inline ImGuiID window_id(const char* window_name) { return ImHashStr(window_name); }
inline ImGuiID item_id(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }
inline ImGuiID item_id(ImGuiID seed, int id) { return ImHashData(&id, sizeof(id), seed); }

// The item is pressed when it is drawn in the next frame (call between frames).
inline void press_item(ImGuiID id) { ImGui::ActivateItem(id); }

} // namespace tvl::test
