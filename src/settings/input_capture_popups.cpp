// The popups that wait for a control to be pressed or moved while a binding is captured, and the
// button that shows a joystick's button or hat binding.
#include "settings/input_capture_popups.hpp"

#include "core/input_device_type.hpp"
#include "input/input_manager.hpp"
#include "settings/input_element_names.hpp"
#include "settings/input_settings_page.hpp"
#include "ui/ui_widgets.hpp"

#include <fmt/format.h>

#include <string>

namespace tvl {

namespace {

constexpr ImU32 spinner_colour = 0xFF04AAE0;

// The text is issued twice: the first pass only finds its size, and the second draws it centred.
// The saved vertical position puts the second pass on the line where the first began.
void centred_text(const ui::CenterRegion& region, std::string_view text) {
  ImVec2 saved;
  ui::begin_measure(saved);
  ui::text(text);
  const ImVec2 size = ui::end_measure();
  region.begin_item(saved.y, size.x);
  ui::text(text);
  ui::CenterRegion::end_item();
}

} // namespace

// The first of two popups. Cancel just closes it, while Continue hands over to the "Input Mapping"
// popup and starts the axis capture, so capturing begins only after the user confirms that the
// controls are at rest.
void draw_axis_capture_prep(const UiContext& ctx, InputManager& input, std::uint8_t device_type,
                            std::int32_t instance) {
  ui::centre_next_window();
  if (!ui::begin_modal("Input Mapping Prep", ctx)) return;
  const float w = 330.0f * ctx.interface_scale;
  ImGui::PushItemWidth(w);
  ImGui::PushTextWrapPos(w);
  ui::text(device_type == 4
               ? "Ensure your steering wheel is centered and all pedals are released before continuing."
               : "Ensure all analog sticks and triggers are released before continuing.");
  centred_text(ui::CenterRegion(), "Press \"Continue\" to start.");
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  // Half the width less one item spacing. At scale 1 with a spacing of 8 each button is 157 wide,
  // and the pair with its gap takes 322 of the 330.
  const ImVec2 size(0.5f * w - ImGui::GetStyle().ItemSpacing.x, UiMetrics::dialog_button_size.y);
  if (ImGui::Button("Cancel", size)) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (ImGui::Button("Continue", size)) {
    ImGui::CloseCurrentPopup();
    ImGui::PopItemWidth();
    ui::end_modal();
    // Opened only after the modal has ended, because ImGui derives popup IDs from the current
    // window. Opened inside the modal, it would not match the ID that draw_capture_prompt looks
    // for at the outer level.
    ImGui::OpenPopup("Input Mapping");
    input.begin_binding_capture(
        instance, static_cast<std::uint8_t>(input_device_category(static_cast<InputDeviceType>(device_type))),
        capture_kind_axis);
    return;
  }
  ImGui::PopItemWidth();
  ui::end_modal();
}

// When this returns true the modal is still open, and the caller must finish it with
// ui::end_modal, even on the frame where Cancel was pressed. When it returns false there is
// nothing to end.
bool draw_capture_prompt(const UiContext& ctx, InputManager& input, std::uint8_t device_type,
                         std::string_view element_name, std::uint8_t element) {
  ui::centre_next_window();
  if (!ui::begin_modal("Input Mapping", ctx)) return false;
  // Called on every frame in which the prompt is showing, so the capture is kept going only while
  // the popup is visible.
  input.keep_binding_capture();
  const float s = ctx.interface_scale;
  ImGui::PushItemWidth(300.0f * s);
  const ui::CenterRegion region;
  centred_text(region, fmt::format("Setting input mapping for \"{}\"...", element_name));
  const bool wheel = device_type == 4;
  // Element 255 asks for a button and 3 for steering to the right; the remaining values ask for a
  // pedal or trigger. Device type 4 selects the steering wheel wording.
  if (element == 255) {
    centred_text(region, "Press the relevant button.");
  } else if (element == 3) {
    // The sentence is split over two centred lines. Zero spacing holds them together, and it is
    // popped before the second line so that the normal gap follows it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    centred_text(region, wheel ? "Rotate the steering wheel as you" : "Move the analog stick as you would");
    ImGui::PopStyleVar();
    centred_text(region, wheel ? "would to turn right." : "to turn right.");
  } else {
    centred_text(region, wheel ? "Press the relevant pedal." : "Press the relevant trigger.");
  }
  ImVec2 saved;
  ui::begin_measure(saved);
  ui::spinner("##Waiting", 10.0f * s, 3.0f * s, spinner_colour);
  const ImVec2 size = ui::end_measure();
  region.begin_item(saved.y, size.x);
  ui::spinner("##Waiting", 10.0f * s, 3.0f * s, spinner_colour);
  ui::CenterRegion::end_item();
  ImGui::Separator();
  if (ImGui::Button("Cancel", ImVec2(300.0f * s, UiMetrics::dialog_button_size.y))) {
    ImGui::CloseCurrentPopup();
    input.cancel_binding_capture();
  }
  ImGui::PopItemWidth();
  return true;
}

// Kind 1 draws a hat direction with the hat's number laid over it, and kind 0 a plain button
// number. Any other kind draws nothing and returns false, the same result as a button that was not
// clicked.
bool draw_joystick_binding_button(const UiContext& ctx, const InputPageContext& context, JoystickBinding b) {
  ImFont* font = nullptr;
  std::string label;
  std::string_view overlay;
  std::string tooltip;
  ImVec2 overlay_at{};
  if (b.kind == 1) {
    font = ctx.fonts.prompts;
    label = hat_direction_glyph(b.hat_value);
    overlay = joystick_number_glyph(b.number);
    // Taken before the button is drawn, because drawing it moves the cursor on.
    overlay_at = ui::frame_content_position(ctx, ImVec2(2.0f, 4.0f));
    tooltip = joystick_hat_label(b.number, b.hat_value);
  } else if (b.kind == 0) {
    font = ctx.fonts.huge;
    label = joystick_number_label(b.number);
    tooltip = joystick_button_label(b.number);
  } else {
    return false;
  }
  const bool clicked = ui::font_button(label.c_str(), font, context.prompt_button_size);
  // Must come before the overlay text, since the hover test refers to the last item drawn. The
  // "%s" keeps a percent sign in the label from being read as a format.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip.c_str());
  if (!overlay.empty()) {
    // The number is drawn after the button so that it lies on top, and the cursor is then put back
    // so that later widgets are laid out as if only the button had been drawn.
    const ImVec2 after = ImGui::GetCursorPos();
    ImGui::SetCursorScreenPos(overlay_at);
    ImGui::PushFont(ctx.fonts.prompts);
    ui::text(overlay);
    ImGui::PopFont();
    ImGui::SetCursorPos(after);
  }
  return clicked;
}

} // namespace tvl
