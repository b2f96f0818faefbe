// The TOML document type of the configuration file: tables keep the order in which their keys
// were read or first written, so a saved file looks like the one the user edited.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <toml.hpp>

#include "core/toml_fwd.hpp"

namespace tvl {

// A small insertion-ordered map with the interface toml11 asks of its table type. Lookups are
// linear; configuration tables hold a handful of keys.
template <typename Key, typename Value>
class OrderedTable {
public:
  using key_type = Key;
  using mapped_type = Value;
  using value_type = std::pair<Key, Value>;
  using storage_type = std::vector<value_type>;
  using iterator = typename storage_type::iterator;
  using const_iterator = typename storage_type::const_iterator;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;

  OrderedTable() = default;
  OrderedTable(std::initializer_list<value_type> items) {
    for (const auto& item : items) insert(item);
  }
  template <typename InputIt>
  OrderedTable(InputIt first, InputIt last) {
    for (; first != last; ++first) insert(value_type(first->first, first->second));
  }

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.cbegin(); }
  const_iterator cend() const noexcept { return items_.cend(); }

  bool empty() const noexcept { return items_.empty(); }
  size_type size() const noexcept { return items_.size(); }
  size_type max_size() const noexcept { return items_.max_size(); }
  void clear() noexcept { items_.clear(); }

  iterator find(const Key& key) {
    return std::find_if(items_.begin(), items_.end(), [&](const value_type& v) { return v.first == key; });
  }
  const_iterator find(const Key& key) const {
    return std::find_if(items_.begin(), items_.end(), [&](const value_type& v) { return v.first == key; });
  }
  size_type count(const Key& key) const { return find(key) == end() ? 0 : 1; }
  bool contains(const Key& key) const { return find(key) != end(); }

  Value& at(const Key& key) {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("OrderedTable::at");
    return it->second;
  }
  const Value& at(const Key& key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("OrderedTable::at");
    return it->second;
  }
  Value& operator[](const Key& key) {
    auto it = find(key);
    if (it != end()) return it->second;
    items_.emplace_back(key, Value{});
    return items_.back().second;
  }

  std::pair<iterator, bool> insert(const value_type& item) {
    auto it = find(item.first);
    if (it != end()) return {it, false};
    items_.push_back(item);
    return {std::prev(items_.end()), true};
  }
  std::pair<iterator, bool> insert(value_type&& item) {
    auto it = find(item.first);
    if (it != end()) return {it, false};
    items_.push_back(std::move(item));
    return {std::prev(items_.end()), true};
  }
  template <typename... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    return insert(value_type(std::forward<Args>(args)...));
  }
  template <typename M>
  std::pair<iterator, bool> insert_or_assign(const Key& key, M&& value) {
    auto it = find(key);
    if (it != end()) {
      it->second = std::forward<M>(value);
      return {it, false};
    }
    items_.emplace_back(key, std::forward<M>(value));
    return {std::prev(items_.end()), true};
  }

  size_type erase(const Key& key) {
    auto it = find(key);
    if (it == end()) return 0;
    items_.erase(it);
    return 1;
  }
  iterator erase(const_iterator pos) { return items_.erase(pos); }
  iterator erase(iterator pos) { return items_.erase(pos); }

  friend bool operator==(const OrderedTable& a, const OrderedTable& b) {
    if (a.size() != b.size()) return false;
    for (const auto& item : a) {
      auto it = b.find(item.first);
      if (it == b.end() || !(it->second == item.second)) return false;
    }
    return true;
  }
  friend bool operator!=(const OrderedTable& a, const OrderedTable& b) { return !(a == b); }

private:
  storage_type items_;
};

static_assert(std::is_same_v<TomlTable, TomlValue::table_type>);
static_assert(std::is_same_v<TomlArray, TomlValue::array_type>);

// Parses a whole TOML document from text or from a file (raising toml::syntax_error or
// std::runtime_error).
TomlValue parse_toml_text(std::string_view text, const std::string& name = "string");
TomlValue parse_toml_file(const std::string& path);
// Writes a document as TOML text.
std::string format_toml(const TomlValue& document);

// Small typed look-ups used by every reader: each gives nothing when the key is absent or holds
// another TOML type, and logs the key and both types in that case (its default is kept).
const TomlValue* toml_find(const TomlTable& table, std::string_view key);
// The warning of a key whose value is not of the type its reader takes.
void warn_wrong_toml_type(std::string_view key, const TomlValue& value, std::string_view expected);
std::optional<bool> toml_bool(const TomlTable& table, std::string_view key);
std::optional<std::int64_t> toml_integer(const TomlTable& table, std::string_view key);
std::optional<double> toml_float(const TomlTable& table, std::string_view key);
// An integer (converted) or a float.
std::optional<double> toml_number(const TomlTable& table, std::string_view key);
const std::string* toml_string(const TomlTable& table, std::string_view key);
const TomlTable* toml_table(const TomlTable& table, std::string_view key);
const TomlArray* toml_array(const TomlTable& table, std::string_view key);

// A copy of the table stored under key (an empty table when it is missing or not a table).
TomlTable toml_table_copy(const TomlTable& table, std::string_view key);
// The table stored under key, replacing a value that is not a table by an empty one.
TomlTable& toml_ensure_table(TomlTable& table, std::string_view key);

} // namespace tvl
