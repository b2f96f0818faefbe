// The newer game's linked-cabinet slots as far as the records use them: this cabinet's state
// record carries the shown player name and the race flags. The link layer that fills the other
// slots and sends the records is not built yet; this cabinet always races alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::neov {

struct LinkSlot {
  std::uint64_t status_checksum = 0;
  std::uint32_t time_to_live = 0;
  std::uint32_t received_at = 1;
  std::uint32_t received_count = 0;
  std::int32_t clock_offset = 0;
  std::uint32_t last_sequence = 0;
  std::uint32_t missed = 0;
  std::uint32_t out_of_order = 0;
  std::array<std::uint8_t, 116> state{};
};

inline constexpr std::size_t link_state_flags = 76;
inline constexpr std::size_t link_state_player_name = 96;

// Slot 0 is this cabinet. Main thread.
extern std::array<LinkSlot, 8> link_slots;
// This cabinet's id on the link (255 none) and the race's participant mask.
extern std::uint8_t cabinet_id;
extern std::uint8_t linked_cabinets;

// The 13-byte player name of this cabinet's state record.
std::uint8_t* shown_player_name();
// This cabinet runs the race alone: only it takes part and its state flags' bit 1 is clear.
bool racing_alone();

} // namespace tvl::neov
