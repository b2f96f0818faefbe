// The "Game Buttons" and "Navigation Buttons" tabs of the input page: game actions and menu keys
// bound to buttons (and, on joysticks, hat directions).
#include "settings/game_buttons_page.hpp"

#include "input/input_manager.hpp"
#include "settings/input_element_names.hpp"
#include "ui/ui_widgets.hpp"

#include <algorithm>

namespace tvl {

namespace {

// A slot holds a button number in one byte: longer lists are walked only that far.
constexpr std::size_t max_listed_buttons = 256;

// Each array maps a table cell, read left to right and top to bottom, to the number of the action
// shown there. Both hold every number from 0 to 16 once, so only the order differs: action 0 sits
// in cell 5 for gamepads and cell 11 for joysticks. Dropping a number would leave that action
// without a place to be bound.
const std::array<int, 17> gamepad_cells{5, 6, 7, 12, 13, 0, 8, 9, 10, 11, 14, 15, 16, 1, 2, 3, 4};
const std::array<int, 17> joystick_cells{5, 6, 7, 8, 9, 12, 13, 1, 2, 3, 4, 0, 10, 11, 14, 15, 16};

std::string_view action_name(int action) { return game_action_display_name(static_cast<GameAction>(action)); }

// Lays out a margin on either side and, between them, groups of one label column and their slot
// columns. Three groups of three slots make 2 + 3 * 4 = 14 columns; four groups of one slot make
// 10. The caller must call EndTable only when this returns true.
bool begin_slot_table(const char* id, int groups, float label_width, float slot_width, int slots_per_group) {
  if (!ImGui::BeginTable(id, 2 + groups * (1 + slots_per_group))) return false;
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  for (int g = 0; g < groups; ++g) {
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, label_width);
    for (int i = 0; i < slots_per_group; ++i)
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, slot_width);
  }
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  return true;
}

// Leaves the table in the column after the label, so the caller can draw the first slot without
// advancing.
void label_cell(const InputPageContext& context, std::string_view name) {
  ImGui::TableNextColumn();
  ui::pad_to_row_center(context.prompt_button_size.y);
  ui::text_right_aligned(name);
  ImGui::TableNextColumn();
}

bool gamepad_binding_button(const UiContext& ctx, const InputPageContext& context, std::uint8_t type,
                            int button) {
  const char* glyph = gamepad_button_glyph(type, button);
  // A button without a glyph is still drawn, as a question mark in a different font, so that it
  // can be clicked and its name read from the tooltip.
  const bool clicked = glyph != nullptr
                           ? ui::font_button(glyph, ctx.fonts.prompts, context.prompt_button_size)
                           : ui::font_button("?", ctx.fonts.huge, context.prompt_button_size);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(gamepad_button_name(type, button)).c_str());
  return clicked;
}

// "Unset" or "Add" for an empty slot, the binding button for a full one; true when clicked.
bool empty_button(const InputPageContext& context, bool first) {
  const bool clicked = ImGui::Button(first ? "Unset" : "Add", context.prompt_button_size);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add Mapping");
  return clicked;
}

// Returns false for an unbound slot because a disabled button reports no click. The tables rely on
// this: their clear callbacks are never handed an empty slot, whose button number would be -1 on a
// gamepad.
bool clear_button(const InputPageContext& context, bool bound) {
  ImGui::BeginDisabled(!bound);
  const bool clicked = ImGui::Button("Clear", context.clear_button_size);
  ImGui::EndDisabled();
  if (bound && ImGui::IsItemHovered()) ImGui::SetTooltip("Clear Mapping");
  return clicked;
}

// Reads the captured value once the prompt is open; the binding is stored by `store`.
template <class Store>
void capture_prompt(const UiContext& ctx, InputManager& input, std::uint8_t type, std::string_view name,
                    Store&& store) {
  // When the prompt is not showing there is no modal to end, so this returns before end_modal.
  if (!draw_capture_prompt(ctx, input, type, name, 255)) return;
  const std::int32_t captured = input.captured_input.load();
  // A low byte of 0xff means the capture is still waiting; the prompt then stays up and is checked
  // again next frame. The value is loaded once, so the test and the stored binding see the same
  // capture.
  if ((captured & 0xff) != 0xff) {
    store(JoystickBinding::from_captured(captured));
    ImGui::CloseCurrentPopup();
  }
  ui::end_modal();
}

