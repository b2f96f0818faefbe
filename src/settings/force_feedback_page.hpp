// The "Force Feedback" tab of the input page (joysticks only): force-feedback support, gains and
// the wheel rotation range.
#pragma once

#include "settings/input_settings_page.hpp"

namespace tvl {

class ForceFeedbackPage final : public InputMappingPage {
public:
  ForceFeedbackPage(UiContext* ctx, InputPageContext* context)
      : InputMappingPage(ctx, "Force Feedback", context) {}

  void on_device_selected() override;
  void draw_gamepad(InputDeviceEntry&, GamepadMapping&, std::uint8_t, bool, std::int32_t,
                    InputDevice*) override {}
  void draw_joystick(InputDeviceEntry& entry, JoystickMapping& mapping, std::uint8_t device_type,
                     bool connected, std::int32_t instance, InputDevice* device) override;

  // The slider's value for a stored range within a model's limits.
  static int limited_range(int wheel_range, int min, int max);
};

} // namespace tvl
