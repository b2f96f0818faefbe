// The newer game's link: slots, cabinet-state messages, the state exchange and the LinkJoin wait.
#include "neov/link_slots.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "neov/game_modes.hpp"
#include "neov/effect_events.hpp"
#include "neov/player_table.hpp"
#include "neov/players_file.hpp"
#include "neov/record_globals.hpp"
#include "neov/score_tables.hpp"

#include "game/cabinet_lamps.hpp"
#include "game/car_dynamics.hpp"
#include "game/game_clock.hpp"
#include "game/link_bytes.hpp"
#include "game/link_node_address.hpp"
#include "game/race_grouping.hpp"
#include "game/race_state.hpp"
#include "game/record_checksum.hpp"

#include <algorithm>
#include <bit>
#include <memory>

namespace tvl::neov {

namespace {

constexpr std::uint16_t mode_7 = 7;
constexpr std::uint16_t mode_11 = 11;
constexpr std::uint16_t mode_15 = 15;

constexpr std::uint32_t action_gear_reverse = 1u << 0;
constexpr std::uint32_t action_abort = 1u << 8;
constexpr std::uint32_t action_radio = 1u << 9;

// The profile walk moves on at most about three times a second.
constexpr std::uint32_t profile_walk_every_ms = 333;

// The lit lamp runs up from 0x20 to 0x100 and back. Both end lamps stand next to themselves in the
// cycle, 0x100 at positions 3 and 4 and 0x20 at 7 and 0, so they stay lit for two steps.
constexpr std::array<std::int32_t, 8> chase_pattern{0x20, 0x40, 0x80, 0x100, 0x100, 0x80, 0x40, 0x20};

// The game's own clocks, countdown and race options.
class GameLinkHost final : public LinkHost {
public:
  std::uint32_t now_ms() override { return static_cast<std::uint32_t>(game::millisecond_clock.load()); }
  std::int64_t clock_ticks() override { return game::clock_ticks(); }
  std::uint16_t game_mode() override { return game::game_mode; }
  // The track travels as one byte, so a number outside 0 to 255 is pinned to the nearest end and
  // does not wrap to another track.
  std::uint8_t track() override { return static_cast<std::uint8_t>(std::clamp(game::current_track, 0, 255)); }
  std::uint8_t track_option_a() override { return track_difficulty_options[1][option_track()]; }
  std::uint8_t track_option_b() override { return track_laps_options[1][option_track()]; }
  std::uint32_t countdown_start() override { return game::countdown_start_time(); }
  std::uint32_t countdown_length() override { return game::countdown_duration(); }
  std::int32_t countdown_remaining() override { return game::countdown_remaining(); }
  void set_countdown(std::uint32_t length) override { game::set_countdown(length); }
  std::uint8_t countdown_skipped() override { return game::countdown_skipped(); }
  void set_countdown_skipped(std::int32_t value) override { game::set_countdown_skipped(value); }
  void increment_countdown_skipped() override { game::increment_countdown_skipped(); }
  void set_clock_tick_offset(std::int64_t offset) override { game::set_clock_tick_offset(offset); }
  void set_solo_race(bool solo) override { game::solo_race = solo ? 1 : 0; }
  bool race_is_solo() override { return game::solo_race != 0; }
  // Gives nothing for a car number past the race's cars or a car whose record is not active. A
  // negative race time becomes 0 before the cast, since it would otherwise turn into a huge
  // unsigned time.
  std::optional<std::uint32_t> car_finish_time(std::size_t car) override {
    if (car >= game::race_car_count || game::car_sim_records[car].active != 1) return std::nullopt;
    return static_cast<std::uint32_t>(std::max(game::car_race_records[car].race_time_ms, 0));
  }
  void set_catch_up(bool on) override { game::catch_up_enabled = on ? 1 : 0; }
  void set_node_address(std::uint8_t number) override { game::set_link_node_address(number); }
  void reset_race_link_state() override { game::reset_race_link_state(); }
  void change_lamps(std::int32_t bits) override {
    std::int32_t previous = 0;
    game::change_lamps(previous, bits);
  }
  void blink_button_lamp(std::int32_t lamps, std::uint32_t buttons) override {
    game::blink_button_lamp(lamps, buttons);
  }

private:
  // Keeps the column index for the two option tables within 0 to 6, whatever the current track
  // number is.
  static std::size_t option_track() {
    return static_cast<std::size_t>(std::clamp(game::current_track, 0, 6));
  }
};

GameLinkHost game_link_host;

bool in_mask(std::uint32_t mask, std::size_t k) { return (mask >> k & 1u) != 0; }

// The three select and join modes count as linking by themselves. The four later ones count only
// when the state's byte at link_state_no_live is set, and publish_link_state writes 0 there for
// this cabinet.
bool is_linking_mode(std::uint16_t mode, std::uint8_t byte94) {
  if (mode == mode_track_select || mode == mode_car_select || mode == mode_link_join) return true;
  const bool later = mode == mode_7 || mode == mode_race || mode == mode_load_race ||
                     mode == mode_start_race || mode == mode_pre_race;
  return later && byte94 != 0;
}

// Four-bit field k of a word, counted from the low end, with k wrapped to 0 to 7. In 0x10101098
// field 0 is 8 and field 1 is 9. The assignment and grid words hold one such field for each race
// slot.
std::uint32_t nibble(std::uint32_t word, std::size_t k) { return word >> (4 * (k & 7)) & 15u; }

} // namespace

// Only the addresses of the host and the table are taken here, so the table's own initialisation
// order does not matter to this constructor.
LinkCabinet link_cabinet(game_link_host, &race_slot_table);

// The link's queues, slots, negotiated number and deadlines start over at a boot: the cabinet is
// built anew in place (link_slots refers to it), as a new process builds it.
const bool link_cabinet_boot_reset = [] {
  // The flag exists so that this registration runs during static initialisation. The old object
  // must be destroyed before the new one is built in the same storage.
  boot_resets().add([] {
    std::destroy_at(&link_cabinet);
    std::construct_at(&link_cabinet, game_link_host, &race_slot_table);
  });
  return true;
}();

// With no table passed in, the cabinet keeps its rows in own_table_, so a second cabinet in the
// same process does not write over the first one's race slots.
LinkCabinet::LinkCabinet(LinkHost& host, std::array<RaceSlotRow, game::race_car_count>* table)
    : race_slot_table(table != nullptr ? table : &own_table_), host_(host) {}

// Joins two cabinets in one process by plain pointers, so both must outlive any sending between
// them. Link slots are local, with each cabinet at its own slot 0, while race slots mean the same
// car to both.
void LinkCabinet::wire(LinkCabinet& first, LinkCabinet& second) {
  first.peer_ = &second;
  second.peer_ = &first;
  first.slot_at_peer_ = 1;
  second.slot_at_peer_ = 1;
  // Race slots follow the wiring: the first cabinet races in slot 0, the second in slot 1; each
  // sees the other in its link slot 1.
  first.cabinet_to_race_slot = {0, 1, 2, 3, 4, 5, 6, 7};
  second.cabinet_to_race_slot = {1, 0, 2, 3, 4, 5, 6, 7};
  // Builds the inverse of the table set above. For the second cabinet, race slot 0 leads to link
  // slot 1 and race slot 1 to link slot 0. The two tables must stay inverses, because the masks
  // and driver rows are translated both ways.
  for (LinkCabinet* c : {&first, &second})
    for (std::uint8_t k = 0; k < 8; ++k) c->race_slot_to_cabinet[c->cabinet_to_race_slot[k]] = k;
}

std::uint16_t LinkCabinet::state_u16(std::size_t slot, std::size_t offset) const {
  return game::le_or_zero<std::uint16_t>(slots[slot & 7].state, offset);
}

std::uint32_t LinkCabinet::state_u32(std::size_t slot, std::size_t offset) const {
  return game::le_or_zero<std::uint32_t>(slots[slot & 7].state, offset);
}

void LinkCabinet::set_state_u16(std::size_t slot, std::size_t offset, std::uint16_t value) {
  game::put_le<std::uint16_t>(slots[slot & 7].state, offset, value);
}

void LinkCabinet::set_state_u32(std::size_t slot, std::size_t offset, std::uint32_t value) {
  game::put_le<std::uint32_t>(slots[slot & 7].state, offset, value);
}

// A latency of 1 stands for "not measured yet": assign_race_slots waits on it and
// set_link_clock_offset counts it as 0. All ones in a finish word means no finish time.
void LinkCabinet::init_slot(LinkSlot& slot) {
  slot = LinkSlot{};
  for (std::size_t k = 0; k < 8; ++k) game::put_le<std::uint16_t>(slot.state, link_state_latency + 2 * k, 1);
  for (std::size_t k = 0; k < 4; ++k)
    game::put_le<std::uint32_t>(slot.state, link_state_finish_times + 4 * k, 0xFFFFFFFFu);
}

// The slots are rebuilt first because reset_link_state touches little beyond slot 0. initialised_
// is set last, since publish_link_state does nothing until then.
void LinkCabinet::init_link_session() {
  host_.set_node_address(game::no_cabinet_number);
  for (LinkSlot& s : slots) init_slot(s);
  for (cgm::LinkMessageQueue& q : queues_) q.clear();
  reset_link_state();
  reset_link_session();
  initialised_ = true;
}

// Clears what one race leaves in this cabinet's own state. The state last received from the others
// stays, and only their missed counts restart. The new epoch is the zero point from which
// set_link_clock_offset makes followers count.
void LinkCabinet::reset_link_state() {
  LinkSlot& own = slots[0];
  own.state[95] = 0;
  own.state[link_state_random] = static_cast<std::uint8_t>(host_.clock_ticks());
  set_state_u32(0, link_state_epoch, host_.now_ms());
  // Zero means no start time has been chosen, which is what sync_race_start tests for.
  set_state_u32(0, link_state_clock_base, 0);
  set_state_u32(0, 28, 0);
  own.state[link_state_finished] = 0;
  own.state[link_state_slot_mask] = 0;
  set_state_u32(0, link_state_assignment, 0);
  set_state_u32(0, link_state_grid_word, 0);
  for (std::size_t k = 0; k < 4; ++k) set_state_u32(0, link_state_finish_times + 4 * k, 0xFFFFFFFFu);
  for (std::size_t k = 0; k < 8; ++k) set_state_u16(0, link_state_latency + 2 * k, 1);
  for (LinkSlot& s : slots) s.missed = 0;
  own.status_checksum = 0;
  start_synced_ = false;
  master_measured_cabinet_ = game::no_cabinet_number;
  // 1 marks the offset to the master as not measured, so apply_cabinet_state stores a real offset
  // of 1 as 2.
  master_offset_ = 1;
  assignment_latched = false;
}

// Goes further than reset_link_state: the master is forgotten, each race row is emptied and the
// node address is withdrawn. The last call clears only the number this cabinet claims; cabinet_id
// keeps its negotiated value.
void LinkCabinet::reset_link_session() {
  reset_link_state();
  master_cabinet = game::no_cabinet_number;
  host_.reset_race_link_state();
  for (RaceSlotRow& row : *race_slot_table) row = {0, driver_empty};
  host_.set_node_address(game::no_cabinet_number);
  negotiate_cabinet_id(1, game::no_cabinet_number);
}

void LinkCabinet::begin_link_message() {
  outgoing_.fill(0);
  outgoing_size_ = 0;
}

// The first 16 bytes of the buffer are the transport header, so the offsets here count from byte
// 16. After the clock, master offset and sequence come eight 64-bit checksums from offset 16, then
// the whole own state from offset 80. apply_cabinet_state reads the same offsets, so both must
// change together.
void LinkCabinet::build_cabinet_state_message() {
  begin_link_message();
  const std::span<std::uint8_t> m(outgoing_.data() + 16, cabinet_state_message_size);
  m[0] = link_message_class;
  m[1] = 0;
  m[2] = 0;
  m[3] = own_record_in_use() ? 1 : 0;
  game::put_le<std::uint32_t>(m, 4, host_.now_ms());
  game::put_le<std::int32_t>(m, 8, master_offset_);
  game::put_le<std::uint32_t>(m, 12, game::next_link_sequence());
  // Entries are placed by race slot because link slot numbers differ from cabinet to cabinet. The
  // checksum for race slot 1 goes to offset 24.
  for (std::size_t k = 0; k < 8; ++k)
    game::put_le<std::uint64_t>(m, 16 + 8 * race_slot_of(k), slots[k].status_checksum);
  std::copy(slots[0].state.begin(), slots[0].state.end(), m.begin() + 80);
  outgoing_size_ = 16 + cabinet_state_message_size;
  ++messages_built;
  transmit();
}

// False means only that the message is over the size limit. True does not promise delivery, since
// transmit drops a message silently when there is no peer, no buffer or no room in the queue.
bool LinkCabinet::send_world_event(std::span<const std::uint8_t> message) {
  if (message.size() > world_event_limit) return false;
  begin_link_message();
  std::copy(message.begin(), message.end(), outgoing_.begin() + 16);
  outgoing_size_ = 16 + message.size();
  transmit(4);
  return true;
}

// Copies the outgoing bytes into a fresh buffer and pushes it onto the peer's queue. The queue
// owns the buffer once push succeeds; if push refuses, it must be freed here or it would leak.
void LinkCabinet::transmit(std::size_t queue) {
  if (peer_ == nullptr) return;
  cgm::LinkBufferChain buffer;
  if (cgm::link_alloc_buffer(buffer, outgoing_size_) != 1 || buffer == nullptr) return;
  std::copy_n(outgoing_.begin(), outgoing_size_, buffer->payload.begin());
  // The transport names the sender by the slot it occupies at the receiver.
  buffer->payload[0] = slot_at_peer_;
  // The used size leaves out the 16 header bytes, and the receivers likewise start reading at
  // payload byte 16.
  buffer->used = static_cast<std::uint16_t>(outgoing_size_ - 16);
  if (!peer_->queues_[queue].push(buffer)) cgm::link_free_buffers(buffer);
}

// Takes in another cabinet's state. Sender 0 is refused because slot 0 holds this cabinet's own
// state, which a message must not overwrite. A message that is short, of another class or from an
// unknown slot is counted and dropped before the slot is touched.
bool LinkCabinet::apply_cabinet_state(std::span<const std::uint8_t> m, std::uint8_t sender) {
  if (m.size() < cabinet_state_message_size || m[0] != link_message_class || m[1] != 0 || sender == 0 ||
      sender >= slots.size()) {
    ++messages_refused;
    return false;
  }
  const std::uint32_t now = host_.now_ms();
  LinkSlot& slot = slots[sender];
  const std::uint32_t sequence = game::le_or_zero<std::uint32_t>(m, 12);
  // A lower sequence number from a live sender is a late message and is dropped. Once the slot's
  // time to live has run out, it is taken as a sender that began counting again, so it is accepted
  // and the counters restart.
  if (sequence < slot.last_sequence) {
    if (slot.time_to_live != 0) {
      ++slot.out_of_order;
      return false;
    }
    slot.missed = 0;
    slot.out_of_order = 0;
  } else if (slot.last_sequence != 0 && sequence > slot.last_sequence + 1) {
    // Counts the numbers skipped: after 5, receiving 8 adds 2. A last sequence of 0 means nothing
    // was received yet, so the first message adds nothing.
    slot.missed += sequence - slot.last_sequence - 1;
  }
  slot.last_sequence = sequence;
  std::copy_n(m.begin() + 80, link_state_size, slot.state.begin());
  // The sender's clock minus this one. A message stamped 5000 and read here at 4200 gives 800.
  // Waiting in the queue makes the value smaller. Unsigned subtraction followed by the signed cast
  // also copes with a clock that has wrapped.
  slot.clock_offset = static_cast<std::int32_t>(game::le_or_zero<std::uint32_t>(m, 4) - now);
  if (follows_master() || start_synced_) {
    if (sender == master_cabinet) {
      master_measured_cabinet_ = sender;
      master_offset_ = slot.clock_offset == 1 ? 2 : slot.clock_offset;
    }
  } else if (own_record_in_use()) {
    // Replaces the "not measured" 1 with 0, so that assign_race_slots stops waiting for this
    // cabinet.
    set_state_u16(0, link_state_latency + 2 * race_slot_of(sender), 0);
  }
  slot.status_checksum = game::le_or_zero<std::uint64_t>(m, 16);
  // A sender that sets its no-live byte gets no time to live while the own record is in use.
  // Otherwise each accepted message renews the full time.
  slot.time_to_live = own_record_in_use() && slot.state[link_state_no_live] != 0 ? 0 : live_ttl();
  ++slot.received_count;
  slot.received_at = now;
  return true;
}

void LinkCabinet::pump_link_queues() {
  // Player-record parts and the discarded queue; nothing fills them without a transport.
  for (std::size_t q : {std::size_t{1}, std::size_t{0}})
    while (cgm::LinkBufferChain m = queues_[q].pop()) cgm::link_free_buffers(m);
}

// Events from cabinets outside the participant mask are dropped, but their buffers are still
// freed. The mask test wraps the sender to 0 to 7, so sender 9 would pass as 1; the size test
// after it stops that.
void LinkCabinet::drain_world_event_queue() {
  while (cgm::LinkBufferChain m = queues_[4].pop()) {
    const std::uint8_t sender = m->payload[0];
    const std::size_t used = std::min<std::size_t>(m->used, m->payload.size() - 16);
    if ((participant_mask & (1u << (sender & 7))) != 0 && sender < slots.size())
      receive_scene_event(sender, std::span<const std::uint8_t>(m->payload.data() + 16, used));
    cgm::link_free_buffers(m);
  }
}

// Gives 0 while the own slot has no time left beyond the floor. The 4000 matches what
// activate_link adds, so the same spare time counts as live before and after activation.
// publish_link_state renews the own time before this is asked.
std::uint64_t LinkCabinet::own_checksum() const {
  const std::uint32_t floor = link_active ? 4000u : 0u;
  if (slots[0].time_to_live <= floor) return 0;
  return game::record_checksum(slots[0].state.data(), slots[0].state.size());
}

// One link tick. The own state is filled in first, then the other slots are aged, then waiting
// messages are applied, and last comes the decision to send. Applying after ageing gives a slot
// heard from in this tick its full time, and deciding last lets the send react to what just
// arrived.
void LinkCabinet::publish_link_state() {
  if (!initialised_) return;
  const std::uint32_t now = host_.now_ms();
  LinkSlot& own = slots[0];
  own.time_to_live = live_ttl();
  own.clock_offset = 0;
  const std::uint16_t mode = host_.game_mode();
  set_state_u16(0, link_state_game_mode, mode);
  own.state[link_state_track] = host_.track();
  // Sent as a race slot, which each cabinet reads alike. With no valid master the cabinet names
  // itself.
  own.state[link_state_master_slot] = race_slot_of(master_cabinet < 8 ? master_cabinet : 0);
  const std::uint32_t start = host_.countdown_start();
  const std::uint32_t length = host_.countdown_length();
  const auto near = [](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) <= 1000; };
  // A follower about to race keeps its published countdown while the real one differs by no more
  // than 1000 ms, so small corrections do not alter the state. A start of 20000 stays published
  // for 20600 but is replaced at 21001.
  const bool keep = (mode == mode_pre_race || mode == mode_7) && follows_master() &&
                    near(state_u32(0, link_state_countdown_start), start) &&
                    near(state_u32(0, link_state_countdown_length), length);
  if (!keep) {
    set_state_u32(0, link_state_countdown_start, start);
    set_state_u32(0, link_state_countdown_length, length);
  }
  own.state[link_state_skipped] = host_.countdown_skipped();
  set_state_u16(0, link_state_profiles, profile_count_.load(std::memory_order_relaxed));
  own.state[link_state_cabinet_id] = cabinet_id;
  own.state[link_state_own_number] = numbers_.own_number;
  // A cabinet has no latency to itself. Leaving the "not measured" 1 here would make a master wait
  // for itself in assign_race_slots.
  set_state_u16(0, link_state_latency + 2 * race_slot_of(0), 0);
  own.state[link_state_no_live] = 0;
  own.state[link_state_option_a] = host_.track_option_a();
  own.state[link_state_option_b] = host_.track_option_b();
  publish_finish_times();

