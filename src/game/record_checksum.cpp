// The save files' XOR checksum.
#include "game/record_checksum.hpp"

#include <array>

namespace tvl::game {

// Folds a block into eight bytes, where two equal bytes eight apart cancel out; building the
// number from byte 7 down makes it independent of the machine's byte order.
std::uint64_t record_checksum(const void* data, std::size_t length) {
  if (data == nullptr || length == 0) return 0;
  std::array<std::uint8_t, 8> acc{1, 2, 3, 4, 5, 6, 7, 8};
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < length; ++i) acc[i & 7] ^= p[i];
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | acc[static_cast<std::size_t>(i)];
  return v;
}

} // namespace tvl::game
