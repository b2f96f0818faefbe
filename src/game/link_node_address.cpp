// This cabinet's link node address and the shared link sequence counter.
#include "game/link_node_address.hpp"
#include "game/boot_reset.hpp"

namespace tvl::game {

NodeAddress link_node_address = broadcast_node_address;
std::atomic<std::uint32_t> link_sequence{0};
// The counter starts where the cabinet table's last heard number does after a boot.
const BootValues link_node_address_boot_values{shared_boot_resets(), link_node_address, link_sequence};

void store_link_node_address(bool enabled, std::uint8_t cabinet) {
  if (!enabled) return;
  link_node_address = {'O', 'r', 'v', 'e', 'x', static_cast<std::uint8_t>('0' + cabinet)};
}

void set_link_node_address(std::uint8_t number) {
  if (number == 255) {
    link_node_address = broadcast_node_address;
  } else if (number < 16) {
    store_link_node_address(true, number);
  }
}

std::uint32_t next_link_sequence() { return link_sequence.fetch_add(1) + 1; }

} // namespace tvl::game
