// This cabinet's 6-byte link node address, sent in the older game's link frames, and the link
// sequence counter both games' link messages number themselves with.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tvl::game {

using NodeAddress = std::array<std::uint8_t, 6>;
inline constexpr NodeAddress broadcast_node_address{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The broadcast address until a race group forms. Set by the link handlers and resets of the
// frame step and read by the sends of both threads' game code, all under the simulation mutex.
extern NodeAddress link_node_address;
// Incremented before each use; both threads send, so it is atomic.
extern std::atomic<std::uint32_t> link_sequence;

// When enabled, the address becomes "Orvex" followed by the digit '0' + cabinet.
void store_link_node_address(bool enabled, std::uint8_t cabinet);
// 255 makes the address the broadcast address; 0..15 make it the cabinet's own address.
void set_link_node_address(std::uint8_t number);
// The next link sequence number (the counter starts at 1).
std::uint32_t next_link_sequence();

} // namespace tvl::game
