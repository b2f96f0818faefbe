// The two random sources of the games: the C library generator (values 0..32767) and a
// Mersenne Twister (MT19937) for uniform draws.
#pragma once

#include <cstdint>

namespace tvl::game {

// Restarts the calling thread's C library generator sequence. Each thread draws from its own
// state (seed 1 until the thread seeds it), so one thread's draws never shift another's.
void seed_random(std::uint32_t seed);
// The calling thread's C library generator's next value, 0..32767.
std::int32_t c_rand();
// (c_rand() AND 0x7FFF) x max / 32767: a float in 0..max.
float random_float(float max);

// n = 0: the raw 32-bit output of the calling thread's Mersenne Twister; otherwise an unbiased
// value in 0..n-1. Each thread draws from its own generator, seeded once from the platform's
// random device on that thread's first draw.
std::uint32_t random_uniform(std::uint32_t n);
// Restarts the calling thread's Mersenne Twister from a known seed (replays and tests).
void seed_random_uniform(std::uint32_t seed);

} // namespace tvl::game
