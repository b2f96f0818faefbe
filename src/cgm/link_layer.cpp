// The older game's link logic: cabinet numbers, heard cabinets, item message handlers, votes and
// the race start synchronisation.
#include "cgm/link_layer.hpp"

#include "cgm/game_boot.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_route.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "cgm/simulation_tick.hpp"
#include "cgm/track_objects.hpp"
#include "game/boot_reset.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_grouping.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"

#include <algorithm>
#include <bit>
#include <mutex>

namespace tvl::cgm {

// Keeps the linked cabinets in agreement about who races, on which track and with which start.
// Messages arrive through the link_port handlers that init_link_layer installs, and handle_items
// turns them into changes of game::race_entries, linked_cabinets and the vote slots, where index
// and bit 0 stand for this cabinet. A track vote and a car vote settle the set of cabinets, by
// agreement or else by majority. prepare_link_start then draws up the start, send_start_sync sends
// it out and on_start_sync applies it once. Nothing is dispatched before init_link_layer has run.
std::uint16_t linked_cabinets = 1;
std::uint32_t link_heard_mask = 0;
std::uint8_t link_master = no_cabinet;
std::uint8_t all_chosen = 0;
std::uint8_t join_available = 0;
std::uint8_t link_wait_phase = 0;
std::uint8_t car_vote_phase = 0;
std::uint8_t link_early_start = 0;
std::uint8_t start_seconds = 0;
std::uint8_t start_flags = 0;
std::uint32_t start_grid_word = 0;
std::uint32_t start_order_word = 0;
std::uint8_t start_applied = 0;
std::uint8_t link_countdown_hold = 0;
std::uint64_t link_join_stamp = 0;

game::CabinetNumbers cabinet_numbers;
std::array<CabinetNumberSlot, 8> cabinet_number_slots{};
std::array<LinkVote, 8> link_votes{};
const game::BootValues link_layer_boot_values{
    boot_resets(),   all_chosen,          cabinet_number_slots, cabinet_numbers, car_vote_phase,
    join_available,  link_countdown_hold, link_early_start,     link_heard_mask, link_master,
    link_votes,      link_wait_phase,     linked_cabinets,      start_applied,   start_flags,
    start_grid_word, start_order_word,    start_seconds,        link_join_stamp};

namespace {

// Guards sent_log, which send_link_items appends to and sent_link_messages copies out.
std::mutex sent_log_mutex;
std::vector<SentLinkMessage> sent_log;

// Its high half names the acknowledging cabinet in acknowledgements: 0, this cabinet.
constexpr std::uint32_t our_sender_code = 0x00004347;
// The joined bit is this cabinet's own view of the others: announcements and car votes send the
// flags with & 0x7F, and the receiver sets or clears the bit itself.
constexpr std::uint8_t flag_solo = 0x08;
constexpr std::uint8_t flag_car_chosen = 0x10;
constexpr std::uint8_t flag_chosen = 0x20;
constexpr std::uint8_t flag_joined = 0x80;

// Holds dispatch_link_messages back until the handlers are installed.
bool link_initialised = false;
// Lets link_early_start be raised once per start; reset_link_start arms it again.
bool early_start_taken = false;
// Zero means that nothing was sent yet, so run_vote sends its first message at once.
std::uint32_t vote_sent_at = 0;
std::uint32_t vote_timer_at = 0;
bool vote_timer_running = false;
// Set when another cabinet is already at a higher vote number; run_vote then skips the agreement
// test and the wait, and closes its own round by majority.
bool vote_restart = false;
const game::BootValues link_votes_boot_values{boot_resets(), link_initialised, early_start_taken,
                                              vote_sent_at,  vote_timer_at,    vote_timer_running,
                                              vote_restart};

std::uint16_t mode() { return game::game_mode; }

game::RaceEntry& entry(std::size_t k) { return game::race_entries[k]; }

std::uint32_t in_mask(std::uint32_t mask, std::size_t k) { return mask >> k & 1u; }

std::uint8_t current_track_byte() { return static_cast<std::uint8_t>(std::clamp(game::current_track, 0, 6)); }

void send(std::uint32_t type, std::initializer_list<LinkItem> items) {
  send_link_items(type, std::span<const LinkItem>(items.begin(), items.size()));
}

// An empty mask gives 8, one past the last cabinet, which callers must not use as an index.
std::uint8_t lowest_cabinet(std::uint32_t mask) {
  return mask == 0 ? 8 : static_cast<std::uint8_t>(std::countr_zero(mask));
}

// True whenever bit 0 is set, as no lower bit can exist.
bool this_cabinet_is_master() { return lowest_cabinet(linked_cabinets) == 0; }

void set_entry_state(std::uint8_t cab, std::uint32_t state) { mark_cabinet_heard(cab, state); }

bool any_entry_in_state(std::initializer_list<std::uint32_t> states) {
  return std::any_of(game::race_entries.begin(), game::race_entries.end(), [&](const game::RaceEntry& e) {
    return std::find(states.begin(), states.end(), e.link_state) != states.end();
  });
}

// 256 and 257 in game mode 4: the announcing cabinet's entry.
void take_join_announcement(std::uint8_t cab, const LinkItems& m) {
  game::RaceEntry& e = entry(cab);
  e.track = static_cast<std::uint8_t>(m.value(2));
  e.join_time = game::now_ms<std::uint32_t>();
  e.flags = static_cast<std::uint8_t>(m.value(5) | flag_joined);
  if ((e.flags & flag_chosen) != 0) e.link_state = 3;
  if ((e.flags & flag_solo) != 0) {
    e.link_state = 4;
    if (cab > 0) e.flags = static_cast<std::uint8_t>(e.flags & ~flag_joined);
  }
  assign_grid_positions();
}

// Records the choice, then closes the round once nobody is left in state 2, or at once when this
// cabinet plays solo. The countdown drops to the shorter of the two cabinets' times, or to zero
// for solo, and is passed on as a 261.
void on_track_confirmed(std::uint8_t cab, const LinkItems& m) {
  game::RaceEntry& e = entry(cab);
  set_entry_state(cab, (e.flags & flag_solo) != 0 ? 4 : 3);
  if (mode() != car_select || link_wait_phase == 2) return;
  e.track = static_cast<std::uint8_t>(m.value(2));
  e.flags = static_cast<std::uint8_t>((m.value(5) & ~0x60u) | flag_chosen);
  const bool solo = (own_cabinet_flags() & flag_solo) != 0;
  if (any_entry_in_state({2}) && !solo) return;
  std::int32_t remaining = 0;
  if (!solo) remaining = std::min(game::countdown_remaining(), static_cast<std::int32_t>(m.value(15)));
  game::set_countdown(static_cast<std::uint32_t>(std::max(remaining, 0)));
  send(261, {{1, 0}, {15, static_cast<std::uint32_t>(std::max(remaining, 0))}});
  std::uint16_t mask = 0;
  const auto chosen = [](const game::RaceEntry& x) {
    return (x.flags & (flag_joined | flag_chosen)) == (flag_joined | flag_chosen);
  };
  // Rebuilds the linked set from the entries that joined and chose the same track as entry 0. With
  // entries 0 and 2 on track 3 and entry 1 on track 5, the mask is 5 and entry 1 loses its joined
  // bit.
  if (chosen(entry(0))) mask = 1;
  for (std::size_t k = 1; k < 8; ++k) {
    if (chosen(entry(k)) && entry(k).track == entry(0).track) {
      mask = static_cast<std::uint16_t>(mask | 1u << k);
    } else {
      entry(k).flags = static_cast<std::uint8_t>(entry(k).flags & ~flag_joined);
    }
  }
  linked_cabinets = mask;
  all_chosen = any_entry_in_state({1, 2}) ? 0 : 1;
}

void on_car_confirmed(std::uint8_t cab, const LinkItems& m) {
  set_entry_state(cab, 4);
  // Once the car vote runs or is decided, the car choices come from the 263 votes, and this
  // message may no longer change them.
  if (car_vote_phase == 2 || car_vote_phase == 3) return;
  game::RaceEntry& e = entry(cab);
  if (in_mask(linked_cabinets, cab) == 0) e.flags = static_cast<std::uint8_t>(e.flags & ~flag_joined);
  if (mode() == linked_car_select && in_mask(linked_cabinets, cab) != 0) {
    e.car_model = static_cast<std::uint8_t>(m.value(4));
    // 0x90 marks the entry as joined and its car as chosen, whatever the message says about
    // either.
    e.flags = static_cast<std::uint8_t>(m.value(5) | 0x90);
    e.difficulty = static_cast<std::uint8_t>(m.value(17));
    if (m.count == 6) e.markers = static_cast<std::uint8_t>(m.value(21));
    e.laps = static_cast<std::uint8_t>(m.value(22));
    if ((m.value(5) & flag_solo) != 0 && cab > 0) e.flags = static_cast<std::uint8_t>(e.flags & ~flag_joined);
  }
  // Entries that did not join or race another track do not hold up the early start.
  const bool all_cars =
      std::all_of(game::race_entries.begin(), game::race_entries.end(), [](const game::RaceEntry& x) {
        return (x.flags & flag_joined) == 0 || x.track != entry(0).track || (x.flags & flag_car_chosen) != 0;
      });
  if (all_cars && !early_start_taken) {
    early_start_taken = true;
    link_early_start = 1;
  }
}

// Applies only after the start was synchronised, from phase 2 on, and only for a linked cabinet on
// the same track.
void on_start_countdown(std::uint8_t cab, const LinkItems& m) {
  set_entry_state(cab, 4);
  const std::uint16_t md = mode();
  if (game::demo_race != 0 || in_mask(linked_cabinets, cab) == 0 || link_race_phase <= 1 ||
      m.value(2) != entry(0).track || (md != linked_car_select && md != load_race && md != pre_race))
    return;
  start_seconds = static_cast<std::uint8_t>(m.value(6));
  // The time comes from the sender's status beacon in milliseconds, as the message itself carries
  // only whole seconds. For cabinet 0 the countdown is touched only during its last 4 seconds.
  const std::int32_t remaining = link_node_time_remaining(cab);
  if (cab != 0 || remaining < 4000) game::set_countdown(static_cast<std::uint32_t>(remaining));
}

void on_countdown_hint(std::uint8_t cab, const LinkItems& m) {
  const auto ms = static_cast<std::int32_t>(m.value(15));
  set_entry_state(cab, ms == 0 ? 4 : 3);
  if (mode() != attract || link_countdown_hold != 0) return;
  const std::int32_t remaining = game::countdown_remaining();
  // A hint can shorten the attract countdown but not lengthen it: 9000 ms here and 6000 ms heard
  // gives 6000. In the last 500 ms it is left alone.
  if (remaining > 500 && remaining > ms) game::set_countdown(static_cast<std::uint32_t>(std::max(ms, 0)));
}

// 262 and 263 during a vote.
void take_vote(std::uint8_t cab, const LinkItems& m, std::uint8_t& phase, bool car_vote) {
  if (phase != 1 && phase != 2) return;
  LinkVote& v = link_votes[cab];
  if (m.value(2) != entry(0).track || in_mask(linked_cabinets, cab) == 0) {
    v.cabinet_number = no_cabinet;
    return;
  }
  if (phase == 1) phase = 2;
  const std::uint32_t number = m.value(5, 0, 1);
  if (number > link_votes[0].vote_number) {
    vote_restart = true;
    return;
  }
  // A vote left over from an earlier round is ignored, so it cannot count towards this one.
  if (number != link_votes[0].vote_number) return;
  v.mask_a = m.value(5, 0, 0);
  v.mask_b = m.value(5, 0, 2);
  v.vote_number = number;
  v.heard_at = game::now_ms<std::uint32_t>();
  if (!car_vote) {
    v.cabinet_number = m.value(5, no_cabinet, 3);
    return;
  }
  // A car vote carries no cabinet number; votes_consistent does not ask for one either.
  v.cabinet_number = 0;
  game::RaceEntry& e = entry(cab);
  e.car_model = static_cast<std::uint8_t>(m.value(4));
  e.flags = static_cast<std::uint8_t>(m.value(5, 0, 3) | 0x90);
  e.difficulty = static_cast<std::uint8_t>(m.value(17));
  e.markers = static_cast<std::uint8_t>(m.value(21));
  e.laps = static_cast<std::uint8_t>(m.value(22));
}

// Accepted once per start, in phase 1 only; start_applied shuts out the repeats until
// reset_link_start.
void on_start_sync(std::uint8_t cab, const LinkItems& m) {
  const std::uint16_t md = mode();
  if (start_applied != 0 || game::demo_race != 0 || in_mask(linked_cabinets, cab) == 0 ||
      link_race_phase != 1 || m.value(2) != entry(0).track ||
      (md != linked_car_select && md != load_race && md != pre_race))
    return;
  join_race_group();
  start_seconds = static_cast<std::uint8_t>(m.value(6));
  start_flags = static_cast<std::uint8_t>(m.value(5));
  start_grid_word = m.value(13);
  start_order_word = m.value(14);
  game::catch_up_enabled = start_flags & 1;
  for (std::size_t k = 0; k < 8; ++k) {
    game::RaceEntry& e = entry(k);
    // Each word holds one nibble per entry, entry 0 in the lowest. An order word of 0x76543210
    // would give entry k the grid position k.
    e.simulating_cabinet = static_cast<std::uint8_t>(start_grid_word >> (4 * k) & 15);
    e.grid_position = static_cast<std::uint8_t>(start_order_word >> (4 * k) & 15);
    if (e.simulating_cabinet == 0) e.flags = start_flags;
  }
  start_applied = 1;
}

void handle_items(const LinkMessage& message, bool broadcast) {
  LinkItems m;
  // A message the reader rejects is dropped whole, before it can mark its sender as heard.
  if (message.read_items(m) != 0) return;
  const auto cab = static_cast<std::uint8_t>(m.value(1));
  // Kind 1 is checked to be 0..7 by the reader; a message without one names cabinet 0.
  switch (m.type) {
    case 256:
      set_entry_state(cab, 2);
      if (mode() != car_select) break;
      // A 256 is answered with a 257 so that the newcomer learns of this cabinet. A 257 gets no
      // answer, otherwise two cabinets would reply to each other without end.
      if (cab != 0)
        send(257, {{1, 0},
                   {2, entry(0).track},
                   {5, static_cast<std::uint32_t>(own_cabinet_flags() & 0x7F)},
                   {5, 0}});
      take_join_announcement(cab, m);
      break;
    case 257:
      set_entry_state(cab, 2);
      if (mode() == car_select) take_join_announcement(cab, m);
      break;
    case 258: on_track_confirmed(cab, m); break;
    case 259: on_car_confirmed(cab, m); break;
    case 260: on_start_countdown(cab, m); break;
    case 261: on_countdown_hint(cab, m); break;
    case 262:
      if (mode() == attract) set_entry_state(cab, 4);
      take_vote(cab, m, link_wait_phase, false);
      break;
    case 263: take_vote(cab, m, car_vote_phase, true); break;
    case 265:
      set_entry_state(cab, 4);
      if (mode() == race) extend_race_time(true);
      break;
    case 266:
      set_entry_state(cab, 4);
      if (mode() == race)
        finish_car_race(static_cast<std::uint16_t>(m.value(16)), m.value(8), m.value(9) != 0);
      break;
    case 267: {
      // A reported state of 0 is raised to 1, since mark_cabinet_heard takes 0 as an order to
      // forget the cabinet.
      mark_cabinet_heard(cab, std::max<std::uint32_t>(m.value(20), 1));
      entry(cab).speed_factor = m.count == 3 ? static_cast<float>(m.items[2].value) / 1000.0f : 1.06f;
      break;
    }
    case 268:
      mark_cabinet_heard(cab, 5);
      if (mode() == attract || mode() == car_select) game::set_countdown(16000);
      break;
    case 274:
      // Cabinet numbers are taken only from broadcasts, and not while the number search is busy.
      if (!broadcast || cabinet_numbers.busy) break;
      cabinet_number_slots[cab] = {
          static_cast<std::uint8_t>(std::min<std::uint32_t>(m.value(5, no_cabinet, 0), 255)),
          static_cast<std::uint8_t>(std::min<std::uint32_t>(m.value(5, no_cabinet, 1), 255)),
          game::now_ms<std::uint32_t>()};
      if (cabinet_number_slots[cab].number != no_cabinet) entry(cab).link_state = 4;
      break;
    case 275:
      if (broadcast) on_start_sync(cab, m);
      break;
    default: break;
  }
}

// A vote that did not agree in time: the mask most cabinets sent wins.
std::uint32_t majority_mask() {
  std::size_t best = 8;
  std::size_t best_count = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    if (link_votes[k].heard_at == 0) continue;
    std::size_t count = 0;
    for (const LinkVote& other : link_votes)
      if (other.heard_at != 0 && other.mask_a == link_votes[k].mask_a) ++count;
    const bool better =
        best == 8 || count > best_count ||
        (count == best_count && std::popcount(link_votes[k].mask_a) > std::popcount(link_votes[best].mask_a));
    if (better) {
      best = k;
      best_count = count;
    }
  }
  return best == 8 ? 1u : link_votes[best].mask_a;
}

std::uint32_t present_votes() {
  // This cabinet takes part in its own vote from the start.
  std::uint32_t mask = 1;
  for (std::size_t k = 1; k < 8; ++k)
    if (link_votes[k].heard_at != 0) mask |= 1u << k;
  return mask;
}

// Agreement needs a vote from each linked cabinet, slot 0 included when bit 0 is set, and both
// masks in each vote must equal linked_cabinets. A single cabinet that hears one fewer keeps the
// round open.
bool votes_consistent(bool need_number) {
  for (std::size_t k = 0; k < 8; ++k) {
    const LinkVote& v = link_votes[k];
    if (v.heard_at != 0) {
      if (v.mask_a != linked_cabinets || v.mask_b != linked_cabinets) return false;
      if (need_number && v.cabinet_number == no_cabinet) return false;
    } else if (in_mask(linked_cabinets, k) != 0) {
      return false;
    }
  }
  return true;
}

void restart_vote_timer() {
  vote_timer_at = game::now_ms<std::uint32_t>();
  vote_timer_running = true;
}

// Called repeatedly while phase is 2; returns true in the call that finds agreement and sets phase
// 3. After 2000 ms without agreement it fixes a new set by majority and starts the next round
// under a higher number.
bool run_vote(std::uint8_t& phase, bool car_vote) {
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  // The vote is repeated every 200 ms, so a lost message only delays the agreement.
  if (vote_sent_at == 0 || now - vote_sent_at >= 200) {
    vote_sent_at = now;
    const auto mask = static_cast<std::uint32_t>(linked_cabinets);
    if (car_vote) {
      const game::RaceEntry& own = entry(0);
      send(263, {{1, 0},
                 {2, own.track},
                 {5, present_votes()},
                 {5, link_votes[0].vote_number},
                 {5, mask},
                 {4, own.car_model},
                 {5, static_cast<std::uint32_t>(own.flags & 0x7F)},
                 {17, own.difficulty},
                 {21, own.markers},
                 {22, own.laps}});
    } else {
      send(262, {{1, 0},
                 {2, entry(0).track},
                 {5, present_votes()},
                 {5, link_votes[0].vote_number},
                 {5, mask},
                 {5, cabinet_numbers.candidate}});
    }
  }
  if (vote_restart) {
    vote_restart = false;
  } else {
    if (votes_consistent(!car_vote)) {
      phase = 3;
      return true;
    }
    if (!vote_timer_running) restart_vote_timer();
    if (now - vote_timer_at <= 2000) return false;
  }
  // Decided by majority.
  const std::uint32_t old_mask = linked_cabinets;
  std::uint32_t winner = majority_mask();
  // A car vote keeps only those who still see the old set. With an old mask of 7 and cabinet 2
  // reporting 5 while cabinet 1 reports 7, the winner is 3 and cabinet 2 is dropped.
  if (car_vote) {
    winner = 1;
    for (std::size_t k = 1; k < 8; ++k)
      if (link_votes[k].heard_at != 0 && link_votes[k].mask_a == old_mask) winner |= 1u << k;
  }
  // Read before link_votes is cleared below, which would set the number back to zero.
  const std::uint32_t next_vote = link_votes[0].vote_number + 1;
  entry(0).flags = static_cast<std::uint8_t>(entry(0).flags | flag_joined);
  for (std::uint8_t k = 1; k < 8; ++k) {
    if (in_mask(winner, k) != 0) {
      entry(k).flags = static_cast<std::uint8_t>(entry(k).flags | flag_joined);
      if (!car_vote) entry(k).track = entry(0).track;
    } else {
      drop_cabinet(k);
    }
  }
  link_votes = {};
  link_votes[0].vote_number = next_vote;
  // Bit 0 is forced in, so this cabinet stays in its own set even when the winning mask left it
  // out.
  linked_cabinets = static_cast<std::uint16_t>(winner == 0 ? 1 : winner | 1);
  restart_vote_timer();
  phase = 2;
  return false;
}

} // namespace

