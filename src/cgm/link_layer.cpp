// The link layer of a cabinet that races alone: its own status is the only one in the table, and
// it always reports the game mode this cabinet is in.
#include "cgm/link_layer.hpp"

#include "game/game_clock.hpp"
#include "game/race_state.hpp"

namespace tvl::cgm {

std::array<CabinetStatus, cabinet_table_size> cabinet_table{};
std::uint16_t linked_cabinets = 1;
std::uint8_t own_cabinet = no_cabinet;
std::uint8_t link_clock_synced = 0;
std::vector<SentLinkMessage> sent_link_messages;

namespace {

// This cabinet's own entry (cabinet 0 while it has no number of its own).
CabinetStatus& own_status() { return cabinet_table[own_cabinet < cabinet_table_size ? own_cabinet : 0]; }

void refresh_own_status() {
  CabinetStatus& own = own_status();
  own.game_mode = game::game_mode;
  own.time_to_live = 20000;
  own.countdown_start = game::countdown_start_time();
  own.countdown_length = game::countdown_duration();
}

} // namespace

void init_link_layer() {
  link_clock_synced = 0;
  sent_link_messages.clear();
}

void reset_cabinet_table(std::uint8_t own) {
  cabinet_table = {};
  own_cabinet = own;
  linked_cabinets = 1;
  refresh_own_status();
}

void dispatch_link_messages(LinkQueue) { refresh_own_status(); }

void broadcast_link_status() { refresh_own_status(); }

void mark_cabinet_heard(std::uint8_t cabinet, std::uint8_t state) {
  if (cabinet >= cabinet_table_size) return;
  cabinet_table[cabinet].state = state;
  cabinet_table[cabinet].time_to_live = 20000;
}

void reset_link() { sent_link_messages.clear(); }

void send_link_items(std::uint16_t message, std::span<const std::pair<std::uint8_t, std::int32_t>> items) {
  // Bounded: a race sends a handful; a runaway caller must not grow it without end.
  if (sent_link_messages.size() >= 256) sent_link_messages.erase(sent_link_messages.begin());
  sent_link_messages.push_back({message, {items.begin(), items.end()}});
}

void update_status_beacons() { refresh_own_status(); }

void update_cabinet_timeouts() {}

void send_start_sync() {}

std::int32_t link_node_time_remaining(std::uint8_t cabinet) {
  if (cabinet >= cabinet_table_size) return 0;
  const CabinetStatus& c = cabinet_table[cabinet];
  const std::int64_t now = game::millisecond_clock.load() + c.clock_offset;
  const std::int64_t left = std::int64_t{c.countdown_start} + c.countdown_length - now;
  return left > 0 ? static_cast<std::int32_t>(left) : 0;
}

} // namespace tvl::cgm