  // The period is twice the largest latency the master lists for a present cabinet, but at least
  // 100: a latency of 80 gives 160 and one of 40 gives 100. It is capped to fit 16 bits.
  std::uint32_t period = 100;
  if (master_cabinet < 8) {
    for (std::size_t r = 0; r < 8; ++r) {
      if (!present(race_slot_to_cabinet[r])) continue;
      period = std::max<std::uint32_t>(period, 2u * state_u16(master_cabinet, link_state_latency + 2 * r));
    }
  }
  link_period = static_cast<std::uint16_t>(std::min<std::uint32_t>(period, 0xFFFF));

  // The first tick has no earlier one to measure from, so it ages nothing. The subtraction below
  // stops at 0, since an unsigned wrap would keep a silent cabinet alive.
  const std::uint32_t elapsed = ticked_ ? now - previous_tick_at_ : 0;
  ticked_ = true;
  previous_tick_at_ = now;
  for (std::size_t k = 1; k < slots.size(); ++k)
    slots[k].time_to_live = slots[k].time_to_live > elapsed ? slots[k].time_to_live - elapsed : 0;

  while (cgm::LinkBufferChain m = queues_[2].pop()) {
    const std::uint8_t sender = m->payload[0];
    apply_cabinet_state(std::span<const std::uint8_t>(m->payload.data() + 16, m->used), sender);
    cgm::link_free_buffers(m);
  }
  decide_and_send();
}

