// Constant tables of Cragmoor's sound board that live in the program rather than in its ROMs.
#pragma once

#include <array>

namespace tvl::cgm {

// Output gain by volume level: entry n = 2 - log2(256 - n) / 4.
extern const std::array<float, 256> level_gain_curve;
// Gain by half the scaled distance of a positional source.
extern const std::array<float, 65> distance_gain_table;

// cos(2 pi angle / 512), from a quarter-wave table.
float cos512(int angle);

} // namespace tvl::cgm