std::uint8_t& own_cabinet_flags() { return game::race_entries[0].flags; }

// The heard mask is emptied before reset_link, which marks the linked cabinets as heard again.
// link_initialised is set last, so dispatching starts only with the handlers and tables in place.
void init_link_layer() {
  link_port.reset();
  {
    const std::lock_guard lock(sent_log_mutex);
    sent_log.clear();
  }
  for (game::RaceEntry& e : game::race_entries) e.link_state = 0;
  link_heard_mask = 0;
  game::link_node_address = game::broadcast_node_address;
  link_port.set_handler(LinkChannel::car_state, handle_car_state);
  link_port.set_handler(LinkChannel::items, handle_item_message);
  link_port.set_handler(LinkChannel::ack, handle_ack);
  link_port.set_handler(LinkChannel::object_notice, handle_object_notice);
  link_port.set_handler(LinkChannel::broadcast_items, handle_broadcast_items);
  link_port.sender_code = our_sender_code;
  link_port.race_group = 0;
  join_available = 0;
  link_port.enable(true);
  update_cabinet_table(0);
  reset_link();
  link_initialised = true;
}

// Clears the race entries but leaves linked_cabinets as it is; cabinets in that mask start again
// in state 1.
void reset_link() {
  link_master = no_cabinet;
  link_port.race_group = 0;
  all_chosen = 0;
  game::reset_race_link_state();
  reset_link_start();
  link_port.link_clock_synced = 0;
  for (std::uint8_t k = 0; k < 8; ++k) {
    game::RaceEntry& e = entry(k);
    e.track = e.car_model = e.grid_position = e.flags = 0;
    e.join_time = 0;
    remote_car_states[k].pending = 0;
    // 240 lies outside the 0 to 15 a start message can assign, so the entry matches no cabinet
    // until on_start_sync fills it.
    e.simulating_cabinet = 240;
    if (in_mask(linked_cabinets, k) != 0) mark_cabinet_heard(k, 1);
  }
  game::set_link_node_address(no_cabinet);
  update_cabinet_table(1, no_cabinet);
  broadcast_link_status();
}

