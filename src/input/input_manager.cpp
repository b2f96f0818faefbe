// The input manager.
#include "input/input_manager.hpp"

#include "core/config.hpp"
#include "core/game_action.hpp"
#include "core/user_folders.hpp"
#include "input/gamepad_device.hpp"
#include "input/joystick_device.hpp"
#include "platform/sdl_input.hpp"

#include <algorithm>
#include <spdlog/spdlog.h>

namespace tvl {

// Collects SDL events into per-device state and merges that state into the words and analog values
// the game reads. In a frame, begin_frame clears the edges, handle_event routes each event, and
// merge_device_states then combines the devices. Device events and list changes belong to the main
// thread, while the simulation thread polls steering under devices_lock_ and reads the merged
// atomics. A binding capture takes matching events ahead of the devices and leaves its result in
// captured_input.
std::atomic<InputManager*> game_input{nullptr};

namespace {
constexpr std::array<float, 3> default_force_gains{60.0f, 80.0f, 100.0f};
// Gear g sits at bit g, which update_gear relies on when it tests 1u << g.
constexpr std::uint32_t gear_bits = 0x1E; // gear1..gear4
constexpr std::uint32_t gear_up_bit = 1u << 12;
constexpr std::uint32_t gear_down_bit = 1u << 13;
} // namespace

// Bit 0 is reverse and overrides the stored gear: gear 3 with bit 0 set gives -1.
std::int32_t effective_gear(std::uint8_t gear, std::uint32_t actions) { return (actions & 1u) ? -1 : gear; }

InputManager::InputManager(Config& config_) : config(config_) {
  keyboard_mouse = std::make_unique<KeyboardMouseDevice>(config, device_mode_game);
  load_controller_database();
}

InputManager::~InputManager() {
  // The games read the attached manager through game_input; a destroyed one must not stay there.
  InputManager* self = this;
  // The exchange succeeds only while the pointer still names this manager, so another one attached
  // since then stays in place.
  game_input.compare_exchange_strong(self, nullptr);
  keyboard_mouse.reset();
  std::lock_guard lock(devices_lock_);
  devices.clear();
}

std::filesystem::path InputManager::controller_database_path() {
  return executable_folder() / ".." / "share" / "gamecontrollerdb.txt";
}

void InputManager::load_controller_database() {
  auto path = controller_database_path();
  // The database is optional; without it SDL's own mappings remain in use.
  if (!path_exists(path)) return;
  int n = SDL_GameControllerAddMappingsFromFile(path.c_str());
  if (n >= 0) spdlog::info("SDL: Loaded {:d} controller mappings", n);
}

void InputManager::begin_frame() {
  if (capture_kind != capture_kind_idle && !capture_kept) cancel_binding_capture();
  capture_kept = false;
  actions_pressed.store(0);
  actions_released.store(0);
  nav_pressed = 0;
  nav_released = 0;
  // The devices' edges go together with the merged ones, or the next merge would report the same
  // presses again.
  keyboard_mouse->clear_frame_edges();
  for (auto& device : devices) device->clear_frame_edges();
}

void InputManager::handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: keyboard_mouse->handle_event(event); return;
    case SDL_JOYDEVICEADDED: on_joystick_added(event.jdevice.which); return;
    case SDL_CONTROLLERDEVICEADDED: on_gamepad_added(event.cdevice.which); return;
    case SDL_JOYDEVICEREMOVED: on_device_removed(event.jdevice.which, false); return;
    case SDL_CONTROLLERDEVICEREMOVED: on_device_removed(event.cdevice.which, true); return;
    default: break;
  }
  // The capture looks first, so the input being bound does not also trigger its current action.
  if (capture_device != -1 && capture_binding_event(event)) return;
  for (auto& device : devices)
    if (device->handle_event(event)) return;
}

bool InputManager::is_new_input_device(SDL_JoystickID id) const {
  if (id == platform::invalid_joystick_id) {
    spdlog::error(
        "SDL: Received an invalid joystick index when attempting to determine if it was already detected: {}",
        id);
    return false;
  }
  for (const auto& device : devices) {
    if (device->instance_id == id) {
      spdlog::warn("SDL: Input({}) - Attempted to add an input device that already existed. Ignoring...", id);
      return false;
    }
  }
  return true;
}

