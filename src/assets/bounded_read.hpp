// Reads from asset files that check every offset and size against the file's length first.
#pragma once

#include <cstdint>
#include <istream>
#include <string_view>

namespace tvl {

// The stream's length in bytes; leaves the stream at its start.
std::uint64_t stream_size(std::istream& in);

// Reads size bytes at offset into dst. Throws std::ios_base::failure naming what and the file when
// the range does not lie inside the first file_size bytes; stream failures pass through.
void read_bounded(std::istream& in, std::int64_t offset, std::uint64_t size, std::uint64_t file_size,
                  void* dst, std::string_view what, std::string_view file);

// The name lookup rule of the asset index: a query is cut to its first 15 characters.
constexpr std::string_view asset_lookup_name(std::string_view query) { return query.substr(0, 15); }

} // namespace tvl
