// The older game's positional sound over stub car records: rate gates, listener command, the
// nearest opponents' engines, fixed zones and proximity sources.
#include "cgm/positional_sound.hpp"
#include "cgm/car_sounds.hpp"

#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/car_setup.hpp"
#include "game/fixed_point_math.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "sound_board_spy.hpp"
#include "support/allocation_watch.hpp"

#include <gtest/gtest.h>

namespace tvl::cgm {
namespace {

using test::board_command;
using test::BoardCommand;

// Call word the tests expect when a playing sound is stopped. Its one argument is the channel
// times 128, with the low seven bits left at zero.
constexpr std::uint16_t stop_channel = 0x801B;

// The sound code reads and writes global state, so this fixture puts that state into a known form
// around each test, and a spy records the commands sent. The helpers rebuild the expected command
// words from the channel tables rather than from fixed numbers, so a different channel allocation
// does not break the tests.
class PositionalSoundTest : public ::testing::Test {
protected:
  // Order matters here. reset_world clears demo_race before reset_positional_sounds picks the
  // voice limit from it, and the track is set before the mode 0 call, which lists that track's
  // fixed zones. A countdown started at 0 with the clock at 100000 is long over, so proximity
  // sounds are not held back. Tests that need zones set another track and make the mode 0 call
  // again.
  void SetUp() override {
    allocate_proximity_channels();
    allocate_car_loop_channels();
    reset_world();
    game::millisecond_clock = 100000;
    game::countdown_started_at_ms = 0;
    game::game_mode = 8;
    game::car_count = 8;
    game::current_track = 99;
    positional_sound = {};
    car_sound_state = {};
    update_sound_rate_dividers(0);
    reset_positional_sounds();
  }
  // These globals outlive the fixture, so they are put back for whatever test runs next in the
  // same process.
  void TearDown() override {
    reset_world();
    game::reset_clocks();
    game::game_mode = 0;
    game::car_count = 0;
    game::current_track = 0;
    positional_sound = {};
  }

  static void reset_world() {
    game::car_sim_records = {};
    game::car_race_records = {};
    for (std::size_t slot = 0; slot < game::car_slot_count; ++slot) {
      // A value of -1 marks a car that is not being reset. The voice limit test writes 2 here to
      // take a car out of the hearing.
      game::car_sim_records[slot].reset_countdown = -1;
      game::car_sim_records[slot].car_index = static_cast<std::int16_t>(slot);
    }
    game::viewed_car = 0;
    game::demo_race = 0;
    game::player_finished = 0;
    game::time_out_coasting = false;
    mirror_track = 0;
    last_lap = 0;
    sound_listener_position = {};
  }

  // Ramps every gate to its fastest rate and arms them, so the next update runs every step.
  static void open_all_gates() {
    // The first 15 mode 1 calls only count. Starting the count at 16 makes the call below work out
    // the steps from the ramp, which is put at its ceiling of 2048 beforehand.
    positional_sound.warm_up = 16;
    positional_sound.ramp = 2048;
    update_sound_rate_dividers(1);
    for (SoundRateFlag& flag : positional_sound.rate_flags) flag.next = 0;
  }

  // The player's car at a world point.
  static void place_listener(float x, float y, float z) { game::car_sim_records[0].position = {x, y, z}; }

  static void add_opponent(std::size_t slot, float x, float y) {
    game::CarSimRecord& car = game::car_sim_records[slot];
    car.active = 1;
    car.position = {x, y, 0};
  }

  // One positional update 10 ms after the last.
  static void step(bool full = true, bool quiet = false) {
    // Ten milliseconds is the shortest gap at which an update does its work. With 9 the call would
    // send nothing.
    game::millisecond_clock += 10;
    update_positional_sounds(full, quiet);
  }

