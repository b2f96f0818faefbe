// The newer game's linked-cabinet layer: eight link slots (slot 0 is this cabinet), the
// participant mask, the race-slot maps, the received-message queues and the outgoing message of
// class 26; the link state exchange that fills slot 0 and reads the others; and the LinkJoin wait
// that decides who races together, assigns the race slots and synchronises the start.
//
// There is no transport: a cabinet's messages go nowhere unless two cabinets are wired to each
// other (tests do), so the other slots stay empty and every decision sees this cabinet alone.
// Every received message is checked before any of it is used.
#pragma once

#include "cgm/link_messages.hpp"
#include "game/cabinet_numbers.hpp"
#include "neov/car_ticks.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tvl::neov {

inline constexpr std::size_t link_state_size = 116;

struct LinkSlot {
  std::uint64_t status_checksum = 0;
  std::uint32_t time_to_live = 0;
  std::uint32_t received_at = 1;
  std::uint32_t received_count = 0;
  std::int32_t clock_offset = 0;
  std::uint32_t last_sequence = 0;
  std::uint32_t missed = 0;
  std::uint32_t out_of_order = 0;
  std::array<std::uint8_t, link_state_size> state{};
};

// Offsets within a state record.
inline constexpr std::size_t link_state_game_mode = 0;
inline constexpr std::size_t link_state_epoch = 4;
inline constexpr std::size_t link_state_clock_base = 8;
inline constexpr std::size_t link_state_countdown_start = 12;
inline constexpr std::size_t link_state_countdown_length = 16;
inline constexpr std::size_t link_state_assignment = 20;
inline constexpr std::size_t link_state_grid_word = 24;
inline constexpr std::size_t link_state_finish_times = 32;
inline constexpr std::size_t link_state_latency = 60;
inline constexpr std::size_t link_state_flags = 76;
inline constexpr std::size_t link_state_profiles = 80;
inline constexpr std::size_t link_state_finished = 84;
inline constexpr std::size_t link_state_cabinet_id = 85;
inline constexpr std::size_t link_state_own_number = 86;
inline constexpr std::size_t link_state_random = 87;
inline constexpr std::size_t link_state_track = 88;
inline constexpr std::size_t link_state_skipped = 89;
inline constexpr std::size_t link_state_counter = 90;
inline constexpr std::size_t link_state_option_a = 91;
inline constexpr std::size_t link_state_option_b = 92;
inline constexpr std::size_t link_state_car_choice = 93;
inline constexpr std::size_t link_state_no_live = 94;
inline constexpr std::size_t link_state_paint = 95;
inline constexpr std::size_t link_state_player_name = 96;
inline constexpr std::size_t link_state_slot_mask = 109;
inline constexpr std::size_t link_state_master_slot = 110;
// 0 normal, 1 advanced, 2 extreme: the level glyph shown beside the cabinet's player.
inline constexpr std::size_t link_state_driving_level = 111;
// Bit 0: the player's name is shown mirrored (a 32-bit word).
inline constexpr std::size_t link_state_mirror_word = 112;
// The select screens' options word shares its place with the state flags.
inline constexpr std::size_t link_state_options = link_state_flags;

// State flags (record offset 76).
inline constexpr std::uint16_t race_flag_catch_up = 0x01;
inline constexpr std::uint16_t race_flag_drones = 0x02;
inline constexpr std::uint16_t race_flag_unlinked = 0x08;
inline constexpr std::uint16_t race_flag_assigned = 0x10;
inline constexpr std::uint16_t race_flag_ready = 0x20;

inline constexpr std::uint8_t link_message_class = 26;
inline constexpr std::size_t cabinet_state_message_size = 196;
inline constexpr std::size_t link_outgoing_capacity = 16 + 256;
// The largest world event a link buffer carries behind the frame header.
inline constexpr std::size_t world_event_limit = cgm::link_buffer_capacity - 16;

