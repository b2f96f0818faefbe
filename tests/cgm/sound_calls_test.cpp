// The older game's sound calls: the ring's order, capacity and drain, the forced stop, music and
// its lamp, car loops, and the channel numbers each boot takes.
#include "cgm/sound_calls.hpp"

#include "cgm/race_state.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/race_state.hpp"
#include "sound_board_spy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace tvl::cgm {
namespace {

using test::board_command;
using test::BoardCommand;

// The spy is a member, so it is built before SetUp runs: by then the ring is empty and sounds are
// on. Its destructor restores both, so a test may end with sounds off or entries waiting without
// affecting the next.
class SoundCallsTest : public ::testing::Test {
protected:
  void SetUp() override {
    allocate_proximity_channels();
    allocate_car_loop_channels();
    game::lamp_bits = 0;
  }
  void TearDown() override { game::lamp_bits = 0; }

  // Puts one command in the ring without sending it, so that what follows waits behind it.
  static void hold_ring() {
    // Appending does not send, and while this entry waits, later queued calls line up behind it.
    // It comes out first in the next flush.
    const std::array<std::uint16_t, 1> marker{0x8083};
    append_sound_command(marker);
  }

  test::SoundBoardSpy spy;
};

TEST_F(SoundCallsTest, StopEverythingIsForcedPastDisabledSounds) {
  game::set_game_sounds_enabled(false);
  // Without the force argument even 0x8000 is dropped while sounds are off. Forced, it sends two
  // commands, 0x801A first.
  play_sound_call(0x8000);
  play_sound_call(0x8083);
  EXPECT_TRUE(spy.take().empty());

  play_sound_call(0x8000, true);
  EXPECT_EQ(spy.take(), (std::vector<BoardCommand>{board_command(0x801A), board_command(0x8000)}));
}

TEST_F(SoundCallsTest, CommandsWaitBehindTheRingInOrderUntilTheTick) {
  // This call lacks the 0x8000 bit that the others carry. It returns -1, and the next take shows
  // that it sent nothing.
  EXPECT_EQ(send_sound_call(0x0019), -1);
  play_sound_call(0x8083);
  EXPECT_EQ(spy.take(), std::vector<BoardCommand>{board_command(0x8083)}) << "an empty ring is bypassed";

  hold_ring();
  play_sound_call(0x8084);
  queue_sound_call_with_args(0x8075, 7, 8);
  const std::array<std::uint16_t, 2> words{5, 6};
  // The count of 1 wins over the two words in the array, so only 5 reaches the board.
  queue_sound_call_with_words(0x801B, 1, words);
  stop_all_sounds();
  EXPECT_TRUE(spy.take().empty());
  // The marker and the four calls after it: stop_all_sounds waits its turn like the rest and does
  // not overtake them.
  EXPECT_EQ(sound_command_ring.size(), 5u);

  flush_sound_queue();
  EXPECT_EQ(spy.take(), (std::vector<BoardCommand>{board_command(0x8083), board_command(0x8084),
                                                   board_command(0x8075, {7, 8}), board_command(0x801B, {5}),
                                                   board_command(0x801A)}));
  EXPECT_TRUE(sound_queue_empty());
}

TEST_F(SoundCallsTest, WaitingEntriesAreDiscardedWhileSoundsAreOffEvenForced) {
  hold_ring();
  play_sound_call(0x8084, true);
  game::set_game_sounds_enabled(false);
  flush_sound_queue();
  // Sounds are on again before the second flush, so an empty result proves that the first flush
  // threw the entries away and did not just hold them back.
  game::set_game_sounds_enabled(true);
  flush_sound_queue();
  EXPECT_TRUE(spy.take().empty());
  EXPECT_TRUE(sound_queue_empty());
}

TEST_F(SoundCallsTest, AFullRingDropsTheNextCommandAndTakesOneAgainAfterADrain) {
  hold_ring();
  // The marker and 4094 calls make 4095 entries, the most the ring takes. The next call has
  // another code, so the last command sent shows that the newcomer was dropped and no waiting
  // entry was overwritten.
  for (int i = 1; i < 4095; ++i) play_sound_call(0x8084);
  EXPECT_EQ(sound_command_ring.size(), 4095u);
  play_sound_call(0x8085);
  EXPECT_EQ(sound_command_ring.size(), 4095u);

  flush_sound_queue();
  const std::vector<BoardCommand> sent = spy.take();
  ASSERT_EQ(sent.size(), 4095u);
  EXPECT_EQ(sent.back(), board_command(0x8084));

  hold_ring();
  play_sound_call(0x8085);
  EXPECT_EQ(sound_command_ring.size(), 2u);
}

TEST_F(SoundCallsTest, AWaitingEntryKeepsItsWordCount) {
  hold_ring();
  const std::array<std::uint16_t, 9> opponent{0x8031, 1, 2, 3, 4, 5, 6, 7, 8};
  queue_sound_command(opponent);
  // Nine words, the call and eight arguments, still fit in an entry. A tenth word makes the whole
  // command drop out; it is not cut short.
  const std::array<std::uint16_t, 10> too_long{0x8031, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  queue_sound_command(too_long);
  flush_sound_queue();
  EXPECT_EQ(spy.take(), (std::vector<BoardCommand>{board_command(0x8083),
                                                   board_command(0x8031, {1, 2, 3, 4, 5, 6, 7, 8})}));
}

TEST_F(SoundCallsTest, MusicCallsGoStraightToTheBoardAndSetTheLamp) {
  struct Case {
    std::uint16_t kind;
    std::uint8_t index;
    std::uint16_t call;
    bool lamp;
  };
  const Case cases[] = {
      {3, 7, 0x8053, false},  {2, 15, 0x8055, false}, {0, 3, 0x80D8, true},
      {3, 11, 0x80D9, false}, {1, 8, 0x8052, true},   {0, 6, 0x805A, true},
  };
  // With an entry waiting, a queued call would not reach the spy, so each take below shows that
  // music bypasses the ring.
  hold_ring();
  for (const Case& c : cases) {
    play_music(c.kind, c.index);
    EXPECT_EQ(spy.take(), std::vector<BoardCommand>{board_command(c.call)}) << c.kind << ' ' << int(c.index);
    EXPECT_EQ((game::lamp_bits.load() & game::lamp_fourth_button) != 0, c.lamp)
        << c.kind << ' ' << int(c.index);
  }

  game::set_game_sounds_enabled(false);
  // The last case left the lamp lit, so finding it off afterwards proves that this call cleared
  // it.
  play_music(3, 0);
  EXPECT_TRUE(spy.take().empty());
  EXPECT_EQ(game::lamp_bits.load() & game::lamp_fourth_button, 0) << "the lamp follows the song even unheard";
}

TEST_F(SoundCallsTest, CarLoopsStopAtVolumeZeroAndClampLoudVolumes) {
  // A loop's key is its channel number times 128: car loop 0 has channel 28, which gives 3584.
  const std::uint16_t key0 = static_cast<std::uint16_t>(car_loop_channels[0] * 128);
  const std::uint16_t key2 = static_cast<std::uint16_t>(car_loop_channels[2] * 128);
  const std::uint16_t key4 = static_cast<std::uint16_t>(car_loop_channels[4] * 128);
  const std::uint16_t key7 = static_cast<std::uint16_t>(car_loop_channels[7] * 128);
  set_car_loop_sound(0, 500, 0);
  set_car_loop_sound(2, 500, 300);
  // Only exactly 0 stops a loop. Negative values pass as 16-bit words, -3 as 0xFFFD and -2 as
  // 0xFFFE, while 300 above is clamped to 255. Car 0 also uses another call than car 2.
  set_car_loop_sound(0, -3, -2);
  // This sends nothing: the only command with key4 comes from set_surface_loop_806f on the next
  // line.
  set_car_loop_sound(4, 500, 100);
  set_surface_loop_806f(700, 40);
  set_surface_loop_8071(700, 0);
  EXPECT_EQ(spy.take(), (std::vector<BoardCommand>{
                            board_command(0x801B, {key0}),
                            board_command(0x806C, {key2, 500, 255}),
                            board_command(0x8073, {key0, 0xFFFD, 0xFFFE}),
                            board_command(0x806F, {key4, 700, 40}),
                            board_command(0x801B, {key7}),
                        }));
}

TEST_F(SoundCallsTest, EngineCallFollowsThePlayersCarKind) {
  const std::pair<std::uint16_t, std::uint16_t> kinds[] = {
      {0, 0x8033}, {1, 0x8035}, {2, 0x8034}, {3, 0x8036}};
  for (const auto& [kind, call] : kinds) {
    player_car_kind = kind;
    start_engine_sound();
    // The second argument keeps its low 15 bits, so 0x18001 arrives as 1.
    send_engine_sound_command(4000, 0x18001);
    EXPECT_EQ(spy.take(),
              (std::vector<BoardCommand>{board_command(call, {250, 100}), board_command(call, {4000, 1})}));
  }
  player_car_kind = 0;
}

TEST_F(SoundCallsTest, EveryBootTakesTheSameChannelsAndCarLoopKeysStayInTheBoardsRange) {
  for (int boot = 0; boot < 3; ++boot) {
    // Proximity channels must be allocated before the car loops, since the numbers follow on: 0 to
    // 7 for opponent engines, 8 to 27 for proximity, 28 to 36 for car loops.
    allocate_proximity_channels();
    allocate_car_loop_channels();
    EXPECT_EQ(opponent_engine_channels[0], 0);
    EXPECT_EQ(opponent_engine_channels[7], 7);
    EXPECT_EQ(proximity_channels[0], 8);
    EXPECT_EQ(proximity_channels[19], 27);
    EXPECT_EQ(car_loop_channels[0], 28);
    EXPECT_EQ(car_loop_channels[8], 36);
  }
  std::uint8_t last = 0;
  // The next free number is 37. The 219 calls for 37 to 255 are followed by one more, which
  // returns 0.
  for (int i = 0; i < 256 - 37 + 1; ++i) last = allocate_sound_channel();
  EXPECT_EQ(last, 0) << "the counter wraps at 256";
}

// Frame code and the music player page send from the main thread while the simulation thread
// drains: every command arrives once, each producer's in its own order.
TEST_F(SoundCallsTest, ProducersOnTwoThreadsAndTheTickDrainLoseNothing) {
  constexpr int per_producer = 1500;
  for (int round = 0; round < 5; ++round) {
    std::atomic<int> running{2};
    const auto produce = [&running](std::uint16_t producer) {
      for (int i = 0; i < per_producer; ++i) {
        const std::array<std::uint16_t, 3> words{0x8075, producer, static_cast<std::uint16_t>(i)};
        queue_sound_command(words);
        // The markers make some commands wait in the ring while others may find it empty. One
        // round adds at most 3000 commands and 430 markers, below the 4095 limit, so nothing can
        // be dropped for lack of room even if the drain lags.
        if (i % 7 == 0) hold_ring();
      }
      --running;
    };
    std::thread drain([&running] {
      while (running.load() > 0) flush_sound_queue();
      // A producer may add entries after the loop's last flush and before it counts itself out, so
      // one more flush is needed to collect them.
      flush_sound_queue();
    });
    std::thread a(produce, 1);
    std::thread b(produce, 2);
    a.join();
    b.join();
    drain.join();

    std::map<std::uint16_t, int> next;
    for (const BoardCommand& c : spy.take()) {
      // Markers carry no arguments and are skipped. For the others, a new producer's entry in the
      // map starts at 0, so a gap, a repeat or a swap fails at once.
      if (c.args.size() != 2) continue;
      ASSERT_EQ(c.args[1], next[c.args[0]]) << "producer " << c.args[0] << " round " << round;
      next[c.args[0]] = c.args[1] + 1;
    }
    // The order check cannot notice commands missing at the end, so the totals are compared too.
    ASSERT_EQ(next[1], per_producer);
    ASSERT_EQ(next[2], per_producer);
  }
}

} // namespace
} // namespace tvl::cgm
