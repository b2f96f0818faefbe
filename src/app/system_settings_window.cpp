// "Tarnvale Settings": the program-wide settings pages as tabs, with the Multiplayer tab that
// unlocks after being hovered often enough.
#include "app/system_settings_window.hpp"

#include "ui/ui_widgets.hpp"

#include <string>

namespace tvl {

// Builds the settings pages as members, lists pointers to them in tab order and loads each once.
// Every frame, draw passes that list through draw_page_tab, which shows the open page and counts
// hovers over the locked Multiplayer tab. The pointers refer to the object's own members, so a
// copied window would still point at the first one's pages.
SystemSettingsWindow::SystemSettingsWindow(UiContext* ctx, Config* config, InputManager* input,
                                           Window* window, RenderCamera* camera,
                                           const PhysicalDeviceList* physical_devices, AudioSystem* audio)
    : SettingsWindow(ctx, SystemSettings, config, "Tarnvale Settings"),
      input(input),
      window(window),
      camera(camera),
      physical_devices(physical_devices),
      audio(audio),
      general(ctx, config, audio),
      input_page(ctx, config, input),
      display(ctx, config, window, camera, physical_devices),
      audio_page(ctx, config, audio),
      multiplayer(ctx, config),
      mods(ctx, config),
      about(ctx, config),
      page_list{&general, &input_page, &display, &audio_page, &multiplayer, &mods, &about} {
  for (SettingsPage* page : page_list) page->load();
}

void SystemSettingsWindow::draw(bool* open) {
  if (open == nullptr || !*open) return;
  bool keep = true;
  if (!begin_frame_window(&keep)) return;
  const float reserved = action_bar_reserve();
  // Once the sign-up link was used, the Multiplayer tab locks again and General is shown.
  if (!hover_armed && multiplayer.signup_opened && !multiplayer.disabled) {
    multiplayer.disabled = true;
    // The first tab drawn takes this request and clears it, so it reaches General, which heads
    // page_list.
    select_first_tab = true;
  } else {
    select_first_tab = false;
  }
  if (ui::begin_tab_bar()) {
    for (SettingsPage* page : page_list) draw_page_tab(*page, reserved);
    ImGui::EndTabBar();
  }
  draw_action_bar();
  end_frame_window(keep);
}

void SystemSettingsWindow::draw_page_tab(SettingsPage& page, float reserved) {
  const bool locked = page.disabled;
  if (locked) ImGui::BeginDisabled();
  ImGuiTabItemFlags flags = 0;
  if (select_first_tab) {
    flags = ImGuiTabItemFlags_SetSelected;
    select_first_tab = false;
  }
  const bool open = ui::tab_item(ctx->fonts.regular, page.label, flags);
  if (open) {
    if (locked) ImGui::EndDisabled();
    draw_page_content(page, reserved);
    ImGui::EndTabItem();
    return;
  }
  if (!locked) return;
  // Ended before the tooltip, which would otherwise be dimmed as well.
  ImGui::EndDisabled();
  // Using the sign-up link ends the counting, so hovering cannot unlock the tab a second time.
  const bool counts = page.placeholder_index == 0 && !multiplayer.signup_opened;
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    std::string tip = "Eventually...";
    // One more dot per finished hover: at unlock_count 4 the tip ends in seven dots.
    if (counts) tip.append(unlock_count, '.');
    ImGui::SetTooltip("%s", tip.c_str());
    if (counts) hover_armed = true;
  } else if (counts && hover_armed) {
    // Leaving the tab is what counts, so a long hover adds one, not one per frame. The twentieth
    // leave brings unlock_count to 20 and unlocks the page.
    hover_armed = false;
    if (++unlock_count >= unlock_hovers) page.disabled = false;
  }
}

} // namespace tvl
