// The input manager with real SDL devices: virtual joysticks and gamepads attached, moved and
// detached; the keyboard through key events; binding capture; gears and force levels.
#include "core/config.hpp"
#include "core/user_folders.hpp"
#include "input/input_manager.hpp"
#include "input/joystick_device.hpp"

#include "support/temp_dir.hpp"

#include <SDL.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include "support/log_capture.hpp"
#include <spdlog/spdlog.h>
#include <sstream>
#include <thread>

namespace {

using tvl::GameAction;
using tvl::MenuNavKey;

// Drives the input manager with virtual SDL devices or hand-built events: handle_event() takes
// them in, and merge_device_states() combines the devices into the shared actions, pedals,
// steering and gear that the tests read. begin_frame() starts a new set of presses and releases,
// so it has to come before a frame's events and the merge after them. Device mappings are stored
// in the config under a vendor-product id before the device appears. The fixture owns SDL, the
// config and the manager, and each test creates its manager once its mappings are in place.
class InputTest : public testing::Test {
protected:
  // The environment variable goes first because SDL has to see it for joystick input to arrive
  // without a focused window, which this test does not have.
  void SetUp() override {
    ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    config = std::make_unique<tvl::Config>(dir / "tarnvale.toml", false);
  }
  // The order is the reverse of creation: the manager was built from the config and works with SDL
  // devices, so it goes first and SDL_Quit() last.
  void TearDown() override {
    manager.reset();
    config.reset();
    SDL_Quit();
  }

  // Delivers every pending SDL event to the manager, as the main loop does, then merges.
  void frame() {
    manager->begin_frame();
    SDL_Event event;
    // Setting a virtual button, hat or axis just stores the new state; pumping updates the
    // joysticks and queues the events for the loop below.
    SDL_PumpEvents();
    while (SDL_PollEvent(&event)) manager->handle_event(event);
    manager->merge_device_states();
  }

  // Returns SDL's device index, which opening and detaching take, while events carry the instance
  // id instead. The vendor and product numbers reappear in hexadecimal as the device id, 0x1234
  // and 0x5678 giving 1234-5678.
  int attach(SDL_JoystickType type, std::uint16_t vendor, std::uint16_t product, int axes, int buttons,
             int hats) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = "Test Device";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    return index;
  }

  tvl::test::TempDir dir{"input"};
  std::unique_ptr<tvl::Config> config;
  std::unique_ptr<tvl::InputManager> manager;
};

} // namespace

