// The older game's link: frame layouts, the receive check and delivery into the sender's own
// receive path, beacons, damaged frames, and the link logic a cabinet alone runs with itself.
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/race_state.hpp"
#include "game/game_clock.hpp"
#include "game/link_bytes.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "game/record_checksum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvl::cgm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The handler below is a plain function with no access to the fixture, so what arrives is gathered
// here for both ports and emptied before each test.
std::vector<Bytes> captured;
void capture(const LinkMessage& m) { captured.emplace_back(m.bytes().begin(), m.bytes().end()); }

void set_clock(std::int64_t ms) { game::millisecond_clock.store(ms); }

std::uint32_t u32(const Bytes& b, std::size_t at) { return game::le_or_zero<std::uint32_t>(b, at); }
std::uint16_t u16(const Bytes& b, std::size_t at) { return game::le_or_zero<std::uint16_t>(b, at); }

// A frame as it would come off a wire: header, the given message bytes, used = their length.
LinkBuffer frame(const Bytes& message, std::uint16_t used) {
  // The message starts at byte 16, after two six-byte node addresses and four more bytes. It must
  // fit the rest of the payload, as the copy does not measure it. The used count is taken as
  // given, so a test can claim 20 or 240 bytes for a message of 56.
  LinkBuffer f;
  std::copy(message.begin(), message.end(), f.payload.begin() + 16);
  f.used = used;
  return f;
}

// Builds an item message by hand. The last item ends four bytes before the end, and those stay
// zero. With two items the size is 40 + 16 = 56, the kinds lie at 36 and 44 and the values at 40
// and 48. Later tests damage single fields by these offsets, so moving one here changes what they
// damage.
Bytes item_message(std::uint32_t type, std::vector<LinkItem> items, std::uint8_t channel = 21) {
  Bytes m(40 + 8 * items.size());
  m[0] = 24;
  m[1] = channel;
  game::put_le<std::uint16_t>(m, 2, static_cast<std::uint16_t>(m.size()));
  game::put_le<std::uint32_t>(m, 16, 0xFFFFFFFF);
  game::put_le<std::uint32_t>(m, 24, type);
  game::put_le<std::uint32_t>(m, 28, static_cast<std::uint32_t>(items.size()));
  for (std::size_t k = 0; k < items.size(); ++k) {
    game::put_le<std::uint32_t>(m, 36 + 8 * k, items[k].kind);
    game::put_le<std::uint32_t>(m, 40 + 8 * k, items[k].value);
  }
  return m;
}

// Two ports that know nothing of each other until a test wires them. A port hears its own frames,
// so one alone runs the whole path: send, receive check, queue, dispatch, handler.
class LinkPortTest : public ::testing::Test {
protected:
  void SetUp() override {
    set_clock(100000);
    captured.clear();
    game::link_sequence = 0;
    game::link_node_address = game::broadcast_node_address;
    for (LinkPort* p : {&a, &b}) {
      p->reset();
      p->enable(true);
      p->sender_code = 0x4347;
      for (LinkChannel c : {LinkChannel::items, LinkChannel::broadcast_items, LinkChannel::ack,
                            LinkChannel::object_notice, LinkChannel::car_state})
        p->set_handler(c, capture);
    }
  }
  void TearDown() override { game::link_node_address = game::broadcast_node_address; }

  LinkPort a;
  LinkPort b;
};

