// Range-checked reads from asset files.
#include "assets/bounded_read.hpp"

#include <ios>

#include <fmt/format.h>

namespace tvl {

std::uint64_t stream_size(std::istream& in) {
  in.seekg(0, std::ios::end);
  const auto end = std::int64_t(in.tellg());
  in.seekg(0, std::ios::beg);
  return end < 0 ? 0 : std::uint64_t(end);
}

void read_bounded(std::istream& in, std::int64_t offset, std::uint64_t size, std::uint64_t file_size,
                  void* dst, std::string_view what, std::string_view file) {
  // A range past the end is a short read or a seek past the end: the standard stream failure.
  if (offset < 0 || std::uint64_t(offset) > file_size || size > file_size - std::uint64_t(offset))
    throw std::ios_base::failure(
        fmt::format("{}: {} at offset {} with {} bytes lies outside the {}-byte file", file, what, offset,
                    size, file_size));
  if (size == 0) return;
  in.seekg(offset, std::ios::beg);
  in.read(static_cast<char*>(dst), std::streamsize(size));
}

} // namespace tvl
