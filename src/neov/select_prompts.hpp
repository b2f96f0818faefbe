// Small fixed panels of the select screens: the keypad plate with the typed phone number, the
// turning-wheel and pedal prompts, and the option icons (catch-up, computer cars, wheel force).
// Positions on the 640 x 480 virtual screen, y up. Main thread only.
#pragma once

#include <cstdint>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

// A frame-by-frame prompt animation: start time, step counter, frame total and direction.
struct PromptAnimation {
  std::int32_t start = 0;
  std::int32_t counter = 0;
  std::int32_t total = 0;
  bool falling = false;
};

struct SelectPromptState {
  // 0 out .. 1 in; the clock of the last keypad key, 0 none.
  float phone_plate = 0.0f;
  std::int32_t last_key_time = 0;
  PromptAnimation wheel;
  PromptAnimation pedal;
  float options_slide = 0.0f;
};
extern SelectPromptState select_prompt_state;
extern std::uint8_t options_panel_shown;

// The options every cabinet starts with: catch-up and computer cars on, wheel force level 1.
inline constexpr std::uint16_t default_options = 0x0103;
inline constexpr std::uint16_t options_mask = 0x0303;

void update_phone_plate(ScreenQuadSink& batcher, std::uint32_t pressed);
void draw_phone_plate_at(ScreenQuadSink& batcher, float position);
void draw_phone_plate(ScreenQuadSink& batcher, float x, float y, float scale, float opacity);
void draw_select_prompts(ScreenQuadSink& batcher, std::uint32_t held);
void draw_wheel_prompt(ScreenQuadSink& batcher);
void draw_pedal_prompt(ScreenQuadSink& batcher);
void reset_wheel_prompt();
// The catch-up, drones and force icons of an options word; x, y in layout units.
void draw_option_icons(ScreenQuadSink& batcher, float x, float y, float slide, float scale,
                       std::uint16_t options, std::uint32_t colour);
// One step of a prompt animation at the clock; a falling total that reaches floor turns to rising
// at floor + 1.
void step_prompt_animation(PromptAnimation& a, std::int32_t clock, std::int32_t floor);

} // namespace tvl::neov
