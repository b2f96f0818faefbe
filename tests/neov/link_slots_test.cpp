// The newer game's link: slots, cabinet-state messages, the number negotiation, the LinkJoin wait
// of a cabinet alone, and two cabinets in one process joining one race.
#include "game/link_bytes.hpp"
#include "game/link_node_address.hpp"
#include "game/random_numbers.hpp"
#include "neov/link_slots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace tvl::neov {
namespace {

// Drives LinkCabinet objects through fake hosts on simulated time. The fixture owns one clock:
// tick moves it and lets both cabinets publish their state and negotiate numbers, while tests that
// need finer steps move the clock themselves. The cabinets learn nothing of each other until
// LinkCabinet::wire joins them. Each cabinet numbers the link from its own side, itself as slot 0
// and the other as slot 1, so one car or one master has a different number in each. Changes to a
// host go out with a tick, so tests set the host first, tick, then read the slots.
constexpr std::uint16_t link_join = 16;
// Button masks for run_link_join, which takes the held buttons first and the newly pressed ones
// second. Abort pressed with reverse held ends the wait at once; abort alone only shortens it.
constexpr std::uint32_t abort_bit = 1u << 8;
constexpr std::uint32_t reverse_bit = 1u << 0;

// A cabinet's own game state: a mode, a track, a countdown, on a clock both cabinets share.
class TestHost final : public LinkHost {
public:
  // Keeps a reference, not a copy, so one step of the fixture's clock moves time for both hosts
  // together.
  explicit TestHost(std::uint32_t& clock) : clock_(clock) {}
  std::uint32_t now_ms() override { return clock_; }
  std::int64_t clock_ticks() override { return std::int64_t{clock_} * 100; }
  std::uint16_t game_mode() override { return mode; }
  std::uint8_t track() override { return track_; }
  std::uint8_t track_option_a() override { return difficulty; }
  std::uint8_t track_option_b() override { return laps; }
  std::uint32_t countdown_start() override { return start_; }
  std::uint32_t countdown_length() override { return length_; }
  std::int32_t countdown_remaining() override {
    // The sum is unsigned and wraps, and the cast turns a passed deadline into a negative number.
    // Started at 500000 with length 10000, at clock 500020 and 3 skipped it gives 9977.
    return static_cast<std::int32_t>(start_ + length_ - clock_ - skipped_);
  }
  // Starts the countdown at the present clock but leaves skipped_ alone, so milliseconds skipped
  // earlier still count against the new countdown until set_countdown_skipped clears them.
  void set_countdown(std::uint32_t length) override {
    length_ = length;
    start_ = clock_;
  }
  std::uint8_t countdown_skipped() override { return skipped_; }
  void set_countdown_skipped(std::int32_t value) override { skipped_ = static_cast<std::uint8_t>(value); }
  void increment_countdown_skipped() override { ++skipped_; }
  void set_clock_tick_offset(std::int64_t offset) override { tick_offset = offset; }
  void set_solo_race(bool solo) override { solo_race = solo; }
  bool race_is_solo() override { return solo_race; }
  // Uses at(), so a car number of 8 or more throws instead of reading past the array.
  std::optional<std::uint32_t> car_finish_time(std::size_t car) override { return finish_times.at(car); }
  void set_catch_up(bool on) override { catch_up = on; }
  void set_node_address(std::uint8_t number) override { node_number = number; }
  void reset_race_link_state() override {}
  // The sign chooses the operation: a negative value is a mask that clears lamps, any other value
  // adds lamps. So 0x40 lights one lamp and ~0x40 puts out that one alone.
  void change_lamps(std::int32_t bits) override { lamps = bits < 0 ? lamps & bits : lamps | bits; }
  // The radio lamp follows the button held (the blink phase left out).
  void blink_button_lamp(std::int32_t bits, std::uint32_t) override { change_lamps(~bits); }

