// The hub between SDL's input events and everything that reads input: owns the keyboard device
// and the hot-plugged joysticks and gamepads, routes events to them, merges their state once a
// frame and captures bindings for the settings pages.
#pragma once

#include "input/input_device.hpp"
#include "input/keyboard_mouse_device.hpp"

#include <SDL.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace tvl {

class Config;

inline constexpr std::int32_t no_captured_input = 2147483647;
inline constexpr std::uint8_t capture_kind_button = 0;
inline constexpr std::uint8_t capture_kind_hat = 1;
inline constexpr std::uint8_t capture_kind_axis = 2;
inline constexpr std::uint8_t capture_kind_idle = 255;

// -1 for reverse when the action word holds gear_reverse, else the gear.
std::int32_t effective_gear(std::uint8_t gear, std::uint32_t actions);

class InputManager {
public:
  explicit InputManager(Config& config);
  ~InputManager();
  InputManager(const InputManager&) = delete;
  InputManager& operator=(const InputManager&) = delete;

  // Where the controller mapping database is looked for: share/ beside the executable's folder.
  static std::filesystem::path controller_database_path();
  void load_controller_database();

  void begin_frame();
  void handle_event(const SDL_Event& event);
  void merge_device_states();
  void update_force_feedback();
  void set_ui_focus(std::uint8_t focused);

  // Called from the simulation thread; safe against the main thread adding, removing or
  // refreshing devices.
  float read_steering();
  std::uint8_t steering_device_type();
  std::array<float, 3> steering_device_force_gains();
  void reset_gear() { gear.store(1); }

  // A capture lasts only while the popup that asked for it is shown: the popup calls
  // keep_binding_capture every frame it is open, and a capture not kept through a frame is
  // cancelled when the next one begins, however the popup went away.
  void begin_binding_capture(std::int32_t instance_id, std::uint8_t mode, std::uint8_t kind);
  void keep_binding_capture() { capture_kept = true; }
  void cancel_binding_capture();

  // Re-copies every device's bindings from the configuration (after the settings were applied).
  void refresh_device_mappings();

  const std::vector<std::shared_ptr<InputDevice>>& device_list() const { return devices; }
  KeyboardMouseDevice& keyboard() { return *keyboard_mouse; }

  Config& config;
  // Changed only by the main thread; devices_lock guards changes against the simulation
  // thread's steering reads.
  std::vector<std::shared_ptr<InputDevice>> devices;
  std::unique_ptr<KeyboardMouseDevice> keyboard_mouse;
  std::uint32_t accelerator_device = 0;
  std::uint32_t brake_device = 0;
  std::uint32_t clutch_device = 0;
  // Written by the main thread's merge; the simulation thread's steering reads pick their device
  // by it, under devices_lock.
  std::atomic<std::uint32_t> steering_device{0};
  std::uint32_t gear_device = 0;
  // Written by the main thread's merge, read by the simulation thread's ticks.
  std::atomic<std::uint8_t> gear{0};
  std::atomic<std::uint8_t> gear_follows_held_button{0};
  std::atomic<float> accelerator{0.0f};
  std::atomic<float> brake{0.0f};
  std::atomic<float> clutch{0.0f};
  std::atomic<float> steering{0.0f};
  std::atomic<std::uint32_t> actions_held{0};
  // Held now or pressed since the last frame: a button pressed and let go between two frames,
  // which a slow machine's frames can be, still counts for this frame. The one-shot reads of a
  // held button (the pause key, the radio button, the menus' steer keys) take it; the steering,
  // pedals and shifter follow the held word.
  std::atomic<std::uint32_t> actions_active{0};
  std::atomic<std::uint32_t> actions_pressed{0};
  std::atomic<std::uint32_t> actions_released{0};
  std::uint16_t nav_held = 0;
  std::uint16_t nav_pressed = 0;
  std::uint16_t nav_released = 0;
  std::int32_t capture_device = -1;
  std::uint8_t capture_mode = 0;
  std::uint8_t capture_kind = capture_kind_idle;
  // Whether the capture's popup was shown since the frame began.
  bool capture_kept = false;
  // Read by the settings page until it differs from no_captured_input.
  std::atomic<std::int32_t> captured_input{no_captured_input};
  std::atomic<std::uint8_t> ui_focus{0};

private:
  void on_joystick_added(int device_index);
  void on_gamepad_added(int device_index);
  void on_device_removed(SDL_JoystickID id, bool gamepad);
  bool is_new_input_device(SDL_JoystickID id) const;
  bool capture_binding_event(const SDL_Event& event);
  void finish_binding_capture(std::int32_t captured);
  void merge_device_words(const InputDevice& device, std::uint32_t index, std::uint32_t& held,
                          std::uint32_t& pressed, std::uint32_t& released);
  void update_gear(std::uint32_t pressed);
  std::shared_ptr<InputDevice> steering_source();

  // Guards the device list against the simulation thread while the main thread changes it.
  mutable std::mutex devices_lock_;
};

// Re-copies the bindings of every listed device; the input settings page calls it after applying.
void refresh_input_device_mappings(InputManager& manager);

// The one manager the games' simulation ticks read, set when a game boots.
extern std::atomic<InputManager*> game_input;

} // namespace tvl