// What the link logic needs of the running game: clocks, countdown, mode, track and the race
// options it sets. The game's own host reads and writes the game's globals; a test gives each
// cabinet its own.
class LinkHost {
public:
  virtual ~LinkHost() = default;
  virtual std::uint32_t now_ms() = 0;
  // The game clock in 10 µs ticks.
  virtual std::int64_t clock_ticks() = 0;
  virtual std::uint16_t game_mode() = 0;
  virtual std::uint8_t track() = 0;
  // The cabinet's chosen difficulty (option A, 0..7) and laps (option B) of the current track.
  virtual std::uint8_t track_option_a() = 0;
  virtual std::uint8_t track_option_b() = 0;
  virtual std::uint32_t countdown_start() = 0;
  virtual std::uint32_t countdown_length() = 0;
  virtual std::int32_t countdown_remaining() = 0;
  virtual void set_countdown(std::uint32_t length) = 0;
  virtual std::uint8_t countdown_skipped() = 0;
  virtual void set_countdown_skipped(std::int32_t value) = 0;
  virtual void increment_countdown_skipped() = 0;
  virtual void set_clock_tick_offset(std::int64_t offset) = 0;
  virtual void set_solo_race(bool solo) = 0;
  // The race has this cabinet alone.
  virtual bool race_is_solo() = 0;
  // A car's own finish time in ms (0 while it races); none for a car not in the race.
  virtual std::optional<std::uint32_t> car_finish_time(std::size_t car) = 0;
  virtual void set_catch_up(bool on) = 0;
  virtual void set_node_address(std::uint8_t number) = 0;
  // The race's link starts over: every car's counts of sent and skipped states back to 0.
  virtual void reset_race_link_state() = 0;
  // The cabinet's lamp word: a negative argument is ANDed in as a mask, any other ORed in.
  virtual void change_lamps(std::int32_t bits) = 0;
  // Lights the lamps while any of the buttons is held (or in the countdown's blink phase).
  virtual void blink_button_lamp(std::int32_t lamps, std::uint32_t buttons) = 0;
};

// One cabinet's link. The game runs link_cabinet; tests make two and wire them.
class LinkCabinet {
public:
  explicit LinkCabinet(LinkHost& host, std::array<RaceSlotRow, game::race_car_count>* table = nullptr);

  // Each cabinet's cabinet-state messages reach the other's queue 2; peer_slot is the slot this
  // cabinet occupies in the peer's view, and each takes the race slot of its wiring position.
  static void wire(LinkCabinet& first, LinkCabinet& second);

  // Life cycle.
  void init_link_session();
  void reset_link_state();
  void reset_link_session();
  static void init_slot(LinkSlot& slot);

  // The outgoing message and the queues.
  void begin_link_message();
  std::span<const std::uint8_t> outgoing() const { return {outgoing_.data(), outgoing_size_}; }
  void build_cabinet_state_message();
  // Refuses (false) anything that is not a whole cabinet-state message of class 26.
  bool apply_cabinet_state(std::span<const std::uint8_t> message, std::uint8_t sender_cabinet);
  void pump_link_queues();
  // World events (scene events of the track) go to the linked cabinets' world-event queue; the
  // drain hands each one that arrived to the scene events.
  // False, sending nothing, for an event larger than a link buffer holds after its frame header.
  bool send_world_event(std::span<const std::uint8_t> message);
  void drain_world_event_queue();
  cgm::LinkMessageQueue& queue(std::size_t k) { return queues_[k]; }

  // State exchange (simulation tick).
  void publish_link_state();
  void negotiate_cabinet_id(std::int32_t operation, std::uint8_t value = game::no_cabinet_number);
  std::uint8_t choose_link_master();
  void follow_link_master();
  void set_unlinked_race();
  std::int32_t link_node_time_remaining(std::uint8_t cabinet);
  void activate_link();
  void sync_race_start();
  void set_link_start_synced(bool on) { start_synced_ = on; }
  // The attract mode waits for it: the number negotiation has given this cabinet its id.
  bool cabinet_number_negotiated() const {
    return negotiated_id_.load(std::memory_order_relaxed) != game::no_cabinet_number;
  }
  // The number of player profiles the state record tells the other cabinets (main thread).
  void set_player_profile_count(std::uint16_t count) {
    profile_count_.store(count, std::memory_order_relaxed);
  }

  // The attract mode's walk over this cabinet's player profiles and then the 4900 fast-time
  // entries, one every 333 ms, while other cabinets are present and each of them idles in its
  // attract mode with profiles of its own: the entry to look up now (below own_profiles a
  // profile, from there on a fast-time entry), none while the walk does not run or waits.
  std::optional<std::int32_t> next_profile_walk_entry(std::int32_t own_profiles);

  // LinkJoin (game mode 16), once per frame; true on the frame the race load is to begin.
  bool run_link_join(std::uint32_t held_actions, std::uint32_t pressed_actions);
  void step_link_lamp_chase(std::uint32_t held_actions);
  // The next chase step is due at once (a new wait begins).
  void restart_lamp_chase() { chase_started_ = false; }
  std::int32_t count_cabinets_choosing();
  std::int32_t undecided_time();
  // Some cabinet has not confirmed its track, or on this track its car.
  bool cabinets_undecided();
  bool waiting_for_others() { return undecided_time() != 0; }
  void update_participant_mask();
  bool all_participants_ready();
  std::int32_t count_cabinets_in_attract();
  std::int32_t count_cabinets_selecting();
  std::int32_t count_cabinets_not_joined();
  void update_link_countdown();
  void assign_race_slots();
  std::uint8_t race_slot_mask(std::uint8_t cabinets) const;
  std::uint8_t race_slots_to_cabinet_mask(std::uint8_t race_slots) const;
  void set_link_clock_offset();
  void prune_participants();

