// This cabinet's 6-byte link node address, sent in the older game's link frames.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::game {

inline constexpr std::array<std::uint8_t, 6> broadcast_node_address{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The broadcast address until a race group forms. Written and read by the simulation thread.
extern std::array<std::uint8_t, 6> link_node_address;

// When enabled, the address becomes "Orvex" followed by the digit '0' + cabinet.
void store_link_node_address(bool enabled, std::uint8_t cabinet);

} // namespace tvl::game