TEST_F(LinkPortTest, ItemMessageLayoutAndItsAcknowledgement) {
  game::link_node_address = {'O', 'r', 'v', 'e', 'x', '3'};
  a.race_group = 103;
  game::set_countdown(5000);
  set_clock(100250);
  // The negative value travels as its 32-bit two's complement: 2^32 - 2000 is 0xFFFFF830, which
  // the check at byte 56 looks for.
  const std::array<LinkItem, 3> items{{{1, 0}, {2, 4}, {15, static_cast<std::uint32_t>(-2000)}}};
  a.send_link_items(258, items, false);
  // The message and the acknowledgement the receive path sent back for it.
  EXPECT_EQ(a.counters.delivered, 2u);
  a.dispatch_link_messages(false);
  ASSERT_EQ(captured.size(), 2u);
  const Bytes& m = captured[0];
  // In order: header size 24, channel 21, length 64 = 40 + 3 * 8, race group 103, four zero bytes,
  // the 250 ms since the countdown was set at 100000 (not the 4750 left), the all-ones word, and
  // the sender code.
  const Bytes expected_head{24,  21, 64, 0, 103,  0,    0,    0,    0,    0,    0, 0,
                            250, 0,  0,  0, 0xFF, 0xFF, 0xFF, 0xFF, 0x47, 0x43, 0, 0};
  ASSERT_EQ(m.size(), 64u);
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 24), expected_head);
  EXPECT_EQ(u32(m, 24), 258u);
  EXPECT_EQ(u32(m, 28), 3u);
  EXPECT_EQ(u32(m, 32), 0u);
  EXPECT_EQ(u32(m, 36), 1u);
  EXPECT_EQ(u32(m, 52), 15u);
  EXPECT_EQ(u32(m, 56), 0xFFFFF830u);
  LinkItems read;
  ASSERT_EQ(LinkMessage(m).read_items(read), 0);
  // Looks an item up by kind, not by place: kind 2 is the second item and holds 4, while the third
  // item holds -2000.
  EXPECT_EQ(read.value(2), 4u);

  // The acknowledgement goes to the frame's source, within the sender's race group.
  const Bytes& ack = captured[1];
  ASSERT_EQ(ack.size(), 36u);
  EXPECT_EQ(ack[1], 15);
  EXPECT_EQ(u32(ack, 4), 103u);
  EXPECT_EQ(u16(ack, 16), 0x4347);
  EXPECT_EQ(u16(ack, 18), 0);
  EXPECT_EQ(u32(ack, 20), 0x4347u);
  EXPECT_EQ(u32(ack, 24), 3u);
  EXPECT_EQ(u32(ack, 28), 1u);
  EXPECT_EQ(u32(ack, 32), 0u);
  // Acknowledgements are not acknowledged: nothing more arrived.
  a.dispatch_link_messages(false);
  EXPECT_EQ(captured.size(), 2u);
}

// Types go either to the sender's race group or, with group 0, to everyone, and a port in group
// 101 still accepts group 0, or its own broadcasts would not come back. Type 267 changes with the
// demo flag: group 101 without it, 0 with it. Types 274 and 275 also change channel, to 22.
TEST_F(LinkPortTest, DestinationAndChannelFollowTheType) {
  game::link_node_address = {'O', 'r', 'v', 'e', 'x', '1'};
  a.race_group = 101;
  struct Case {
    std::uint32_t type;
    bool demo;
    std::uint8_t channel;
    std::uint32_t group; // 0 when sent to the broadcast address
  };
  for (const Case c : {Case{258, false, 21, 101}, Case{268, false, 21, 0}, Case{270, false, 21, 0},
                       Case{267, false, 21, 101}, Case{267, true, 21, 0}, Case{274, false, 22, 0},
                       Case{275, false, 22, 0}}) {
    captured.clear();
    a.send_link_items(c.type, {}, c.demo);
    a.dispatch_link_messages(false);
    ASSERT_FALSE(captured.empty()) << c.type;
    EXPECT_EQ(captured[0][1], c.channel) << c.type;
    EXPECT_EQ(u32(captured[0], 4), c.group) << c.type;
  }
}

TEST_F(LinkPortTest, TransmitStampsTheAddressesAndDisabledTransmitsNothing) {
  LinkBuffer f = frame(item_message(258, {{1, 0}}), 48);
  const game::NodeAddress to{'O', 'r', 'v', 'e', 'x', '2'};
  EXPECT_EQ(a.link_transmit(false, to, f), 256);
  EXPECT_EQ(a.counters.frames_transmitted, 0u);
  EXPECT_EQ(a.link_transmit(true, to, f), 3);
  EXPECT_EQ(Bytes(f.payload.begin(), f.payload.begin() + 16),
            (Bytes{'O', 'r', 'v', 'e', 'x', '2', 0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0, 0, 0, 0}));
  EXPECT_EQ(a.counters.delivered, 2u);
}

