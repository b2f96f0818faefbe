// The configuration document's TOML types, declared without the TOML library: enough for headers
// that only pass tables and values by reference. Sources that read or build a document include
// core/toml_value.hpp.
#pragma once

#include <string>
#include <vector>

namespace toml {
struct discard_comments;
template <typename Comment, template <typename...> class Table, template <typename...> class Array>
class basic_value;
} // namespace toml

namespace tvl {

template <typename Key, typename Value>
class OrderedTable;

using TomlValue = toml::basic_value<toml::discard_comments, OrderedTable, std::vector>;
using TomlTable = OrderedTable<std::string, TomlValue>;
using TomlArray = std::vector<TomlValue>;

} // namespace tvl
