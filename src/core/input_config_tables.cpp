// The joystick and gamepad tables of the configuration file: reading them into binding records
// and merging the records back.
#include "core/input_config_tables.hpp"

#include "core/toml_value.hpp"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

namespace tvl {
namespace {

// Turns each device's table into a binding record keyed by device id, and on saving lays the
// records over a copy of what the table already held. Reading skips a bad entry and carries on
// with the rest. Writing first drops the entries the reader would accept and then adds the current
// bindings, so cleared bindings disappear while text the reader cannot use stays. This works only
// as long as the drop tests use the same parse functions and axis flags as the reader.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> hat_directions = {
    {{"up", hat_up}, {"right", hat_right}, {"down", hat_down}, {"left", hat_left}}};

// Index keys convert like std::stoi (leading blanks and a sign accepted, trailing text ignored);
// the low 8 bits are the index. Nothing for a key that is not a number or out of int's range.
std::optional<std::uint8_t> try_index_key(const std::string& key) {
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good key.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(key.c_str(), &end, 10);
  // An end pointer still at the start means no digits were found. The int limits matter where long
  // is wider than int and strtol itself reports no overflow.
  if (end == key.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    return std::nullopt;
  }
  // The result is at most 255, which keeps the lists built by grow_and_set to 256 entries. "3abc"
  // gives 3.
  return static_cast<std::uint8_t>(value);
}

// The index of a binding key being read; a mistyped key loses only its own entry, with a warning
// that names it, and the rest of the device's bindings stay.
std::optional<std::uint8_t> read_index_key(const std::string& key, std::string_view device,
                                           std::string_view table) {
  std::optional<std::uint8_t> index = try_index_key(key);
  if (!index) {
    spdlog::warn("Skipping \"{}\" under {}.{} in the configuration file: not a control number", key, device,
                 table);
  }
  return index;
}

// The same for a gamepad's control names.
template <typename Parse>
auto read_control_name(const std::string& key, Parse parse, std::string_view device, std::string_view table) {
  // The parser returns an optional, and an empty one is passed on after the warning so that the
  // caller skips the entry.
  auto control = parse(key);
  if (!control) {
    spdlog::warn("Skipping \"{}\" under {}.{} in the configuration file: not a control name", key, device,
                 table);
  }
  return control;
}

// Only an exact match counts: a value that is not one of the four directions gives an empty name,
// which write_hat_table skips.
std::string_view direction_name(std::uint8_t bit) {
  for (const auto& [name, b] : hat_directions) {
    if (b == bit) return name;
  }
  return {};
}

template <typename T>
void grow_and_set(std::vector<T>& list, std::size_t index, T value, T fill) {
  // Entries can arrive in any index order. Setting index 5 in an empty list makes it six long with
  // 0..4 holding fill; a later index 2 replaces its filler without resizing.
  if (list.size() <= index) list.resize(index + 1, fill);
  list[index] = value;
}

template <typename Key, typename Parse>
void read_hat_table(std::unordered_map<HatKey, Key>& out, const TomlTable& hats, Parse parse,
                    std::string_view device, std::string_view table) {
  for (const auto& [hat_index, directions] : hats) {
    // The index is checked here, outside the inner loop, so a mistyped hat key is warned about
    // once and not once per direction. parse_hat_key converts it again below.
    if (!directions.is_table() || !read_index_key(hat_index, device, table)) continue;
    for (const auto& [direction, value] : directions.as_table()) {
      if (!value.is_string()) continue;
      std::optional<HatKey> key = parse_hat_key(hat_index, direction);
      if (!key) continue;
      Key bound = parse(value.as_string().str);
      // Both enums passed as Key use -1 for none, so this one test serves actions and navigation
      // keys alike.
      if (static_cast<int>(bound) == -1) continue;
      // Different key texts can name the same hat, such as "0" and "00"; the binding met first is
      // kept.
      out.try_emplace(*key, bound);
    }
  }
}

// A value that is present but not a table counts as neither missing nor empty.
bool missing_or_empty_table(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  return v == nullptr || (v->is_table() && v->as_table().empty());
}

// Whether the reader takes an entry of a binding table as a binding.
using ReadsAsBinding = std::function<bool(const std::string& key, const TomlValue& value)>;

// Removes the entries of a binding table that the reader takes as bindings, so that a binding
// cleared since the last save does not come back; entries it cannot read (a mistyped key or
// action name) stay as the user typed them.
void drop_bindings(TomlTable& table, const ReadsAsBinding& reads_as_binding) {
  for (auto it = table.begin(); it != table.end();) {
    if (reads_as_binding(it->first, it->second)) {
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
      it = table.erase(it);
    } else {
      ++it;
    }
  }
}

bool is_index_key(const std::string& key) { return try_index_key(key).has_value(); }

// A string naming something the program knows, under a key the reader accepts.
template <typename Parse>
ReadsAsBinding names_binding(const std::function<bool(const std::string&)>& key_ok, Parse parse) {
  // Both functions are captured by copy because the returned test is used after this call has
  // ended.
  return [key_ok, parse](const std::string& key, const TomlValue& value) {
    // An entry reading "none" or an unknown name parses to -1, so it does not count as a binding
    // and is left in the table.
    return value.is_string() && key_ok(key) && static_cast<int>(parse(value.as_string().str)) != -1;
  };
}

template <typename Key, typename Name, typename Parse>
void write_hat_table(const std::unordered_map<HatKey, Key>& bindings, TomlTable& hats, Name name,
                     Parse parse) {
  // The direction is what is being tested here; "0" merely supplies an index that always parses.
  const ReadsAsBinding hat_binding =
      names_binding([](const std::string& d) { return parse_hat_key("0", d).has_value(); }, parse);
  // Works in three passes: drop the old readable directions, write the current ones, then remove
  // hat tables left empty. Hats under a key that is not a number are skipped by the first and last
  // pass.
  for (auto& [hat_index, directions] : hats) {
    if (!directions.is_table() || !is_index_key(hat_index)) continue;
    drop_bindings(directions.as_table(), hat_binding);
  }
  for (const auto& [key, bound] : bindings) {
    // A hat key carries the direction in the byte above the hat index, so the shift yields the
    // direction and the 0xff mask below the index.
    std::string_view direction = direction_name(static_cast<std::uint8_t>(key >> 8));
    if (direction.empty() || static_cast<int>(bound) == -1) continue;
    TomlTable& directions = toml_ensure_table(hats, std::to_string(key & 0xff));
    directions[std::string(direction)] = TomlValue(std::string(name(bound)));
  }
  // An empty hat table left behind would make "nav-hats" look filled to read_joystick_mappings,
  // which would then not add the default navigation.
  for (auto it = hats.begin(); it != hats.end();) {
    if (it->second.is_table() && it->second.as_table().empty() && is_index_key(it->first)) {
      it = hats.erase(it);
    } else {
      ++it;
    }
  }
}

// Whatever has no record under its id is removed, so a device deleted from the mappings also
// leaves the file.
template <typename Map>
void drop_unlisted_devices(const Map& mappings, TomlTable& table) {
  for (auto it = table.begin(); it != table.end();) {
    if (!mappings.contains(it->first)) {
      it = table.erase(it);
    } else {
      ++it;
    }
  }
}

} // namespace