TEST_F(LinkPortTest, ItemCountsAndValuesAtTheirLimits) {
  // 24 items fit a frame and pass the receive check; 25 do not. Handlers hold 15.
  std::vector<LinkItem> items(24, LinkItem{5, 1});
  // A message takes 40 bytes and 8 more an item: 232 for 24 items, 240 for 25. The larger one
  // leaves no trace in the delivered count, so neither it nor an acknowledgement arrived.
  a.send_link_items(300, items, false);
  EXPECT_EQ(a.counters.delivered, 2u);
  items.push_back({5, 1});
  a.send_link_items(300, items, false);
  EXPECT_EQ(a.counters.delivered, 2u);
  a.dispatch_link_messages(false);
  ASSERT_EQ(captured.size(), 2u);
  LinkItems read;
  EXPECT_EQ(LinkMessage(captured[0]).read_items(read), -2);

  struct Case {
    LinkItem item;
    std::int32_t result;
  };
  // Kind 15 is compared as signed, -2000 to 20000; unsigned, -2000 would be 4294965296 and
  // refused. Kind 1 ends at 7 and kind 8 at 24000000, each tried at the limit and one past it.
  // Kinds 0 and 23 lie outside 1 to 22, and kind 5 takes even all 32 bits set.
  for (const Case c : {Case{{15, static_cast<std::uint32_t>(-2000)}, 0}, Case{{15, 20000}, 0},
                       Case{{15, static_cast<std::uint32_t>(-2001)}, -2}, Case{{15, 20001}, -2},
                       Case{{1, 7}, 0}, Case{{1, 8}, -2}, Case{{8, 24000000}, 0}, Case{{8, 24000001}, -2},
                       Case{{0, 0}, -2}, Case{{23, 0}, -2}, Case{{5, 0xFFFFFFFF}, 0}}) {
    EXPECT_EQ(LinkMessage(item_message(300, {c.item})).read_items(read), c.result)
        << c.item.kind << ":" << static_cast<std::int32_t>(c.item.value);
  }
}

TEST_F(LinkPortTest, RaceGroupsCarStatesAndAcknowledgementSubjectsAreFiltered) {
  Bytes grouped = item_message(258, {{1, 0}});
  game::put_le<std::uint32_t>(grouped, 4, 103);
  LinkBufferChain out;
  a.race_group = 101;
  EXPECT_EQ(a.receive_check(frame(grouped, 48), out), link_dropped);
  a.race_group = 0;
  EXPECT_EQ(a.receive_check(frame(grouped, 48), out), link_accepted);

  // Car states go out with acknowledgement word 0, so a cabinet never handles its own.
  LinkCarState state;
  state.subject = 2;
  const std::uint32_t dropped = a.counters.dropped;
  a.send_car_state(state, false);
  EXPECT_EQ(a.counters.dropped, dropped + 1);
  a.dispatch_link_messages(true);
  EXPECT_TRUE(captured.empty());

  Bytes ack = item_message(0, {});
  ack[1] = 15;
  game::put_le<std::uint16_t>(ack, 18, 1);
  EXPECT_EQ(a.receive_check(frame(ack, 40), out), link_dropped);
}

