// The linked-cabinet slots the records use.
#include "neov/link_slots.hpp"

namespace tvl::neov {

std::array<LinkSlot, 8> link_slots{};
std::uint8_t cabinet_id = 0;
std::uint8_t linked_cabinets = 1;

std::uint8_t* shown_player_name() { return link_slots[0].state.data() + link_state_player_name; }

bool racing_alone() {
  const unsigned own = cabinet_id < 8 ? 1u << cabinet_id : 0u;
  const unsigned flags =
      link_slots[0].state[link_state_flags] | (link_slots[0].state[link_state_flags + 1] << 8);
  return linked_cabinets == own && (flags & 2u) == 0;
}

} // namespace tvl::neov
