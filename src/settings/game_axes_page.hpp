// The "Game Axes" tab of the input page: steering and the pedals bound to axes, with each
// binding's range, dead zones and linearity and its response curve.
#pragma once

#include "settings/input_settings_page.hpp"

namespace tvl {

// Recomputes a graph's 1024 samples when the mapping differs from the one they were made for.
void update_response_graph(AxisResponseGraph& graph, const AxisMapping& mapping, bool joystick);

class GameAxesPage final : public InputMappingPage {
public:
  GameAxesPage(UiContext* ctx, InputPageContext* context) : InputMappingPage(ctx, "Game Axes", context) {}

  void draw_gamepad(InputDeviceEntry& entry, GamepadMapping& mapping, std::uint8_t device_type,
                    bool connected, std::int32_t instance, InputDevice* device) override;
  void draw_joystick(InputDeviceEntry& entry, JoystickMapping& mapping, std::uint8_t device_type,
                     bool connected, std::int32_t instance, InputDevice* device) override;

  void bind_joystick_axis(JoystickMapping& mapping, AxisInput input, int axis, std::int16_t value);
  void bind_gamepad_axis(GamepadMapping& mapping, AxisInput input, int axis, std::int16_t value);

private:
  template <class Mapping>
  void draw_table(InputDeviceEntry& entry, Mapping& mapping, std::uint8_t device_type, bool connected,
                  std::int32_t instance);
};

} // namespace tvl
