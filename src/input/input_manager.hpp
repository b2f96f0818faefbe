// The merged per-frame input state of every device, as the shell and the games read it.
// Only the calls the main loop and the UI layer make exist so far; devices come later.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>

namespace tvl {

class Config;

class InputManager {
public:
  explicit InputManager(Config& config) : config_(&config) {}
  InputManager(const InputManager&) = delete;
  InputManager& operator=(const InputManager&) = delete;

  void begin_frame() {}
  void handle_event(const SDL_Event&) {}
  void merge_device_states() {}
  void update_force_feedback() {}
  void set_ui_focus(bool focus) { ui_focus_ = focus; }

  // GameAction bits held this frame (bit 10 start, bit 11 quit).
  std::uint32_t held_actions() const { return 0; }
  // MenuNavKey bits pressed and released in this frame, merged over every device.
  std::uint32_t nav_pressed() const { return 0; }
  std::uint32_t nav_released() const { return 0; }
  // MenuNavKey bits pressed on the keyboard-and-mouse device alone.
  std::uint32_t keyboard_mouse_nav_pressed() const { return 0; }
  bool ui_focus() const { return ui_focus_; }

private:
  Config* config_;
  bool ui_focus_ = false;
};

} // namespace tvl
