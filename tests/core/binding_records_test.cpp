// Binding records and the defaults of new devices.
#include "core/gamepad_mapping.hpp"
#include "core/joystick_mapping.hpp"
#include "core/keyboard_mouse_mapping.hpp"

#include <gtest/gtest.h>

namespace tvl {
namespace {

// A record built without arguments already has sized lists, while make_default adds what depends
// on the device type. A bare record has four navigation buttons, for example, and a flight stick
// from make_default has ten.
TEST(BindingRecords, JoystickDefaults) {
  JoystickMapping unnamed;
  EXPECT_EQ(unnamed.buttons.size(), 24u);
  EXPECT_EQ(unnamed.axes.size(), 4u);
  EXPECT_EQ(unnamed.nav_buttons.size(), 4u);
  EXPECT_EQ(unnamed.force_feedback.enabled, 1);
  EXPECT_EQ(unnamed.hold_gear_after_press, 0);

  // Force feedback follows the device type: 1 for a wheel, 0 for a flight stick. The bare record
  // above also has 1, so make_default has to turn it off for the stick.
  EXPECT_EQ(
      JoystickMapping::make_default("W", "ID", InputDeviceType::wheel_and_pedals).force_feedback.enabled, 1);
  JoystickMapping stick = JoystickMapping::make_default("S", "ID", InputDeviceType::flight_stick);
  EXPECT_EQ(stick.force_feedback.enabled, 0);
  EXPECT_EQ(stick.name, "S");
  EXPECT_EQ(stick.guid, "ID");
  for (GameAction a : stick.buttons) EXPECT_EQ(a, GameAction::none);
  for (const AxisMapping& axis : stick.axes) EXPECT_FALSE(axis.is_set());
  EXPECT_TRUE(stick.hats.empty());
  // This one is an ASSERT because entries up to index 9 are read next, and a shorter list would be
  // read out of bounds.
  ASSERT_EQ(stick.nav_buttons.size(), 10u);
  EXPECT_EQ(stick.nav_buttons[0], MenuNavKey::action);
  EXPECT_EQ(stick.nav_buttons[2], MenuNavKey::back);
  EXPECT_EQ(stick.nav_buttons[9], MenuNavKey::escape);
  // The hat keys double from 256 to 2048 and run clockwise from up. at() throws on a missing key,
  // so an absent binding fails the test instead of being inserted.
  EXPECT_EQ(stick.nav_hats.at(256), MenuNavKey::up);
  EXPECT_EQ(stick.nav_hats.at(512), MenuNavKey::right);
  EXPECT_EQ(stick.nav_hats.at(1024), MenuNavKey::down);
  EXPECT_EQ(stick.nav_hats.at(2048), MenuNavKey::left);

  // The defaults fill gaps only. A list of 12 is not cut to the usual ten, its slot 9 goes from
  // none to escape, and hat 256 keeps the key it had.
  JoystickMapping longer;
  longer.nav_buttons.assign(12, MenuNavKey::none);
  longer.nav_hats[256] = MenuNavKey::escape;
  longer.add_default_navigation();
  EXPECT_EQ(longer.nav_buttons.size(), 12u);
  EXPECT_EQ(longer.nav_buttons[9], MenuNavKey::escape);
  EXPECT_EQ(longer.nav_hats.at(256), MenuNavKey::escape); // already bound: kept
}

TEST(BindingRecords, GamepadDefaults) {
  GamepadMapping empty;
  EXPECT_EQ(empty.hold_gear_after_press, 1);
  for (GameAction a : empty.buttons) EXPECT_EQ(a, GameAction::none);
  for (MenuNavKey k : empty.nav_buttons) EXPECT_EQ(k, MenuNavKey::none);

  GamepadMapping pad = GamepadMapping::make_default("Pad", "ID", InputDeviceType::xbox_one);
  // Game actions and menu navigation are separate tables over the same button numbers: south
  // appears in both, while the D-pad moves through menus and drives nothing.
  EXPECT_EQ(pad.buttons[gamepad_button::south], GameAction::gear_up);
  EXPECT_EQ(pad.buttons[gamepad_button::east], GameAction::gear_reverse);
  EXPECT_EQ(pad.buttons[gamepad_button::start], GameAction::start);
  EXPECT_EQ(pad.buttons[gamepad_button::dpad_down], GameAction::none);
  EXPECT_EQ(pad.nav_buttons[gamepad_button::south], MenuNavKey::action);
  EXPECT_EQ(pad.nav_buttons[gamepad_button::dpad_right], MenuNavKey::right);
  const AxisMapping& steer = pad.axes[gamepad_axis::left_x];
  EXPECT_EQ(steer.input, AxisInput::steering);
  // The negative side has one more step than the positive one (32768 against 32767), yet both ends
  // must give exactly full lock.
  EXPECT_EQ(steer.steering_response(-32768), -1.0f);
  EXPECT_EQ(steer.steering_response(32767), 1.0f);
  // 2.5 % of 32767 is about 819, so 800 still counts as centre and gives exactly zero on either
  // side.
  EXPECT_EQ(steer.steering_response(800), 0.0f); // within 2.5 % of centre
  EXPECT_EQ(steer.steering_response(-800), 0.0f);
  EXPECT_EQ(pad.axes[gamepad_axis::left_trigger].input, AxisInput::brake);
  EXPECT_EQ(pad.axes[gamepad_axis::right_trigger].range_type, AxisRangeType::zero_to_positive);
  EXPECT_FALSE(pad.axes[gamepad_axis::right_y].is_set());
}

TEST(BindingRecords, KeyboardDefaults) {
  KeyboardMouseMapping keys = KeyboardMouseMapping::make_default();
  EXPECT_EQ(keys.hold_gear_after_press, 1);
  // The exact count catches a default that was added, dropped or put on a key already in use, even
  // one not looked up below.
  EXPECT_EQ(keys.key_actions.size(), 26u + 14u);
  EXPECT_EQ(keys.key_action(0x40000062), GameAction::keypad_0);
  EXPECT_EQ(keys.key_action(0x40000061), GameAction::keypad_9);
  EXPECT_EQ(keys.key_action(0x40000063), GameAction::keypad_star);
  EXPECT_EQ(keys.key_action(13), GameAction::keypad_hash);
  // Several keys may lead to one action: 57 is the character '9' and gives the same action as
  // 0x40000061 above.
  EXPECT_EQ(keys.key_action(57), GameAction::keypad_9);
  // Looking up an unbound key gives none; it is not an error.
  EXPECT_EQ(keys.key_action(27), GameAction::none); // Escape belongs to the device itself
  // A new user drives from the keyboard: pedals and wheel on the arrows, the cabinet's buttons
  // on keys of their own, none taken from the keypad.
  const std::pair<std::int32_t, GameAction> driving[] = {{0x40000052, GameAction::accelerator},
                                                         {0x40000051, GameAction::brake},
                                                         {0x40000050, GameAction::steer_left},
                                                         {0x4000004F, GameAction::steer_right},
                                                         {'a', GameAction::gear_up},
                                                         {'z', GameAction::gear_down},
                                                         {'r', GameAction::gear_reverse},
                                                         {'c', GameAction::clutch},
                                                         {0x4000003A, GameAction::view1},
                                                         {0x4000003C, GameAction::view3},
                                                         {' ', GameAction::abort},
                                                         {'m', GameAction::radio},
                                                         {'p', GameAction::start}};
  for (const auto& [key, action] : driving) EXPECT_EQ(keys.key_action(key), action) << key;
  // A key holds one action, so binding 13 again replaces the keypad_hash it had by default.
  keys.bind_key(13, GameAction::quit);
  EXPECT_EQ(keys.key_action(13), GameAction::quit);
}

} // namespace
} // namespace tvl