// State 0 forgets the cabinet, state 5 only renews the time it was heard, and other values also
// replace its link state. Indices from 8 up are ignored, which lets callers pass unchecked
// numbers.
void mark_cabinet_heard(std::uint8_t cabinet, std::uint32_t state) {
  if (cabinet >= 8) return;
  game::RaceEntry& e = entry(cabinet);
  if (state == 0) {
    link_heard_mask &= ~(1u << cabinet);
    e.link_state = 0;
    return;
  }
  e.heard_at = game::now_ms<std::uint32_t>();
  link_heard_mask |= 1u << cabinet;
  if (state != 5) e.link_state = state;
  update_join_available();
}

void update_join_available() {
  join_available = std::any_of(cabinet_table.begin(), cabinet_table.end(),
                               [](const CabinetStatus& c) {
                                 return c.time_to_live != 0 && c.record.game_mode == car_select;
                               })
                       ? 1
                       : 0;
}

// Kind 0 clears the number search, kind 1 sets this cabinet's number to value, and other kinds
// advance the search by one step, sending a 274 when the step asks for it.
void update_cabinet_table(std::int32_t kind, std::uint8_t value) {
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  if (kind == 0) {
    cabinet_number_slots = {};
    game::reset_cabinet_numbers(cabinet_numbers, now);
    return;
  }
  if (kind == 1) {
    cabinet_numbers.own_number = value;
    return;
  }
  // Slots silent for over 1000 ms are emptied, which frees their numbers. This waits until no
  // check is due and 250 ms have passed since the last one.
  if (!cabinet_numbers.check_due && static_cast<std::int32_t>(now - cabinet_numbers.checked_at) > 250) {
    for (CabinetNumberSlot& s : cabinet_number_slots)
      if (s.heard_at != 0 && now - s.heard_at > 1000) s = {};
  }
  const game::CabinetNumberRules rules{
      [](std::uint8_t n) {
        // Starts at slot 1, so this cabinet's own candidate does not count as a clash with itself;
        // the second rule looks at all slots and at settled numbers too.
        return std::any_of(cabinet_number_slots.begin() + 1, cabinet_number_slots.end(),
                           [n](const CabinetNumberSlot& s) { return s.candidate == n; });
      },
      [](std::uint8_t n) {
        return std::any_of(cabinet_number_slots.begin(), cabinet_number_slots.end(),
                           [n](const CabinetNumberSlot& s) { return s.candidate == n || s.number == n; });
      },
      true};
  if (game::step_cabinet_numbers(cabinet_numbers, now, rules))
    send(274, {{1, 0}, {5, cabinet_numbers.candidate}, {5, cabinet_numbers.own_number}});
}