TEST_F(InputTest, JoystickButtonsHatsAndAxesBecomeActionsAndValues) {
  tvl::JoystickMapping mapping("Test Device", "1234-5678", tvl::InputDeviceType::wheel_and_pedals);
  mapping.hold_gear_after_press = 0;
  mapping.buttons = {GameAction::accelerator, GameAction::none, GameAction::view2};
  mapping.hats[tvl::make_hat_key(0, tvl::hat_up)] = GameAction::gear1;
  mapping.hats[tvl::make_hat_key(0, tvl::hat_right)] = GameAction::gear2;
  mapping.axes.resize(std::max<std::size_t>(mapping.axes.size(), 1));
  mapping.axes[0] =
      tvl::AxisMapping(tvl::AxisInput::steering,
                       tvl::default_axis_range(tvl::AxisRangeType::negative_to_positive), 1.0f, 0.0f, 0.0f);
  // Button 0 now has two meanings, the accelerator in the game and a menu key under UI focus; the
  // end of this test relies on it.
  mapping.add_default_navigation();
  config->set_joystick_mapping("1234-5678", mapping);
  manager = std::make_unique<tvl::InputManager>(*config);

  int index = attach(SDL_JOYSTICK_TYPE_WHEEL, 0x1234, 0x5678, 2, 12, 1);
  frame();
  ASSERT_EQ(manager->devices.size(), 1u);
  auto& device = *manager->devices[0];
  EXPECT_EQ(device.id, "1234-5678");
  EXPECT_EQ(device.type, tvl::InputDeviceType::wheel_and_pedals);
  EXPECT_EQ(manager->steering_device_type(),
            static_cast<std::uint8_t>(tvl::InputDeviceType::wheel_and_pedals));

  // SDL counts the opens of a joystick and hands back the same object, so this handle changes the
  // very device that the manager reads. It needs its own close.
  SDL_Joystick* js = SDL_JoystickOpen(index);
  ASSERT_NE(js, nullptr);
  SDL_JoystickSetVirtualButton(js, 0, 1);
  frame();
  EXPECT_TRUE(manager->actions_held & action_bit(GameAction::accelerator));
  EXPECT_TRUE(manager->actions_pressed & action_bit(GameAction::accelerator));
  EXPECT_FLOAT_EQ(manager->accelerator, 1.0f);
  SDL_JoystickSetVirtualButton(js, 0, 0);
  frame();
  EXPECT_FALSE(manager->actions_held & action_bit(GameAction::accelerator));
  EXPECT_TRUE(manager->actions_released & action_bit(GameAction::accelerator));
  EXPECT_FLOAT_EQ(manager->accelerator, 0.0f);

  // Hat: centre -> up presses gear1, up -> up-right adds gear2, and a diagonal straight back
  // to centre releases both.
  SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_UP);
  frame();
  EXPECT_EQ(manager->actions_held & (action_bit(GameAction::gear1) | action_bit(GameAction::gear2)),
            action_bit(GameAction::gear1));
  SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_RIGHTUP);
  frame();
  EXPECT_EQ(manager->actions_held & (action_bit(GameAction::gear1) | action_bit(GameAction::gear2)),
            action_bit(GameAction::gear1) | action_bit(GameAction::gear2));
  SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_CENTERED);
  frame();
  EXPECT_EQ(manager->actions_held & (action_bit(GameAction::gear1) | action_bit(GameAction::gear2)), 0u);
  EXPECT_EQ(manager->actions_released & (action_bit(GameAction::gear1) | action_bit(GameAction::gear2)),
            action_bit(GameAction::gear1) | action_bit(GameAction::gear2));

  SDL_JoystickSetVirtualAxis(js, 0, 32767);
  frame();
  EXPECT_NEAR(manager->steering, 1.0f, 1e-3);
  EXPECT_NEAR(manager->read_steering(), 1.0f, 1e-3);
  SDL_JoystickSetVirtualAxis(js, 0, -32768);
  frame();
  EXPECT_NEAR(manager->steering, -1.0f, 1e-3);
  float before = manager->steering;
  frame();
  EXPECT_EQ(manager->steering, before) << "a frame without motion keeps the values";

  // Hats past the eighth are ignored.
  SDL_Event far_hat{};
  far_hat.type = SDL_JOYHATMOTION;
  // The virtual device has a single hat, so the event is built by hand, with the real instance id
  // to reach this device.
  far_hat.jhat.which = device.instance_id;
  far_hat.jhat.hat = 9;
  far_hat.jhat.value = SDL_HAT_UP;
  manager->begin_frame();
  manager->handle_event(far_hat);
  manager->merge_device_states();
  EXPECT_EQ(manager->actions_pressed.load(), 0u);

  // This joystick's mapping does not hold gears: the games follow the held hat instead.
  manager->gear.store(2);
  SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_UP);
  frame();
  // Hat up is bound to gear1, yet the stored gear stays at 2; the flag tells the reader to look at
  // the held actions instead.
  EXPECT_EQ(manager->gear, 2);
  EXPECT_EQ(manager->gear_follows_held_button, 1);
  SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_CENTERED);
  frame();

  // UI mode: the default navigation takes button 0.
  manager->set_ui_focus(1);
  // The axis still stands at -32768, so the zero comes from UI focus and not from a centred wheel.
  EXPECT_EQ(manager->read_steering(), 0.0f);
  SDL_JoystickSetVirtualButton(js, 0, 1);
  frame();
  EXPECT_EQ(manager->nav_pressed, tvl::menu_nav_bit(MenuNavKey::action));
  EXPECT_EQ(manager->actions_held.load(), 0u);
  SDL_JoystickClose(js);

  SDL_JoystickDetachVirtual(index);
  // The removal arrives as an event, so the list empties during this frame and device must not be
  // used after it.
  frame();
  EXPECT_TRUE(manager->devices.empty());
  EXPECT_EQ(manager->read_steering(), 0.0f);
}

