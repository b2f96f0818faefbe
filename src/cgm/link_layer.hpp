// The older game's link layer as the race code calls it. Every race is run by this one cabinet:
// the cabinet table holds this cabinet alone, and the link messages the race code sends are kept
// for the link code that delivers them back into its own receive path.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tvl::cgm {

// 0 the general queue, 1 the car-state queue (only the newest state per car counts).
enum class LinkQueue : std::uint8_t { general = 0, car_states = 1 };

// What a cabinet last reported of itself.
struct CabinetStatus {
  std::uint16_t game_mode = 0;
  // Milliseconds before the cabinet counts as lost (0: lost).
  std::int32_t time_to_live = 0;
  std::uint8_t state = 0;
  std::uint32_t seed = 1;
  // Its countdown as it reported it, and how its clock stands against this one.
  std::uint32_t countdown_start = 0;
  std::uint32_t countdown_length = 0;
  std::int64_t clock_offset = 0;
};

inline constexpr std::size_t cabinet_table_size = 16;
inline constexpr std::uint8_t no_cabinet = 255;

// A message the race code sent: its number and its (item, value) pairs.
struct SentLinkMessage {
  std::uint16_t number = 0;
  std::vector<std::pair<std::uint8_t, std::int32_t>> items;
};

// Main thread and simulation thread (inside the tick); the race code's view of the link.
extern std::array<CabinetStatus, cabinet_table_size> cabinet_table;
// Bit k: cabinet k takes part in the race.
extern std::uint16_t linked_cabinets;
extern std::uint8_t own_cabinet;
// Cleared after the car choice so that the next synchronising message sets the game clock.
extern std::uint8_t link_clock_synced;
extern std::vector<SentLinkMessage> sent_link_messages;

void init_link_layer();
void reset_cabinet_table(std::uint8_t own);
void dispatch_link_messages(LinkQueue queue);
void broadcast_link_status();
void mark_cabinet_heard(std::uint8_t cabinet, std::uint8_t state);
void reset_link();
void send_link_items(std::uint16_t message, std::span<const std::pair<std::uint8_t, std::int32_t>> items);
// Simulation tick: the status beacons, the cabinet time-outs and the start synchronisation.
void update_status_beacons();
void update_cabinet_timeouts();
void send_start_sync();
// Milliseconds left on a linked cabinet's countdown as seen here, 0 when none.
std::int32_t link_node_time_remaining(std::uint8_t cabinet);

} // namespace tvl::cgm
