// This cabinet's link node address.
#include "game/link_node_address.hpp"

namespace tvl::game {

std::array<std::uint8_t, 6> link_node_address = broadcast_node_address;

void store_link_node_address(bool enabled, std::uint8_t cabinet) {
  if (!enabled) return;
  link_node_address = {'O', 'r', 'v', 'e', 'x', static_cast<std::uint8_t>('0' + cabinet)};
}

} // namespace tvl::game