  static std::uint16_t opponent_channel_word(std::size_t slot) {
    // The channel sits above the low seven bits, which hold 80 for an opponent's engine: channel 5
    // would give 5 x 128 + 80 = 720.
    return static_cast<std::uint16_t>(opponent_engine_channels[slot] * 128 + 80);
  }
  // The channel words of the opponent-engine commands sent, in order.
  static std::vector<std::uint16_t> engine_channels_of(const std::vector<BoardCommand>& sent) {
    // Built without arguments because just its handler and code are compared. The check for eight
    // arguments below makes reading the third word, the channel word, valid.
    const BoardCommand engine = board_command(0x8031);
    std::vector<std::uint16_t> channels;
    for (const BoardCommand& c : sent)
      if (c.handler == engine.handler && c.code == engine.code && c.args.size() == 8)
        channels.push_back(c.args[2]);
    return channels;
  }

  // What the spy received less the viewed car's own engine and surface sounds, which the update
  // also runs.
  std::vector<BoardCommand> take_positional() {
    std::vector<BoardCommand> sent = spy.take();
    // Removal keeps the order of the remaining commands, so tests can compare whole sequences,
    // stops before starts included.
    std::erase_if(sent, [](const BoardCommand& c) {
      for (std::uint16_t call : {engine_sound_call(), std::uint16_t{0x806E}, std::uint16_t{0x806F},
                                 std::uint16_t{0x8070}, std::uint16_t{0x8071}})
        if (c.handler == board_command(call).handler && c.code == board_command(call).code) return true;
      return false;
    });
    return sent;
  }