  std::uint16_t mode = 0;
  std::uint8_t track_ = 2;
  std::uint8_t difficulty = 4;
  std::uint8_t laps = 3;
  std::int64_t tick_offset = -1;
  bool solo_race = false;
  bool catch_up = false;
  std::uint8_t node_number = 0;
  std::int32_t lamps = 0;
  // Per car: its finish time, none for a car not in the race.
  std::array<std::optional<std::uint32_t>, 8> finish_times{};

private:
  std::uint32_t& clock_;
  std::uint32_t start_ = 0;
  std::uint32_t length_ = 0;
  std::uint8_t skipped_ = 0;
};

class NeovLink : public ::testing::Test {
protected:
  // The random seed and the message sequence are globals that outlive a test, so both are set back
  // here to make each test run the same in any order. The session is initialised before the
  // negotiation is reset.
  void SetUp() override {
    game::seed_random(3);
    game::link_sequence = 0;
    for (LinkCabinet* c : {&a, &b}) {
      c->init_link_session();
      c->negotiate_cabinet_id(0);
    }
  }
  // The clock moves once for the pair, then a publishes and negotiates before b does. Tests that
  // read one cabinet's change from the other's slot allow two or more ticks for it.
  void tick(std::uint32_t ms = 5) {
    clock += ms;
    for (LinkCabinet* c : {&a, &b}) {
      c->publish_link_state();
      c->negotiate_cabinet_id(2);
    }
  }
  // The track select has confirmed the track (ready) with computer cars; the wait begins.
  void enter_link_join(LinkCabinet& c, TestHost& h) {
    c.set_state_u16(0, link_state_flags, race_flag_ready | race_flag_drones);
    h.mode = link_join;
    h.set_countdown(10000);
  }

  // Both cabinets wait in LinkJoin until each has its race slots; true when both got them.
  bool join_both() {
    enter_link_join(a, host_a);
    enter_link_join(b, host_b);
    bool a_started = false;
    bool b_started = false;
    // A frame is 16 ms, so the limit of 1000 frames gives 16 seconds, more than the 10 second
    // countdown. A cabinet that has its slots is not asked again, but tick goes on publishing its
    // state for the one still waiting.
    for (int frame = 0; frame < 1000 && !(a_started && b_started); ++frame) {
      tick(5);
      tick(5);
      tick(6);
      if (!a_started) a_started = a.run_link_join(0, 0);
      if (!b_started) b_started = b.run_link_join(0, 0);
    }
    return a_started && b_started;
  }

