// The per-thread C library generators and Mersenne Twisters, against sequences worked out
// with Python (the ANSI C generator by its formula; MT19937 through Python's own generator,
// started from the state std::mt19937's seeding gives).
#include "game/random_numbers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <thread>
#include <vector>

namespace tvl::game {
namespace {

TEST(RandomNumbers, CLibraryGeneratorFollowsTheAnsiSequence) {
  const struct {
    std::uint32_t seed;
    std::vector<std::int32_t> values;
  } cases[] = {
      {1, {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086}},
      {12345, {21468, 9988, 22117, 3498, 16927}},
  };
  for (const auto& c : cases) {
    seed_random(c.seed);
    for (std::int32_t expected : c.values) EXPECT_EQ(c_rand(), expected) << "seed " << c.seed;
  }
  seed_random(1);
  EXPECT_FLOAT_EQ(random_float(32767.0f), 16838.0f);
  EXPECT_FLOAT_EQ(random_float(1.0f), 5758.0f / 32767.0f);
}

// The simulation thread's C library draws follow its own seed whatever the main thread draws
// in between (camera, HUD); a thread that never seeded starts at seed 1, as the C library does.
TEST(RandomNumbers, CLibraryDrawsOfOneThreadIgnoreOtherThreads) {
  seed_random(99);
  std::promise<void> paused, resumed;
  std::future<void> resume = resumed.get_future();
  std::vector<std::int32_t> simulation;
  std::int32_t fresh = 0;
  std::thread sim([&] {
    seed_random(12345);
    for (int i = 0; i < 2; ++i) simulation.push_back(c_rand());
    paused.set_value();
    resume.wait();
    for (int i = 0; i < 3; ++i) simulation.push_back(c_rand());
  });
  paused.get_future().wait();
  for (int i = 0; i < 100; ++i) random_float(18.0f);
  resumed.set_value();
  sim.join();
  std::thread([&fresh] { fresh = c_rand(); }).join();
  EXPECT_EQ(simulation, (std::vector<std::int32_t>{21468, 9988, 22117, 3498, 16927}));
  EXPECT_EQ(fresh, 16838);
}

TEST(RandomNumbers, UniformDrawsMatchMt19937AndRejectBias) {
  seed_random_uniform(5489);
  for (std::uint32_t expected : {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u}) {
    EXPECT_EQ(random_uniform(0), expected);
  }
  // The standard's check value: the 10000th output of a default-seeded generator.
  seed_random_uniform(5489);
  for (int i = 0; i < 9999; ++i) random_uniform(0);
  EXPECT_EQ(random_uniform(0), 4123659995u);

  // Worked in Python with the same multiply-and-reject steps over MT19937 seeded 42.
  seed_random_uniform(42);
  const std::array<std::pair<std::uint32_t, std::uint32_t>, 6> draws{
      {{6, 2}, {1000, 796}, {0x80000001u, 2041643438u}, {3, 0}, {0xFFFFFFFFu, 3143890025u}, {7, 5}}};
  for (const auto& [n, expected] : draws) EXPECT_EQ(random_uniform(n), expected) << "n " << n;

  for (int i = 0; i < 100; ++i) EXPECT_EQ(random_uniform(1), 0u);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(random_uniform(3), 3u);
}

TEST(RandomNumbers, EachThreadDrawsItsOwnUnbrokenSequence) {
  // Another thread drawing at the same time must not take values out of this thread's sequence.
  seed_random_uniform(42);
  std::vector<std::uint32_t> here;
  std::thread other([] {
    seed_random_uniform(7);
    for (int i = 0; i < 20000; ++i) random_uniform(0);
  });
  for (int i = 0; i < 20000; ++i) here.push_back(random_uniform(0));
  other.join();
  EXPECT_EQ(here[0], 1608637542u);
  EXPECT_EQ(here[1], 3421126067u);
  EXPECT_EQ(here[2], 4083286876u);
}

} // namespace
} // namespace tvl::game
