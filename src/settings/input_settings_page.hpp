// The "Input" page: the gamepads and joysticks the program has met, connected or only saved,
// and their bindings edited in four sub-page tabs over working copies of the mapping maps.
#pragma once

#include "core/axis_mapping.hpp"
#include "core/input_config_tables.hpp"
#include "settings/settings_page.hpp"

#include <SDL2/SDL_events.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tvl {

class InputManager;
class InputDevice;

// Response-curve samples of one analog input, recomputed when its mapping changes.
struct AxisResponseGraph {
  AxisMapping sampled{};
  std::array<float, 1024> xs{};
  std::array<float, 1024> ys{};
};

// One row of the device list.
struct InputDeviceEntry {
  std::string name;
  std::string id;
  std::uint8_t type = 0;
  // 2 joystick, 3 gamepad.
  std::uint8_t category = 0;
  // SDL's instance id of the connected device; -1 when not connected (SDL2 numbers from 0).
  std::int32_t instance = -1;
  // Indexed by AxisInput; heap-held so moving entries stays cheap.
  std::shared_ptr<std::array<AxisResponseGraph, 4>> graphs =
      std::make_shared<std::array<AxisResponseGraph, 4>>();
};

// What the input page shares with its sub-pages.
struct InputPageContext {
  InputManager* input = nullptr;
  Config* config = nullptr;
  ImVec2 item_spacing{};
  ImVec2 prompt_button_size{};
  ImVec2 clear_button_size{};
  ImVec2 graph_size{};
  float binding_column_width = 0.0f;
  std::string selected_id;
  std::int32_t selected_instance = -1;
  std::uint8_t selected_type = 0;
  std::uint8_t selected_category = 0;
  bool differs = false;
  // The page's working maps.
  GamepadMappingMap* gamepads = nullptr;
  JoystickMappingMap* joysticks = nullptr;

  void select_entry(const InputDeviceEntry& entry);
  void select_device(const InputDevice& device);
  void update_differs();
};

bool gamepad_mapping_maps_equal(const GamepadMappingMap& a, const GamepadMappingMap& b);
bool joystick_mapping_maps_equal(const JoystickMappingMap& a, const JoystickMappingMap& b);

// The base of the four sub-pages: they edit the mapping the input page hands them.
class InputMappingPage : public PageBase {
public:
  InputMappingPage(UiContext* ctx, const char* name, InputPageContext* context)
      : PageBase(ctx, name, -1), context(context) {}

  void draw() override {}
  void update_dirty() override { context->update_differs(); }

  virtual void on_device_selected() {}
  virtual void draw_gamepad(InputDeviceEntry& entry, GamepadMapping& mapping, std::uint8_t device_type,
                            bool connected, std::int32_t instance, InputDevice* device) = 0;
  virtual void draw_joystick(InputDeviceEntry& entry, JoystickMapping& mapping, std::uint8_t device_type,
                             bool connected, std::int32_t instance, InputDevice* device) = 0;

  InputPageContext* context;
};

class InputSettingsPage final : public SettingsPage {
public:
  InputSettingsPage(UiContext* ctx, Config* config, InputManager* input);
  ~InputSettingsPage() override;

  void load() override;
  void draw() override;
  void commit() override;
  void revert() override { rebuild(); }
  void update_dirty() override;
  bool is_dirty() const override { return context.differs; }

  void rebuild();
  void select_entry(const InputDeviceEntry& entry);
  void merge_new_devices();
  void mark_disconnected(std::int32_t instance);
  void remove_configuration();

  InputManager* input;
  // Guards the device list between the draw and SDL's event watch.
  std::mutex mutex;
  std::size_t known_device_count = 0;
  std::vector<InputDeviceEntry> entries;
  InputPageContext context;
  GamepadMappingMap gamepads;
  JoystickMappingMap joysticks;
  std::vector<std::unique_ptr<InputMappingPage>> sub_pages;

private:
  static int on_sdl_event(void* user_data, SDL_Event* event);
  void notify_device_selected();
  void draw_sub_page_tab(InputMappingPage& page, InputDeviceEntry& entry, std::uint8_t type, bool connected,
                         std::int32_t instance, InputDevice* device);
  bool watching = false;
};

} // namespace tvl