  // Members are built in this order: the hosts bind to the clock and the cabinets to the hosts, so
  // each must be declared after what it refers to.
  std::uint32_t clock = 500000;
  TestHost host_a{clock};
  TestHost host_b{clock};
  LinkCabinet a{host_a};
  LinkCabinet b{host_b};
};

TEST_F(NeovLink, SlotsStartEmptyAndACabinetAloneKeepsItsOwnSlotAlive) {
  for (std::size_t k = 1; k < 8; ++k) {
    EXPECT_EQ(a.slots[k].time_to_live, 0u);
    EXPECT_EQ(a.state_u16(k, link_state_latency + 6), 1);
    EXPECT_EQ(a.state_u32(k, link_state_finish_times + 12), 0xFFFFFFFFu);
  }
  tick();
  EXPECT_EQ(a.link_period, 100);
  EXPECT_EQ(a.slots[0].time_to_live, 200u);
  a.activate_link();
  tick();
  // Activating the link lengthens the life of the own slot from 200 to 8200, while the seven
  // others stay at 0, which means not live.
  EXPECT_EQ(a.slots[0].time_to_live, 8200u);
  for (std::size_t k = 1; k < 8; ++k) EXPECT_EQ(a.slots[k].time_to_live, 0u);
  // Queues stay empty; pumps return with nothing handled.
  a.pump_link_queues();
  a.drain_world_event_queue();
  EXPECT_EQ(a.queue(2).pop(), nullptr);
}

TEST_F(NeovLink, CabinetStateMessageLayoutAndOnlyTheLastMessageStays) {
  host_a.mode = 4;
  tick();
  a.build_cabinet_state_message();
  // Copied because the next build replaces the bytes behind outgoing().
  const std::vector<std::uint8_t> first(a.outgoing().begin(), a.outgoing().end());
  a.set_state_u16(0, link_state_flags, 0x20);
  a.build_cabinet_state_message();
  // The message follows a header of 16 bytes. The copy above still includes it, so the sequence
  // number at offset 12 here is at 28 there.
  const auto m = a.outgoing().subspan(16);
  ASSERT_EQ(m.size(), cabinet_state_message_size);
  EXPECT_EQ(m[0], 26);
  EXPECT_EQ(m[1], 0);
  EXPECT_EQ(m[2], 0);
  EXPECT_EQ(m[3], 1);
  EXPECT_EQ(game::le_or_zero<std::uint32_t>(m, 4), clock);
  EXPECT_EQ(game::le_or_zero<std::uint32_t>(m, 8), 1u);
  EXPECT_EQ(game::le_or_zero<std::uint32_t>(m, 12), game::le_or_zero<std::uint32_t>(first, 28) + 1);
  // The cabinet state starts at offset 80, with the game mode first. The mode came from the host
  // through tick, whereas the flags were written straight into slot 0 and reach the message
  // without one.
  EXPECT_EQ(game::le_or_zero<std::uint16_t>(m, 80), 4);
  EXPECT_EQ(game::le_or_zero<std::uint16_t>(m, 80 + link_state_flags), 0x20);
  EXPECT_NE(std::vector<std::uint8_t>(a.outgoing().begin(), a.outgoing().end()), first);
}

TEST_F(NeovLink, ACabinetAlonePicksANumberFromOneToFifteenAndKeepsIt) {
  // 400 ticks are 2000 ms, enough for the pick and its adoption at about 1500 ms while still
  // ending the loop if no number ever comes.
  for (int t = 0; t < 400 && a.cabinet_id == game::no_cabinet_number; ++t) tick();
  ASSERT_NE(a.cabinet_id, game::no_cabinet_number);
  EXPECT_GE(a.cabinet_id, 1);
  EXPECT_LE(a.cabinet_id, 15);
  // Picked 1250 ms after the reset, adopted at the following check.
  EXPECT_GE(clock - 500000, 1500u);
  EXPECT_LE(clock - 500000, 1520u);
  const std::uint8_t id = a.cabinet_id;
  for (int t = 0; t < 400; ++t) tick();
  EXPECT_EQ(a.cabinet_id, id);
}

TEST_F(NeovLink, TwoWiredCabinetsTakeNumbersOfTheirOwnAndWalkProfilesWhileBothIdleWithProfiles) {
  a.set_player_profile_count(2);
  b.set_player_profile_count(0);
  tick();
  EXPECT_FALSE(a.next_profile_walk_entry(2)) << "alone, nothing to walk for";
  LinkCabinet::wire(a, b);
  tick();
  EXPECT_FALSE(a.cabinet_number_negotiated());
  for (int t = 0; t < 400 && !(a.cabinet_number_negotiated() && b.cabinet_number_negotiated()); ++t) tick();
  ASSERT_TRUE(a.cabinet_number_negotiated());
  ASSERT_TRUE(b.cabinet_number_negotiated());
  // Two more seconds after both report success, so that a late clash or change of number would
  // show in the comparison below.
  for (int t = 0; t < 400; ++t) tick();
  EXPECT_NE(a.cabinet_id, b.cabinet_id);
  EXPECT_EQ(a.slots[1].state[link_state_cabinet_id], b.cabinet_id);
  EXPECT_EQ(a.state_u16(1, link_state_profiles), 0);
  EXPECT_EQ(b.state_u16(1, link_state_profiles), 2);
  // Each publishes its choices of the track's difficulty and laps, which a linked race's set-up
  // takes the smallest of.
  host_b.difficulty = 1;
  host_b.laps = 9;
  tick();
  tick();
  EXPECT_EQ(a.slots[1].state[link_state_option_a], 1);
  EXPECT_EQ(a.slots[1].state[link_state_option_b], 9);
  EXPECT_EQ(b.slots[1].state[link_state_option_a], 4);

  EXPECT_FALSE(a.next_profile_walk_entry(2)) << "the other cabinet has no profiles";
  ASSERT_EQ(b.next_profile_walk_entry(0), 0) << "without profiles of its own it walks the fast times";
  b.set_player_profile_count(3);
  tick();
  tick();
  EXPECT_EQ(a.next_profile_walk_entry(2), 0);
  EXPECT_FALSE(a.next_profile_walk_entry(2)) << "one entry every 333 ms";
  clock += 332;
  EXPECT_FALSE(a.next_profile_walk_entry(2));
  // The own profiles first, then the 4900 fast-time entries, then round again.
  std::int32_t last = 0;
  // Entry 0 was handed out above, so 4902 further calls, 2 profiles and 4900 fast times, go once
  // round the list and end on entry 0 again.
  for (int k = 0; k < 4902; ++k) {
    clock += 333;
    const std::optional<std::int32_t> entry = a.next_profile_walk_entry(2);
    ASSERT_TRUE(entry) << k;
    last = *entry;
  }
  EXPECT_EQ(last, 0);

  host_b.mode = 4;
  for (int t = 0; t < 5; ++t) tick();
  // The slot must be live and show the new mode before the refusal is tested, and the extra 333 ms
  // rules out the spacing between entries as its cause.
  ASSERT_TRUE(a.present(1));
  ASSERT_EQ(a.state_u16(1, link_state_game_mode), 4);
  clock += 333;
  EXPECT_FALSE(a.next_profile_walk_entry(2)) << "the other cabinet left its attract mode";
}

TEST_F(NeovLink, ACabinetAloneWaitsOneFrameThenHalfASecondThenTakesItsSlots) {
  tick();
  enter_link_join(a, host_a);
  EXPECT_FALSE(a.run_link_join(0, 0));
  EXPECT_EQ(host_a.countdown_remaining(), 10000) << "no ready result on the first frame";
  clock += 20;
  EXPECT_FALSE(a.run_link_join(0, 0));
  // The second frame replaces the 10 second countdown, which would have 9980 ms left, by one of
  // 500 ms. At 499 ms the wait still holds; one more ends it.
  EXPECT_EQ(host_a.countdown_remaining(), 500);
  clock += 499;
  EXPECT_FALSE(a.run_link_join(0, 0));
  clock += 1;
  ASSERT_TRUE(a.run_link_join(0, 0));
  EXPECT_TRUE(host_a.solo_race);
  // The session began at 500000, and 5 + 20 + 499 + 1 ms have passed since.
  EXPECT_EQ(host_a.tick_offset, 525) << "the milliseconds since the link epoch";
  const auto& table = *a.race_slot_table;
  // A driver of 8 or more is a player, a lower one a computer car, and the low three bits are the
  // slot of the cabinet that drives it. Here 8 is this cabinet's player and 0 its computer cars.
  EXPECT_EQ(table[0].driver, 8);
  EXPECT_EQ(table[0].grid_position, 7);
  for (std::size_t r = 1; r < 8; ++r) {
    EXPECT_EQ(table[r].driver, 0) << r;
    // Race slots 0 and 7 trade grid positions and the rest keep their own number, so each position
    // from 0 to 7 is still used once.
    EXPECT_EQ(table[r].grid_position, r == 7 ? 0 : r) << r;
  }
  // The pre-race start counts down from four seconds on its own clock base.
  a.sync_race_start();
  EXPECT_EQ(a.start_seconds, 4);
  EXPECT_EQ(host_a.countdown_remaining(), 4000);
}

TEST_F(NeovLink, UnlinkedRacesSkipTheWaitAndAbortTakesMillisecondsOff) {
  struct Case {
    std::uint16_t flags;
    std::uint32_t held;
    std::uint32_t pressed;
    bool starts;
  };
  for (const Case c :
       {Case{race_flag_unlinked, 0, 0, true}, Case{race_flag_ready, reverse_bit, abort_bit, true},
        Case{race_flag_ready, 0, 0, false}}) {
    // A new cabinet for each case, as a wait begun in one must not carry into the next. The host
    // is shared, so its mode and countdown are set again.
    LinkCabinet cab{host_a};
    cab.init_link_session();
    host_a.mode = link_join;
    host_a.set_countdown(10000);
    cab.set_state_u16(0, link_state_flags, c.flags);
    cab.publish_link_state();
    EXPECT_EQ(cab.run_link_join(c.held, c.pressed), c.starts) << c.flags;
    if (c.starts) {
      EXPECT_EQ((*cab.race_slot_table)[0].driver, 8);
      // None of these cases sets race_flag_drones, so the other race slots stay empty instead of
      // getting computer cars.
      EXPECT_EQ((*cab.race_slot_table)[1].driver, driver_empty);
    }
  }
  LinkCabinet cab{host_a};
  cab.init_link_session();
  host_a.set_countdown(9999);
  // Needed because set_countdown does not clear the skipped milliseconds. The clock stands still
  // below, so the count of 3 comes from the presses alone.
  host_a.set_countdown_skipped(0);
  cab.set_state_u16(0, link_state_flags, race_flag_ready);
  for (int press = 0; press < 3; ++press) cab.run_link_join(0, abort_bit);
  EXPECT_EQ(host_a.countdown_skipped(), 3);
}

TEST_F(NeovLink, TheLampChaseStepsEveryFiftyMilliseconds) {
  std::vector<std::int32_t> lit;
  for (int step = 0; step < 9; ++step) {
    a.step_link_lamp_chase(0);
    lit.push_back(host_a.lamps & 0x1E0);
    clock += 25;
    // Only 25 ms after the last step, so this call must change nothing; the next comes at 51 ms
    // and steps. The chase runs over four lamps and shows each end lamp twice as it turns round.
    a.step_link_lamp_chase(0);
    clock += 26;
  }
  EXPECT_EQ(lit, (std::vector<std::int32_t>{0x40, 0x80, 0x100, 0x100, 0x80, 0x40, 0x20, 0x20, 0x40}));
  a.step_link_lamp_chase(0);
  ASSERT_EQ(host_a.lamps & 0x1E0, 0x80);
  // A new wait steps at once instead of waiting out the 50 ms.
  a.restart_lamp_chase();
  a.step_link_lamp_chase(0);
  // The clock has not moved since 0x80 was lit. The restart drops the delay but keeps the
  // position, so the chase goes on to 0x100.
  EXPECT_EQ(host_a.lamps & 0x1E0, 0x100);
}

TEST_F(NeovLink, DamagedCabinetStatesAreRefused) {
  a.build_cabinet_state_message();
  const std::vector<std::uint8_t> good(a.outgoing().begin() + 16, a.outgoing().end());
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t at;
    std::uint8_t value;
    std::uint8_t sender;
  };
  for (const Case c :
       {Case{"short", 195, 0, 26, 1}, Case{"wrong class", 196, 0, 25, 1}, Case{"wrong subtype", 196, 1, 2, 1},
        Case{"from itself", 196, 0, 26, 0}, Case{"sender past the slots", 196, 0, 26, 8}}) {
    // Each case spoils one thing in a sound message. Where the value is 26 at offset 0 the bytes
    // stay as they were, and the size or the sender is what must be refused.
    std::vector<std::uint8_t> m = good;
    m[c.at] = c.value;
    m.resize(c.size);
    EXPECT_FALSE(b.apply_cabinet_state(m, c.sender)) << c.what;
  }
  EXPECT_EQ(b.slots[1].time_to_live, 0u);
  ASSERT_TRUE(b.apply_cabinet_state(good, 1));
  EXPECT_NE(b.slots[1].time_to_live, 0u);
  // An older sequence on a live slot counts out of order and changes nothing.
  std::vector<std::uint8_t> older = good;
  // Offset 12 holds the sequence number. The track is changed as well, so that a message wrongly
  // accepted would be seen in the slot.
  game::put_le<std::uint32_t>(older, 12, game::le_or_zero<std::uint32_t>(good, 12) - 1);
  older[80 + link_state_track] = 6;
  EXPECT_FALSE(b.apply_cabinet_state(older, 1));
  EXPECT_EQ(b.slots[1].out_of_order, 1u);
  EXPECT_NE(b.slots[1].state[link_state_track], 6);
}