TEST_F(InputTest, LaterDeviceWinsAndRemovingTheSteeringDeviceIsSafe) {
  tvl::JoystickMapping mapping("Test Device", "1234-5678", tvl::InputDeviceType::wheel_and_pedals);
  mapping.axes.resize(std::max<std::size_t>(mapping.axes.size(), 1));
  mapping.axes[0] =
      tvl::AxisMapping(tvl::AxisInput::steering,
                       tvl::default_axis_range(tvl::AxisRangeType::negative_to_positive), 1.0f, 0.0f, 0.0f);
  config->set_joystick_mapping("1234-5678", mapping);
  manager = std::make_unique<tvl::InputManager>(*config);
  int first_index = attach(SDL_JOYSTICK_TYPE_WHEEL, 0x1234, 0x5678, 1, 4, 0);
  // A frame after each attach fixes the list order: the first wheel is entry 0 and the second
  // entry 1.
  frame();
  int second_index = attach(SDL_JOYSTICK_TYPE_WHEEL, 0x1234, 0x5678, 1, 4, 0);
  frame();
  ASSERT_EQ(manager->devices.size(), 2u);
  SDL_Joystick* first = SDL_JoystickOpen(first_index);
  SDL_Joystick* second = SDL_JoystickOpen(second_index);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // Both wheels turn in one frame: the later one in the list supplies the value.
  SDL_JoystickSetVirtualAxis(first, 0, 32767);
  SDL_JoystickSetVirtualAxis(second, 0, -32768);
  frame();
  EXPECT_NEAR(manager->steering, -1.0f, 1e-3);
  EXPECT_EQ(manager->steering_device.load(), 1u);

  // A simulation tick keeps reading while the steering wheel is unplugged; afterwards the
  // remaining first wheel answers.
  std::atomic<bool> stop{false};
  // Reads while the main thread removes the device, so the three calls have to cope with a device
  // that disappears between them. From here to join() the checks are EXPECTs, because an ASSERT
  // would return with the thread still joinable and its destructor would end the program.
  std::thread tick([&] {
    while (!stop.load()) {
      manager->read_steering();
      manager->steering_device_type();
      manager->steering_device_force_gains();
    }
  });
  std::string logged;
  const auto second_id = manager->devices[1]->instance_id;
  {
    tvl::test::LogCapture log;
    SDL_JoystickClose(second);
    SDL_JoystickDetachVirtual(second_index);
    frame();
    logged = log.text();
  }
  EXPECT_NE(logged.find(fmt::format("SDL: Joystick({}) - Removed", second_id)), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Gamepad"), std::string::npos) << "a wheel is not a gamepad";
  stop.store(true);
  tick.join();
  ASSERT_EQ(manager->devices.size(), 1u);
  // The first wheel has stood at 32767 since both turned, so its value comes back without new
  // motion. The stored steering index is still 1, past the end of a list of one, which is why the
  // type reads 0.
  EXPECT_NEAR(manager->read_steering(), 1.0f, 1e-3);
  EXPECT_EQ(manager->steering_device_type(), 0) << "the stored index names no device until the next update";
  SDL_JoystickClose(first);
  SDL_JoystickDetachVirtual(first_index);
  frame();
}

TEST_F(InputTest, GamepadGetsItsMappingAndGears) {
  // A stored mapping for this pad: north selects third gear, south shifts up.
  auto stored = tvl::GamepadMapping::make_default("Test Device", "ABCD-0001", tvl::InputDeviceType::standard);
  stored.buttons[tvl::gamepad_button::north] = GameAction::gear3;
  stored.buttons[tvl::gamepad_button::south] = GameAction::gear_up;
  config->set_gamepad_mapping("ABCD-0001", stored);
  manager = std::make_unique<tvl::InputManager>(*config);
  int index = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0xABCD, 0x0001, 6, 15, 0);
  frame();
  ASSERT_EQ(manager->devices.size(), 1u) << "a gamepad is listed once, not also as a joystick";
  auto& device = *manager->devices[0];
  EXPECT_EQ(device.id, "ABCD-0001");
  EXPECT_EQ(static_cast<const tvl::InputDeviceMapping&>(*device.mapping()).name, "Test Device");

  SDL_Joystick* js = SDL_JoystickOpen(index);
  ASSERT_NE(js, nullptr);
  // One frame with the button down and one with it up, so the gear checks below look at what
  // remains after the release.
  auto press = [&](std::size_t button) {
    SDL_JoystickSetVirtualButton(js, static_cast<int>(button), 1);
    frame();
    SDL_JoystickSetVirtualButton(js, static_cast<int>(button), 0);
    frame();
  };
  // Gamepads hold the gear after the press.
  press(tvl::gamepad_button::north);
  EXPECT_EQ(manager->gear, 3);
  EXPECT_EQ(manager->gear_follows_held_button, 0);
  press(tvl::gamepad_button::south);
  EXPECT_EQ(manager->gear, 4);
  press(tvl::gamepad_button::south);
  EXPECT_EQ(manager->gear, 4);

  // Axes in UI mode change nothing.
  manager->set_ui_focus(1);
  SDL_JoystickSetVirtualAxis(js, 0, 32767);
  frame();
  EXPECT_EQ(manager->steering, 0.0f);
  SDL_JoystickClose(js);
  SDL_JoystickDetachVirtual(index);
  frame();
  EXPECT_TRUE(manager->devices.empty());
}