// Few fields are filled, so a mirrored value can be told from an untouched zero. Velocity y and
// quaternion x change sign, flag 0x2 becomes 0x4, wheel 0's suspension travel moves to wheel 1,
// and its three-bit surface code moves from bits 10 to 12 up to bits 13 to 15, 0x1C00 to 0xE000.
TEST_F(LinkPortTest, CarStateReaderChecksRangesAndMirrors) {
  Bytes m(180);
  m[0] = 24;
  m[1] = 1;
  game::put_le<std::uint16_t>(m, 2, 180);
  game::put_le<std::uint16_t>(m, 18, 3);
  game::put_le<float>(m, 28, 5.0f);           // velocity y
  game::put_le<float>(m, 48, 0.5f);           // quaternion x
  game::put_le<std::uint32_t>(m, 68, 0x2);    // flags
  game::put_le<std::uint32_t>(m, 72, 0x1C00); // identity: wheel 0's surface code
  game::put_le<float>(m, 80, 1.0f);           // suspension travel wheel 0
  game::put_le<float>(m, 116, 1.0f);
  m[176] = 3;
  LinkCarState s;
  ASSERT_EQ(LinkMessage(m).read_car_state(s, true), 0);
  EXPECT_EQ(s.subject, 3);
  EXPECT_EQ(s.velocity[1], -5.0f);
  EXPECT_EQ(s.quaternion[0], -0.5f);
  EXPECT_EQ(s.flags, 0x4u);
  EXPECT_EQ(s.identity, 0xE000u);
  EXPECT_EQ(s.suspension_travel[1], 1.0f);
  EXPECT_EQ(s.suspension_travel[0], 0.0f);
  EXPECT_EQ(mirror_car_identity(mirror_car_identity(0x0005A400u)), 0x0005A400u);

  struct Damage {
    std::size_t at;
    float value;
  };
  // One bad field at a time: a value past a million at 36, NaN at 40, and 6.5 in the quaternion's
  // third component at 56. NaN compares false with any limit, so a check that only asks whether a
  // value is below or above its range would let it through.
  for (const Damage d : {Damage{36, 1000001.0f}, Damage{40, std::nanf("")}, Damage{56, 6.5f}}) {
    Bytes bad = m;
    game::put_le<float>(bad, d.at, d.value);
    EXPECT_EQ(LinkMessage(bad).read_car_state(s, false), -2) << d.at;
  }
  for (const std::pair<std::size_t, std::uint8_t> lap :
       {std::pair<std::size_t, std::uint8_t>{176, 16}, {177, 41}, {178, 0xD7}}) {
    Bytes bad = m;
    bad[lap.first] = lap.second;
    EXPECT_EQ(LinkMessage(bad).read_car_state(s, false), -2) << lap.first;
  }
}

// A damaged frame may be turned away at either of two places, the receive check or the item
// reader, and the test accepts both; what must not happen is that the reader returns its items.
TEST_F(LinkPortTest, DamagedFramesAreRefusedWithinTheirBytes) {
  struct Case {
    const char* what;
    Bytes message;
    std::uint16_t used;
  };
  const Bytes good = item_message(258, {{1, 0}, {2, 3}});
  const auto with = [&good](std::size_t at, std::uint32_t value, std::size_t size = 4) {
    Bytes m = good;
    if (size == 1) m[at] = static_cast<std::uint8_t>(value);
    if (size == 2) game::put_le<std::uint16_t>(m, at, static_cast<std::uint16_t>(value));
    if (size == 4) game::put_le<std::uint32_t>(m, at, value);
    return m;
  };
  // The good message is 56 bytes long, so a count of 3 asks for one item more than its length
  // holds. The huge count times 8 bytes is 2^34, which is 0 in 32 bits, so a size check that wraps
  // would find nothing wrong.
  const std::vector<Case> cases{
      {"used shorter than a header", good, 20},
      {"stated length past the bytes that arrived", with(2, 200, 2), 56},
      {"stated length shorter than a header", with(2, 12, 2), 56},
      {"count past the stated length", with(28, 3), 56},
      {"count past the handlers' 15 items", with(28, 16), 56},
      {"count of 24 with two items", with(28, 24), 56},
      {"huge count", with(28, 0x80000000u), 56},
      {"unknown channel", with(1, 7, 1), 56},
      {"channel past the table", with(1, 40, 1), 56},
      {"wrong header size", with(0, 23, 1), 56},
      {"item kind past 22", with(44, 99), 56},
      {"track past 6", with(48, 7), 56},
      {"frame longer than a block", good, 240},
  };
  for (const Case& c : cases) {
    captured.clear();
    LinkBufferChain out;
    const std::int32_t check = a.receive_check(frame(c.message, c.used), out);
    if (check == link_accepted) {
      a.deliver(std::move(out));
      a.dispatch_link_messages(false);
      // Delivered, but its reader refuses it.
      ASSERT_FALSE(captured.empty()) << c.what;
      LinkItems items;
      EXPECT_EQ(LinkMessage(captured[0]).read_items(items), -2) << c.what;
    } else {
      EXPECT_TRUE(check == link_dropped || check == link_refused) << c.what;
    }
  }
  // Unknown types are read but handled by nobody; they come back as they went.
  LinkItems items;
  EXPECT_EQ(LinkMessage(item_message(999, {{1, 0}})).read_items(items), 0);
  EXPECT_EQ(items.type, 999u);

  // Beacons: a sender slot past the table, a wrong length, a checksum that does not cover the
  // record it carries.
  Bytes beacon(112);
  // The record fills bytes 88 to 111, and the 64-bit sum at 24 covers those 24 bytes alone. The
  // sender slot at byte 1 can therefore change without upsetting the sum, which leaves the slot as
  // the cause of its refusal below. The good frame's used count is the 16 bytes ahead of the
  // message plus its 112, or 128.
  beacon[0] = 4;
  beacon[88] = 4;
  const std::uint64_t sum = game::record_checksum(beacon.data() + 88, 24);
  game::put_le<std::uint64_t>(beacon, 24, sum);
  LinkBufferChain out;
  EXPECT_EQ(a.receive_check(frame(beacon, 128), out), link_accepted);
  Bytes slot = beacon;
  slot[1] = 8;
  EXPECT_EQ(a.receive_check(frame(slot, 128), out), link_refused);
  EXPECT_EQ(a.receive_check(frame(beacon, 100), out), link_refused);
  Bytes sum_off = beacon;
  game::put_le<std::uint64_t>(sum_off, 24, sum ^ 1);
  EXPECT_EQ(a.receive_check(frame(sum_off, 128), out), link_refused);
}