// Direction names must match exactly, including case; either part failing gives no key.
std::optional<HatKey> parse_hat_key(std::string_view hat_index, std::string_view direction) {
  const std::optional<std::uint8_t> index = try_index_key(std::string(hat_index));
  if (!index) return std::nullopt;
  for (const auto& [name, bit] : hat_directions) {
    if (name == direction) return make_hat_key(*index, bit);
  }
  return std::nullopt;
}

void read_joystick_mappings(JoystickMappingMap& mappings, const TomlTable& table) {
  for (const auto& [id, value] : table) {
    if (!value.is_table()) continue;
    const TomlTable& device = value.as_table();
    auto [name, type] = read_device_name_and_type(device, "Unknown Joystick");
    JoystickMapping mapping(std::move(name), id, type);
    read_hold_gear_after_press(mapping, device);

    if (const TomlTable* buttons = toml_table(device, "buttons")) {
      for (const auto& [key, v] : *buttons) {
        if (!v.is_string()) continue;
        // The index is read before the action is checked, so a mistyped key is reported even when
        // its action name is unknown as well.
        const std::optional<std::uint8_t> index = read_index_key(key, id, "buttons");
        GameAction action = parse_game_action_key(v.as_string().str);
        if (!index || action == GameAction::none) continue;
        grow_and_set(mapping.buttons, *index, action, GameAction::none);
      }
    }
    if (const TomlTable* axes = toml_table(device, "axes")) {
      for (const auto& [key, v] : *axes) {
        if (!v.is_table()) continue;
        const std::optional<std::uint8_t> index = read_index_key(key, id, "axes");
        if (!index) continue;
        AxisMapping axis;
        // The two flags must equal those write_joystick_mappings gives to names_axis; otherwise
        // saving would judge an axis table differently from reading.
        AxisMapping::read_toml(axis, v.as_table(), true, true);
        // An axis that comes out unset is not stored, so it does not lengthen the list.
        if (!axis.is_set()) continue;
        grow_and_set(mapping.axes, *index, axis, AxisMapping{});
      }
    }
    if (const TomlTable* hats = toml_table(device, "hats")) {
      read_hat_table(mapping.hats, *hats, parse_game_action_key, id, "hats");
    }
    if (const TomlTable* nav = toml_table(device, "nav-buttons")) {
      for (const auto& [key, v] : *nav) {
        if (!v.is_string()) continue;
        const std::optional<std::uint8_t> index = read_index_key(key, id, "nav-buttons");
        MenuNavKey nav_key = parse_menu_nav_key(v.as_string().str);
        if (!index || nav_key == MenuNavKey::none) continue;
        grow_and_set(mapping.nav_buttons, *index, nav_key, MenuNavKey::none);
      }
    }
    if (const TomlTable* nav_hats = toml_table(device, "nav-hats")) {
      read_hat_table(mapping.nav_hats, *nav_hats, parse_menu_nav_key, id, "nav-hats");
    }
    // Default navigation is added only if both tables are missing or empty. A joystick with
    // navigation on its hats alone keeps just that.
    if (missing_or_empty_table(device, "nav-buttons") && missing_or_empty_table(device, "nav-hats")) {
      mapping.add_default_navigation();
    }
    if (const TomlTable* ff = toml_table(device, "force-feedback")) {
      ForceFeedbackSettings::read_toml(mapping.force_feedback, *ff);
    }
    // An id that already has a record keeps it, and the one read here is discarded.
    mappings.try_emplace(id, std::move(mapping));
  }
}