// Must run under the same ImGui id stack as the later capture_prompt call, because a popup's
// identity includes the ids pushed around it. Without an input manager no capture begins, and the
// tables skip the prompt as well.
void open_capture(InputManager* input, std::int32_t instance, std::uint8_t mode) {
  ImGui::OpenPopup("Input Mapping");
  if (input != nullptr) input->begin_binding_capture(instance, mode, capture_kind_button);
}

} // namespace

// Turns the button-to-action list round into a list of buttons per action, in ascending button
// order. If buttons 2 and 7 both carry action 5, its slots begin 2, 7, -1. Buttons beyond the
// available slots stay bound in the mapping but are not listed.
GamepadActionSlots gamepad_action_slots(const GamepadMapping& mapping) {
  GamepadActionSlots slots;
  for (auto& s : slots) s.fill(-1);
  for (int b = 0; b < static_cast<int>(mapping.buttons.size()); ++b) {
    const int a = static_cast<int>(mapping.buttons[static_cast<std::size_t>(b)]);
    // Values outside 0 to 16 have no row in the table and would index past the action slots.
    if (a < 0 || a > 16) continue;
    auto& s = slots[static_cast<std::size_t>(a)];
    auto free = std::find(s.begin(), s.end(), -1);
    if (free != s.end()) *free = b;
  }
  return slots;
}

JoystickActionSlots joystick_action_slots(const JoystickMapping& mapping) {
  JoystickActionSlots slots{};
  auto put = [&](int action, JoystickBinding b) {
    if (action < 0 || action > 16) return;
    auto& s = slots[static_cast<std::size_t>(action)];
    // A free slot is recognised by kind 255, so a default JoystickBinding has to start out with
    // that kind; otherwise nothing could be placed.
    auto free = std::find_if(s.begin(), s.end(), [](const JoystickBinding& x) { return x.kind == 255; });
    if (free != s.end()) *free = b;
  };
  const std::size_t n = std::min(mapping.buttons.size(), max_listed_buttons);
  // Buttons are placed before hats, so hat directions get only the slots that buttons leave free.
  for (std::size_t b = 0; b < n; ++b)
    put(static_cast<int>(mapping.buttons[b]), JoystickBinding{0, static_cast<std::uint8_t>(b), 0});
  // The key packs the hat number in its low byte and the direction above it: 0x0401 splits into
  // hat 1 and direction 4. The clear callback joins the same two values again to find the entry.
  for (const auto& [key, action] : mapping.hats)
    put(static_cast<int>(action),
        JoystickBinding{1, static_cast<std::uint8_t>(key & 0xff), static_cast<std::uint8_t>(key >> 8)});
  return slots;
}

// Gives one button per navigation key, or -1. A later button overwrites an earlier one, so if
// buttons 3 and 9 both carry key 2, the result is 9.
std::array<std::int32_t, 7> gamepad_navigation_buttons(const GamepadMapping& mapping) {
  std::array<std::int32_t, 7> keys;
  keys.fill(-1);
  for (int b = 0; b < static_cast<int>(mapping.nav_buttons.size()); ++b) {
    const int k = static_cast<int>(mapping.nav_buttons[static_cast<std::size_t>(b)]);
    if (k >= 0 && k <= 6) keys[static_cast<std::size_t>(k)] = b;
  }
  return keys;
}

// Here the first match is kept, unlike in the gamepad version: buttons 3 and 9 on the same key
// give 3. Hats are looked at afterwards and fill only keys that have no button, so a key bound to
// both shows its button until that is cleared.
std::array<JoystickBinding, 7> joystick_navigation_bindings(const JoystickMapping& mapping) {
  std::array<JoystickBinding, 7> keys{};
  const std::size_t n = std::min(mapping.nav_buttons.size(), max_listed_buttons);
  for (std::size_t b = 0; b < n; ++b) {
    const int k = static_cast<int>(mapping.nav_buttons[b]);
    if (k >= 0 && k <= 6 && keys[static_cast<std::size_t>(k)].kind == 255)
      keys[static_cast<std::size_t>(k)] = JoystickBinding{0, static_cast<std::uint8_t>(b), 0};
  }
  for (const auto& [key, nav] : mapping.nav_hats) {
    const int k = static_cast<int>(nav);
    if (k >= 0 && k <= 6 && keys[static_cast<std::size_t>(k)].kind == 255)
      keys[static_cast<std::size_t>(k)] =
          JoystickBinding{1, static_cast<std::uint8_t>(key & 0xff), static_cast<std::uint8_t>(key >> 8)};
  }
  return keys;
}