void InputManager::on_joystick_added(int device_index) {
  SDL_JoystickID id = platform::instance_id_for_device_index(device_index);
  // SDL announces a gamepad as a joystick too; those are left to on_gamepad_added. Testing this
  // first also avoids a needless duplicate warning.
  if (SDL_IsGameController(device_index) || !is_new_input_device(id)) return;
  SDL_Joystick* joystick = SDL_JoystickOpen(device_index);
  if (!joystick) {
    spdlog::error("SDL: Error while opening joystick with index {}: {}", id, SDL_GetError());
    return;
  }
  const char* name = SDL_JoystickName(joystick);
  auto type =
      input_device_type_from_sdl_joystick_type(platform::sdl3_joystick_type(SDL_JoystickGetType(joystick)));
  auto device = std::make_shared<JoystickDevice>(config, name ? name : "", joystick, type, ui_focus.load());
  spdlog::info("SDL: Joystick({}) - Available for use (Type: {})", device->instance_id,
               input_device_type_display_name(type));
  // Opening the device is done before locking, so the simulation thread waits only for the list
  // change.
  std::lock_guard lock(devices_lock_);
  devices.push_back(std::move(device));
}

void InputManager::on_gamepad_added(int device_index) {
  SDL_JoystickID id = platform::instance_id_for_device_index(device_index);
  if (!SDL_IsGameController(device_index) || !is_new_input_device(id)) return;
  SDL_GameController* gamepad = SDL_GameControllerOpen(device_index);
  if (!gamepad) {
    spdlog::error("SDL: Error while opening gamepad with index {}: {}", id, SDL_GetError());
    return;
  }
  const char* name = SDL_GameControllerName(gamepad);
  auto type = input_device_type_from_sdl_gamepad_type(
      platform::sdl3_gamepad_type(SDL_GameControllerGetType(gamepad)));
  // The device takes over the handle and closes it. The focus value doubles as its mode, so a pad
  // plugged in while a window has focus starts with navigation.
  auto device = std::make_shared<GamepadDevice>(config, name ? name : "", gamepad, type, ui_focus.load());
  spdlog::info("SDL: Gamepad({}) - Available for use (Type: {})", device->instance_id,
               input_device_type_display_name(type));
  std::lock_guard lock(devices_lock_);
  devices.push_back(std::move(device));
}

void InputManager::on_device_removed(SDL_JoystickID id, bool gamepad) {
  if (id == platform::invalid_joystick_id) return;
  auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d->instance_id == id; });
  if (it == devices.end()) return;
  // SDL2 also sends a controller-removed event, ahead of the joystick one, for joysticks that
  // are not gamepads: leave those to their joystick event so the log names the right kind.
  if (gamepad && !dynamic_cast<const GamepadDevice*>(it->get())) return;
  if (gamepad)
    spdlog::info("SDL: Gamepad({}) - Removed", id);
  else
    spdlog::info("SDL: Joystick({}) - Removed", id);
  // Declared outside the locked block so that the manager's reference is dropped, and the device
  // possibly destroyed, after the lock is released.
  std::shared_ptr<InputDevice> removed;
  {
    // A steering read on the simulation thread holds its own reference; the device is closed
    // and freed only after it lets go.
    std::lock_guard lock(devices_lock_);
    (*it)->close(true);
    removed = std::move(*it);
    devices.erase(it);
  }
}

bool InputManager::capture_binding_event(const SDL_Event& event) {
  const std::uint32_t type = event.type;
  // These checks compare ranges of SDL event types: mode 3 admits only game controller events and
  // mode 2 only joystick events. Other modes pass both kinds on to the switch.
  if (capture_mode == 3 && !(type >= SDL_CONTROLLERAXISMOTION && type < SDL_FINGERDOWN)) return false;
  if (capture_mode == 2 && !(type >= SDL_JOYAXISMOTION && type < SDL_CONTROLLERAXISMOTION)) return false;
  // The result is 32 bits wide because -32768 has no positive 16-bit counterpart; it comes out as
  // 32768.
  auto magnitude = [](std::int16_t v) {
    return v < 0 ? -static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v);
  };
  switch (type) {
    case SDL_JOYAXISMOTION: {
      const auto& e = event.jaxis;
      std::int32_t m = magnitude(e.value);
      // The lower limit ignores small movements around the centre. The upper one ignores an axis
      // near either end: 10000 is captured, while 32767 and -32768 are not.
      if (e.which != capture_device || capture_kind != capture_kind_axis || m < 8192 || m >= 24573)
        return false;
      // The low byte is the kind, the next byte the axis, and the upper half the raw value. Axis 1
      // at -16384 gives 0xC0000102, and reading the upper half as a signed 16-bit number restores
      // the sign.
      finish_binding_capture(2 | (e.axis << 8) | (static_cast<std::uint16_t>(e.value) << 16));
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const auto& e = event.caxis;
      // There is no upper limit here, so a trigger pulled fully to 32767 is captured.
      if (e.which != capture_device || capture_kind != capture_kind_axis || magnitude(e.value) < 8192)
        return false;
      finish_binding_capture(2 | (e.axis << 8) | (static_cast<std::uint16_t>(e.value) << 16));
      return true;
    }
    case SDL_JOYHATMOTION: {
      const auto& e = event.jhat;
      // A hat direction can also satisfy a button capture.
      if (e.which != capture_device ||
          (capture_kind != capture_kind_button && capture_kind != capture_kind_hat))
        return false;
      // Kind 1, then the hat, then its direction: hat 0 pushed up (SDL value 1) gives 0x10001.
      finish_binding_capture(1 | (e.hat << 8) | (e.value << 16));
      return true;
    }
    case SDL_JOYBUTTONDOWN: {
      const auto& e = event.jbutton;
      if (e.which != capture_device || capture_kind != capture_kind_button) return false;
      // Buttons are kind 0, so only the second byte is filled: button 5 gives 0x500.
      finish_binding_capture(e.button << 8);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
      const auto& e = event.cbutton;
      if (e.which != capture_device || capture_kind != capture_kind_button) return false;
      finish_binding_capture(e.button << 8);
      return true;
    }
    default: return false;
  }
}

