// The 8-byte XOR checksum of the newer game's save files, ghost records and profile messages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl::game {

// Byte i of the data is XORed into byte i mod 8 of an accumulator that starts as 01..08; the
// accumulator is read as a little-endian number. An empty block (or null data) gives 0.
std::uint64_t record_checksum(const void* data, std::size_t length);

} // namespace tvl::game