TEST_F(InputTest, WithoutASteeringDeviceTheSteerKeysTurnTheWheel) {
  manager = std::make_unique<tvl::InputManager>(*config);
  auto& keyboard = manager->keyboard();
  keyboard.bindings.bind_key(SDLK_LEFT, GameAction::steer_left);
  keyboard.bindings.bind_key(SDLK_RIGHT, GameAction::steer_right);
  const auto key = [&](Uint32 type, SDL_Keycode code) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.keysym.sym = code;
    // There is no begin_frame() here, so no new frame starts between events; the steering checked
    // below follows the keys held: left -1, both 0, right 1, none 0.
    manager->handle_event(e);
    manager->merge_device_states();
  };
  EXPECT_EQ(manager->read_steering(), 0.0f);
  key(SDL_KEYDOWN, SDLK_LEFT);
  EXPECT_EQ(manager->read_steering(), -1.0f);
  key(SDL_KEYDOWN, SDLK_RIGHT);
  EXPECT_EQ(manager->read_steering(), 0.0f) << "both keys cancel out";
  key(SDL_KEYUP, SDLK_LEFT);
  EXPECT_EQ(manager->read_steering(), 1.0f);
  key(SDL_KEYUP, SDLK_RIGHT);
  EXPECT_EQ(manager->read_steering(), 0.0f);
}