// Each word packs a time and its race slot as time * 8 + slot, so 90000 ms in slot 2 is 720002. At
// most four cars fit; further ones are left out, and unused words stay all ones.
void LinkCabinet::publish_finish_times() {
  // The player's car first, then the computer cars this cabinet steps; the other cabinets look
  // their cars' finish times up here by race slot.
  std::array<std::uint32_t, 4> words{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  std::size_t n = 0;
  const auto add = [&](std::size_t car, std::uint8_t race_slot) {
    const std::optional<std::uint32_t> time = host_.car_finish_time(car);
    if (time && n < words.size()) words[n++] = *time << 3 | (race_slot & 7u);
  };
  add(0, race_slot_of(0));
  // The low three bits of driver name the cabinet that steps the car, as link slots, so 0 means
  // this one.
  for (std::size_t c = 1; c < race_slot_table->size(); ++c)
    if (((*race_slot_table)[c].driver & 7u) == 0) add(c, static_cast<std::uint8_t>(c));
  for (std::size_t k = 0; k < words.size(); ++k) set_state_u32(0, link_state_finish_times + 4 * k, words[k]);
}

// Sends the state when the checksum differs from the one kept for a live slot, when a present
// cabinet's slot has been running low for a while, or when too long has passed since the last
// send.
void LinkCabinet::decide_and_send() {
  const std::uint32_t now = host_.now_ms();
  const std::uint64_t checksum = own_checksum();
  bool changed = false;
  for (LinkSlot& s : slots) {
    if (s.time_to_live != 0 && s.status_checksum != checksum) {
      // Storing the new value makes each change cause one send. apply_cabinet_state overwrites it
      // with what the peer reports, so a differing report also leads to another send.
      s.status_checksum = checksum;
      changed = true;
    }
  }
  bool forced = false;
  const std::uint32_t floor = link_active ? 4000u : 0u;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    // On an active link a slot under 4000 left is not fresh, and after more than 800 ms of that a
    // send is forced. Restamping the time limits this to one forced send per 800 ms or so. Before
    // activation each slot counts as fresh.
    const bool fresh = link_active ? slots[k].time_to_live >= floor : true;
    if (fresh) {
      fresh_at_[k] = now;
    } else if (now - fresh_at_[k] > 800) {
      fresh_at_[k] = now;
      if (present(k)) forced = true;
    }
  }
  // An active link repeats an unchanged state after 4 seconds. Before activation, any tick on
  // which the millisecond clock has moved sends.
  const bool stale = link_active ? now - last_message_at_ > 4000 : now != last_message_at_;
  if (forced || changed || stale) {
    last_message_at_ = now;
    build_cabinet_state_message();
  }
}

