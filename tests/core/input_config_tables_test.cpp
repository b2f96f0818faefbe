// The joystick and gamepad tables of the configuration file.
#include "core/input_config_tables.hpp"
#include "core/toml_value.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/log_capture.hpp"

namespace tvl {
namespace {

// Starts from an empty map because read_joystick_mappings leaves records that are already in the
// map as they are.
JoystickMappingMap read_joysticks(const char* text) {
  JoystickMappingMap map;
  read_joystick_mappings(map, parse_toml_text(text).as_table());
  return map;
}

GamepadMappingMap read_gamepads(const char* text) {
  GamepadMappingMap map;
  read_gamepad_mappings(map, parse_toml_text(text).as_table());
  return map;
}

TEST(InputConfigTables, JoystickButtonsAxesAndHats) {
  JoystickMappingMap map = read_joysticks(
      "skipped = 5\n"
      "[046D-C24F]\nname = 'G29'\ntype = 'wheel-and-pedals'\nhold_gear_after_press = true\n"
      "buttons = { 3 = 'gear1', 7 = 'none', 30 = 'abort', 5 = 'Gear2', 6 = 4 }\n"
      "axes = { 0 = { input = 'steering', start = -32768, end = 32767 }, 2 = { input = 'x' } }\n"
      "hats = { 0 = { up = 'view1', sideways = 'view2' }, 00 = { up = 'view3', left = 'radio' } }\n"
      "force-feedback = { enabled = false, wheel_range = 900 }\n");
  // The top-level "skipped = 5" is no table, so it makes no device.
  ASSERT_EQ(map.size(), 1u);
  const JoystickMapping& m = map.at("046D-C24F");
  EXPECT_EQ(m.name, "G29");
  EXPECT_EQ(m.guid, "046D-C24F");
  EXPECT_EQ(m.device_type, InputDeviceType::wheel_and_pedals);
  EXPECT_EQ(m.hold_gear_after_press, 1);
  // The list grows to the highest button index in the file: button 30 needs 31 elements, and the
  // gaps are filled with GameAction::none.
  ASSERT_EQ(m.buttons.size(), 31u);
  EXPECT_EQ(m.buttons[3], GameAction::gear1);
  EXPECT_EQ(m.buttons[7], GameAction::none);
  EXPECT_EQ(m.buttons[30], GameAction::abort);
  // "Gear2" is in the wrong case and button 6 holds a number. Both leave their button at none
  // without affecting the valid entries beside them.
  EXPECT_EQ(m.buttons[5], GameAction::none);
  EXPECT_EQ(m.buttons[6], GameAction::none);
  // There are four axes although the file names only 0 and 2. Axis 2 has an unknown input name, so
  // it counts as unset.
  EXPECT_EQ(m.axes.size(), 4u);
  EXPECT_EQ(m.axes[0].input, AxisInput::steering);
  EXPECT_FALSE(m.axes[2].is_set());
  // "0" and "00" are one hat; the first binding read wins.
  EXPECT_EQ(m.hats.size(), 2u);
  // A hat key is the direction bit times 256 plus the hat index. Up is 1, so hat 0 up is 256; left
  // is 8, so hat 0 left is 2048.
  EXPECT_EQ(m.hats.at(256), GameAction::view1);
  EXPECT_EQ(m.hats.at(2048), GameAction::radio);
  EXPECT_EQ(m.force_feedback.enabled, 0);
  EXPECT_EQ(m.force_feedback.wheel_range, 900);
  // No navigation tables: the default navigation.
  EXPECT_EQ(m.nav_buttons[9], MenuNavKey::escape);
}

TEST(InputConfigTables, JoystickNavigationDefaults) {
  // An empty nav-buttons table counts as no navigation at all, so the ten default buttons are
  // filled in.
  const JoystickMapping empty_nav = read_joysticks("[J]\nnav-buttons = {}\n").at("J");
  EXPECT_EQ(empty_nav.nav_buttons.size(), 10u);
  EXPECT_EQ(empty_nav.name, "Unknown Joystick");
  // One nav-hats table is enough to switch the defaults off: nav_buttons has four elements here,
  // not the default ten.
  const JoystickMapping hats_only = read_joysticks("[J]\nnav-hats = { 1 = { up = 'up' } }\n").at("J");
  EXPECT_EQ(hats_only.nav_buttons.size(), 4u);
  EXPECT_EQ(hats_only.nav_hats.size(), 1u);
  // Hat 1 up is 1 * 256 + 1.
  EXPECT_EQ(hats_only.nav_hats.at(257), MenuNavKey::up);
  // A navigation entry that yields nothing usable, be it an unknown key name or a plain number as
  // in the next case, still leaves nav_hats empty.
  const JoystickMapping invalid = read_joysticks("[J]\nnav-buttons = { 1 = 'nothing' }\n").at("J");
  EXPECT_TRUE(invalid.nav_hats.empty());
  const JoystickMapping not_table = read_joysticks("[J]\nnav-buttons = 3\n").at("J");
  EXPECT_TRUE(not_table.nav_hats.empty());
  const JoystickMapping nav = read_joysticks("[J]\nnav-buttons = { 12 = 'options' }\n").at("J");
  ASSERT_EQ(nav.nav_buttons.size(), 13u);
  EXPECT_EQ(nav.nav_buttons[12], MenuNavKey::escape);
}

TEST(InputConfigTables, MistypedIndexKeysAreSkippedWithAWarning) {
  // The capture has to exist before the tables are read, since the warnings are logged during the
  // read.
  test::LogCapture log;
  // "x1" and "up" do not start with a number and 99999999999 does not fit a 32-bit int. Each one
  // costs only its own entry: button 1 and hat 0 are still read.
  const JoystickMappingMap skipped = read_joysticks(
      "[J]\nbuttons = { x1 = 'gear1', 1 = 'gear4' }\naxes = { 99999999999 = { input = 'brake' } }\n"
      "hats = { up = { up = 'view1' }, 0 = { down = 'view2' } }\n");
  const JoystickMapping& j = skipped.at("J");
  EXPECT_EQ(j.buttons.at(1), GameAction::gear4);
  EXPECT_EQ(j.hats.at(make_hat_key(0, hat_down)), GameAction::view2);
  EXPECT_EQ(j.hats.size(), 1u);
  // A warning names both the key and the dotted path of its table, which lets a user find the
  // entry, and it appears once per bad key.
  for (const char* named :
       {"\"x1\" under J.buttons", "\"99999999999\" under J.axes", "\"up\" under J.hats"}) {
    EXPECT_EQ(log.count(named), 1u) << named;
  }
  // A gamepad's unknown control name is skipped the same way.
  const GamepadMappingMap pads = read_gamepads("[P]\nbuttons = { bogus = 'gear1', a = 'gear2' }\n");
  // The file calls this control "a", while the code indexes it as south.
  EXPECT_EQ(pads.at("P").buttons[gamepad_button::south], GameAction::gear2);
  EXPECT_EQ(log.count("\"bogus\" under P.buttons"), 1u);
  // Index keys convert like stoi: blanks, signs and trailing text; the low 8 bits count.
  JoystickMappingMap map = read_joysticks("[J]\nbuttons = { ' 2x' = 'gear2', '-1' = 'gear3' }\n");
  // ' 2x' converts to 2, as the leading blank and the trailing "x" are ignored.
  EXPECT_EQ(map.at("J").buttons[2], GameAction::gear2);
  // '-1' keeps only its low 8 bits, which are 255, so the list grows to 256 elements.
  ASSERT_EQ(map.at("J").buttons.size(), 256u);
  EXPECT_EQ(map.at("J").buttons[255], GameAction::gear3);
  // A value of another type is skipped before its key is looked at.
  EXPECT_NO_THROW(read_joysticks("[J]\nbuttons = { x = 1 }\n"));
}

TEST(InputConfigTables, GamepadsStartEmpty) {
  GamepadMappingMap map =
      read_gamepads("[P]\nname = 'Pad'\ntype = 'ps4'\n"
                    "[Q]\nbuttons = { a = 'gear_up', nonsense = 'abort', start = 'none' }\n"
                    "axes = { lefttrigger = { input = 'brake', start = 5, end = 9 }, leftx = { input = "
                    "'steering' }, bad = {} }\n"
                    "nav-buttons = { b = 'back' }\nhold_gear_after_press = false\n"
                    "[R]\nnav-buttons = 1\n");
  const GamepadMapping& p = map.at("P");
  EXPECT_EQ(p.device_type, InputDeviceType::ps4);
  // A gamepad read from the file gets no default actions, only default navigation. Without a
  // buttons table all its buttons stay unbound.
  for (GameAction a : p.buttons) EXPECT_EQ(a, GameAction::none);
  EXPECT_EQ(p.nav_buttons[gamepad_button::south], MenuNavKey::action); // default navigation
  const GamepadMapping& q = map.at("Q");
  EXPECT_EQ(q.name, "Unknown Gamepad");
  EXPECT_EQ(q.hold_gear_after_press, 0);
  EXPECT_EQ(q.buttons[gamepad_button::south], GameAction::gear_up);
  EXPECT_EQ(q.buttons[gamepad_button::start], GameAction::none);
  // The file's start = 5 and end = 9 are not used. A gamepad axis takes its range from its kind:
  // triggers run from 0 to 32767, and the left stick's x axis starts at -32768.
  EXPECT_EQ(q.axes[gamepad_axis::left_trigger].start, 0);
  EXPECT_EQ(q.axes[gamepad_axis::left_trigger].end, 32767);
  EXPECT_EQ(q.axes[gamepad_axis::left_x].start, -32768);
  EXPECT_EQ(q.nav_buttons[gamepad_button::east], MenuNavKey::back);
  // A nav-buttons table replaces the default navigation as a whole. It names only "b", so south
  // loses its default action key.
  EXPECT_EQ(q.nav_buttons[gamepad_button::south], MenuNavKey::none);
  // Even a nav-buttons value that is no table turns the defaults off.
  for (MenuNavKey k : map.at("R").nav_buttons) EXPECT_EQ(k, MenuNavKey::none);
}

TEST(InputConfigTables, ExistingRecordsAreNotReplaced) {
  JoystickMappingMap map;
  // The map is filled before the read, so the file's "J" meets a record under the same key and is
  // passed over.
  map.emplace("J", JoystickMapping("Mine", "J", InputDeviceType::guitar));
  read_joystick_mappings(map, parse_toml_text("[J]\nname = 'File'\n").as_table());
  EXPECT_EQ(map.at("J").name, "Mine");
}

TEST(InputConfigTables, JoysticksRoundTripAndKeepUnknownKeys) {
  JoystickMapping m("Wheel", "046D-C24F", InputDeviceType::wheel_and_pedals);
  m.buttons[1] = GameAction::gear_up;
  // The list must be long enough before index 39 is assigned. resize keeps the gear_up binding set
  // on button 1.
  m.buttons.resize(40, GameAction::none);
  m.buttons[39] = GameAction::quit;
  // The range runs backwards, from 32767 down to -32768, and the order of the two ends has to
  // survive the round trip.
  m.axes[1] = AxisMapping(AxisInput::accelerator, {32767, -32768, 65535}, 2.0f, 0.05f, 0.1f);
  m.hats[make_hat_key(1, hat_left)] = GameAction::view3;
  m.nav_buttons[0] = MenuNavKey::action;
  m.nav_hats[make_hat_key(0, hat_down)] = MenuNavKey::down;
  m.force_feedback.global_gain = 55;
  m.force_feedback.wheel_range = 270;
  JoystickMappingMap map{{"046D-C24F", m}};

  // The file being written over mixes three kinds of entry: readable bindings that the record no
  // longer has (button 5, hat 2 up), entries that cannot be read as bindings (note, 'Gear1', axis
  // 2) and foreign keys.
  TomlTable table =
      parse_toml_text("[046D-C24F]\ncomment = 'kept'\nbuttons = { 5 = 'gear4', note = 3, 3 = 'Gear1' }\n"
                      "axes = { 2 = { input = 'nothing' } }\n"
                      "hats = { 2 = { up = 'view1', extra = 1 } }\nforce-feedback = { custom = 1 }\n"
                      "[GONE]\nname = 'old device'\n")
          .as_table();
  write_joystick_mappings(map, table);
  // A device without a record in the map loses its whole table.
  EXPECT_FALSE(table.contains("GONE"));
  const TomlTable& device = table.at("046D-C24F").as_table();
  EXPECT_EQ(device.at("comment").as_string().str, "kept");
  EXPECT_EQ(device.at("type").as_string().str, "wheel-and-pedals");
  const TomlTable& buttons = device.at("buttons").as_table();
  // A binding cleared since the last save is gone; entries the program cannot read stay, a
  // hand-typed action in the wrong case among them.
  EXPECT_FALSE(buttons.contains("5"));
  EXPECT_EQ(buttons.at("note").as_integer(), 3);
  EXPECT_EQ(buttons.at("3").as_string().str, "Gear1");
  EXPECT_EQ(device.at("axes").as_table().at("2").as_table().at("input").as_string().str, "nothing");
  EXPECT_EQ(buttons.at("39").as_string().str, "quit");
  const TomlTable& hats = device.at("hats").as_table();
  // Only the stale direction is removed. The table of hat 2 itself stays because it still holds a
  // key of its own.
  EXPECT_FALSE(hats.at("2").as_table().contains("up"));
  EXPECT_EQ(hats.at("2").as_table().at("extra").as_integer(), 1);
  EXPECT_EQ(hats.at("1").as_table().at("left").as_string().str, "view3");
  EXPECT_EQ(device.at("force-feedback").as_table().at("custom").as_integer(), 1);

  // The entries kept in the file must not change what is read: the record comes back equal to the
  // one written.
  JoystickMappingMap back;
  read_joystick_mappings(back, table);
  EXPECT_EQ(back.at("046D-C24F"), m);
}

TEST(InputConfigTables, GamepadsRoundTrip) {
  GamepadMapping pad = GamepadMapping::make_default("Pad", "045E-028E", InputDeviceType::xbox_360);
  // Clearing east here is what makes the file's b = 'gear_reverse' stale, so the writer has to
  // erase that key and not merely leave it out.
  pad.buttons[gamepad_button::east] = GameAction::none;
  // Button index 25 is spelled "misc6" in the file.
  pad.buttons[25] = GameAction::radio;
  pad.hold_gear_after_press = 0;
  GamepadMappingMap map{{"045E-028E", pad}};
  TomlTable table =
      parse_toml_text("[045E-028E.buttons]\nb = 'gear_reverse'\nmystery = 'abort'\n").as_table();
  write_gamepad_mappings(map, table);
  const TomlTable& device = table.at("045E-028E").as_table();
  EXPECT_FALSE(device.at("buttons").as_table().contains("b"));
  EXPECT_EQ(device.at("buttons").as_table().at("mystery").as_string().str, "abort");
  EXPECT_EQ(device.at("buttons").as_table().at("misc6").as_string().str, "radio");
  // No range is written for a gamepad axis, in line with the reader, which does not take one from
  // the file.
  EXPECT_FALSE(device.at("axes").as_table().at("leftx").as_table().contains("start"));
  GamepadMappingMap back;
  read_gamepad_mappings(back, table);
  EXPECT_EQ(back.at("045E-028E"), pad);
}

TEST(InputConfigTables, HatKeys) {
  // The key is (direction bit << 8) | (hat index & 0xFF), with up 1, right 2, down 4 and left 8.
  // Hat 1 down is 4 * 256 + 1 = 1025.
  EXPECT_EQ(parse_hat_key("0", "up"), std::optional<HatKey>(256));
  EXPECT_EQ(parse_hat_key("0", "right"), std::optional<HatKey>(512));
  EXPECT_EQ(parse_hat_key("1", "down"), std::optional<HatKey>(1025));
  EXPECT_EQ(parse_hat_key("0", "left"), std::optional<HatKey>(2048));
  EXPECT_EQ(parse_hat_key("0", "Up"), std::nullopt);
  // Only the low 8 bits of the index count: 257 becomes 1, so this is the same key as hat 1 up.
  EXPECT_EQ(parse_hat_key("257", "up"), std::optional<HatKey>(257));
}

} // namespace
} // namespace tvl