  test::SoundBoardSpy spy;
};

TEST_F(PositionalSoundTest, GatesStartSlowAndRampUpDuringARace) {
  // A step is the phase distance between two firings, and a cycle of 256 updates covers 0x10000. A
  // step of 0x750 (1872) therefore fires about 35 times a cycle, while 0x10000 is as long as the
  // cycle itself.
  const std::uint32_t initial[] = {0x618, 0x1249, 0x618, 0x750, 0x750, 0x10000};
  for (std::size_t g = 0; g < sound_rate_gate_count; ++g) {
    EXPECT_EQ(positional_sound.rate_flags[g].step, initial[g]);
    EXPECT_EQ(positional_sound.rate_flags[g].next, initial[g]);
  }

  // Counts each gate's firings over one phase cycle of 256 updates.
  const auto cycle = [] {
    std::array<int, sound_rate_gate_count> fired{};
    for (int i = 0; i < 256; ++i) {
      // Mode 2 moves the phase and sets the raised flags, so they are read straight after it. Mode
      // 1 then moves the ramp on, which makes the gates faster while the cycle is being counted.
      update_sound_rate_dividers(2);
      for (std::size_t g = 0; g < sound_rate_gate_count; ++g)
        fired[g] += positional_sound.rate_flags[g].raised;
      update_sound_rate_dividers(1);
    }
    return fired;
  };
  for (int i = 0; i < 15; ++i) update_sound_rate_dividers(1);
  EXPECT_EQ(positional_sound.rate_flags[listener_gate].step, 0x750u) << "the first 15 calls only count";
  update_sound_rate_dividers(1);
  EXPECT_EQ(positional_sound.ramp, 65);
  // 0x10000 / 36 is 1820, just under the initial 0x750 (1872), so the first ramped step is already
  // slightly faster than the starting one.
  EXPECT_EQ(positional_sound.rate_flags[listener_gate].step, 0x10000u / 36);

  const auto early = cycle();
  // Well below one listener command per update early in a race.
  EXPECT_LE(early[listener_gate], 128);
  EXPECT_GE(early[listener_gate], 32);
  EXPECT_LE(early[surface_gate], 64);
  EXPECT_LE(early[proximity_gate], 2);
  // With the early cycle these make 2304 ramping calls before the counted one. The ramp still
  // reads exactly 2048 afterwards, which shows that it stops there.
  for (int i = 0; i < 8; ++i) cycle();
  const auto late = cycle();
  EXPECT_EQ(positional_sound.ramp, 2048);
  // One update in each cycle is the phase wrap, which raises nothing, so a gate open on every
  // other update counts 255 of 256. The bound leaves one to spare.
  EXPECT_GE(late[engine_gate], 254);
  EXPECT_GE(late[listener_gate], 254);
  EXPECT_GE(late[surface_gate], 254);
  // Even at full ramp this gate stays slow, at about one update in six or seven.
  EXPECT_LE(late[proximity_gate], 41);
  EXPECT_GE(late[proximity_gate], 38);

  // The update where the phase wraps raises nothing.
  while (positional_sound.phase != 0xFF00) update_sound_rate_dividers(2);
  // The phase moves in steps of 0x100, so this call takes it from 0xFF00 back to its start, and
  // each gate's next firing is set one step into the new cycle.
  update_sound_rate_dividers(2);
  for (const SoundRateFlag& flag : positional_sound.rate_flags) {
    EXPECT_EQ(flag.raised, 0);
    EXPECT_EQ(flag.next, flag.step);
  }
}

TEST_F(PositionalSoundTest, ModeZeroListsTheTracksFixedZonesInRowOrder) {
  game::current_track = 1;
  update_sound_rate_dividers(0);
  ASSERT_EQ(positional_sound.fixed_zone_count, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(positional_sound.fixed_zones[static_cast<std::size_t>(i)].row, 5 + i);
  game::current_track = 6;
  // Mode 0 replaces the list instead of adding to it: after the seven zones of track 1, track 6
  // leaves a count of 1, not 8.
  update_sound_rate_dividers(0);
  ASSERT_EQ(positional_sound.fixed_zone_count, 1);
  EXPECT_EQ(positional_sound.fixed_zones[0].row, 32);
}

TEST_F(PositionalSoundTest, ListenerCommandFromTheViewedCar) {
  open_all_gates();
  game::CarSimRecord& car = game::car_sim_records[0];
  // World y gives A and world x gives B. Each is split into a coarse word and a fine part of seven
  // bits, and the two fine parts share the third word: 787 = 6 x 128 + 19 and 393 = 3 x 128 + 9.
  place_listener(10.25f, 20.5f, -3.0f);
  car.world_velocity = {0.0f, 10.0f, 0.0f};
  car.orientation.matrix = {0, -1, 0, 1, 0, 0, 0, 0, 1}; // facing along world y
  car.speed = -50.7f;
  step();
  // A = trunc(20.5 x 128 x 3 / 10) = 787, B = trunc(10.25 x 128 x 3 / 10) = 393.
  EXPECT_EQ(take_positional(),
            std::vector<BoardCommand>{board_command(0x8019, {6, 3, (19 << 8) | 9, 186, 128, 128})});

  // A demo race hears from the camera's point; direction and speed stay the viewed car's.
  game::demo_race = 1;
  // This point is in scene axes: its x gives A, as the car's world y did, and its z gives B. A
  // negative value rounds its coarse part down so that the fine part stays positive: -38 = -1 x
  // 128 + 90.
  sound_listener_position = {-1.0f, 0.0f, 2.0f};
  step();
  // A = trunc(-128 x 3 / 10) = -38: coarse -1, fine 90; B = 76.
  EXPECT_EQ(take_positional(),
            std::vector<BoardCommand>{board_command(0x8019, {0xFFFF, 0, (90 << 8) | 76, 186, 128, 128})});
}

TEST_F(PositionalSoundTest, UpdatesComeAtMostEveryTenMilliseconds) {
  open_all_gates();
  step();
  EXPECT_EQ(take_positional().size(), 1u);
  game::millisecond_clock += 9;
  update_positional_sounds(true, false);
  EXPECT_TRUE(take_positional().empty());
  // The refused call must not count as an update. This one comes 1 ms after it but 10 ms after the
  // last that ran, and it is let through.
  game::millisecond_clock += 1;
  update_positional_sounds(true, false);
  EXPECT_EQ(take_positional().size(), 1u);
  step(true, true);
  EXPECT_TRUE(take_positional().empty()) << "a quiet update runs only the surface sounds";
}

TEST_F(PositionalSoundTest, OpponentEngineCommandWords) {
  game::CarSimRecord& car = game::car_sim_records[3];
  add_opponent(3, 2.5f, -4.25f);
  car.world_velocity = {3.0f, 4.0f, 0.0f};
  car.tachometer = 3000;
  car.engine_torque = 123.7f;
  update_opponent_engine_sounds(sound_listener_vector());
  // Speed: integer_sqrt(1 + 4) = 2; position A = trunc(-544 x 3 / 10) = -163, B = 96.
  const std::uint16_t direction = static_cast<std::uint16_t>(game::fixed_atan2(10, 7) >> 7);
  // The load is cut to whole units, 123.7 to 123. The position splits as in the listener command:
  // -163 = -2 x 128 + 93, so the coarse word is 0xFFFE, and 96 has a coarse part of 0.
  EXPECT_EQ(take_positional(),
            std::vector<BoardCommand>{board_command(
                0x8031, {3000, 123, opponent_channel_word(3), 0xFFFE, 0, (93 << 8) | 96, 7, direction})});

  // This truncates to -1, which as an unsigned 16-bit word would read 65535, the highest load, if
  // it were not held at 0. The engine is already playing, yet the update sends its command again
  // with no stop before it.
  car.engine_torque = -1.5f;
  update_opponent_engine_sounds(sound_listener_vector());
  const std::vector<BoardCommand> sent = take_positional();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args[1], 0) << "a load of -1 is sent as 0";
}

TEST_F(PositionalSoundTest, TheNearestOpponentsUpToTheVoiceLimitAreHeard) {
  add_opponent(1, 40, 0);
  add_opponent(2, 0, 30);
  add_opponent(3, 10, 0);
  add_opponent(4, 0, -10); // as near as 3: slot order decides
  add_opponent(5, 5, 0);
  add_opponent(6, 2000, 0); // out of range
  game::car_sim_records[5].sound_excluded = 1;
  // Called directly, so neither the gates nor the 10 ms spacing play a part. From the listener at
  // the origin, car 5 at 5 is excluded, cars 3 and 4 tie at 10, and cars 2 and 1 at 30 and 40 fall
  // outside the limit of two.
  update_opponent_engine_sounds(sound_listener_vector());
  EXPECT_EQ(engine_channels_of(take_positional()),
            (std::vector<std::uint16_t>{opponent_channel_word(3), opponent_channel_word(4)}));
  EXPECT_EQ(positional_sound.opponent_engine_states[3], engine_playing);

  // Car 3 is excluded by its race record and car 4 is being reset: the next two take over and
  // the two that played are stopped first.
  game::car_race_records[3].sound_excluded = 1;
  game::car_sim_records[4].reset_countdown = 2;
  update_opponent_engine_sounds(sound_listener_vector());
  const std::vector<BoardCommand> sent = take_positional();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0],
            board_command(stop_channel, {static_cast<std::uint16_t>(opponent_engine_channels[3] * 128)}));
  EXPECT_EQ(sent[1],
            board_command(stop_channel, {static_cast<std::uint16_t>(opponent_engine_channels[4] * 128)}));
  EXPECT_EQ(engine_channels_of(sent),
            (std::vector<std::uint16_t>{opponent_channel_word(2), opponent_channel_word(1)}));