// Operation 0 restarts the negotiation, 1 only records the number this cabinet claims, and any
// other value runs one negotiation step. The atomic copy is written with relaxed order, so a
// reader gets the number itself and no promise about other fields.
void LinkCabinet::negotiate_cabinet_id(std::int32_t operation, std::uint8_t value) {
  const std::uint32_t now = host_.now_ms();
  if (operation == 0) {
    game::reset_cabinet_numbers(numbers_, now);
    cabinet_id = game::no_cabinet_number;
    negotiated_id_.store(cabinet_id, std::memory_order_relaxed);
    return;
  }
  if (operation == 1) {
    numbers_.own_number = value;
    return;
  }
  // The first rule asks whether another present cabinet holds the number. The second is wider: it
  // looks at each slot, the own and absent ones included, and at both the held and the claimed
  // number.
  const game::CabinetNumberRules rules{
      [this](std::uint8_t n) {
        for (std::size_t k = 1; k < slots.size(); ++k)
          if (present(k) && slots[k].state[link_state_cabinet_id] == n) return true;
        return false;
      },
      [this](std::uint8_t n) {
        return std::any_of(slots.begin(), slots.end(), [n](const LinkSlot& s) {
          return s.state[link_state_cabinet_id] == n || s.state[link_state_own_number] == n;
        });
      },
      false};
  // The candidate carries the current number into the step and the result out again, so cabinet_id
  // must be copied on both sides of the call.
  numbers_.candidate = cabinet_id;
  game::step_cabinet_numbers(numbers_, now, rules);
  cabinet_id = numbers_.candidate;
  negotiated_id_.store(cabinet_id, std::memory_order_relaxed);
}