void broadcast_link_status() {
  const std::uint32_t state = std::max<std::uint32_t>(entry(0).link_state, 1);
  // The value 1000 is read back as a speed factor of 1000 / 1000 = 1.0; a receiver that finds no
  // such item uses 1.06.
  send(267, {{1, 0}, {20, std::min<std::uint32_t>(state, 5)}, {11, 1000}});
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  // A cabinet not heard for more than 20 seconds is dropped, within the modes drop_cabinet allows.
  for (std::uint8_t k = 0; k < 8; ++k)
    if (in_mask(link_heard_mask, k) != 0 && now - entry(k).heard_at >= 20001) drop_cabinet(k);
}

void drop_cabinet(std::uint8_t cabinet) {
  if (cabinet == 0 || cabinet >= 8 || in_mask(link_heard_mask, cabinet) == 0) return;
  const std::uint16_t md = mode();
  // Outside attract mode and the two selection modes the set stays fixed, so a silent cabinet is
  // not taken out of a race being loaded or driven.
  if (md != attract && md != car_select && md != linked_car_select) return;
  game::RaceEntry& e = entry(cabinet);
  e.flags = static_cast<std::uint8_t>(e.flags & ~flag_joined);
  linked_cabinets = static_cast<std::uint16_t>(linked_cabinets & ~(1u << cabinet));
  mark_cabinet_heard(cabinet, 0);
  build_race_car_list();
}