  // A demo race hears four, the viewed car among them.
  game::demo_race = 1;
  // The voice limit is chosen in this reset, so demo_race has to be set before it. Car 0 stands at
  // the listening point and comes first; cars 3 to 6 are still ruled out, so three of the four
  // voices are used.
  reset_positional_sounds();
  EXPECT_EQ(positional_sound.opponent_voice_limit, 4);
  game::car_sim_records[0].active = 1;
  update_opponent_engine_sounds(sound_listener_vector());
  EXPECT_EQ(engine_channels_of(take_positional()),
            (std::vector<std::uint16_t>{opponent_channel_word(0), opponent_channel_word(2),
                                        opponent_channel_word(1)}));
}

TEST_F(PositionalSoundTest, OpponentEnginesStopWithoutFullUpdatesAndPauseInPreRace) {
  open_all_gates();
  add_opponent(2, 10, 0);
  step();
  EXPECT_EQ(engine_channels_of(take_positional()), std::vector<std::uint16_t>{opponent_channel_word(2)});
  // Without a full update the engine is stopped even though the car is still near, and the
  // listener command follows as the second of the two.
  step(false);
  std::vector<BoardCommand> sent = take_positional();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0],
            board_command(stop_channel, {static_cast<std::uint16_t>(opponent_engine_channels[2] * 128)}));
  EXPECT_EQ(positional_sound.opponent_engine_states[2], engine_idle);

  game::game_mode = 14;
  // A full update again, with the opponent still in range, but in this game mode its engine does
  // not start. It was already idle, so no stop is sent either.
  step();
  sent = take_positional();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, board_command(0x8019).code) << "only the listener moves";
}

