// The "Game Axes" tab of the input page: steering and the pedals bound to axes, with each
// binding's range, dead zones and linearity and its response curve.
#include "settings/game_axes_page.hpp"

#include "input/input_manager.hpp"
#include "settings/curve_plot.hpp"
#include "settings/input_capture_popups.hpp"
#include "settings/input_element_names.hpp"
#include "ui/ui_widgets.hpp"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>
#include <fmt/format.h>

#include <cmath>
#include <type_traits>

namespace tvl {

namespace {

// Draws one table row for steering and each pedal, and changes the device mapping directly as the
// user edits it. Both device kinds run through one template, which each frame looks up the axis
// that carries the row's input, draws the binding button, sliders and graph for it, and feeds the
// live axis value into the plot. A click leads to a capture prompt; once the input manager holds a
// captured value, a bind method unpacked for that device kind stores it. Changes to the mapping
// are followed by update_dirty, and the graph is resampled only when the curve's own values
// differ.
constexpr std::array<AxisInput, 4> rows{AxisInput::steering, AxisInput::accelerator, AxisInput::brake,
                                        AxisInput::clutch};

AxisMapping unbound(AxisInput input) { return AxisMapping(input, AxisRange{0, 0, 0}, 1.0f, 0.0f, 0.0f); }

// Compares the values the sampled curve is taken to depend on. The floats are compared exactly,
// which works because the remembered mapping is a plain copy of the one last sampled. A new field
// that alters the response has to be added here, or the graph would keep showing the old curve.
bool same_curve(const AxisMapping& a, const AxisMapping& b) {
  return a.input == b.input && a.range_type == b.range_type && a.is_pedal == b.is_pedal &&
         a.start == b.start && a.end == b.end && a.rest_deadzone == b.rest_deadzone &&
         a.end_deadzone == b.end_deadzone && a.linearity == b.linearity;
}

// The highest-numbered axis carrying the input; -1 when none.
template <class Axes>
int bound_axis(const Axes& axes, AxisInput input) {
  int found = -1;
  // The loop runs on after a match, so the last one wins: with the brake on axes 1 and 4 the row
  // shows axis 4, and once that is cleared the next frame shows axis 1.
  for (std::size_t a = 0; a < axes.size(); ++a)
    if (axes[a].input == input) found = static_cast<int>(a);
  return found;
}

void help(const UiContext& ctx, bool joystick, const char* first, const char* pedal_js, const char* steer_js,
          const char* pedal_gp, const char* steer_gp) {
  if (joystick)
    ui::help_marker(ctx, {first, pedal_js, steer_js});
  else
    ui::help_marker(ctx, {first, pedal_gp, steer_gp});
}

} // namespace

// Walks 1024 evenly spaced positions along the plot, turns each into the raw axis value that would
// produce it, and runs that through the mapping's own response function. The curve therefore
// follows the same calculation as the live marker in draw_table.
void update_response_graph(AxisResponseGraph& g, const AxisMapping& m, bool joystick) {
  if (same_curve(g.sampled, m)) return;
  const bool steering = m.input == AxisInput::steering;
  for (int i = 0; i < 1024; ++i) {
    // The two factors are 2/1023 and 1/1023, so index 0 gives t = -1 and u = 0, and index 1023
    // brings both to about 1. Two-sided ranges use t, one-sided ranges use u.
    const float t = static_cast<float>(i) * 0.0019550342f - 1.0f;
    const float u = static_cast<float>(i) * 0.0009775171f;
    float x = 0.0f;
    float y = 0.0f;
    if (joystick) {
      const float s = m.start, e = m.end;
      float raw = 0.0f;
      if (m.range_type == AxisRangeType::zero_to_positive) {
        x = u;
        raw = std::trunc((steering ? e : std::abs(e)) * x);
      } else if (m.range_type == AxisRangeType::negative_to_positive) {
        x = t;
        const float bound = t < 0.0f ? s : e;
        raw = std::trunc((steering ? bound : std::abs(bound)) * t);
      } else {
        x = t;
        // This range runs backwards, so the bounds swap sides and t is negated. For a pedal with
        // start 32767 and end -32768, t = -1 samples raw 32768 and t = 1 samples raw -32767, which
        // puts high raw values on the left of the plot.
        const float bound = t < 0.0f ? e : s;
        raw = std::trunc((steering ? bound : std::abs(bound)) * -t);
      }
      // Steering loses its sign here so that both directions plot upwards from zero; draw_table
      // puts the sign back for the text only.
      y = steering ? std::abs(m.steering_response(static_cast<std::int32_t>(raw)))
                   : m.pedal_response(static_cast<std::int32_t>(raw));
    } else if (steering) {
      x = t;
      const float raw = std::trunc(x * (t < 0.0f ? -32768.0f : 32767.0f));
      y = std::abs(m.steering_response(static_cast<std::int32_t>(raw)));
    } else {
      // A gamepad pedal is sampled over the non-negative half only. Index 511, for example, gives
      // u of about 0.4995 and raw 16367.
      x = u;
      y = m.pedal_response(static_cast<std::int32_t>(std::trunc(x * 32767.0f)));
    }
    g.xs[static_cast<std::size_t>(i)] = x;
    g.ys[static_cast<std::size_t>(i)] = y;
  }
  // Remembering the mapping comes last and is what lets the next frame return early.
  g.sampled = m;
}

void GameAxesPage::bind_joystick_axis(JoystickMapping& mapping, AxisInput input, int axis,
                                      std::int16_t value) {
  if (axis < 0) return;
  const auto a = static_cast<std::size_t>(axis);
  if (a < mapping.axes.size()) mapping.axes[a] = unbound(AxisInput::none);
  // The sign of the captured value picks the direction, with opposite sense for steering and
  // pedals. A steering value of 20000 gives -32768 to 32767, while the same value on a pedal gives
  // 32767 to -32768. Zero counts as negative.
  const bool flipped = (value > 0) != (input == AxisInput::steering);
  const AxisRange range = flipped ? AxisRange{32767, -32768, static_cast<std::uint32_t>(-1)}
                                  : AxisRange{-32768, 32767, static_cast<std::uint32_t>(-1)};
  // Grows the list just far enough, filling gaps with entries that carry no input. Capturing axis
  // 5 on a list of 2 makes it 6 long, with 2 to 4 left unbound.
  if (a >= mapping.axes.size()) mapping.axes.resize(a + 1, unbound(AxisInput::none));
  mapping.axes[a] = AxisMapping(input, range, 1.0f, 0.0f, 0.0f);
  update_dirty();
}

void GameAxesPage::bind_gamepad_axis(GamepadMapping& mapping, AxisInput input, int axis, std::int16_t value) {
  if (axis < 0 || axis >= static_cast<int>(mapping.axes.size())) return;
  // The target axis is released before the search, so the loop below can only find the input on a
  // different axis. Whatever this axis carried before loses its binding: putting the brake on the
  // clutch's axis leaves the clutch unset.
  mapping.axes[static_cast<std::size_t>(axis)].input = AxisInput::none;
  for (AxisMapping& m : mapping.axes) {
    if (m.input == input) {
      m.input = AxisInput::none;
      break;
    }
  }
  const bool steering = input == AxisInput::steering;
  AxisRange range;
  // Steering spans the whole axis in either direction, whereas a pedal starts at 0 and uses only
  // the half the captured value lies in. A pedal captured at -9000 therefore gets 0 to -32768.
  if (value > 0)
    range = steering ? AxisRange{-32768, 32767, static_cast<std::uint32_t>(-1)} : AxisRange{0, 32767, 32767};
  else
    range = steering ? AxisRange{32767, -32768, static_cast<std::uint32_t>(-1)}
                     : AxisRange{0, -32768, static_cast<std::uint32_t>(-32768)};
  mapping.axes[static_cast<std::size_t>(axis)] = AxisMapping(input, range, 1.0f, 0.0f, 0.0f);
  update_dirty();
}

void GameAxesPage::draw_gamepad(InputDeviceEntry& entry, GamepadMapping& mapping, std::uint8_t type,
                                bool connected, std::int32_t instance, InputDevice*) {
  draw_table(entry, mapping, type, connected, instance);
}

void GameAxesPage::draw_joystick(InputDeviceEntry& entry, JoystickMapping& mapping, std::uint8_t type,
                                 bool connected, std::int32_t instance, InputDevice*) {
  draw_table(entry, mapping, type, connected, instance);
}

template <class Mapping>
void GameAxesPage::draw_table(InputDeviceEntry& entry, Mapping& mapping, std::uint8_t type, bool connected,
                              std::int32_t instance) {
  constexpr bool joystick = std::is_same_v<Mapping, JoystickMapping>;
  const float s = ctx->interface_scale;
  if (!ImGui::BeginTable("AxisMappings", 6)) return;
  // The thin outer columns are margins. With weights 0.01, 1, 1 and 0.01, the settings and graph
  // columns each take about 49.5% of the width left over by the two fixed columns.
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 0.01f);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 100.0f * s);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, context->binding_column_width);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 0.01f);

  for (std::size_t row = 0; row < rows.size(); ++row) {
    const AxisInput input = rows[row];
    const int axis = bound_axis(mapping.axes, input);
    const bool bound = axis >= 0;
    // An unbound row still needs values for its sliders and graph, so it gets a throwaway mapping.
    // For a bound row the reference points into the device mapping, and slider edits land there
    // without being copied back.
    AxisMapping temporary = unbound(input);
    AxisMapping& shown = bound ? mapping.axes[static_cast<std::size_t>(axis)] : temporary;
    const std::string_view input_name = axis_input_display_name(input);

    // The rows reuse the same widget labels and popup names; the row number keeps their ImGui ids
    // apart.
    ImGui::PushID(static_cast<int>(row));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    ui::pad_to_row_center(context->prompt_button_size.y);
    ui::text_right_aligned(input_name);
    ImGui::TableNextColumn();
    if (!connected) ImGui::BeginDisabled();

    bool clicked = false;
    if (!bound) {
      clicked = ImGui::Button("Unset", context->prompt_button_size);
    } else if constexpr (joystick) {
      const ImVec2 p = ui::frame_content_position(*ctx, ImVec2(4.0f, 3.0f));
      clicked = ui::font_button(prompt_glyph(0xE98C).data(), ctx->fonts.prompts, context->prompt_button_size);
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", std::string(joystick_axis_label(static_cast<unsigned>(axis))).c_str());
      // The axis number is painted over the button, so the layout cursor is saved after the
      // button, moved back onto it, and then restored. Without the restore the next widget would
      // be placed relative to the number.
      const ImVec2 after = ImGui::GetCursorPos();
      ImGui::SetCursorScreenPos(p);
      ImGui::PushFont(ctx->fonts.prompts);
      ui::text(joystick_number_glyph(static_cast<unsigned>(axis)));
      ImGui::PopFont();
      ImGui::SetCursorPos(after);
    } else {
      clicked = ui::font_button(std::string(gamepad_axis_glyph(type, axis)).c_str(), ctx->fonts.prompts,
                                context->prompt_button_size);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(gamepad_axis_name(type, axis)).c_str());
    }
    InputManager* manager = context->input;
    if (clicked) {
      // A joystick goes through a preparation popup and no capture is begun here, while a gamepad
      // opens the prompt and starts capturing at once.
      if constexpr (joystick) {
        ImGui::OpenPopup("Input Mapping Prep");
      } else {
        ImGui::OpenPopup("Input Mapping");
        if (manager != nullptr) manager->begin_binding_capture(instance, 3, capture_kind_axis);
      }
    }
    if (manager != nullptr) {
      if constexpr (joystick) draw_axis_capture_prep(*ctx, *manager, type, instance);
      if (draw_capture_prompt(*ctx, *manager, type, input_name, static_cast<std::uint8_t>(input))) {
        const std::int32_t captured = manager->captured_input.load();
        // A low byte of 0xff means nothing has been captured yet, and the prompt stays open.
        // Otherwise bits 8 to 15 hold the axis and the top 16 bits its signed value: 0x80000200 is
        // axis 2 at -32768.
        if ((captured & 0xff) != 0xff) {
          const int captured_axis = (captured >> 8) & 0xff;
          const auto value = static_cast<std::int16_t>((captured >> 16) & 0xffff);
          if constexpr (joystick)
            bind_joystick_axis(mapping, input, captured_axis, value);
          else
            bind_gamepad_axis(mapping, input, captured_axis, value);
          ImGui::CloseCurrentPopup();
        }
        ui::end_modal();
      }
    }
    // A disabled button never reports a click, which keeps the axis number -1 of an unbound row
    // from being used as an index below.
    ImGui::BeginDisabled(!bound);
    if (ImGui::Button("Clear", context->clear_button_size)) {
      if constexpr (joystick)
        mapping.axes[static_cast<std::size_t>(axis)] = unbound(AxisInput::none);
      else
        mapping.axes[static_cast<std::size_t>(axis)].input = AxisInput::none;
      update_dirty();
    }
    ImGui::EndDisabled();
    if (bound && ImGui::IsItemHovered()) ImGui::SetTooltip("Clear Mapping");
    // Decided once per row, so that the matching EndDisabled further down stays balanced. A
    // disconnected device needs no second level, as its whole row is already disabled.
    const bool row_disabled = !bound && connected;
    if (row_disabled) ImGui::BeginDisabled();

    ImGui::TableNextColumn();
    ui::push_item_width(s, 1.0f);
    if constexpr (joystick) {
      if (ImGui::BeginCombo("Range Type", std::string(axis_range_type_name(shown.range_type)).c_str())) {
        // Steering is offered only the range types numbered 0 and 1; pedals also get number 2.
        const int items = input == AxisInput::steering ? 2 : 3;
        for (int k = 0; k < items; ++k) {
          const auto kind = static_cast<AxisRangeType>(k);
          if (ImGui::Selectable(std::string(axis_range_type_name(kind)).c_str(), kind == shown.range_type)) {
            // Choosing a type swaps in that type's default range but carries over linearity and
            // both dead zones. Picking the type already selected does the same, so a range set by
            // capture is replaced.
            shown = AxisMapping(input, default_axis_range(kind), shown.linearity, shown.rest_deadzone,
                                shown.end_deadzone);
            update_dirty();
          }
        }
        ImGui::EndCombo();
      }
      ui::help_marker(
          *ctx,
          {"The range input type determines how input is mapped and normalized to something usable by",
           "the game. This is customizable for when the mapping feature doesn't guess this correctly."});
    }
    if (ui::percent_slider("Rest Deadzone", &shown.rest_deadzone, 0.0f, 1.0f, 0.001f)) update_dirty();
    help(*ctx, joystick,
         "The \"rest\" deadzone value indicates the amount of input range to ignore at the start of input.",
         "For a pedal, this deadzone starts from fully released and ends when the input is slightly pressed.",
         "For a steering wheel, this deadzone starts when the steering is centered until turned slightly "
         "left or right.",
         "For a trigger, this deadzone starts from fully released and ends when the input is slightly "
         "pressed.",
         "For an analog stick, this would start when untouched until moved slightly in a given direction.");
    if (ui::percent_slider("End Deadzone", &shown.end_deadzone, 0.0f, 1.0f, 0.001f)) update_dirty();
    help(*ctx, joystick,
         "The \"end\" deadzone value indicates the amount of the input range to ignore towards the end of "
         "input.",
         "For a pedal, this deadzone would start when the input is almost fully depressed.",
         "For a steering wheel, this deadzone would start when almost fully turning left or fully turning "
         "right.",
         "For a trigger, this deadzone would start when the input is almost fully depressed.",
         "For an analog stick, this deadzone would start when almost fully turning left or fully turning "
         "right.");
    // The clamp flag also holds values typed into the slider to 0.2 through 5.
    if (ImGui::SliderFloat("Linearity", &shown.linearity, 0.2f, 5.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp))
      update_dirty();
    ImGui::PopItemWidth();

    ImGui::TableNextColumn();
    // Graphs are kept per input, not per axis, so rebinding an input reuses its graph. Updating
    // after the sliders lets an edit show in the same frame.
    AxisResponseGraph& graph = (*entry.graphs)[static_cast<std::size_t>(input)];
    update_response_graph(graph, shown, joystick);
    int raw = 0;
    float x = 0.0f, y = 0.0f;
    if (bound && connected) {
      if constexpr (joystick) {
        raw = SDL_JoystickGetAxis(SDL_JoystickFromInstanceID(instance), axis);
        // Each side is divided by its own bound, and a zero bound yields 0 instead of a division
        // by zero. With start -32768, raw -16384 gives x = -0.5; with the reversed range 32767 to
        // -32768, raw 16384 gives -0.5 as well.
        if (shown.range_type == AxisRangeType::zero_to_positive || raw >= 0)
          x = shown.end != 0 ? static_cast<float>(raw) / shown.end : 0.0f;
        else
          x = shown.start != 0 ? -(static_cast<float>(raw) / shown.start) : 0.0f;
      } else {
        raw = SDL_GameControllerGetAxis(SDL_GameControllerFromInstanceID(instance),
                                        static_cast<SDL_GameControllerAxis>(axis));
        x = static_cast<float>(raw) / 32767.0f;
      }
      y = input == AxisInput::steering ? std::abs(shown.steering_response(raw)) : shown.pedal_response(raw);
    }
    ui::curve_plot("##Graph", context->graph_size, graph.xs.data(), graph.ys.data(), 1024,
                   bound && connected ? std::optional<ImVec2>(ImVec2(x, y)) : std::nullopt, s);
    // Gives the steering output the sign of its input, after the plot has used the unsigned value.
    // Skipping zero avoids printing "-0.0000".
    if (input == AxisInput::steering && x < 0.0f && y != 0.0f) y = -y;
    if constexpr (joystick)
      ui::text(fmt::format("Raw Input: {:d} - Normalized Input: {:.4f} - Output: {:.4f}", raw, x, y));
    else
      ui::text(fmt::format("Input: {:.4f} - Output: {:.4f} - Difference: {:.4f}", x, y,
                           std::abs(std::abs(x) - std::abs(y))));

    if (row_disabled) ImGui::EndDisabled();
    if (!connected) ImGui::EndDisabled();
    ImGui::PopID();
  }
  ImGui::EndTable();
}

} // namespace tvl
