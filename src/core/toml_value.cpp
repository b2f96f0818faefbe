// Parsing, writing and typed look-ups of the configuration's TOML documents.
#include "core/toml_value.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace tvl {
namespace {

// toml11 descends once per nested array or inline table; a few thousand levels overflow the
// stack. No configuration needs more than a handful.
constexpr int max_toml_nesting = 64;

// Length of the UTF-8 sequence at text[i], or 0 when it is not one (overlong forms, surrogates
// and code points past U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  // Bytes are read as unsigned: where char is signed, 0x80 and above would compare as negative and
  // pass for ASCII.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  // These bound only the second byte. Four lead bytes narrow them: E0 80 80 fails because 0x80 is
  // below 0xA0 (overlong), ED A0 80 because 0xA0 is above 0x9F (it would be the surrogate U+D800),
  // and F4 90 80 80 because it would be U+110000.
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the second byte is read; a sequence cut off by the end of the text counts as
  // invalid.
  if (text.size() - i < length) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// Deepest nesting of arrays, inline tables and table headers outside strings and comments.
int toml_nesting_depth(std::string_view text) {
  // For x = [[1], [2]] the depth goes 1, 2, 1, 2, 1, 0 and the result is 2.
  int depth = 0, deepest = 0;
  std::size_t i = 0;
  // substr stops at the end of the text, so a token that no longer fits compares unequal instead
  // of being read past it.
  const auto starts = [&](std::string_view token) { return text.substr(i, token.size()) == token; };
  // Skips a string that starts at i with the given quote; escapes only in basic strings.
  const auto skip_string = [&](char quote) {
    // An empty string of two quotes has no third one, so it is taken as single-line: the first
    // quote opens it and the second closes it.
    const bool multi_line = starts(std::string(3, quote));
    i += multi_line ? 3 : 1;
    while (i < text.size()) {
      const char c = text[i];
      if (quote == '"' && c == '\\') {
        // The escaped character goes with its backslash, so an escaped quote does not close the
        // string. A backslash at the very end moves i past the size, which both loops take as the
        // end.
        i += 2;
      } else if (multi_line ? starts(std::string(3, quote)) : c == quote) {
        i += multi_line ? 3 : 1;
        return;
      } else if (!multi_line && c == '\n') {
        // An unclosed single-line string ends at its newline, so brackets on later lines are still
        // counted.
        return;
      } else {
        ++i;
      }
    }
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      skip_string(c);
    } else {
      if (c == '[' || c == '{') {
        deepest = std::max(deepest, ++depth);
      } else if ((c == ']' || c == '}') && depth > 0) {
        // Depth stays at zero or above: a stray closer would otherwise lower the count and hide
        // later nesting.
        --depth;
      }
      ++i;
    }
  }
  return deepest;
}

// Refuses what toml11 3.7 cannot take safely: invalid UTF-8 (its literal-string error path reads
// past its buffer on it) and nesting deep enough to overflow the stack.
void check_toml_text(std::string_view text, const std::string& name) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) {
      throw std::runtime_error(fmt::format("{}: invalid UTF-8 at byte {:d}", name, i));
    }
    i += length;
  }
  // 64 levels pass, 65 are refused.
  if (toml_nesting_depth(text) > max_toml_nesting) {
    throw std::runtime_error(
        fmt::format("{}: arrays or tables nested deeper than {:d} levels", name, max_toml_nesting));
  }
}

} // namespace

TomlValue parse_toml_text(std::string_view text, const std::string& name) {
  check_toml_text(text, name);
  std::istringstream stream{std::string(text)};
  return toml::parse<toml::discard_comments, OrderedTable, std::vector>(stream, name);
}

TomlValue parse_toml_file(const std::string& path) {
  // Binary mode leaves the bytes as stored, so the offset in an invalid UTF-8 message is the
  // offset in the file.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("toml::parse: file open error -> " + path);
  }
  std::ostringstream text;
  text << file.rdbuf();
  return parse_toml_text(text.str(), path);
}

std::string format_toml(const TomlValue& document) {
  std::ostringstream out;
  // toml11 reads the stream's width as the line width to format for, so setw chooses a layout here
  // and pads nothing.
  out << std::setw(0) << document;
  return out.str();
}

const TomlValue* toml_find(const TomlTable& table, std::string_view key) {
  // The result points into the table's vector: adding or erasing a key in that table can leave it
  // dangling, so use it before changing the table.
  auto it = table.find(std::string(key));
  return it == table.end() ? nullptr : &it->second;
}

std::string_view toml_type_name(const TomlValue& value) {
  switch (value.type()) {
    case toml::value_t::boolean: return "a boolean";
    case toml::value_t::integer: return "an integer";
    case toml::value_t::floating: return "a float";
    case toml::value_t::string: return "a string";
    case toml::value_t::array: return "an array";
    case toml::value_t::table: return "a table";
    case toml::value_t::empty: return "nothing";
    default: return "a date or time";
  }
}

void warn_wrong_toml_type(std::string_view key, const TomlValue& value, std::string_view expected) {
  spdlog::warn("Settings: \"{}\" holds {} where {} is expected; its default is kept", key,
               toml_type_name(value), expected);
}

std::optional<bool> toml_bool(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) {
    warn_wrong_toml_type(key, *v, "a boolean");
    return std::nullopt;
  }
  return v->as_boolean();
}

std::optional<std::int64_t> toml_integer(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_integer()) {
    warn_wrong_toml_type(key, *v, "an integer");
    return std::nullopt;
  }
  return v->as_integer();
}

std::optional<double> toml_float(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr) return std::nullopt;
  // Strict on purpose of type: 1 is refused with a warning and only 1.0 is taken. toml_number
  // accepts both.
  if (!v->is_floating()) {
    warn_wrong_toml_type(key, *v, "a float");
    return std::nullopt;
  }
  return v->as_floating();
}

std::optional<double> toml_number(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_floating()) return v->as_floating();
  if (v->is_integer()) return static_cast<double>(v->as_integer());
  warn_wrong_toml_type(key, *v, "a number");
  return std::nullopt;
}

const std::string* toml_string(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr) return nullptr;
  if (!v->is_string()) {
    warn_wrong_toml_type(key, *v, "a string");
    return nullptr;
  }
  return &v->as_string().str;
}

const TomlTable* toml_table(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  // A value of another type gives null without a warning here, unlike in toml_array.
  if (v == nullptr || !v->is_table()) return nullptr;
  return &v->as_table();
}

const TomlArray* toml_array(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr) return nullptr;
  if (!v->is_array()) {
    warn_wrong_toml_type(key, *v, "an array");
    return nullptr;
  }
  return &v->as_array();
}

TomlTable toml_table_copy(const TomlTable& table, std::string_view key) {
  const TomlTable* t = toml_table(table, key);
  return t == nullptr ? TomlTable{} : *t;
}

TomlTable& toml_ensure_table(TomlTable& table, std::string_view key) {
  // A missing key is appended as an empty value, which the next line turns into a table just as it
  // does a value of another type. Adding another key to the parent table later can invalidate the
  // returned reference.
  TomlValue& v = table[std::string(key)];
  if (!v.is_table()) v = TomlTable{};
  return v.as_table();
}

} // namespace tvl