void InputManager::finish_binding_capture(std::int32_t captured) {
  // A real result cannot equal no_captured_input, whose low byte is 0xFF while a captured kind is
  // 0, 1 or 2.
  captured_input.store(captured);
  capture_device = -1;
  capture_mode = 0;
  // Going idle also keeps the result: begin_frame cancels only a running capture, and cancelling
  // would wipe captured_input before the settings page reads it.
  capture_kind = capture_kind_idle;
}

void InputManager::begin_binding_capture(std::int32_t instance_id, std::uint8_t mode, std::uint8_t kind) {
  // Counts as kept from the start, so the next begin_frame does not cancel a capture that has only
  // just begun.
  capture_kept = true;
  capture_device = instance_id;
  capture_mode = mode;
  capture_kind = kind;
  // Removes an earlier result that could be mistaken for the answer to this capture.
  captured_input.store(no_captured_input);
}

void InputManager::cancel_binding_capture() {
  capture_device = -1;
  capture_mode = 0;
  capture_kind = capture_kind_idle;
  captured_input.store(no_captured_input);
}

void InputManager::merge_device_words(const InputDevice& device, std::uint32_t index, std::uint32_t& held,
                                      std::uint32_t& pressed, std::uint32_t& released) {
  // Remembers who pressed a gear, so update_gear can look up that device's hold setting. When
  // several did in one frame, the last one merged wins.
  if (device.actions_pressed & gear_bits) gear_device = index;
  held |= device.actions_held;
  pressed |= device.actions_pressed;
  released |= device.actions_released;
  nav_held |= device.nav_held;
  nav_pressed |= device.nav_pressed;
  nav_released |= device.nav_released;
}

void InputManager::merge_device_states() {
  std::uint32_t held = 0;
  // The edges build on the stored words, so a second merge before the next begin_frame loses none.
  // The held words start from zero, so a released button disappears.
  std::uint32_t pressed = actions_pressed.load();
  std::uint32_t released = actions_released.load();
  nav_held = 0;
  for (std::size_t i = 0; i < devices.size(); ++i)
    merge_device_words(*devices[i], static_cast<std::uint32_t>(i), held, pressed, released);
  // The keyboard has no slot in the list; this index fails update_gear's range check, so a gear
  // key leaves the hold setting unchanged.
  merge_device_words(*keyboard_mouse, 0xFFFFFFFFu, held, pressed, released);
  actions_held.store(held);
  actions_active.store(held | pressed);
  actions_pressed.store(pressed);
  actions_released.store(released);
  // With focus on a window the bits are still merged, but analog values and gear stay untouched.
  if (ui_focus.load() != 0) return;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const InputDevice& d = *devices[i];
    const auto index = static_cast<std::uint32_t>(i);
    // Only devices that flagged an update write a value, so an idle controller does not pull the
    // pedal to 0. If devices 0 and 1 both flag it, device 1 wins.
    if (d.axes_updated & axis_bit_accelerator) {
      accelerator.store(d.accelerator);
      accelerator_device = index;
    }
    if (d.axes_updated & axis_bit_brake) {
      brake.store(d.brake);
      brake_device = index;
    }
    if (d.axes_updated & axis_bit_clutch) {
      clutch.store(d.clutch);
      clutch_device = index;
    }
    if (d.axes_updated & axis_bit_steering) {
      steering.store(d.steering);
      // This also selects the device that read_steering polls from now on.
      steering_device = index;
    }
  }
  // Pedal keys drive too: a key pressed or released this frame sets its pedal after the devices.
  const InputDevice& keys = *keyboard_mouse;
  if (keys.axes_updated & axis_bit_accelerator) accelerator.store(keys.accelerator);
  if (keys.axes_updated & axis_bit_brake) brake.store(keys.brake);
  if (keys.axes_updated & axis_bit_clutch) clutch.store(keys.clutch);
  update_gear(pressed);
}