  // Record fields of a slot.
  std::uint16_t state_u16(std::size_t slot, std::size_t offset) const;
  std::uint32_t state_u32(std::size_t slot, std::size_t offset) const;
  void set_state_u16(std::size_t slot, std::size_t offset, std::uint16_t value);
  void set_state_u32(std::size_t slot, std::size_t offset, std::uint32_t value);
  std::uint16_t state_flags(std::size_t slot) const { return state_u16(slot, link_state_flags); }
  bool present(std::size_t slot) const { return slots[slot].time_to_live != 0; }
  std::uint8_t race_slot_of(std::size_t cabinet) const { return cabinet_to_race_slot[cabinet & 7]; }

  std::array<LinkSlot, 8> slots{};
  std::uint8_t participant_mask = 1;
  std::uint8_t cabinet_id = game::no_cabinet_number;
  std::array<std::uint8_t, 8> cabinet_to_race_slot{0, 1, 2, 3, 4, 5, 6, 7};
  std::array<std::uint8_t, 8> race_slot_to_cabinet{0, 1, 2, 3, 4, 5, 6, 7};
  std::array<RaceSlotRow, game::race_car_count>* race_slot_table;
  std::uint8_t master_cabinet = game::no_cabinet_number;
  bool assignment_latched = false;
  std::uint8_t start_seconds = 0;
  std::uint16_t link_period = 100;
  bool link_active = false;
  std::uint32_t messages_built = 0;
  std::uint32_t messages_refused = 0;

private:
  bool own_record_in_use() const { return true; }
  bool follows_master() const { return master_cabinet != game::no_cabinet_number && master_cabinet != 0; }
  std::uint32_t live_ttl() const { return 2u * (link_period + (link_active ? 4000u : 0u)); }
  std::uint64_t own_checksum() const;
  void publish_finish_times();
  void decide_and_send();
  void transmit(std::size_t queue = 2);

  LinkHost& host_;
  std::array<RaceSlotRow, game::race_car_count> own_table_{};
  std::array<cgm::LinkMessageQueue, 5> queues_;
  std::array<std::uint8_t, link_outgoing_capacity> outgoing_{};
  std::size_t outgoing_size_ = 0;
  LinkCabinet* peer_ = nullptr;
  std::uint8_t slot_at_peer_ = 0;
  game::CabinetNumbers numbers_;
  bool initialised_ = false;
  bool start_synced_ = false;
  std::uint8_t master_measured_cabinet_ = game::no_cabinet_number;
  std::int32_t master_offset_ = 1;
  std::uint32_t previous_tick_at_ = 0;
  bool ticked_ = false;
  std::array<std::uint32_t, 8> fresh_at_{};
  std::uint32_t last_message_at_ = 0;
  std::array<std::int16_t, 8> remembered_modes_{-1, -1, -1, -1, -1, -1, -1, -1};
  std::uint32_t previous_counter_sum_ = 0;
  std::int32_t undecided_count_ = -1;
  std::uint32_t undecided_since_ = 0;
  std::uint32_t undecided_called_at_ = 0;
  bool undecided_called_ = false;
  std::size_t chase_position_ = 0;
  std::uint32_t chase_step_at_ = 0;
  bool chase_started_ = false;
  // The id as the simulation thread last set it, for the main thread.
  std::atomic<std::uint8_t> negotiated_id_{game::no_cabinet_number};
  std::atomic<std::uint16_t> profile_count_{0};
  std::int32_t profile_walk_entry_ = -1;
  std::uint32_t profile_walk_at_ = 0;
};

// The game's link, on the game's globals; its race-slot table is race_slot_table.
extern LinkCabinet link_cabinet;
inline std::array<LinkSlot, 8>& link_slots = link_cabinet.slots;
// This cabinet's id on the link (255 none) and the race's participant mask (bit 0 this cabinet).
inline std::uint8_t& cabinet_id = link_cabinet.cabinet_id;
inline std::uint8_t& linked_cabinets = link_cabinet.participant_mask;

// The 13-byte player name of this cabinet's state record.
std::uint8_t* shown_player_name();
// This cabinet runs the race alone: only it takes part and its state flags' bit 1 is clear.
bool racing_alone();
// Once per attract frame: publishes the number of player profiles and takes the walk's next
// entry, looked up and sent nowhere (no transport carries player records).
void walk_profiles_for_link();

} // namespace tvl::neov
