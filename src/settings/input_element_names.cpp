// Names and prompt-font glyphs of the elements of gamepads and joysticks.
#include "settings/input_element_names.hpp"

#include "settings/input_element_name_tables.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <string>

namespace tvl {

namespace {

using namespace input_names;

// Picks the row of button_names for a device type. Types 14 and 15 have separate rows, as do 16,
// 17 and 19. Family 3 shares row 6, and every type outside the families reads row 0. A result of
// -1 means no row, which gamepad_button_name turns into "Unknown".
int button_name_column(std::uint8_t type) {
  switch (gamepad_label_family(type)) {
    case 1: return type == 14 ? 1 : (type == 15 ? 2 : -1);
    case 2: return type == 16 ? 3 : (type == 17 ? 4 : (type == 19 ? 5 : -1));
    case 3: return 6;
    default: return 0;
  }
}

// Picks the row of button_glyphs, whose rows are numbered differently from button_names, so the
// two column functions are not interchangeable. Type 15 has no row of its own here and shares row
// 0 with the generic pads, while types 20 to 22 split off from type 18.
int button_glyph_column(std::uint8_t type) {
  switch (gamepad_label_family(type)) {
    case 2: return type == 16 ? 2 : (type == 17 ? 3 : 4);
    case 3: return type >= 20 && type <= 22 ? 6 : 5;
    default: return type == 14 ? 1 : 0;
  }
}

// Encodes one code point in one to three bytes, so c must not exceed 0xFFFF. For example 0xEBCA
// becomes EE AF 8A.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

} // namespace

int gamepad_label_family(std::uint8_t type) {
  if (type == 14 || type == 15) return 1;
  if (type == 16 || type == 17 || type == 19) return 2;
  if (type == 18 || (type >= 20 && type <= 22)) return 3;
  return 0;
}

std::string_view gamepad_axis_name(std::uint8_t type, int axis) {
  if (axis < 0 || axis >= 6) return "Unknown";
  return axis_names[static_cast<std::size_t>(gamepad_label_family(type))][static_cast<std::size_t>(axis)];
}

std::string_view gamepad_axis_glyph(std::uint8_t type, int axis) {
  if (axis < 0 || axis >= 6) return "";
  const int family = gamepad_label_family(type);
  // Families 0 and 1 share the first glyph row, so family 2 reads row 1 and family 3 row 2.
  const std::size_t row = family <= 1 ? 0 : static_cast<std::size_t>(family - 1);
  return prompt_glyph(axis_glyphs[row][static_cast<std::size_t>(axis)]);
}

std::string_view gamepad_button_name(std::uint8_t type, int button) {
  const int column = button_name_column(type);
  if (column < 0 || button < 0 || button >= 21) return "Unknown";
  const char* name = button_names[static_cast<std::size_t>(column)][static_cast<std::size_t>(button)];
  return name != nullptr ? name : "Unknown";
}

const char* gamepad_button_glyph(std::uint8_t type, int button) {
  if (button < 0 || button >= 21) return nullptr;
  const char32_t c =
      button_glyphs[static_cast<std::size_t>(button_glyph_column(type))][static_cast<std::size_t>(button)];
  // The view covers a whole std::string kept by prompt_glyph, so data() is null-terminated and
  // stays valid after the return.
  return c != 0 ? prompt_glyph(c).data() : nullptr;
}

std::string_view joystick_axis_label(unsigned axis) {
  static std::string text;
  text = fmt::format("Axis {}", axis);
  return text;
}

std::string_view joystick_button_label(unsigned button) {
  static std::string text;
  text = fmt::format("Button {}", button);
  return text;
}

std::string_view joystick_number_label(unsigned number) {
  static std::string text;
  text = fmt::format("{}", number);
  return text;
}

// A value that combines directions, such as 3 for up and right, reads "Hat 0 - Unknown".
std::string_view joystick_hat_label(unsigned hat, std::uint8_t value) {
  static std::string text;
  text = fmt::format("Hat {} - {}", hat, hat_direction_name(value));
  return text;
}

std::string_view hat_direction_name(std::uint8_t value) {
  switch (value) {
    case 1: return "Up";
    case 2: return "Right";
    case 4: return "Down";
    case 8: return "Left";
    default: return "Unknown";
  }
}

// The digit glyphs lie three code points apart: 0 is 0xEBCA and 9 is 0xEBE5. Above 9 the view is
// empty with a null data pointer, so test for empty before handing data() to a C string function.
std::string_view joystick_number_glyph(unsigned number) {
  return number <= 9 ? prompt_glyph(static_cast<char32_t>(0xEBCA + 3 * number)) : std::string_view();
}

std::string_view hat_direction_glyph(std::uint8_t value) {
  switch (value) {
    case 1: return prompt_glyph(0xEB4C);
    case 2: return prompt_glyph(0xEB3A);
    case 4: return prompt_glyph(0xEB30);
    case 8: return prompt_glyph(0xEB36);
    default: return "";
  }
}

std::string_view prompt_glyph(char32_t code_point) {
  // Node-based: the strings never move once made.
  static std::map<char32_t, std::string> texts;
  // The joystick label functions above rewrite their text without a lock, but this map can be
  // filled from several threads.
  static std::mutex lock;
  std::lock_guard guard(lock);
  auto [it, inserted] = texts.try_emplace(code_point);
  if (inserted) it->second = utf8(code_point);
  return it->second;
}

} // namespace tvl