// Follows the joystick reader, but controls are keyed by name and land in fixed arrays, so nothing
// has to grow and an unknown name cannot become an index.
void read_gamepad_mappings(GamepadMappingMap& mappings, const TomlTable& table) {
  for (const auto& [id, value] : table) {
    if (!value.is_table()) continue;
    const TomlTable& device = value.as_table();
    auto [name, type] = read_device_name_and_type(device, "Unknown Gamepad");
    GamepadMapping mapping(std::move(name), id, type);
    read_hold_gear_after_press(mapping, device);

    if (const TomlTable* buttons = toml_table(device, "buttons")) {
      for (const auto& [key, v] : *buttons) {
        if (!v.is_string()) continue;
        auto button = read_control_name(key, parse_gamepad_button_name, id, "buttons");
        if (!button) continue;
        GameAction action = parse_game_action_key(v.as_string().str);
        if (action == GameAction::none) continue;
        mapping.buttons[*button] = action;
      }
    }
    if (const TomlTable* axes = toml_table(device, "axes")) {
      for (const auto& [key, v] : *axes) {
        if (!v.is_table()) continue;
        auto axis_index = read_control_name(key, parse_gamepad_axis_name, id, "axes");
        if (!axis_index) continue;
        // Triggers get false for the full-range default and sticks true; full_range_default in
        // write_gamepad_mappings draws the same line.
        const bool trigger =
            *axis_index == gamepad_axis::left_trigger || *axis_index == gamepad_axis::right_trigger;
        AxisMapping axis;
        AxisMapping::read_toml(axis, v.as_table(), false, !trigger);
        if (!axis.is_set()) continue;
        mapping.axes[*axis_index] = axis;
      }
    }
    const TomlValue* nav = toml_find(device, "nav-buttons");
    // A table with at least one entry suppresses the defaults, even if none of its entries can be
    // read.
    if (nav == nullptr || (nav->is_table() && nav->as_table().empty())) {
      mapping.add_default_navigation();
    } else if (nav->is_table()) {
      for (const auto& [key, v] : nav->as_table()) {
        if (!v.is_string()) continue;
        auto button = read_control_name(key, parse_gamepad_button_name, id, "nav-buttons");
        if (!button) continue;
        // An unknown text stores none, which is what the constructor had put there.
        mapping.nav_buttons[*button] = parse_menu_nav_key(v.as_string().str);
      }
    }
    mappings.try_emplace(id, std::move(mapping));
  }
}