void join_race_group() {
  link_master = lowest_cabinet(linked_cabinets);
  std::uint8_t number = cabinet_numbers.candidate;
  // Linked cabinets share the number voted by the master, so they end up in the same race group;
  // number 3 gives group 103. A cabinet on its own uses its candidate, and numbers from 16 up
  // leave the group unchanged.
  if (std::popcount(static_cast<unsigned>(linked_cabinets)) > 1 && link_master < 8)
    number = static_cast<std::uint8_t>(std::min<std::uint32_t>(link_votes[link_master].cabinet_number, 255));
  if (number >= 16) return;
  cabinet_numbers.own_number = number;
  link_port.race_group = 100u + number;
  game::set_link_node_address(number);
}

void go_solo() {
  own_cabinet_flags() = static_cast<std::uint8_t>(own_cabinet_flags() | flag_solo);
  for (std::size_t k = 1; k < 8; ++k)
    entry(k).flags = static_cast<std::uint8_t>(entry(k).flags & ~flag_joined);
  linked_cabinets = 1;
}

// Positions are given per track, counted down from 7 by join time. Three cabinets that joined at
// 100, 250 and 400 ms get 5, 6 and 7. This cabinet is counted before it has chosen; a solo player
// gets 7 or 0 by bit 1 of the flags.
void assign_grid_positions() {
  for (game::RaceEntry& e : game::race_entries) e.grid_position = 0;
  if ((own_cabinet_flags() & flag_solo) != 0) {
    entry(0).grid_position = (own_cabinet_flags() & 2) != 0 ? 7 : 0;
    return;
  }
  for (std::uint8_t track = 0; track < 7; ++track) {
    std::array<std::uint8_t, 8> racing{};
    std::size_t count = 0;
    for (std::uint8_t k = 0; k < 8; ++k) {
      const game::RaceEntry& e = entry(k);
      if (e.track != track) continue;
      if (k == 0 || (e.flags & (flag_joined | flag_chosen)) == (flag_joined | flag_chosen))
        racing[count++] = k;
    }
    // Latest join first.
    std::stable_sort(racing.begin(), racing.begin() + static_cast<std::ptrdiff_t>(count),
                     [](std::uint8_t a, std::uint8_t b) { return entry(a).join_time > entry(b).join_time; });
    for (std::size_t i = 0; i < count; ++i) entry(racing[i]).grid_position = static_cast<std::uint8_t>(7 - i);
  }
}

