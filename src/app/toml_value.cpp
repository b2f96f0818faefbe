// Parsing, writing and typed look-ups of the configuration's TOML documents.
#include "app/toml_value.hpp"

#include <sstream>

namespace tvl {

// Wraps toml11 for the configuration: text or a file becomes an ordered document, and a document
// becomes text again. The typed look-ups go through toml_find and never convert text; a missing
// key and a value of the wrong type give the same empty result. Returned pointers and references
// lead into the caller's table, so they must not outlive it.
TomlValue parse_toml_text(std::string_view text, const std::string& name) {
  std::istringstream stream{std::string(text)};
  return toml::parse<toml::discard_comments, OrderedTable, std::vector>(stream, name);
}

TomlValue parse_toml_file(const std::string& path) {
  return toml::parse<toml::discard_comments, OrderedTable, std::vector>(path);
}

std::string format_toml(const TomlValue& document) {
  std::ostringstream out;
  // toml11 takes its line width from the stream's field width, so the manipulator has to come
  // before the document.
  out << std::setw(0) << document;
  return out.str();
}

const TomlValue* toml_find(const TomlTable& table, std::string_view key) {
  auto it = table.find(std::string(key));
  return it == table.end() ? nullptr : &it->second;
}

// A stored false comes back as an engaged optional, so callers must test for a value before
// reading it.
std::optional<bool> toml_bool(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->as_boolean();
}

std::optional<std::int64_t> toml_integer(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr || !v->is_integer()) return std::nullopt;
  return v->as_integer();
}

// Strict about the type: "x = 2" is an integer in TOML and gives nothing here, while toml_number
// returns 2.0 for it.
std::optional<double> toml_float(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr || !v->is_floating()) return std::nullopt;
  return v->as_floating();
}

std::optional<double> toml_number(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_floating()) return v->as_floating();
  // Integers beyond 2^53 in size may be rounded by this conversion.
  if (v->is_integer()) return static_cast<double>(v->as_integer());
  return std::nullopt;
}

// An empty string still gives a valid pointer; null means missing or not a string.
const std::string* toml_string(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr || !v->is_string()) return nullptr;
  return &v->as_string().str;
}

const TomlTable* toml_table(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr || !v->is_table()) return nullptr;
  return &v->as_table();
}

const TomlArray* toml_array(const TomlTable& table, std::string_view key) {
  const TomlValue* v = toml_find(table, key);
  if (v == nullptr || !v->is_array()) return nullptr;
  return &v->as_array();
}

// Changes to the copy do not reach the document; toml_ensure_table is the way to edit in place.
TomlTable toml_table_copy(const TomlTable& table, std::string_view key) {
  const TomlTable* t = toml_table(table, key);
  return t == nullptr ? TomlTable{} : *t;
}

TomlTable& toml_ensure_table(TomlTable& table, std::string_view key) {
  // Indexing inserts the key when it is missing. Any value that is not a table is then replaced,
  // so "display = 3" is lost and becomes an empty table.
  TomlValue& v = table[std::string(key)];
  if (!v.is_table()) v = TomlTable{};
  return v.as_table();
}

} // namespace tvl