TEST_F(InputTest, KeyboardKeysEscapeAndRepeats) {
  manager = std::make_unique<tvl::InputManager>(*config);
  auto& keyboard = manager->keyboard();
  keyboard.bindings.bind_key(SDLK_a, GameAction::accelerator);
  keyboard.bindings.bind_key(SDLK_PAGEUP, GameAction::gear_up);
  keyboard.bindings.bind_key(SDLK_PAGEDOWN, GameAction::gear_down);
  // Sends just the event and leaves begin_frame() and the merge to the caller, which lets a press
  // and a release fall into the same frame.
  auto key = [&](Uint32 type, SDL_Keycode code, Uint16 mod = 0, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.keysym.sym = code;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    manager->handle_event(e);
  };
  manager->begin_frame();
  key(SDL_KEYDOWN, SDLK_a);
  key(SDL_KEYDOWN, SDLK_a, 0, 1);
  manager->merge_device_states();
  EXPECT_EQ(manager->actions_pressed & action_bit(GameAction::accelerator),
            action_bit(GameAction::accelerator));
  EXPECT_FLOAT_EQ(manager->accelerator, 1.0f) << "a pedal key drives the pedal";
  EXPECT_FLOAT_EQ(keyboard.accelerator, 1.0f);
  manager->begin_frame();
  key(SDL_KEYUP, SDLK_a);
  manager->merge_device_states();
  EXPECT_EQ(manager->actions_held & action_bit(GameAction::accelerator), 0u);
  EXPECT_EQ(manager->accelerator, 0.0f);
  // Pressed and let go within one frame: the pedal ends up, though the press is still seen; let
  // go and pressed again, it ends down.
  manager->begin_frame();
  key(SDL_KEYDOWN, SDLK_a);
  // Presses and held state are separate: this release ends the hold but leaves the press recorded,
  // so a short tap is not lost between two merges.
  key(SDL_KEYUP, SDLK_a);
  manager->merge_device_states();
  EXPECT_EQ(manager->actions_pressed & action_bit(GameAction::accelerator),
            action_bit(GameAction::accelerator));
  EXPECT_EQ(manager->accelerator, 0.0f) << "the key is up at the frame's end";
  manager->begin_frame();
  key(SDL_KEYDOWN, SDLK_a);
  manager->merge_device_states();
  manager->begin_frame();
  key(SDL_KEYUP, SDLK_a);
  key(SDL_KEYDOWN, SDLK_a);
  manager->merge_device_states();
  EXPECT_FLOAT_EQ(manager->accelerator, 1.0f);
  manager->begin_frame();
  key(SDL_KEYUP, SDLK_a);
  manager->merge_device_states();
  EXPECT_EQ(manager->accelerator, 0.0f);

  // A window taking focus lets go of the pedal held in the game, and a release over the window
  // leaves it let go when the game has the focus again.
  manager->begin_frame();
  key(SDL_KEYDOWN, SDLK_a);
  manager->merge_device_states();
  ASSERT_FLOAT_EQ(manager->accelerator, 1.0f);
  manager->set_ui_focus(1);
  manager->begin_frame();
  manager->merge_device_states();
  EXPECT_EQ(manager->accelerator, 0.0f);
  // The release has to be noted even under UI focus; if it were dropped, the pedal could come back
  // to 1.0 when the game regains focus.
  key(SDL_KEYUP, SDLK_a);
  manager->merge_device_states();
  manager->set_ui_focus(0);
  manager->begin_frame();
  manager->merge_device_states();
  EXPECT_EQ(manager->accelerator, 0.0f);

  // Escape: navigation "back" in both modes, but not with Ctrl held; NumLock does not count.
  for (std::uint8_t focus : {0, 1}) {
    manager->set_ui_focus(focus);
    manager->begin_frame();
    // SDL reports NumLock as a modifier bit, so a test for no modifiers at all would reject Escape
    // while it is on.
    key(SDL_KEYDOWN, SDLK_ESCAPE, KMOD_NUM);
    manager->merge_device_states();
    EXPECT_EQ(manager->nav_pressed, tvl::menu_nav_bit(MenuNavKey::back)) << int(focus);
    // Let go first so that the next Escape is a new press, and its missing result is due to Ctrl
    // alone.
    key(SDL_KEYUP, SDLK_ESCAPE);
    manager->begin_frame();
    key(SDL_KEYDOWN, SDLK_ESCAPE, KMOD_LCTRL);
    manager->merge_device_states();
    EXPECT_EQ(manager->nav_pressed, 0) << int(focus);
  }

  // Gear up and down stop at 4 and 0.
  manager->set_ui_focus(0);
  // Six steps are more than the whole range, so the limit is reached from whichever gear in it the
  // manager starts in.
  for (int i = 0; i < 6; ++i) {
    manager->begin_frame();
    key(SDL_KEYDOWN, SDLK_PAGEUP);
    key(SDL_KEYUP, SDLK_PAGEUP);
    manager->merge_device_states();
  }
  EXPECT_EQ(manager->gear, 4);
  for (int i = 0; i < 6; ++i) {
    manager->begin_frame();
    key(SDL_KEYDOWN, SDLK_PAGEDOWN);
    key(SDL_KEYUP, SDLK_PAGEDOWN);
    manager->merge_device_states();
  }
  EXPECT_EQ(manager->gear, 0);
  manager->reset_gear();
  EXPECT_EQ(manager->gear, 1);
  // A held reverse action outranks the stored gear and gives -1; without it the stored 3 passes
  // through.
  EXPECT_EQ(tvl::effective_gear(3, action_bit(GameAction::gear_reverse)), -1);
  EXPECT_EQ(tvl::effective_gear(3, 0), 3);
}