// Steps through the own profiles and then the score entries, but only while at least one other
// cabinet is present and all present ones are in attract with profiles of their own. With 5
// profiles, entries 0 to 4 are profiles and 5 is the first score entry.
std::optional<std::int32_t> LinkCabinet::next_profile_walk_entry(std::int32_t own_profiles) {
  bool others = false;
  for (std::size_t k = 1; k < slots.size(); ++k) {
    if (!present(k)) continue;
    if (state_u16(k, link_state_game_mode) != mode_attract || state_u16(k, link_state_profiles) == 0)
      return std::nullopt;
    others = true;
  }
  if (!others) return std::nullopt;
  const std::uint32_t now = host_.now_ms();
  if (profile_walk_entry_ >= 0 && now - profile_walk_at_ < profile_walk_every_ms) return std::nullopt;
  profile_walk_at_ = now;
  const std::int32_t entries = std::max(own_profiles, 0) + score_walk_entry_count;
  // The remainder also brings the position back into range when the number of profiles has shrunk
  // since the last step.
  profile_walk_entry_ = (profile_walk_entry_ + 1) % entries;
  return profile_walk_entry_;
}

// The master is the participant in the lowest race slot. Race slots are shared, so cabinets with
// the same participants pick the same master, though each stores it as its own link slot number. A
// solo race or an empty mask makes this cabinet the master.
std::uint8_t LinkCabinet::choose_link_master() {
  if (host_.race_is_solo()) return master_cabinet = 0;
  if (participant_mask == 0) {
    participant_mask = 1;
    return master_cabinet = 0;
  }
  for (std::uint8_t r = 0; r < 8; ++r) {
    const std::uint8_t cabinet = race_slot_to_cabinet[r] & 7;
    if (in_mask(participant_mask, cabinet)) return master_cabinet = cabinet;
  }
  return master_cabinet = 0;
}

// Takes over the master's negotiated number as the claimed number and node address. A number of 16
// or more is not usable, and then nothing changes.
void LinkCabinet::follow_link_master() {
  if (master_cabinet >= 8) return;
  const std::uint8_t id = slots[master_cabinet].state[link_state_cabinet_id];
  if (id >= 16) return;
  negotiate_cabinet_id(1, id);
  host_.set_node_address(id);
}

// Once the flag is set, the counting functions report 0 and update_participant_mask keeps this
// cabinet as the only participant.
void LinkCabinet::set_unlinked_race() {
  set_state_u16(0, link_state_flags, static_cast<std::uint16_t>(state_flags(0) | race_flag_unlinked));
  participant_mask = 1;
}

// Start plus length is the end on that cabinet's clock, and taking off clock_offset moves it to
// this one. Each skip costs 1000 ms. Start 50000, length 10000, offset 800, 2 skips and now 55000
// leave 2200. The sum is done in 64 bits so that it cannot wrap before it is clamped.
std::int32_t LinkCabinet::link_node_time_remaining(std::uint8_t cabinet) {
  const std::size_t c = cabinet & 7;
  const std::int64_t left =
      std::int64_t{state_u32(c, link_state_countdown_start)} + state_u32(c, link_state_countdown_length) -
      slots[c].clock_offset -
      1000 * std::int64_t{static_cast<std::int8_t>(slots[c].state[link_state_skipped])} -
      std::int64_t{host_.now_ms()};
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, INT32_MAX));
}

// From now on 4000 is the floor below which a slot counts as running out, so live slots get that
// much added; otherwise they could look stale at once. The early return stops a second call from
// adding it again.
void LinkCabinet::activate_link() {
  if (link_active) return;
  link_active = true;
  for (LinkSlot& s : slots)
    if (s.time_to_live != 0) s.time_to_live += 4000;
}

// Agrees on one start time. The master picks a point 400000 ticks ahead once, and followers copy
// it from the master's state on each call. assign_race_slots must have run first, since it clears
// the old base and sets start_seconds to 100.
void LinkCabinet::sync_race_start() {
  choose_link_master();
  const bool follower = master_cabinet != 0 && master_cabinet < 8;
  std::uint32_t base = state_u32(0, link_state_clock_base);
  if (base == 0 || follower) {
    base = follower ? state_u32(master_cabinet, link_state_clock_base)
                    : static_cast<std::uint32_t>(host_.clock_ticks() + 400000);
    set_state_u32(0, link_state_clock_base, base);
  }
  // A follower whose master has not published a start time changes nothing and tries again on the
  // next call.
  if (base == 0) return;
  // 400000 ticks ahead give a countdown of 4000 and 4 whole seconds. The signed difference turns
  // negative once the start has passed, and both results then stop at 0.
  const auto ahead = static_cast<std::int32_t>(base - static_cast<std::uint32_t>(host_.clock_ticks()));
  // 100 is the mark left by assign_race_slots. The next line overwrites it, so the countdown is
  // set from the start time once and is not pushed back on later calls.
  if (start_seconds == 100) host_.set_countdown(static_cast<std::uint32_t>(std::max(ahead / 100, 0)));
  start_seconds = static_cast<std::uint8_t>(std::clamp(ahead / 100000, 0, 255));
}

void LinkCabinet::step_link_lamp_chase(std::uint32_t held) {
  const std::uint32_t now = host_.now_ms();
  if ((held & action_radio) != 0) host_.change_lamps(~(0x20 | 0x40 | 0x80 | 0x200));
  // The first call steps at once, later ones after more than 50 ms. The old lamp's complement goes
  // out before the position moves, so the pattern must not change between the two calls.
  if (!chase_started_ || now - chase_step_at_ > 50) {
    host_.change_lamps(~chase_pattern[chase_position_]);
    chase_position_ = (chase_position_ + 1) % chase_pattern.size();
    host_.change_lamps(chase_pattern[chase_position_]);
    chase_step_at_ = now;
    chase_started_ = true;
  }
  host_.blink_button_lamp(0x200, action_radio);
}

// Counts other cabinets still picking: in track select or mode 15 with neither bit of 0x28 set, or
// in car select on this same track without 0x10.
std::int32_t LinkCabinet::count_cabinets_choosing() {
  if ((state_flags(0) & race_flag_unlinked) != 0) return 0;
  std::int32_t count = 0;
  for (std::size_t k = 1; k < 8; ++k) {
    if (!present(k)) continue;
    const std::uint16_t mode = state_u16(k, link_state_game_mode);
    const std::uint16_t flags = state_flags(k);
    if (((mode == mode_track_select || mode == mode_15) && (flags & 0x28) == 0) ||
        (mode == mode_car_select && slots[k].state[link_state_track] == host_.track() && (flags & 0x10) == 0))
      ++count;
  }
  return count;
}