// Leaves both phases alone, unlike reset_link_votes, so the votes can be emptied without leaving
// the current phase.
void clear_link_votes() {
  link_votes = {};
  vote_sent_at = 0;
  vote_timer_running = false;
  vote_restart = false;
}

void reset_link_votes() {
  clear_link_votes();
  link_wait_phase = 0;
  car_vote_phase = 0;
}

// Does nothing in phase 1: the first fitting vote in take_vote has to move the phase to 2 before
// this cabinet sends its own.
bool sync_track_choice() { return link_wait_phase == 2 && run_vote(link_wait_phase, false); }

bool sync_car_choice() { return car_vote_phase == 2 && run_vote(car_vote_phase, true); }

void reset_link_start() {
  link_race_phase = 0;
  start_seconds = 0;
  start_applied = 0;
  link_early_start = 0;
  early_start_taken = false;
}

// Runs once per start, from phase 0 to 1; the phase test keeps a second call from shuffling the
// grid again.
void prepare_link_start() {
  if (link_race_phase != 0) return;
  start_seconds = 3;
  game::set_countdown(10000);
  if (this_cabinet_is_master()) {
    std::uint8_t any = 0;
    std::uint8_t all = 0x7C;
    std::array<std::uint8_t, 8> racing{};
    std::size_t count = 0;
    for (std::uint8_t k = 0; k < 8; ++k) {
      if (in_mask(linked_cabinets, k) == 0) continue;
      // Bits 0 and 1 hold if one linked cabinet set them, bits 2 to 6 only if all did. Flags 0x35
      // and 0x11 give 0x01 | 0x10, and 0x91 with the top bit added below.
      any = static_cast<std::uint8_t>(any | (entry(k).flags & 3));
      all = static_cast<std::uint8_t>(all & entry(k).flags);
      racing[count++] = k;
    }
    start_flags = static_cast<std::uint8_t>(any | (all & 0x7C));
    start_grid_word = 0;
    std::size_t turn = 0;
    for (std::uint32_t k = 0; k < 8; ++k) {
      // An entry gets 8 + k unless bit 1 of the flags is set, when unlinked entries are dealt to
      // the linked cabinets in turn. With cabinets 0 and 2 linked the word becomes 0x20202A08.
      std::uint32_t nibble = 8 + k;
      if (in_mask(linked_cabinets, k) == 0 && (start_flags & 2) != 0 && count != 0)
        nibble = racing[turn++ % count];
      start_grid_word |= nibble << (4 * k);
    }
    std::array<std::uint32_t, 8> order{0, 1, 2, 3, 4, 5, 6, 7};
    // Swapping each place with a random one at or below it yields a permutation, so no two entries
    // share a grid position. The min keeps j in range if the random value reaches its upper limit.
    for (std::size_t k = 7; k > 0; --k) {
      const auto j =
          std::min<std::size_t>(static_cast<std::size_t>(game::random_float(static_cast<float>(k + 1))), k);
      std::swap(order[k], order[j]);
    }
    start_order_word = 0;
    for (std::uint32_t k = 0; k < 8; ++k) start_order_word |= order[k] << (4 * k);
    start_flags = static_cast<std::uint8_t>(start_flags | 0x80);
  }
  game::solo_race = std::popcount(static_cast<unsigned>(linked_cabinets)) == 1 ? 1 : 0;
  link_race_phase = 1;
}