TEST_F(NeovLink, TwoWiredCabinetsJoinOneRace) {
  LinkCabinet::wire(a, b);
  host_a.mode = host_b.mode = 6;
  for (int t = 0; t < 20; ++t) tick();
  ASSERT_NE(a.slots[1].time_to_live, 0u);
  ASSERT_NE(b.slots[1].time_to_live, 0u);
  ASSERT_TRUE(join_both());
  // One group: both race, both follow the first cabinet.
  EXPECT_EQ(a.participant_mask, 0b11);
  EXPECT_EQ(b.participant_mask, 0b11);
  // Both name the same cabinet, a, which is slot 0 to itself and slot 1 to b.
  EXPECT_EQ(a.master_cabinet, 0);
  EXPECT_EQ(b.master_cabinet, 1);
  EXPECT_FALSE(host_a.solo_race);
  // The same slots: per race slot the same grid position and the same driving cabinet.
  const auto driver_slot = [](const LinkCabinet& c, std::uint8_t driver) -> int {
    if (driver == driver_empty) return -1;
    return (driver >= 8 ? 8 : 0) + c.race_slot_of(driver & 7);
  };
  for (std::size_t r = 0; r < 8; ++r) {
    EXPECT_EQ((*a.race_slot_table)[r].grid_position, (*b.race_slot_table)[r].grid_position) << r;
    EXPECT_EQ(driver_slot(a, (*a.race_slot_table)[r].driver), driver_slot(b, (*b.race_slot_table)[r].driver))
        << r;
  }
  EXPECT_EQ((*a.race_slot_table)[0].driver, 8);
  EXPECT_EQ((*b.race_slot_table)[1].driver, 8);
  // The same start time: the follower takes the master's clock base.
  host_a.mode = host_b.mode = 14;
  for (int frame = 0; frame < 10; ++frame) {
    tick();
    a.sync_race_start();
    b.sync_race_start();
  }
  // Without this check two clock bases that were never set would pass as equal.
  EXPECT_NE(a.state_u32(0, link_state_clock_base), 0u);
  EXPECT_EQ(a.state_u32(0, link_state_clock_base), b.state_u32(0, link_state_clock_base));
  EXPECT_EQ(a.start_seconds, b.start_seconds);
}