// A button carries one action, so its previous action is overwritten. Other buttons with the same
// action are left alone, which is what allows several bindings per action.
void GameButtonsPage::bind_gamepad_button(GamepadMapping& mapping, GameAction action, int button) {
  if (button < 0 || button >= static_cast<int>(mapping.buttons.size())) return;
  mapping.buttons[static_cast<std::size_t>(button)] = action;
  update_dirty();
}

void GameButtonsPage::bind_joystick_element(JoystickMapping& mapping, GameAction action,
                                            JoystickBinding captured) {
  if (captured.kind == 1) {
    const HatKey key = make_hat_key(captured.number, captured.hat_value);
    // Erasing first makes the new action replace one stored for this hat direction; emplace alone
    // would keep the old entry.
    mapping.hats.erase(key);
    mapping.hats.emplace(key, action);
  } else if (captured.kind == 0) {
    // Grows the list to reach the captured button and leaves the gap unassigned: button 10 on a
    // list of 4 makes 11 entries, with 4 to 9 set to none. The unsigned 1u keeps button 255 from
    // wrapping, giving 256.
    if (captured.number >= mapping.buttons.size())
      mapping.buttons.resize(captured.number + 1u, GameAction::none);
    mapping.buttons[captured.number] = action;
  } else {
    // Other kinds of capture change nothing, so update_dirty is not reached either.
    return;
  }
  update_dirty();
}

// The action table of either device kind: `Slot` is a gamepad button number (-1 empty) or a
// joystick binding; `draw_slot` draws a bound slot's button, `clear` and `bind` change the mapping.
template <class Slots, class Bound, class DrawSlot, class Clear, class Bind>
void GameButtonsPage::draw_action_table(const std::array<int, 17>& cells, const Slots& slots, Bound&& bound,
                                        DrawSlot&& draw_slot, Clear&& clear, Bind&& bind, std::uint8_t type,
                                        bool connected, std::int32_t instance, std::uint8_t mode) {
  const float s = ctx->interface_scale;
  if (!begin_slot_table("ButtonMappings", 3, 100.0f * s, context->binding_column_width, 3)) return;
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    const int action = cells[cell];
    ImGui::PushID(static_cast<int>(cell));
    // Three actions share a row, so cells 0, 3, 6 and so on start a new one and step over the left
    // margin column. The 17 cells fill five rows and leave two actions in the sixth.
    if (cell % 3 == 0) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
    }
    label_cell(*context, action_name(action));
    if (!connected) ImGui::BeginDisabled();
    // The slots were computed before the table began, so a clear or bind in this loop changes the
    // mapping but not what the remaining slots show; the next frame rebuilds them.
    const auto& slot = slots[static_cast<std::size_t>(action)];
    for (std::size_t i = 0; i < 3; ++i) {
      // With n bindings the first n slots show them, slot n offers "Unset" or "Add", the rest stay blank.
      if (i == 0 || bound(slot[i]) || bound(slot[i - 1])) {
        // Together with the cell number this gives each slot its own ids, so opening the capture
        // popup in one slot does not open it in its neighbours.
        ImGui::PushID(static_cast<int>(i));
        const bool clicked = bound(slot[i]) ? draw_slot(slot[i]) : empty_button(*context, i == 0);
        if (clear_button(*context, bound(slot[i]))) {
          clear(slot[i]);
          update_dirty();
        }
        if (clicked) open_capture(context->input, instance, mode);
        // The capture is bound to the action, not to the slot that was clicked. Clicking a slot
        // that shows button 2 and pressing button 7 leaves the action with both buttons.
        if (context->input != nullptr)
          capture_prompt(*ctx, *context->input, type, action_name(action),
                         [&](JoystickBinding captured) { bind(static_cast<GameAction>(action), captured); });
        ImGui::PopID();
      }
      // Blank slots advance too, which keeps the following labels in their columns. The last slot
      // does not, since label_cell moves on by itself.
      if (i < 2) ImGui::TableNextColumn();
    }
    if (!connected) ImGui::EndDisabled();
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void GameButtonsPage::draw_gamepad(InputDeviceEntry&, GamepadMapping& mapping, std::uint8_t type,
                                   bool connected, std::int32_t instance, InputDevice*) {
  // The callbacks hold references to the mapping and the local arguments, which is fine because
  // the table uses them only during this call. Only the captured number matters for a gamepad, and
  // bind_gamepad_button rejects one outside the button list.
  draw_action_table(
      gamepad_cells, gamepad_action_slots(mapping), [](int button) { return button >= 0; },
      [&](int button) { return gamepad_binding_button(*ctx, *context, type, button); },
      [&](int button) { mapping.buttons[static_cast<std::size_t>(button)] = GameAction::none; },
      [&](GameAction action, JoystickBinding b) { bind_gamepad_button(mapping, action, b.number); }, type,
      connected, instance, 3);
  draw_advanced_options(mapping, connected);
}