// At 100050 exactly 50 ms have passed since the first beacon and nothing goes out; at 100051 the
// limit is exceeded. The sequence starts from the 0 that SetUp stored, so the first beacon makes
// it 1.
TEST_F(LinkPortTest, BeaconsGoOutOnTheFirstTickThenEveryFiftyMilliseconds) {
  LinkStatusRecord own;
  own.game_mode = 4;
  own.track = 2;
  a.update_status_beacons(own);
  EXPECT_EQ(a.counters.frames_transmitted, 1u);
  EXPECT_EQ(game::link_sequence.load(), 1u);
  // Its sequence is never seen back, so one goes out once more than 50 ms have passed.
  set_clock(100050);
  a.update_status_beacons(own);
  EXPECT_EQ(a.counters.frames_transmitted, 1u);
  set_clock(100051);
  a.update_status_beacons(own);
  EXPECT_EQ(a.counters.frames_transmitted, 2u);
  // Delivered beacons are discarded: the remote entries stay empty.
  for (std::size_t k = 1; k < cabinet_table_size; ++k) EXPECT_EQ(a.cabinet_table[k].time_to_live, 0u);
  EXPECT_EQ(a.cabinet_table[0].time_to_live, 8000u);
  EXPECT_EQ(a.cabinet_table[0].record.track, 2);
}

TEST_F(LinkPortTest, WiredPortsHearEachOther) {
  // Wired both ways, each frame reaches both ports. One message draws an acknowledgement from
  // each, so three frames pass and each port has three deliveries; only b is dispatched, so a's
  // three stay queued and do not reach the shared list.
  a.wire_to(&b);
  b.wire_to(&a);
  const std::array<LinkItem, 1> items{{{1, 0}}};
  a.send_link_items(257, items, false);
  // b got the message and its own acknowledgement; a got its message and both acknowledgements.
  EXPECT_EQ(b.counters.delivered, 3u);
  EXPECT_EQ(a.counters.delivered, 3u);
  b.dispatch_link_messages(false);
  ASSERT_EQ(captured.size(), 3u);
  EXPECT_EQ(std::count_if(captured.begin(), captured.end(),
                          [](const Bytes& m) { return m[1] == 21 && u32(m, 24) == 257; }),
            1);
}