TEST_F(NeovLink, ACabinetThatRacedAloneFollowsTheMasterOfItsNextLinkedRace) {
  tick();
  enter_link_join(b, host_b);
  // Replaces the flags from enter_link_join, so b starts at once by itself and becomes its own
  // master, slot 0. That value must not survive into the linked race, where a leads and is slot 1
  // to b.
  b.set_state_u16(0, link_state_flags, race_flag_ready | race_flag_unlinked);
  ASSERT_TRUE(b.run_link_join(0, 0));
  ASSERT_TRUE(host_b.solo_race);
  EXPECT_EQ(b.master_cabinet, 0);
  // The next track select starts over and this time races with the other cabinet.
  host_b.solo_race = false;
  b.reset_link_session();
  LinkCabinet::wire(a, b);
  host_a.mode = host_b.mode = 6;
  for (int t = 0; t < 20; ++t) tick();
  ASSERT_TRUE(join_both());
  EXPECT_FALSE(host_b.solo_race);
  EXPECT_EQ(b.master_cabinet, 1) << "the cabinet in race slot 0 leads";
}

TEST_F(NeovLink, SlotZeroCarriesThePlayersFinishTimeAndThoseOfTheComputerCarsItDrives) {
  auto& table = *a.race_slot_table;
  // Cars 0, 1, 3, 5 and 6 belong to this cabinet, one more than the four finish times a state
  // holds.
  const std::array<std::uint8_t, 8> drivers{8, 0, 1, 0, driver_empty, 0, 0, 9};
  for (std::size_t r = 0; r < 8; ++r) table[r].driver = drivers[r];
  tick();
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_EQ(a.state_u32(0, link_state_finish_times + 4 * k), 0xFFFFFFFFu) << "no car races yet";
  // Car 2 is driven by the other cabinet, car 4's slot is empty and car 7 is the other player's:
  // only the first four of the rest fit.
  host_a.finish_times = {61234u, 0u, 5000u, 7000u, std::nullopt, 9000u, 100u, 4000u};
  tick();
  // A time is shifted left by three and the car number fills the low bits: 7000 for car 3 becomes
  // 56003. Car 1's time of 0 counts as a time, and car 6 is left out for its place in the order
  // though its 100 is smaller than most.
  const std::array<std::uint32_t, 4> expected{61234u << 3, 0u << 3 | 1, 7000u << 3 | 3, 9000u << 3 | 5};
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_EQ(a.state_u32(0, link_state_finish_times + 4 * k), expected[k]) << k;
}

TEST_F(NeovLink, AWorldEventLargerThanALinkBufferHoldsIsRefusedAndOneThatFitsArrives) {
  LinkCabinet::wire(a, b);
  std::vector<std::uint8_t> event(world_event_limit + 1, 7);
  EXPECT_FALSE(a.send_world_event(event));
  EXPECT_EQ(b.queue(4).pop(), nullptr);
  // One byte less is exactly the limit, so the two calls test both sides of the boundary.
  event.pop_back();
  ASSERT_TRUE(a.send_world_event(event));
  const cgm::LinkBufferChain m = b.queue(4).pop();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->used, world_event_limit);
  // The event lies behind 16 header bytes that used does not count, so this is its last byte and
  // shows that nothing was cut off.
  EXPECT_EQ(m->payload[16 + world_event_limit - 1], 7);
}

} // namespace
} // namespace tvl::neov