TEST_F(InputTest, BindingCapture) {
  manager = std::make_unique<tvl::InputManager>(*config);
  auto joy_axis = [&](SDL_JoystickID id, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.which = id;
    e.jaxis.axis = 3;
    e.jaxis.value = value;
    manager->handle_event(e);
  };
  // The capture is matched by id, so no device has to be attached. The second argument picks the
  // event source: 2 takes joystick events and 3 gamepad events.
  manager->begin_binding_capture(7, 2, tvl::capture_kind_axis);
  joy_axis(8, 12000); // another device
  joy_axis(7, 8191);  // below the threshold
  joy_axis(7, 24573); // resting at the end of its travel
  joy_axis(7, -32768);
  EXPECT_EQ(manager->captured_input, tvl::no_captured_input);
  joy_axis(7, -10000);
  // The result packs the kind in the low byte (2 for an axis, 0 for a button), the input number in
  // the next and the raw value in the upper 16 bits. Here -10000 is 0xD8F0 and the axis is 3,
  // giving 0xD8F00302.
  EXPECT_EQ(manager->captured_input, 2 | (3 << 8) | (static_cast<std::uint16_t>(-10000) << 16));
  EXPECT_EQ(manager->capture_device, -1);

  // A gamepad axis takes the full travel; joystick events do not pass a gamepad capture.
  manager->begin_binding_capture(7, 3, tvl::capture_kind_axis);
  joy_axis(7, -10000);
  EXPECT_EQ(manager->captured_input, tvl::no_captured_input);
  SDL_Event pad{};
  pad.type = SDL_CONTROLLERAXISMOTION;
  pad.caxis.which = 7;
  pad.caxis.axis = 5;
  pad.caxis.value = -32768;
  manager->handle_event(pad);
  // Packed as before with axis 5 and value 0x8000, so 0x80000502. The same -32768 was refused from
  // a joystick, where it counts as an axis at rest.
  EXPECT_EQ(manager->captured_input, 2 | (5 << 8) | (0x8000 << 16));

  SDL_Event button{};
  button.type = SDL_JOYBUTTONDOWN;
  button.jbutton.which = 7;
  button.jbutton.button = 9;
  manager->begin_binding_capture(7, 2, tvl::capture_kind_button);
  manager->handle_event(button);
  EXPECT_EQ(manager->captured_input, 9 << 8);

  // Returning to game mode cancels a pending capture.
  manager->set_ui_focus(1);
  manager->begin_binding_capture(7, 2, tvl::capture_kind_button);
  manager->set_ui_focus(0);
  EXPECT_EQ(manager->capture_device, -1);
  EXPECT_EQ(manager->capture_kind, tvl::capture_kind_idle);
}

TEST_F(InputTest, NoDevicesAndTheControllerDatabase) {
  // A database beside the executable's folder (share/ next to bin/), not the working directory.
  auto path = tvl::InputManager::controller_database_path();
  EXPECT_EQ(path, tvl::executable_folder() / ".." / "share" / "gamecontrollerdb.txt");
  std::filesystem::create_directories(path.parent_path());
  const char* guid = "03000000aaaa0000bbbb000000000000";
  // The temporary stream closes at the end of this statement, so the line is written out before
  // the manager reads it. SDL skips entries for other platforms, so platform:Linux ties the check
  // to Linux.
  std::ofstream(path) << guid << ",Made Up Pad,a:b0,b:b1,leftx:a0,lefty:a1,platform:Linux,\n";
  manager = std::make_unique<tvl::InputManager>(*config);
  // The mappings were loaded in the constructor, so the file can go, and later tests do not find
  // it.
  std::filesystem::remove(path);
  char* found = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
  ASSERT_NE(found, nullptr);
  EXPECT_NE(std::string(found).find("Made Up Pad"), std::string::npos);
  SDL_free(found);

  EXPECT_EQ(manager->read_steering(), 0.0f);
  EXPECT_EQ(manager->steering_device_type(), 0);
  EXPECT_EQ(manager->steering_device_force_gains(), (std::array<float, 3>{60, 80, 100}));
  manager->update_force_feedback();
}

TEST(ForceFeedback, EffectLevels) {
  // The sign is turned round and the result kept within 16 bits: 0.5 gives -16384, while -1.0
  // would need 32768, one more than fits, and stops at 32767. Levels beyond 1 in size end at the
  // same limits.
  const std::pair<float, std::int16_t> cases[] = {{0.5f, -16384}, {-1.0f, 32767}, {1.0f, -32768},
                                                  {0.0f, 0},      {2.0f, -32768}, {-2.0f, 32767}};
  for (auto [level, expected] : cases) EXPECT_EQ(tvl::force_to_effect_level(level), expected) << level;
}