void InputManager::update_gear(std::uint32_t pressed) {
  if (pressed & gear_bits) {
    if (!devices.empty() && gear_device < devices.size()) {
      if (const InputDeviceMapping* mapping = devices[gear_device]->mapping())
        gear_follows_held_button.store(mapping->hold_gear_after_press ? 0 : 1);
    }
    // The gear is stored here only when it should stay after the button is let go; otherwise this
    // function leaves it alone.
    if (gear_follows_held_button.load() == 0) {
      // Counting down makes the highest gear win: pressed bits 2 and 3 (0x0C) select gear 3.
      for (std::uint8_t g = 4; g >= 1; --g) {
        if (pressed & (1u << g)) {
          gear.store(g);
          break;
        }
      }
    }
  } else if (pressed & gear_up_bit) {
    // A sequential shift has no button to keep holding, so the gear switches to staying where it
    // is put.
    gear_follows_held_button.store(0);
    // Shifting stops at the ends: up from 4 stays at 4, and down from 1 gives 0 and stays there.
    gear.store(static_cast<std::uint8_t>(std::min(gear.load() + 1, 4)));
  } else if (pressed & gear_down_bit) {
    gear_follows_held_button.store(0);
    gear.store(static_cast<std::uint8_t>(std::max(gear.load() - 1, 0)));
  }
}

std::shared_ptr<InputDevice> InputManager::steering_source() {
  if (devices.empty()) return nullptr;
  const std::uint32_t index = steering_device.load();
  // An index past the end, possible after a removal, falls back to the first device. Callers hold
  // devices_lock_, which keeps the list from changing under this lookup.
  return devices[index < devices.size() ? index : 0];
}

float InputManager::read_steering() {
  if (ui_focus.load() == 1) return 0.0f;
  // Held across the read: the main thread cannot close, free or re-map the device meanwhile.
  std::lock_guard lock(devices_lock_);
  auto device = steering_source();
  if (!device) {
    // Without a steering device the steer keys turn the wheel fully either way.
    const std::uint32_t held = actions_held.load();
    const bool left = (held & input_bit(static_cast<std::int32_t>(GameAction::steer_left))) != 0;
    const bool right = (held & input_bit(static_cast<std::int32_t>(GameAction::steer_right))) != 0;
    // Both keys held together cancel out to 0.
    const float value = left == right ? 0.0f : (left ? -1.0f : 1.0f);
    steering.store(value);
    return value;
  }
  float value = device->read_steering();
  steering.store(value);
  return value;
}

std::uint8_t InputManager::steering_device_type() {
  std::lock_guard lock(devices_lock_);
  const std::uint32_t index = steering_device.load();
  // Unlike steering_source there is no fallback to the first device; a stale index reports 0.
  if (index >= devices.size()) return 0;
  return static_cast<std::uint8_t>(devices[index]->type);
}

std::array<float, 3> InputManager::steering_device_force_gains() {
  std::lock_guard lock(devices_lock_);
  auto device = steering_source();
  return device ? device->force_gains : default_force_gains;
}

void InputManager::update_force_feedback() {
  if (const std::uint32_t index = steering_device.load(); index < devices.size())
    devices[index]->update_force_feedback();
}

void InputManager::set_ui_focus(std::uint8_t focused) {
  // A repeated call with the same focus must not drop pedals and buttons that are still held.
  if (focused == ui_focus.load()) return;
  ui_focus.store(focused);
  // The game runs on behind a window; the merge takes no axes while the window has focus, so the
  // pedals and wheel are let go here as the devices let go of theirs: a pedal key released over the
  // pause menu must not leave the car at full throttle behind it.
  accelerator.store(0.0f);
  brake.store(0.0f);
  clutch.store(0.0f);
  steering.store(0.0f);
  // This empties the words of the side that gains the input. The other side's held word clears at
  // the next merge, which rebuilds it from devices that set_mode has emptied.
  if (focused & 1) {
    nav_held = nav_pressed = nav_released = 0;
  } else {
    actions_held.store(0);
    actions_pressed.store(0);
    actions_released.store(0);
  }
  // Focus values 0 and 1 match device_mode_game and device_mode_ui, so they are passed on
  // unchanged.
  keyboard_mouse->set_mode(focused);
  for (auto& device : devices) device->set_mode(focused);
  if (focused == 0) cancel_binding_capture();
}

void refresh_input_device_mappings(InputManager& manager) { manager.refresh_device_mappings(); }

void InputManager::refresh_device_mappings() {
  // The simulation thread may be reading a device's bindings and steering axis, so both must
  // change under the lock.
  std::lock_guard lock(devices_lock_);
  for (auto& device : devices) device->refresh_mapping();
}

} // namespace tvl