// An axis table the reader takes as a set axis, under a key it accepts.
ReadsAsBinding names_axis(const std::function<bool(const std::string&)>& key_ok, bool has_range,
                          const std::function<bool(const std::string&)>& full_range_default) {
  // Captures by copy, since the two functions passed in may be temporaries that are gone when the
  // test runs.
  return [=](const std::string& key, const TomlValue& value) {
    if (!value.is_table() || !key_ok(key)) return false;
    // Runs the real reader on a scratch axis, so what counts as set is decided in one place for
    // loading and saving.
    AxisMapping axis;
    AxisMapping::read_toml(axis, value.as_table(), has_range, full_range_default(key));
    return axis.is_set();
  };
}

void write_joystick_mappings(const JoystickMappingMap& mappings, TomlTable& table) {
  const ReadsAsBinding button_binding = names_binding(is_index_key, parse_game_action_key);
  const ReadsAsBinding axis_binding = names_axis(is_index_key, true, [](const std::string&) { return true; });
  const ReadsAsBinding nav_binding = names_binding(is_index_key, parse_menu_nav_key);
  for (const auto& [id, mapping] : mappings) {
    // Works on a copy that keeps entries this code does not know. The copy replaces the original
    // only at the end of the loop body, so if a key name throws midway, this device's old table is
    // still whole.
    TomlTable device = toml_table_copy(table, id);

    TomlTable& buttons = toml_ensure_table(device, "buttons");
    // Dropping has to come before writing, because the new entries would pass the same test and be
    // removed.
    drop_bindings(buttons, button_binding);
    for (std::size_t i = 0; i < mapping.buttons.size(); ++i) {
      if (mapping.buttons[i] == GameAction::none) continue;
      // The position in the list is the key, so the button at index 3 is written under "3";
      // unbound positions are left out.
      buttons[std::to_string(i)] = TomlValue(std::string(game_action_key_name(mapping.buttons[i])));
    }

    TomlTable& axes = toml_ensure_table(device, "axes");
    drop_bindings(axes, axis_binding);
    for (std::size_t i = 0; i < mapping.axes.size(); ++i) {
      if (!mapping.axes[i].is_set()) continue;
      AxisMapping::write_toml(axes[std::to_string(i)], mapping.axes[i], true);
    }

    // The name function and the parse function must belong to the same enum: one writes the texts,
    // the other recognises the old ones to drop.
    write_hat_table(mapping.hats, toml_ensure_table(device, "hats"), game_action_key_name,
                    parse_game_action_key);

    TomlTable& nav = toml_ensure_table(device, "nav-buttons");
    // With no navigation bound and nothing unreadable kept, this table ends up empty, which the
    // reader takes as a request for the defaults if "nav-hats" is empty too.
    drop_bindings(nav, nav_binding);
    for (std::size_t i = 0; i < mapping.nav_buttons.size(); ++i) {
      if (mapping.nav_buttons[i] == MenuNavKey::none) continue;
      nav[std::to_string(i)] = TomlValue(std::string(menu_nav_key_name(mapping.nav_buttons[i])));
    }

    write_hat_table(mapping.nav_hats, toml_ensure_table(device, "nav-hats"), menu_nav_key_name,
                    parse_menu_nav_key);

    ForceFeedbackSettings::write_toml(mapping.force_feedback, toml_ensure_table(device, "force-feedback"));
    mapping.write_toml(device);
    table[id] = TomlValue(std::move(device));
  }
  // Runs after the loop, when the mapped ids have their new tables and only entries without a
  // record are left to remove.
  drop_unlisted_devices(mappings, table);
}