TEST_F(LinkPortTest, OnlyTheFirstStartSyncResetsTheClock) {
  const std::array<LinkItem, 1> items{{{1, 0}}};
  // No dispatch follows: the clock sync is done as the message is received, without waiting for a
  // queue to be emptied.
  a.send_link_items(275, items, false);
  EXPECT_EQ(a.link_clock_synced, 1);
  EXPECT_EQ(a.counters.clock_syncs, 1u);
  a.send_link_items(275, items, false);
  EXPECT_EQ(a.counters.clock_syncs, 1u);
  // Clears the flag by hand, so that only the type, 274 and not 275, can keep the clock from being
  // reset.
  a.link_clock_synced = 0;
  a.send_link_items(274, items, false);
  EXPECT_EQ(a.counters.clock_syncs, 1u);
}

// The link logic of a cabinet alone, on the game's own port.
class LinkLogicTest : public ::testing::Test {
protected:
  // Starts each test from the same clock, random seed and attract mode. linked_cabinets is a bit
  // mask with bit 0 for this cabinet, so 1 means alone.
  void SetUp() override {
    set_clock(200000);
    game::seed_random(7);
    game::game_mode = attract;
    game::demo_race = 0;
    game::current_track = 2;
    linked_cabinets = 1;
    init_link_layer();
    reset_link_votes();
  }
  void TearDown() override {
    game::link_node_address = game::broadcast_node_address;
    game::game_mode = attract;
  }
  // One frame of 20 ms. The clock moves first so that timers see the new time, and the dispatch
  // comes last, so a message sent between two steps is handled by the end of the next.
  void frame_step(std::int64_t ms = 20) {
    set_clock(game::millisecond_clock.load() + ms);
    update_status_beacons();
    update_cabinet_table(2);
    dispatch_link_messages(LinkQueue::general);
  }
  void send(std::uint32_t type, std::vector<LinkItem> items) { send_link_items(type, items); }
};

TEST_F(LinkLogicTest, ACabinetAloneHoldsANumberAfter1250Milliseconds) {
  // 62 steps make 1240 ms, just short of the limit; two more make 1280 and pass it.
  for (int t = 0; t < 62; ++t) frame_step();
  EXPECT_EQ(cabinet_numbers.candidate, no_cabinet);
  for (int t = 0; t < 2; ++t) frame_step();
  ASSERT_LT(cabinet_numbers.candidate, 16);
  EXPECT_EQ(cabinet_number_slots[0].candidate, cabinet_numbers.candidate);
  const std::uint8_t number = cabinet_numbers.candidate;
  // Its own message carries the candidate and, apart, the number in use: none until it joins a
  // race group, so its own link state is not forced to 4 while it waits.
  EXPECT_EQ(cabinet_number_slots[0].number, no_cabinet);
  for (int t = 0; t < 100; ++t) frame_step();
  EXPECT_EQ(cabinet_numbers.candidate, number);
  EXPECT_EQ(cabinet_number_slots[0].number, no_cabinet);
  EXPECT_NE(game::race_entries[0].link_state, 4u);
  update_cabinet_table(1, 5);
  for (int t = 0; t < 15; ++t) frame_step();
  EXPECT_EQ(cabinet_number_slots[0].candidate, number);
  EXPECT_EQ(cabinet_number_slots[0].number, 5);
}