void send_start_sync() {
  if (link_race_phase != 1 || !this_cabinet_is_master()) return;
  send(275, {{1, 0},
             {2, entry(0).track},
             {6, std::min<std::uint32_t>(start_seconds, 20)},
             {5, start_flags},
             {13, start_grid_word},
             {14, start_order_word}});
}

void send_start_countdown() {
  // Done once, on the way from phase 2 to 3. 3999 ms rather than 4000 makes the division below
  // report 3 whole seconds from the first message.
  if (link_race_phase == 2) {
    start_seconds = 3;
    game::set_countdown(3999);
    link_race_phase = 3;
  }
  if (!this_cabinet_is_master()) return;
  const auto seconds = static_cast<std::uint32_t>(std::clamp(game::countdown_remaining() / 1000, 0, 20));
  send(260, {{1, 0}, {2, entry(0).track}, {6, seconds}});
}

std::vector<SentLinkMessage> sent_link_messages() {
  const std::lock_guard lock(sent_log_mutex);
  return sent_log;
}

// The log keeps the latest 64 messages, dropping the oldest. Its lock is released before the port
// is called, so sending does not block readers of the log.
void send_link_items(std::uint32_t type, std::span<const LinkItem> items) {
  {
    const std::lock_guard lock(sent_log_mutex);
    if (sent_log.size() >= 64) sent_log.erase(sent_log.begin());
    SentLinkMessage& log = sent_log.emplace_back();
    log.number = static_cast<std::uint16_t>(type);
    for (const LinkItem& i : items)
      log.items.emplace_back(static_cast<std::uint8_t>(i.kind), static_cast<std::int32_t>(i.value));
  }
  link_port.send_link_items(type, items, game::demo_race != 0);
}