bool LinkCabinet::cabinets_undecided() {
  if (count_cabinets_choosing() != 0) return true;
  for (std::size_t k = 1; k < 8; ++k) {
    if (present(k)) continue;
    const std::uint16_t flags = state_flags(k);
    if (slots[k].state[link_state_track] == host_.track() || (flags & race_flag_unlinked) != 0) continue;
    if ((flags & 0x10) == 0 && state_u16(k, link_state_game_mode) == mode_car_select) return true;
  }
  return false;
}

std::int32_t LinkCabinet::undecided_time() {
  const std::uint32_t now = host_.now_ms();
  std::int32_t count = 0;
  for (std::size_t k = 1; k < 8; ++k) {
    if (present(k)) continue;
    const std::uint16_t flags = state_flags(k);
    if (slots[k].state[link_state_track] == host_.track() || (flags & race_flag_unlinked) != 0) continue;
    ++count;
  }
  const bool decided_elsewhere = cabinets_undecided();
  // The wait counts only while this is called regularly. A gap of more than 1000 ms, or a changed
  // count, starts it again from 0.
  const bool long_gap = !undecided_called_ || now - undecided_called_at_ > 1000;
  undecided_called_ = true;
  undecided_called_at_ = now;
  if (decided_elsewhere) {
    // No real count equals -1, so the wait starts afresh the next time the count is reached.
    undecided_count_ = -1;
    return 0;
  }
  if (count != undecided_count_ || long_gap) {
    undecided_count_ = count;
    undecided_since_ = now;
  }
  return static_cast<std::int32_t>(now - undecided_since_);
}

// Works from the previous mask: a present, linked cabinet in a mode that is not linking keeps
// whatever bit it had. Bits are therefore gained in the select and join modes and carried through
// later ones.
void LinkCabinet::update_participant_mask() {
  if ((state_flags(0) & race_flag_unlinked) != 0) {
    participant_mask = 1;
    return;
  }
  const auto linking = [this](std::size_t k) {
    return is_linking_mode(state_u16(k, link_state_game_mode), slots[k].state[link_state_no_live]);
  };
  std::uint8_t mask = participant_mask;
  if (!present(0)) {
    mask &= static_cast<std::uint8_t>(~1u);
  } else if (linking(0)) {
    mask |= 1;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    const auto bit = static_cast<std::uint8_t>(1u << k);
    if (!present(k) || (state_flags(k) & race_flag_unlinked) != 0) {
      mask &= static_cast<std::uint8_t>(~bit);
    } else if (linking(k)) {
      // A cabinet that is linking but has another track selected is taken out, even if it took
      // part before.
      mask = slots[k].state[link_state_track] == host_.track() ? mask | bit
                                                               : mask & static_cast<std::uint8_t>(~bit);
    }
  }
  participant_mask = mask;
}

bool LinkCabinet::all_participants_ready() {
  update_participant_mask();
  if ((state_flags(0) & race_flag_ready) == 0) return false;
  for (std::size_t k = 1; k < 8; ++k) {
    if (in_mask(participant_mask, k) && (state_flags(k) & race_flag_ready) == 0) return false;
    // A present cabinet still in track select holds everyone up until it is ready, even outside
    // the mask, because it may yet pick this track.
    if (present(k) && state_u16(k, link_state_game_mode) == mode_track_select &&
        (state_flags(k) & race_flag_ready) == 0)
      return false;
  }
  return true;
}

std::int32_t LinkCabinet::count_cabinets_in_attract() {
  if ((state_flags(0) & race_flag_unlinked) != 0) return 0;
  std::int32_t count = 0;
  for (std::size_t k = 1; k < 8; ++k) {
    const std::uint16_t mode = state_u16(k, link_state_game_mode);
    if (present(k) && (mode == mode_attract || mode == mode_results || mode == mode_11)) ++count;
  }
  return count;
}

std::int32_t LinkCabinet::count_cabinets_selecting() {
  if ((state_flags(0) & race_flag_unlinked) != 0) return 0;
  std::int32_t count = 0;
  for (std::size_t k = 1; k < 8; ++k) {
    const std::uint16_t mode = state_u16(k, link_state_game_mode);
    if (present(k) && (mode == mode_track_select || mode == mode_15) && (state_flags(k) & 0x28) == 0) ++count;
  }
  return count;
}

// Covers every case of the attract and selecting counts and also mode 15 whatever its flags, so a
// result of 0 here means both of those are 0 too.
std::int32_t LinkCabinet::count_cabinets_not_joined() {
  if ((state_flags(0) & race_flag_unlinked) != 0) return 0;
  std::int32_t count = 0;
  for (std::size_t k = 1; k < 8; ++k) {
    if (!present(k)) continue;
    const std::uint16_t mode = state_u16(k, link_state_game_mode);
    if (mode == mode_attract || mode == mode_results || mode == mode_11 || mode == mode_15 ||
        (mode == mode_track_select && (state_flags(k) & 0x28) == 0))
      ++count;
  }
  return count;
}

// Restarts the join countdown at 10000 whenever another cabinet gives a reason to wait longer.
// Runs only in the join mode of a linked race.
void LinkCabinet::update_link_countdown() {
  if (host_.game_mode() != mode_link_join || (state_flags(0) & race_flag_unlinked) != 0) return;
  const auto restart = [this] {
    host_.set_countdown_skipped(0);
    host_.set_countdown(10000);
  };
  bool assigned_seen = false;
  std::int32_t skipped = host_.countdown_skipped();
  std::uint32_t counter_sum = 0;
  for (std::size_t k = 1; k < 8; ++k) {
    const std::int16_t before = remembered_modes_[k];
    if (!present(k)) {
      // The -1 differs from every mode when compared below, so a cabinet that comes back counts as
      // having just entered its mode.
      remembered_modes_[k] = -1;
      continue;
    }
    const std::uint16_t mode = state_u16(k, link_state_game_mode);
    const bool same_track = slots[k].state[link_state_track] == host_.track();
    counter_sum += slots[k].state[link_state_counter];
    if (mode == mode_track_select || mode == mode_car_select) {
      // While another cabinet is selecting, the countdown is not left under 5000: at 4999 it goes
      // back to 10000.
      if (mode != static_cast<std::uint16_t>(before) || host_.countdown_remaining() < 5000) restart();
      if (same_track && (state_flags(k) & race_flag_assigned) != 0) assigned_seen = true;
    } else if (mode == mode_link_join && same_track) {
      if (before != mode_link_join) restart();
      // The highest skip count among the cabinets joined on this track is taken over, so that one
      // player's skip shortens the wait for all.
      skipped = std::max<std::int32_t>(skipped, slots[k].state[link_state_skipped]);
    }
    remembered_modes_[k] = static_cast<std::int16_t>(mode);
  }
  if (!assigned_seen) host_.set_countdown_skipped(skipped);
  // Only a rise in the sum restarts. When a cabinet leaves, the sum falls and the lower value is
  // simply stored as the new base.
  if (counter_sum > previous_counter_sum_) restart();
  previous_counter_sum_ = counter_sum;
}