TEST_F(LinkLogicTest, ASoloRacePassesEveryLinkStepWithoutWaiting) {
  for (int t = 0; t < 70; ++t) frame_step();
  ASSERT_LT(cabinet_numbers.candidate, 16);
  // The join step: announce, confirm the track.
  game::game_mode = car_select;
  game::set_countdown(16000);
  own_cabinet_flags() = 0xC3;
  send(256, {{1, 0}, {2, 2}, {5, 0xC3}, {5, 0}});
  frame_step();
  EXPECT_EQ(game::race_entries[0].link_state, 2u);
  EXPECT_EQ(game::race_entries[0].track, 2);
  // The frame step took 20 ms, so the countdown goes out as 15980, inside the 20000 that item 15
  // may hold.
  send(258, {{1, 0},
             {2, 2},
             {5, own_cabinet_flags()},
             {15, static_cast<std::uint32_t>(game::countdown_remaining())}});
  frame_step();
  EXPECT_EQ(linked_cabinets, 1);
  EXPECT_EQ(all_chosen, 1);

  // The track vote agrees on the frame after this cabinet's own vote came back.
  link_wait_phase = 2;
  EXPECT_FALSE(sync_track_choice());
  frame_step();
  EXPECT_TRUE(sync_track_choice());
  EXPECT_EQ(link_wait_phase, 3);

  // The car choice, its vote, then the start data.
  game::game_mode = linked_car_select;
  own_cabinet_flags() = static_cast<std::uint8_t>(own_cabinet_flags() | 0x03);
  send(259, {{1, 0},
             {4, 5},
             {5, static_cast<std::uint32_t>(own_cabinet_flags() & 0x7F)},
             {17, 2},
             {21, 1},
             {22, 3}});
  frame_step();
  EXPECT_EQ(game::race_entries[0].car_model, 5);
  EXPECT_EQ(link_early_start, 1);
  clear_link_votes();
  car_vote_phase = 2;
  EXPECT_FALSE(sync_car_choice());
  frame_step();
  EXPECT_TRUE(sync_car_choice());

  prepare_link_start();
  EXPECT_EQ(link_race_phase, 1);
  EXPECT_EQ(game::solo_race, 1);
  EXPECT_EQ(start_flags & 0x83, 0x83);
  // Computer cars are all driven here; the player's own car is 8 + entry.
  EXPECT_EQ(start_grid_word, 0x00000008u);
  send_start_sync();
  frame_step();
  EXPECT_EQ(start_applied, 1);
  EXPECT_EQ(link_port.race_group, 100u + cabinet_numbers.candidate);
  EXPECT_EQ(game::link_node_address[5], '0' + cabinet_numbers.candidate);
  EXPECT_EQ(game::race_entries[0].simulating_cabinet, 8);
  EXPECT_EQ(game::race_entries[3].simulating_cabinet, 0);
  // A second start message changes nothing.
  const std::uint32_t order = start_order_word;
  // Zeroed so that a second start message, were it applied, would write the word again and show.
  start_order_word = 0;
  send_start_sync();
  frame_step();
  EXPECT_EQ(start_order_word, 0u);
  start_order_word = order;

  // The pre-race start: the master announces the seconds left and takes them back.
  game::game_mode = pre_race;
  link_race_phase = 2;
  send_start_countdown();
  EXPECT_EQ(link_race_phase, 3);
  frame_step();
  EXPECT_EQ(start_seconds, 3);
}

TEST_F(LinkLogicTest, SilentCabinetsAreDroppedAfter20000Milliseconds) {
  game::game_mode = car_select;
  linked_cabinets = 0b1001;
  mark_cabinet_heard(3, 2);
  game::race_entries[3].flags = 0x80;
  set_clock(200000 + 20000);
  broadcast_link_status();
  // Cabinet 3 was last heard at 200000. A silence of exactly 20000 ms is still allowed; one more
  // drops the cabinet and clears its heard bit and its 0x80 flag with it.
  EXPECT_EQ(linked_cabinets, 0b1001);
  set_clock(200000 + 20001);
  broadcast_link_status();
  EXPECT_EQ(linked_cabinets, 1);
  EXPECT_EQ(link_heard_mask >> 3 & 1, 0u);
  EXPECT_EQ(game::race_entries[3].flags & 0x80, 0);
  // Cabinet 0 is never dropped.
  drop_cabinet(0);
  EXPECT_EQ(linked_cabinets, 1);
}

TEST_F(LinkLogicTest, StatusMessageSetsTheSpeedFactor) {
  // Item 11 gives the speed factor in thousandths, 1000 for 1.0. The second message leaves it out,
  // and the factor becomes 1.06 rather than keeping the 1.0 before it.
  send(267, {{1, 2}, {20, 3}, {11, 1000}});
  frame_step();
  EXPECT_EQ(game::race_entries[2].speed_factor, 1.0f);
  EXPECT_EQ(game::race_entries[2].link_state, 3u);
  send(267, {{1, 2}, {20, 3}});
  frame_step();
  EXPECT_FLOAT_EQ(game::race_entries[2].speed_factor, 1.06f);
}

} // namespace
} // namespace tvl::cgm