TEST_F(PositionalSoundTest, UpdatesSendsAndTheDrainAllocateNothing) {
  if (!test::AllocationWatch::available()) GTEST_SKIP() << "no allocator hooks in this build";
  // A registry without the spy's recording, which allocates.
  CommandBufferRegistry registry;
  for (std::uint8_t handler : {4, 6, 7, 9}) registry.add_buffer(handler, 0);
  open_all_gates();
  add_opponent(2, 10, 0);
  add_opponent(3, -10, 5);
  add_proximity_sound(0x8060, 0, 0, 0, 50);
  std::size_t largest = 0;
  {
    // The watch covers just this scope, so the setup above may allocate. The result is copied out
    // before the watch ends and checked afterwards, which keeps the test framework's own work out
    // of the measurement.
    test::AllocationWatch watch;
    step();
    append_sound_command(std::array<std::uint16_t, 1>{0x8083});
    step();
    set_car_loop_sound(1, 300, 90);
    play_music(0, 2);
    flush_sound_queue();
    largest = watch.largest();
  }
  EXPECT_EQ(largest, 0u);
}

class ProximityTest : public PositionalSoundTest {
protected:
  // Goes straight to the proximity step, past the gates, the 10 ms spacing and the countdown wait
  // that update_positional_sounds applies.
  static void update() { update_proximity_sounds(sound_listener_vector()); }
  // Expected start command of source i. Coordinates are whole units scaled by 3 / 10 and truncated
  // towards zero: -205 gives -61, sent as 0xFFC3.
  static BoardCommand start(std::size_t i, std::uint16_t call, std::int16_t x, std::int16_t z) {
    return board_command(call,
                         {static_cast<std::uint16_t>(proximity_channels[i] * 128 + 127),
                          static_cast<std::uint16_t>(x * 3 / 10), static_cast<std::uint16_t>(z * 3 / 10)});
  }
  static BoardCommand stop(std::size_t i) {
    return board_command(stop_channel, {static_cast<std::uint16_t>(proximity_channels[i] * 128)});
  }
};

TEST_F(ProximityTest, AtMostTwoProximitySoundsPlayAtATime) {
  add_proximity_sound(0x8060, 100.9f, 0, -205.5f, 50);
  add_proximity_sound(0x8061, 120, 0, -200, 50);
  add_proximity_sound(0x8062, 90, 0, -190, 50);
  place_listener(-200, 100, 0); // world x is the sources' z, world y their x
  // The listener is within 50 of all three sources. The order in which they were added decides,
  // not distance: source 2 is about 14 away and source 1 is 20, yet source 1 gets the second
  // voice.
  update();
  EXPECT_EQ(take_positional(),
            (std::vector<BoardCommand>{start(0, 0x8060, 100, -205), start(1, 0x8061, 120, -200)}));
  EXPECT_EQ(positional_sound.playing_count, 2);

  place_listener(-200, 160, 0); // leaves source 0 and 2, stays in source 1
  update();
  EXPECT_EQ(take_positional(), std::vector<BoardCommand>{stop(0)});
  // The listener now stands exactly on source 2, but source 1 still plays and source 0 comes first
  // in the list, so source 0 takes the free voice.
  place_listener(-190, 90, 0); // back in 0 and 2; only one more may start
  update();
  EXPECT_EQ(take_positional(), std::vector<BoardCommand>{start(0, 0x8060, 100, -205)});
  EXPECT_EQ(positional_sound.playing_count, 2);

  // These 22 calls would make 25 sources. The list stops at 19 and the calls beyond that are
  // dropped.
  for (int i = 3; i < 25; ++i) add_proximity_sound(0x8063, 0, 0, 0, 1);
  EXPECT_EQ(positional_sound.proximity_source_count, 19);
}