// Turns a mask of local link slots into one of race slots, which cabinets can compare. On the
// second wired cabinet, link slot 0 alone (1) becomes race slot 1 alone (2).
std::uint8_t LinkCabinet::race_slot_mask(std::uint8_t cabinets) const {
  std::uint8_t mask = 0;
  for (std::size_t k = 0; k < 8; ++k)
    if (in_mask(cabinets, k)) mask = static_cast<std::uint8_t>(mask | 1u << race_slot_of(k));
  return mask;
}

std::uint8_t LinkCabinet::race_slots_to_cabinet_mask(std::uint8_t race_slots) const {
  std::uint8_t mask = 0;
  for (std::size_t r = 0; r < 8; ++r)
    if (in_mask(race_slots, r)) mask = static_cast<std::uint8_t>(mask | 1u << (race_slot_to_cabinet[r] & 7));
  return mask;
}

// Moves the game clock to time since the master's epoch. Now 10000, offset 800, epoch 4800 and
// latency 30 give 6030. On the master itself the offset and latency are 0, leaving its own time
// since the epoch.
void LinkCabinet::set_link_clock_offset() {
  const std::size_t master = master_cabinet & 7;
  const std::uint16_t latency = state_u16(master, link_state_latency + 2 * race_slot_of(0));
  const std::uint32_t since_epoch = host_.now_ms() + static_cast<std::uint32_t>(slots[master].clock_offset) -
                                    state_u32(master, link_state_epoch);
  host_.set_clock_tick_offset(std::int64_t{latency == 1 ? 0 : latency} + since_epoch);
}

// Applies only in car select: absent cabinets and those in attract, mode 5, the race or pre-race
// leave the mask, this one included.
void LinkCabinet::prune_participants() {
  if (host_.game_mode() != mode_car_select) return;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::uint16_t mode = state_u16(k, link_state_game_mode);
    if (!present(k) || mode == mode_attract || mode == 5 || mode == mode_race || mode == mode_pre_race)
      participant_mask = static_cast<std::uint8_t>(participant_mask & ~(1u << k));
  }
}

// Run on each call until it sets assignment_latched; each early return means "not yet, try again".
// The master works out the assignment, followers copy it, and both then fill their race rows from
// the same two words.
void LinkCabinet::assign_race_slots() {
  prune_participants();
  choose_link_master();
  follow_link_master();
  start_seconds = 100;
  set_state_u32(0, link_state_clock_base, 0);
  const std::uint8_t participants = race_slot_mask(participant_mask);
  // The master rebuilds only when the set of participants differs from the published one, so the
  // words stay steady while the others copy them.
  if (master_cabinet == 0 && participants != slots[0].state[link_state_slot_mask]) {
    // The flags are combined with AND, so an option holds only if each participant has it. Bits 0,
    // 8 and 9 (0x301) are this cabinet's own and are put back afterwards.
    std::uint16_t all = 0xFFFE;
    for (std::size_t k = 0; k < 8; ++k) {
      if (!in_mask(participant_mask, k)) continue;
      all &= k == 0 ? static_cast<std::uint16_t>(state_flags(0) & ~1u) : state_flags(k);
    }
    const auto flags = static_cast<std::uint16_t>(all | (state_flags(0) & 0x301) | race_flag_assigned);
    set_state_u16(0, link_state_flags, flags);
    std::array<std::uint8_t, 8> racing{};
    std::array<std::uint8_t, 8> others{};
    std::size_t n_racing = 0;
    std::size_t n_others = 0;
    for (std::uint8_t k = 0; k < 8; ++k)
      (in_mask(participant_mask, k) ? racing[n_racing++] : others[n_others++]) = k;
    host_.set_solo_race(n_racing == 1);
    const bool drones = (flags & race_flag_drones) != 0;
    std::uint32_t assignment = 0;
    std::size_t turn = 0;
    // Each race slot gets four bits: 8 plus the slot for a player's car, or the race slot of the
    // cabinet that steps a computer car, dealt out in turn. Players in slots 0 and 1 with drones
    // on give 0x10101098.
    for (std::uint8_t k = 0; k < 8; ++k) {
      const std::uint32_t r = race_slot_of(k);
      std::uint32_t value = r;
      if (in_mask(participant_mask, k)) {
        value = 8 + r;
      } else if (drones && n_racing != 0) {
        value = race_slot_of(racing[turn++ % n_racing]);
      }
      assignment |= value << (4 * r);
    }
    // Grid positions: the last of each list takes its group's first number.
    std::uint32_t grid = 0;
    // Computer cars are numbered first and so take the lower grid numbers. With players in slots 0
    // and 1 and drones in the rest, slot 7 gets 0, slots 2 to 6 get 1 to 5, slot 1 gets 6 and slot
    // 0 gets 7: the word 0x05432167.
    std::uint32_t next = 0;
    const auto number = [&](const std::array<std::uint8_t, 8>& list, std::size_t count) {
      if (count == 0) return;
      grid |= next++ << (4 * race_slot_of(list[count - 1]));
      for (std::size_t i = 0; i + 1 < count; ++i) grid |= next++ << (4 * race_slot_of(list[i]));
    };
    if (drones) number(others, n_others);
    number(racing, n_racing);
    set_state_u32(0, link_state_assignment, assignment);
    set_state_u32(0, link_state_grid_word, grid);
    // This mask tells the others that an assignment exists, and it also stops the master from
    // rebuilding it on the next call.
    slots[0].state[link_state_slot_mask] = participants;
  }

  const std::size_t master = master_cabinet & 7;
  const std::uint8_t published = slots[master].state[link_state_slot_mask];
  // Nothing is taken over until the chosen master has published a mask and names itself as master;
  // until then it may still be following another cabinet.
  if (published == 0 || slots[master].state[link_state_master_slot] != race_slot_of(master)) return;
  // The master's mask overrides the local one. A cabinet left out of it stops here and does not
  // take the assignment.
  if (published != participants) {
    participant_mask = race_slots_to_cabinet_mask(published);
    if (!in_mask(participant_mask, 0)) return;
  }
  if (master != 0) {
    // Copying the mask into the own state is the answer the master waits for before it goes on.
    slots[0].state[link_state_slot_mask] = published;
    set_state_u32(0, link_state_assignment, state_u32(master, link_state_assignment));
    set_state_u32(0, link_state_grid_word, state_u32(master, link_state_grid_word));
    set_state_u16(0, link_state_flags,
                  static_cast<std::uint16_t>((state_flags(master) & ~0x301u) | (state_flags(0) & 0x301u)));
    start_synced_ = false;
  } else {
    std::uint16_t largest = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      if (!in_mask(participant_mask, k)) continue;
      const std::uint16_t latency = state_u16(0, link_state_latency + 2 * race_slot_of(k));
      // One unmeasured participant holds the master back, because the countdown below is worked
      // out from the largest latency.
      if (latency == 1) {
        start_synced_ = false;
        return;
      }
      const std::uint16_t mode = state_u16(k, link_state_game_mode);
      if ((mode == mode_car_select || mode == mode_7) && slots[k].state[link_state_slot_mask] != published)
        return;
      largest = std::max(largest, latency);
    }
    start_synced_ = true;
    // Shortens the wait to twice the largest latency, which leaves time for the assignment to
    // reach the others. It only lowers the countdown, so repeated calls do not stretch it.
    if (2 * std::int32_t{largest} < host_.countdown_remaining()) host_.set_countdown(2u * largest);
  }
  const std::uint16_t master_mode = state_u16(master, link_state_game_mode);
  // Each cabinet holds on until the master's remaining time is down to its own latency. With a
  // latency of 30 it goes on at 30 or less, while the master, with 0, waits to the end.
  if ((master_mode == mode_car_select || master_mode == mode_7) &&
      link_node_time_remaining(static_cast<std::uint8_t>(master)) >
          state_u16(master, link_state_latency + 2 * race_slot_of(0)))
    return;

  const std::uint32_t assignment = state_u32(0, link_state_assignment);
  const std::uint32_t grid = state_u32(0, link_state_grid_word);
  const bool drones = (state_flags(0) & race_flag_drones) != 0;
  // The words name race slots, and the rows need local link slots. From 0x10101098 the first
  // cabinet gets drivers 8, 9, 0, 1 in rows 0 to 3 and the second gets 9, 8, 1, 0, so 8 marks the
  // own car on both.
  for (std::size_t r = 0; r < 8; ++r) {
    const std::uint32_t n = nibble(assignment, r);
    RaceSlotRow& row = (*race_slot_table)[r];
    if ((n & 8) != 0) {
      row.driver = static_cast<std::uint8_t>(8 + (race_slot_to_cabinet[n & 7] & 7));
    } else if (drones) {
      row.driver = static_cast<std::uint8_t>(race_slot_to_cabinet[n & 7] & 7);
    } else {
      row.driver = driver_empty;
    }
    row.grid_position = static_cast<std::uint8_t>(nibble(grid, r));
  }
  host_.set_catch_up((state_flags(0) & race_flag_catch_up) != 0);
  set_link_clock_offset();
  // Set last, when the rows, catch-up and clock are in place, because run_link_join leaves the
  // wait as soon as it sees this.
  assignment_latched = true;
}

