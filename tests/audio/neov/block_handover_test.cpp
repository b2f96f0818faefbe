// Neovista's block hand-over between its audio thread and its output thread under an uneven
// load: every mixed block is played once, in order, and never while it is being mixed.
#include "audio/neov/mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace tvl::neov;
using std::chrono::milliseconds;

// A pause of 0 to 3 steps of 100 microseconds, varying with n, standing in for a loaded machine.
void stall(std::uint64_t n, std::uint64_t salt) {
  const std::uint64_t steps = (n * 2654435761u + salt) >> 30 & 3;
  if (steps != 0) std::this_thread::sleep_for(std::chrono::microseconds(100 * steps));
}

TEST(NeovBlockHandover, EveryBlockIsPlayedOnceWholeAndInOrder) {
  Mixer mixer(nullptr, nullptr);
  constexpr std::uint64_t blocks = 2000;
  std::thread audio([&] {
    for (std::uint64_t n = 1; n <= blocks; ++n) {
      while (!mixer.wait_for_output(milliseconds(50))) {
      }
      MixBlock& back = mixer.back_block();
      // Written in two halves with a pause between, so a reader of an unfinished block would see
      // two values.
      std::fill(back.begin(), back.begin() + back.size() / 2, std::int16_t(n));
      stall(n, 1);
      std::fill(back.begin() + back.size() / 2, back.end(), std::int16_t(n));
      mixer.flip();
    }
  });
  std::vector<std::int16_t> played;
  std::uint64_t torn = 0;
  while (played.size() < blocks) {
    const MixBlock* block = mixer.take_block(milliseconds(50));
    if (!block) continue;
    const std::int16_t first = (*block)[0];
    stall(played.size(), 2);
    if (!std::all_of(block->begin(), block->end(), [&](std::int16_t v) { return v == first; })) ++torn;
    played.push_back(first);
    mixer.signal_block_consumed();
  }
  audio.join();
  EXPECT_EQ(torn, 0u) << "blocks read while they were mixed";
  std::uint64_t out_of_order = 0;
  for (std::size_t i = 0; i < played.size(); ++i)
    if (played[i] != std::int16_t(i + 1)) ++out_of_order;
  EXPECT_EQ(out_of_order, 0u) << "blocks played twice or skipped";
  EXPECT_EQ(mixer.blocks_mixed(), blocks);
  EXPECT_EQ(mixer.blocks_played(), blocks);
}

TEST(NeovBlockHandover, TheAudioThreadWaitsWhileTheRingIsFull) {
  Mixer mixer(nullptr, nullptr);
  int mixed = 0;
  while (mixer.wait_for_output(milliseconds(0))) {
    mixer.back_block().fill(std::int16_t(++mixed));
    mixer.flip();
  }
  EXPECT_GE(mixed, 2) << "some slack between the threads";
  EXPECT_LE(mixed, 4) << "but not so much that commands sound late";
  const MixBlock* oldest = mixer.take_block(milliseconds(0));
  ASSERT_NE(oldest, nullptr);
  EXPECT_EQ((*oldest)[0], 1);
  EXPECT_FALSE(mixer.wait_for_output(milliseconds(0))) << "the block being played is still taken";
  mixer.signal_block_consumed();
  EXPECT_TRUE(mixer.wait_for_output(milliseconds(0)));
}

} // namespace
