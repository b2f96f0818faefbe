// The older game's linked-cabinet logic on top of its link messages: the cabinet numbers and
// their negotiation, the node address and race group, which cabinets are heard, the handlers of
// the received item messages, the track and car votes and the race start synchronisation.
// Every message comes back to the cabinet that sent it, so a cabinet alone runs the whole
// protocol with itself: it hears itself as cabinet 0, takes part in its own votes and adopts its
// own start data, and a solo race passes every step without waiting for anyone.
#pragma once

#include "cgm/link_messages.hpp"
#include "game/cabinet_numbers.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tvl::cgm {

// 0 the general queue, 1 the car-state queue (only the newest state per car counts).
enum class LinkQueue : std::uint8_t { general = 0, car_states = 1 };

inline constexpr std::uint8_t no_cabinet = 255;

// The older game's cabinet status table (entry 0 is this cabinet).
inline std::array<CabinetStatus, cabinet_table_size>& cabinet_table = link_port.cabinet_table;
// Cleared by the mode machine so that the next start synchronisation sets the game clock again.
inline std::uint8_t& link_clock_synced = link_port.link_clock_synced;

// Main thread unless said otherwise.
// Bit k: cabinet k takes part in the race.
extern std::uint16_t linked_cabinets;
// Bit k set while cabinet k is heard.
extern std::uint32_t link_heard_mask;
// The race master (lowest cabinet of the race; 255 none).
extern std::uint8_t link_master;
// Every cabinet of the race has chosen its track (the join step hurries its countdown).
extern std::uint8_t all_chosen;
// Some cabinet is alive and joining (game mode 4).
extern std::uint8_t join_available;
// Track vote (0 or 1 waiting, 2 running, 3 done) and car vote, same phases.
extern std::uint8_t link_wait_phase;
extern std::uint8_t car_vote_phase;
// Set once every joined cabinet on this track has confirmed its car (its choice flag bit 4);
// the car step may then stop waiting for its countdown. Cleared by whoever consumes it.
extern std::uint8_t link_early_start;
// Start synchronisation: whole seconds of the start countdown (the link start count), the start
// flags (bit 0 catch-up, bit 1 computer cars, bit 7 computed), the grid word (per entry the
// cabinet that simulates its car, 8 + entry for a player's own car), the order word (per entry
// its grid position) and the latch set when the start data was applied.
extern std::uint8_t start_seconds;
extern std::uint8_t start_flags;
extern std::uint32_t start_grid_word;
extern std::uint32_t start_order_word;
extern std::uint8_t start_applied;
// Held while the attract mode's countdown must not be shortened by another cabinet.
extern std::uint8_t link_countdown_hold;
// game::clock_elapsed_ns when this cabinet began joining a linked race (the join step sets it).
extern std::uint64_t link_join_stamp;
// The cabinet number negotiation (simulation thread).
extern game::CabinetNumbers cabinet_numbers;
// The numbers each cabinet announced: candidate, number in use, millisecond clock when heard.
struct CabinetNumberSlot {
  std::uint8_t candidate = no_cabinet;
  std::uint8_t number = no_cabinet;
  std::uint32_t heard_at = 0;
};
extern std::array<CabinetNumberSlot, 8> cabinet_number_slots;

// A vote as a cabinet last sent it.
struct LinkVote {
  std::uint32_t mask_a = 0;
  std::uint32_t mask_b = 0;
  std::uint32_t heard_at = 0;
  std::uint32_t vote_number = 0;
  std::uint32_t cabinet_number = no_cabinet;
};
extern std::array<LinkVote, 8> link_votes;

// What the race code sent (newest last, at most 64), kept for diagnostics. Both the frame and the
// simulation tick send, so the log is read as a copy.
struct SentLinkMessage {
  std::uint16_t number = 0;
  std::vector<std::pair<std::uint8_t, std::int32_t>> items;
};
std::vector<SentLinkMessage> sent_link_messages();

// This cabinet's flags byte as it announces it (race entry 0's).
std::uint8_t& own_cabinet_flags();

void init_link_layer();
void reset_link();
void mark_cabinet_heard(std::uint8_t cabinet, std::uint32_t state);
void update_join_available();
// kind 0 reset, 1 set the own number to value, 2 the step of every simulation tick.
void update_cabinet_table(std::int32_t kind, std::uint8_t value = no_cabinet);
// Every 1000 ms from the frame: announces this cabinet and drops cabinets silent for 20000 ms.
void broadcast_link_status();
void drop_cabinet(std::uint8_t cabinet);
void join_race_group();
void go_solo();
void assign_grid_positions();
// The votes' records and timers cleared (each cabinet's number 255); reset_link_votes also sets
// both vote phases back to waiting.
void clear_link_votes();
void reset_link_votes();
// While link_wait_phase is 2 (or car_vote_phase is 2), once per frame; true on the frame the
// vote agrees (the caller then moves on to the car choice, or to the race start).
bool sync_track_choice();
bool sync_car_choice();
// A new selection starts without start data: no early start, nothing agreed, no race phase.
void reset_link_start();
// Once the car choice is finished; the master computes the start data.
void prepare_link_start();
// Simulation tick: the master sends the start data while it is ready.
void send_start_sync();
// Every frame of the pre-race start.
void send_start_countdown();

void send_link_items(std::uint32_t type, std::span<const LinkItem> items);
void send_link_items(std::uint32_t type, std::span<const std::pair<std::uint8_t, std::int32_t>> items);
void dispatch_link_messages(LinkQueue queue);
// Simulation tick: this cabinet's status refreshed and the beacons sent.
void update_status_beacons();
// Milliseconds left on a linked cabinet's countdown as seen here, 0 when none.
std::int32_t link_node_time_remaining(std::uint8_t cabinet);

// Channel handlers.
void handle_car_state(const LinkMessage& message);
void handle_item_message(const LinkMessage& message);
void handle_ack(const LinkMessage& message);
void handle_object_notice(const LinkMessage& message);
void handle_broadcast_items(const LinkMessage& message);

} // namespace tvl::cgm