void GameButtonsPage::draw_joystick(InputDeviceEntry&, JoystickMapping& mapping, std::uint8_t type,
                                    bool connected, std::int32_t instance, InputDevice*) {
  draw_action_table(
      joystick_cells, joystick_action_slots(mapping), [](const JoystickBinding& b) { return b.kind != 255; },
      [&](const JoystickBinding& b) { return draw_joystick_binding_button(*ctx, *context, b); },
      [&](const JoystickBinding& b) {
        if (b.kind == 0 && b.number < mapping.buttons.size()) mapping.buttons[b.number] = GameAction::none;
        // Rebuilds the key from the number and direction that joystick_action_slots split it into,
        // so both must use the same packing.
        if (b.kind == 1) mapping.hats.erase(make_hat_key(b.number, b.hat_value));
      },
      [&](GameAction action, JoystickBinding b) { bind_joystick_element(mapping, action, b); }, type,
      connected, instance, 2);
  draw_advanced_options(mapping, connected);
}

void GameButtonsPage::draw_advanced_options(InputDeviceMapping& mapping, bool connected) {
  ui::section_header(ctx->fonts.regular, "Advanced Options");
  ImGui::BeginDisabled(!connected);
  if (ui::begin_middle_table("Advanced Options", 350.0f * ctx->interface_scale)) {
    ui::middle_row();
    // The checkbox needs a bool while the mapping stores a number, so the value is copied out and
    // written back only on a change. Any nonzero value shows as ticked.
    bool hold = mapping.hold_gear_after_press != 0;
    if (ImGui::Checkbox("Hold Numbered Gear After Pressing", &hold)) {
      mapping.hold_gear_after_press = hold ? 1 : 0;
      update_dirty();
    }
    ui::help_marker(*ctx,
                    {"Enabling this setting will allow a button press to engage a gear and releasing will",
                     "not disengage it. This is useful on controllers or when buttons are used for selecting",
                     "numbered gears.",
                     "If you are using an H-shifter for manual shifting, do not enable this unless you would",
                     "like the car to stay in gear after moving the shifter to neutral."});
    ImGui::EndTable();
  }
  ImGui::EndDisabled();
}

void NavigationButtonsPage::bind_gamepad_button(GamepadMapping& mapping, MenuNavKey key, int button) {
  if (button < 0 || button >= static_cast<int>(mapping.nav_buttons.size())) return;
  // A navigation key belongs to a single button, so it is taken off the others before being
  // stored. The order matters: run afterwards, this loop would wipe the new binding. Moving a key
  // from button 0 to button 3 leaves button 0 with none.
  for (MenuNavKey& k : mapping.nav_buttons)
    if (k == key) k = MenuNavKey::none;
  mapping.nav_buttons[static_cast<std::size_t>(button)] = key;
  update_dirty();
}