void send_link_items(std::uint32_t type, std::span<const std::pair<std::uint8_t, std::int32_t>> items) {
  std::vector<LinkItem> converted;
  converted.reserve(items.size());
  // Negative values travel as their two's complement bits, and the log's cast back to int32
  // restores them.
  for (const auto& [kind, value] : items) converted.push_back({kind, static_cast<std::uint32_t>(value)});
  send_link_items(type, converted);
}

void dispatch_link_messages(LinkQueue queue) {
  if (!link_initialised) return;
  link_port.dispatch_link_messages(queue == LinkQueue::car_states);
}

// The countdown's start and length go out on this cabinet's clock; link_node_time_remaining does
// the matching conversion for the records of others.
void update_status_beacons() {
  LinkStatusRecord own;
  own.game_mode = game::game_mode;
  own.track = current_track_byte();
  own.flags = own_cabinet_flags();
  own.countdown_start = game::countdown_start_time();
  own.countdown_length = game::countdown_duration();
  own.join_stamp = link_join_stamp;
  link_port.update_status_beacons(own);
}

std::int32_t link_node_time_remaining(std::uint8_t cabinet) {
  if (cabinet >= cabinet_table_size) return 0;
  const CabinetStatus& c = cabinet_table[cabinet];
  // The offset turns this clock into the other cabinet's. With a start of 50000, a length of
  // 10000, a local time of 51000 and an offset of 3000, 6000 ms are left. A countdown that has run
  // out gives 0.
  const std::int64_t now = game::millisecond_clock.load() + c.clock_offset;
  const std::int64_t left = std::int64_t{c.record.countdown_start} + c.record.countdown_length - now;
  return left > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(left, INT32_MAX)) : 0;
}

void handle_car_state(const LinkMessage& message) {
  LinkCarState s;
  if (message.read_car_state(s, mirror_track != 0) != 0 || s.subject >= 8) return;
  // A car simulated on this cabinet is not overwritten by a state from the link.
  if (game::car_sim_records[s.subject].driven_here != 0) return;
  RemoteCarState& r = remote_car_states[s.subject];
  r.position = {s.position[0], s.position[1], s.position[2]};
  r.velocity = {s.velocity[0], s.velocity[1], s.velocity[2]};
  r.angular_velocity = {s.angular_velocity[0], s.angular_velocity[1], s.angular_velocity[2]};
  r.acceleration = {s.acceleration[0], s.acceleration[1], s.acceleration[2]};
  r.orientation = {s.quaternion[0], s.quaternion[1], s.quaternion[2], s.quaternion[3]};
  r.engine_load = s.engine_torque;
  r.engine_rpm = s.tachometer;
  r.steer_angle = s.steer_angle;
  r.drivetrain = s.suspension_travel;
  r.wheel_speed = s.wheel_speed;
  // The identity fills the low 32 bits and the flags the high 32.
  r.state_word = std::uint64_t{s.identity} | std::uint64_t{s.flags} << 32;
  r.stamp = static_cast<std::int32_t>(s.time);
  r.time_rate = s.time_scale;
  r.wheel_values = s.suspension_extension;
  r.wheel_rates = s.suspension_rate;
  r.state_bytes = s.lap_bytes;
  // Set after the other fields, so the mark stands for a fully copied state; a newer message
  // replaces one not yet taken.
  r.pending = 1;
}

void handle_item_message(const LinkMessage& message) { handle_items(message, false); }

void handle_broadcast_items(const LinkMessage& message) { handle_items(message, true); }

void handle_ack(const LinkMessage& message) {
  LinkAck ack;
  if (message.read_ack(ack) != 0) return;
  // No message of this game waits for acknowledgements; the acknowledging cabinet is heard.
  mark_cabinet_heard(static_cast<std::uint8_t>(std::min<std::uint16_t>(ack.cabinet, 255)), 5);
}

void handle_object_notice(const LinkMessage& message) {
  LinkNotice notice;
  // Only subjects with bit 15 set are handled here; others are dropped without effect.
  if (message.read_notice(notice) != 0 || (notice.subject & 0x8000) == 0) return;
  handle_object_notice(static_cast<std::uint16_t>(message.bytes()[20]), notice.subject,
                       static_cast<std::int32_t>(notice.value));
}

} // namespace tvl::cgm