TEST_F(ProximityTest, SourcesFallSilentWhenTheRaceIsOver) {
  add_proximity_sound(0x8060, 0, 0, 0, 50);
  // Each round begins by expecting a start, so from the second round on it also proves that the
  // sound comes back once the previous condition is cleared.
  const auto silenced = [this](const auto& set, const auto& clear) {
    update();
    EXPECT_EQ(take_positional(), std::vector<BoardCommand>{start(0, 0x8060, 0, 0)});
    set();
    update();
    EXPECT_EQ(take_positional(), std::vector<BoardCommand>{stop(0)});
    clear();
  };
  silenced([] { game::player_finished = 1; }, [] { game::player_finished = 0; });
  silenced([] { game::time_out_coasting = true; }, [] { game::time_out_coasting = false; });
  silenced([] { last_lap = 1; }, [] { last_lap = 0; });
  silenced([] { game::car_race_records[0].finished = 1; }, [] { game::car_race_records[0].finished = 0; });
}

TEST_F(ProximityTest, AMirroredTrackMirrorsTheFixedZonesOnly) {
  game::current_track = 3;
  update_sound_rate_dividers(0);
  add_proximity_sound(0x8060, 704, 230, -1405, 50);
  place_listener(-1405, 704, -230); // on the source and on zone 18 unmirrored at x -704
  update();
  EXPECT_EQ(take_positional(), std::vector<BoardCommand>{start(0, 0x8060, 704, -1405)});

  mirror_track = 1;
  // Mirroring turns the zone's x from -704 to 704, onto the listener, so its sound starts. No stop
  // is sent for the source, which shows that its position is not mirrored.
  update();
  EXPECT_EQ(take_positional(), std::vector<BoardCommand>{board_command(0x80F1)});
  // Fixed zones and proximity sources share this count.
  EXPECT_EQ(positional_sound.playing_count, 2);

  last_lap = 1;
  update();
  // A fixed zone is ended by a call of its own, not by stop_channel, and goes out ahead of the
  // source's stop.
  EXPECT_EQ(take_positional(), (std::vector<BoardCommand>{board_command(0x804E), stop(0)}));
  EXPECT_EQ(positional_sound.playing_count, 0);
}

TEST_F(ProximityTest, ProximitySoundsWaitForTheRaceCountdown) {
  open_all_gates();
  add_proximity_sound(0x8060, 0, 0, 0, 50);
  game::countdown_started_at_ms = static_cast<std::uint32_t>(game::millisecond_clock.load());
  step();
  EXPECT_EQ(take_positional().size(), 1u) << "the listener only";
  game::millisecond_clock += 7000;
  // The first step used up the armed gates, so they are opened again. Otherwise a missing start
  // could come from a closed gate instead of the countdown.
  open_all_gates();
  step();
  const std::vector<BoardCommand> sent = take_positional();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], start(0, 0x8060, 0, 0));
}

// A car reset stops that car's own surface and squeal sounds; only the reset of the car in slot 0
// also clears the impact sounds, which follow the player's car.
TEST_F(PositionalSoundTest, ACarResetStopsItsOwnSoundsAndSlotZerosAlsoTheImpacts) {
  car_sound_state.squeal[3][1] = {300, 40, 1};
  // Impacts and the follow-up time are not kept per car, unlike the squeal entries, which are
  // indexed by slot first. Clearing them on any car's reset would cut off the player's impact
  // sounds.
  car_sound_state.impacts[2].peak = 5.0f;
  car_sound_state.follow_up_time = 77;
  game::reset_car_dynamics(game::car_sim_records[3]);
  EXPECT_EQ(car_sound_state.squeal[3][1].active, 0);
  EXPECT_EQ(car_sound_state.squeal[3][1].volume, 0);
  EXPECT_EQ(car_sound_state.impacts[2].peak, 5.0f) << "another car's reset leaves the impacts";
  EXPECT_EQ(car_sound_state.follow_up_time, 77u);

  game::reset_car_dynamics(game::car_sim_records[0]);
  EXPECT_EQ(car_sound_state.impacts[2].peak, 0.0f);
  EXPECT_EQ(car_sound_state.follow_up_time, 0u);
}

} // namespace
} // namespace tvl::cgm