void write_gamepad_mappings(const GamepadMappingMap& mappings, TomlTable& table) {
  // names_binding and names_axis want a yes or no for a key, so these reduce the parsers' optional
  // index to whether there is one.
  const auto is_button = [](const std::string& key) { return parse_gamepad_button_name(key).has_value(); };
  const auto is_axis = [](const std::string& key) { return parse_gamepad_axis_name(key).has_value(); };
  // Triggers run over half the range by default, sticks over the whole.
  const auto full_range_default = [](const std::string& key) {
    const auto axis = parse_gamepad_axis_name(key);
    // An unknown name compares unequal to both triggers and would give true, but names_axis has
    // already turned such keys away.
    return !(axis == gamepad_axis::left_trigger || axis == gamepad_axis::right_trigger);
  };
  const ReadsAsBinding button_binding = names_binding(is_button, parse_game_action_key);
  const ReadsAsBinding axis_binding = names_axis(is_axis, false, full_range_default);
  const ReadsAsBinding nav_binding = names_binding(is_button, parse_menu_nav_key);
  for (const auto& [id, mapping] : mappings) {
    // As with joysticks, edits go to a copy that is stored once the device is complete.
    TomlTable device = toml_table_copy(table, id);

    TomlTable& buttons = toml_ensure_table(device, "buttons");
    drop_bindings(buttons, button_binding);
    for (std::size_t i = 0; i < mapping.buttons.size(); ++i) {
      if (mapping.buttons[i] == GameAction::none) continue;
      // The button array and the name table both have 26 entries, so each index in this loop has a
      // name.
      buttons[std::string(gamepad_button_name(i))] =
          TomlValue(std::string(game_action_key_name(mapping.buttons[i])));
    }

    TomlTable& axes = toml_ensure_table(device, "axes");
    drop_bindings(axes, axis_binding);
    for (std::size_t i = 0; i < mapping.axes.size(); ++i) {
      if (!mapping.axes[i].is_set()) continue;
      // The false matches the reader's flag for gamepads, where joystick axes use true.
      AxisMapping::write_toml(axes[std::string(gamepad_axis_name(i))], mapping.axes[i], false);
    }

    TomlTable& nav = toml_ensure_table(device, "nav-buttons");
    drop_bindings(nav, nav_binding);
    for (std::size_t i = 0; i < mapping.nav_buttons.size(); ++i) {
      if (mapping.nav_buttons[i] == MenuNavKey::none) continue;
      nav[std::string(gamepad_button_name(i))] =
          TomlValue(std::string(menu_nav_key_name(mapping.nav_buttons[i])));
    }

    mapping.write_toml(device);
    table[id] = TomlValue(std::move(device));
  }
  drop_unlisted_devices(mappings, table);
}

} // namespace tvl
