// The "Force Feedback" tab of the input page (joysticks only): force-feedback support, gains and
// the wheel rotation range.
#include "settings/force_feedback_page.hpp"

#include "input/joystick_device.hpp"
#include "input/wheel_range_controller.hpp"
#include "ui/ui_widgets.hpp"

#include <SDL2/SDL_haptic.h>

#include <algorithm>

namespace tvl {

namespace {

// Draws the force-feedback gains and the wheel rotation range of one joystick mapping, and greys
// out what the connected device cannot do. Support is read from the device on each draw, while
// edits go straight into the mapping's settings. An edit sets the changed flag only if the stored
// value really differs, and then update_dirty is called. Settings of a device without support are
// shown as off but not overwritten.
constexpr int recommended_range = 270;

void spacer(float s) { ImGui::Dummy(ImVec2(0.0f, 4.0f * s)); }

// The text is drawn unformatted, so a percent sign in a controller's message is not taken as a
// format code. Both pushes are undone here, which keeps ImGui's stacks balanced for the caller.
void hint_wrapped(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ui::hint_colour);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

} // namespace

// Category 3 hides the tab and category 2 shows it; other categories leave the label and
// visibility as they were.
void ForceFeedbackPage::on_device_selected() {
  if (context->selected_category == 3) {
    visible = false;
  } else if (context->selected_category == 2) {
    label = "Force Feedback";
    visible = true;
  }
}

// With a range of 40 to 900, a stored 1080 gives 900, a stored 0 gives 40 and 270 stays as it is.
int ForceFeedbackPage::limited_range(int wheel_range, int min, int max) {
  if (wheel_range > max) return max;
  return wheel_range > min ? wheel_range : min;
}

void ForceFeedbackPage::draw_joystick(InputDeviceEntry&, JoystickMapping& mapping, std::uint8_t,
                                      bool connected, std::int32_t, InputDevice* device) {
  const float s = ctx->interface_scale;
  ForceFeedbackSettings& m = mapping.force_feedback;
  // The cast gives null for a missing device as well as for one that is not a joystick, so each
  // use below checks it.
  auto* joystick = dynamic_cast<JoystickDevice*>(device);

  if (ui::begin_middle_table("Forces", 488.0f * s)) {
    const bool ready = joystick != nullptr && joystick->force_feedback_supported != 0;
    // Stays false unless the device is ready, so the box appears unticked while m.enabled keeps
    // its stored value.
    bool value = false;
    bool disabled = false;
    ui::middle_row();
    ImGui::TextUnformatted("Force Feedback:");
    ImGui::SameLine();
    if (connected) {
      ImGui::TextUnformatted(ready ? "Supported" : "Unsupported");
      spacer(s);
      if (ready) {
        value = m.enabled != 0;
      } else {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted("Your device does not have the necessary support for force feedback:");
        if (joystick == nullptr || joystick->haptic == nullptr) {
          ImGui::TextUnformatted(" - Haptic effects unavailable for this device");
        } else {
          // The tests are independent, so a device that lacks several things gets one line for
          // each.
          if ((joystick->haptic_effect_types & SDL_HAPTIC_CONSTANT) == 0)
            ImGui::TextUnformatted(" - Missing support for a constant haptic effect");
          if (joystick->haptic_axes <= 0)
            ImGui::TextUnformatted(" - Lack of support for at least one haptic axis");
          if (joystick->max_haptic_effects <= 0)
            ImGui::TextUnformatted(" - Lack of support for at least 1 stored haptic effect");
        }
        ImGui::PopTextWrapPos();
        spacer(s);
        disabled = true;
      }
    } else {
      ImGui::TextUnformatted("Unknown Support");
      spacer(s);
      disabled = true;
    }
    if (disabled) ImGui::BeginDisabled();
    ui::middle_row();
    if (ImGui::Checkbox("Enabled", &value)) {
      // Only a real difference marks the settings as changed.
      if (static_cast<std::uint8_t>(value) != m.enabled) {
        m.changed = 1;
        m.enabled = value ? 1 : 0;
      }
      update_dirty();
    }
    ui::middle_row();
    hint_wrapped(
        "If you experience high speed oscillations due to force feedback, try lowering the gain settings "
        "below.");
    // Tested after the checkbox, so the sliders react in the same frame. value and disabled do not
    // change again before the two matching EndDisabled calls.
    if (!value) ImGui::BeginDisabled();
    struct Slider {
      const char* label;
      std::int16_t* field;
      std::initializer_list<std::string_view> help;
    };
    // Each row points at its field in the mapping, so a single loop can edit all four gains.
    const Slider sliders[] = {
        {"Global Gain",
         &m.global_gain,
         {"Global gain affects the intensity of all force feedback at all levels.",
          "All force feedback levels are proportional to this percentage."}},
        {"Gain (Light)",
         &m.gain_levels[0],
         {"Gain value when feedback is set to \"Light\" during car selection."}},
        {"Gain (Medium)",
         &m.gain_levels[1],
         {"Gain value when feedback is set to \"Medium\" during car selection.\nThis is the default force "
          "feedback "
          "level."}},
        {"Gain (Heavy)",
         &m.gain_levels[2],
         {"Gain value when feedback is set to \"Heavy\" during car selection."}},
    };
    for (const Slider& slider : sliders) {
      ui::middle_row();
      ui::push_item_width(s, 1.5f);
      // SliderInt needs an int while the gain has 16 bits, so a copy is edited and clamped to 1 to
      // 100 before it is narrowed.
      int v = *slider.field;
      if (ImGui::SliderInt(slider.label, &v, 1, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp)) {
        v = std::clamp(v, 1, 100);
        if (v != *slider.field) {
          m.changed = 1;
          *slider.field = static_cast<std::int16_t>(v);
        }
        update_dirty();
      }
      ImGui::PopItemWidth();
      ui::help_marker(*ctx, slider.help);
    }
    if (!value) ImGui::EndDisabled();
    if (disabled) ImGui::EndDisabled();
    ImGui::EndTable();
  }

  ui::section_header(ctx->fonts.regular, "Range Control");
  if (!ui::begin_middle_table("WheelRange", 488.0f * s)) return;
  WheelRangeController* controller = joystick != nullptr ? joystick->wheel_range.get() : nullptr;
  const bool usable = controller != nullptr && controller->supported != 0;
  // Zero stands for unknown in both limits: the text below then says so, and without a maximum no
  // slider is drawn.
  int min = 0;
  int max = 0;
  if (usable && controller->model_info() != nullptr) {
    min = controller->model_info()->min_degrees;
    max = controller->model_info()->max_degrees;
  }
  ui::middle_row();
  ImGui::TextUnformatted("Wheel Range Control:");
  ImGui::SameLine();
  ImGui::TextUnformatted(!connected ? "Unknown Support" : (usable ? "Supported" : "Unsupported"));
  spacer(s);
  const bool ready = joystick != nullptr && joystick->force_feedback_supported != 0;
  // The advice on setting the range by hand appears only if force feedback works but the range
  // cannot be set from here.
  if (connected && ready && !usable) {
    ui::middle_row();
    hint_wrapped(
        "The game does not support automatically setting your device's range. If your device supports "
        "manually setting the range within a manufacturer-provided control panel, the recommended range to "
        "set is 270\xc2\xb0.");
    spacer(s);
  } else if (connected && usable && !controller->last_message.empty()) {
    ui::middle_row();
    hint_wrapped("An issue occurred while trying to set the range:");
    hint_wrapped(controller->last_message.c_str());
    spacer(s);
  }
  if (!usable) ImGui::BeginDisabled();
  ui::middle_row();
  if (min != 0 && max != 0)
    ImGui::Text("Supported Range: %d\xc2\xb0 to %d\xc2\xb0", min, max);
  else
    ImGui::TextUnformatted("Supported Range: Unknown");
  ImGui::Text("Recommended Range Setting: %d\xc2\xb0", recommended_range);
  ui::middle_row();
  // A stored range of 0 means that range control is off; there is no separate flag.
  bool enabled = usable && m.wheel_range != 0;
  if (ImGui::Checkbox("Enabled##Range", &enabled)) {
    // Ticking the box always starts at 270 and unticking stores 0, so a range of 540 chosen
    // earlier is not remembered.
    const std::uint16_t range = enabled ? recommended_range : 0;
    if (range != m.wheel_range) {
      m.changed = 1;
      m.wheel_range = range;
    }
    update_dirty();
  }
  if (!enabled) ImGui::BeginDisabled();
  ui::middle_row();
  // While range control is off, the greyed slider rests at the maximum. Otherwise the stored range
  // is limited for display only and is not written back until the user moves the slider.
  int x = max;
  if (usable && enabled) x = limited_range(m.wheel_range, min, max);
  if (max != 0) {
    ui::push_item_width(s, 1.5f);
    // The lower end is never below 1, because a stored 0 would switch range control off.
    if (ImGui::SliderInt("Wheel Range", &x, min >= 2 ? min : 1, max, "%d\xc2\xb0",
                         ImGuiSliderFlags_AlwaysClamp)) {
      if (x != m.wheel_range) {
        m.changed = 1;
        m.wheel_range = static_cast<std::uint16_t>(x);
      }
      update_dirty();
    }
    ImGui::PopItemWidth();
  }
  // Closes the inner block first; both conditions must still have the values they had when the
  // blocks were opened.
  if (!enabled) ImGui::EndDisabled();
  if (!usable) ImGui::EndDisabled();
  ImGui::EndTable();
}

} // namespace tvl
