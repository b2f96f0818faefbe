// The per-thread C library generators and Mersenne Twisters.
#include "game/random_numbers.hpp"

#include <random>

namespace tvl::game {

namespace {

// The ANSI C generator, so every platform draws the same sequence from a seed. One state per
// thread, starting at seed 1 as the C library's does: the simulation's draws then follow its own
// seeds, whatever the main thread's camera and HUD draw meanwhile.
thread_local std::uint32_t c_rand_state = 1;

std::mt19937& thread_generator() {
  // One generator per thread: draws from the HUD and the simulation never interleave, and the
  // simulation thread sees one unbroken MT19937 sequence.
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

} // namespace

void seed_random(std::uint32_t seed) { c_rand_state = seed; }

std::int32_t c_rand() {
  c_rand_state = c_rand_state * 1103515245u + 12345u;
  return static_cast<std::int32_t>(c_rand_state / 65536u % 32768u);
}

float random_float(float max) { return static_cast<float>(c_rand() & 0x7FFF) * max / 32767.0f; }

std::uint32_t random_uniform(std::uint32_t n) {
  std::mt19937& generator = thread_generator();
  if (n == 0) return static_cast<std::uint32_t>(generator());
  std::uint64_t m = std::uint64_t{n} * static_cast<std::uint32_t>(generator());
  if (static_cast<std::uint32_t>(m) < n) {
    const std::uint32_t threshold = (0u - n) % n;
    while (static_cast<std::uint32_t>(m) < threshold)
      m = std::uint64_t{n} * static_cast<std::uint32_t>(generator());
  }
  return static_cast<std::uint32_t>(m >> 32);
}

void seed_random_uniform(std::uint32_t seed) { thread_generator().seed(seed); }

} // namespace tvl::game