// One frame of the join wait; true means the race can load. The participant mask must be brought
// up to date before the master is chosen from it, and the counts then decide whether the wait may
// end.
bool LinkCabinet::run_link_join(std::uint32_t held, std::uint32_t pressed) {
  step_link_lamp_chase(held);
  update_link_countdown();
  update_participant_mask();
  choose_link_master();
  const std::int32_t attract = count_cabinets_in_attract();
  const std::int32_t selecting = count_cabinets_selecting();
  const std::int32_t not_joined = count_cabinets_not_joined();
  const std::int32_t choosing = count_cabinets_choosing();
  bool ready = false;
  bool expired = false;
  if (!assignment_latched) {
    expired = host_.countdown_remaining() <= 0;
    ready = waiting_for_others() && all_participants_ready();
  }
  // A skip counts only below the full 10000 and while nobody is choosing, so a countdown that has
  // just restarted cannot be skipped on the same reading.
  if (choosing == 0 && host_.countdown_remaining() <= 9999 && (pressed & action_abort) != 0)
    host_.increment_countdown_skipped();
  // Abort with reverse gear held leaves the link and races alone; the wait then ends without the
  // countdown having to run out.
  if ((held & action_gear_reverse) != 0 && (pressed & action_abort) != 0) set_unlinked_race();
  // When everyone is ready the rest of the wait is cut to 500. The test against 500 keeps later
  // frames from setting it again and holding the countdown there.
  if (ready && attract == 0 && selecting == 0 && not_joined == 0 && choosing == 0 &&
      host_.countdown_remaining() > 500)
    host_.set_countdown(500);
  const bool unlinked = (state_flags(0) & race_flag_unlinked) != 0;
  // An expired countdown is not enough while another cabinet is still choosing or selecting.
  if (!unlinked && !(expired && choosing == 0 && selecting == 0)) return false;
  if (!assignment_latched) assign_race_slots();
  // The assignment may need several frames of exchange with the master, so the wait goes on until
  // it is latched.
  if (!assignment_latched) return false;
  host_.change_lamps(0x7FFFFC1F);
  return true;
}

// Points straight into the own slot's state, so a name written there becomes part of the next
// state message and changes the checksum that triggers it.
std::uint8_t* shown_player_name() { return link_slots[0].state.data() + link_state_player_name; }

void walk_profiles_for_link() {
  // The profiles are counted once the players file has been read; the walk does not read it.
  const std::int32_t profiles = player_table.loaded != 0 ? player_table.count : 0;
  link_cabinet.set_player_profile_count(static_cast<std::uint16_t>(std::clamp(profiles, 0, 0xFFFF)));
  const std::optional<std::int32_t> entry = link_cabinet.next_profile_walk_entry(profiles);
  if (!entry) return;
  // No transport carries player records, so the profile looked up goes no further.
  if (*entry < profiles)
    static_cast<void>(player_profile_at(*entry));
  else
    static_cast<void>(player_profile_at(score_entry_at(*entry - profiles).profile));
}

// One linked cabinet is not enough: with the drones flag set there are computer cars to race
// against.
bool racing_alone() {
  const unsigned flags = link_cabinet.state_flags(0);
  return linked_cabinets == 1 && (flags & race_flag_drones) == 0;
}

} // namespace tvl::neov