void NavigationButtonsPage::bind_joystick_element(JoystickMapping& mapping, MenuNavKey key,
                                                  JoystickBinding captured) {
  if (captured.kind == 1) {
    const HatKey hat = make_hat_key(captured.number, captured.hat_value);
    // Two removals are needed: one frees this hat direction from whatever key it had, the other
    // takes the key off any other direction. Buttons are not touched, so a key can hold a button
    // and a hat direction at once.
    mapping.nav_hats.erase(hat);
    std::erase_if(mapping.nav_hats, [&](const auto& kv) { return kv.second == key; });
    mapping.nav_hats.emplace(hat, key);
  } else if (captured.kind == 0) {
    // Only buttons give up the key here; a hat direction that carries it stays in the mapping.
    for (MenuNavKey& k : mapping.nav_buttons)
      if (k == key) k = MenuNavKey::none;
    if (captured.number >= mapping.nav_buttons.size())
      mapping.nav_buttons.resize(captured.number + 1u, MenuNavKey::none);
    mapping.nav_buttons[captured.number] = key;
  } else {
    return;
  }
  update_dirty();
}

template <class Keys, class Bound, class DrawSlot, class Clear, class Bind>
void NavigationButtonsPage::draw_navigation_table(const Keys& keys, Bound&& bound, DrawSlot&& draw_slot,
                                                  Clear&& clear, Bind&& bind, std::uint8_t type,
                                                  bool connected, std::int32_t instance, std::uint8_t mode) {
  const float s = ctx->interface_scale;
  if (!begin_slot_table("ButtonMappings", 4, 100.0f * s, context->binding_column_width, 1)) return;
  for (int k = 0; k < 7; ++k) {
    ImGui::PushID(k);
    // Four keys fit in a row, so keys 0 to 3 fill the first and 4 to 6 the second.
    if (k == 0 || k == 4) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
    }
    const std::string_view name = menu_nav_display_name(static_cast<MenuNavKey>(k));
    label_cell(*context, name);
    ImGui::BeginDisabled(!connected);
    const auto& slot = keys[static_cast<std::size_t>(k)];
    // With a single slot per key there is nothing to add to, so an empty one is labelled "Unset".
    const bool clicked = bound(slot) ? draw_slot(slot) : empty_button(*context, true);
    // Clearing alters the mapping while the slot keeps its old value, so the row shows the change
    // on the next frame.
    if (clear_button(*context, bound(slot))) {
      clear(slot);
      update_dirty();
    }
    if (clicked) open_capture(context->input, instance, mode);
    if (context->input != nullptr)
      capture_prompt(*ctx, *context->input, type, name,
                     [&](JoystickBinding captured) { bind(static_cast<MenuNavKey>(k), captured); });
    ImGui::EndDisabled();
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void NavigationButtonsPage::draw_gamepad(InputDeviceEntry&, GamepadMapping& mapping, std::uint8_t type,
                                         bool connected, std::int32_t instance, InputDevice*) {
  // The key list is a temporary that lives until the call returns, long enough for the table's
  // reference to it.
  draw_navigation_table(
      gamepad_navigation_buttons(mapping), [](int button) { return button >= 0; },
      [&](int button) { return gamepad_binding_button(*ctx, *context, type, button); },
      [&](int button) { mapping.nav_buttons[static_cast<std::size_t>(button)] = MenuNavKey::none; },
      [&](MenuNavKey key, JoystickBinding b) { bind_gamepad_button(mapping, key, b.number); }, type,
      connected, instance, 3);
}

void NavigationButtonsPage::draw_joystick(InputDeviceEntry&, JoystickMapping& mapping, std::uint8_t type,
                                          bool connected, std::int32_t instance, InputDevice*) {
  draw_navigation_table(
      joystick_navigation_bindings(mapping), [](const JoystickBinding& b) { return b.kind != 255; },
      [&](const JoystickBinding& b) { return draw_joystick_binding_button(*ctx, *context, b); },
      [&](const JoystickBinding& b) {
        // The size check guards the index, and a hat binding is removed by its rebuilt key
        // instead.
        if (b.kind == 0 && b.number < mapping.nav_buttons.size())
          mapping.nav_buttons[b.number] = MenuNavKey::none;
        if (b.kind == 1) mapping.nav_hats.erase(make_hat_key(b.number, b.hat_value));
      },
      [&](MenuNavKey key, JoystickBinding b) { bind_joystick_element(mapping, key, b); }, type, connected,
      instance, 2);
}

} // namespace tvl
