// The sound board's program tables: level curve, distance gains and the quarter sine.
#include "audio/cgm/board_tables.hpp"

#include <cmath>
#include <numbers>

namespace tvl::cgm {
namespace {

// Builds the level curve and a quarter sine when the program starts, and answers cosines by
// folding an angle into that quarter. The level curve climbs from 0 at entry 0 through 1 at entry
// 240, where log2(16) / 4 is 1, to 2 at entry 255. The distance gains are typed in as constants.
std::array<float, 256> make_level_gain_curve() {
  std::array<float, 256> t{};
  for (int n = 0; n < 256; ++n)
    t[static_cast<std::size_t>(n)] = 2.0f - std::log2(256.0f - static_cast<float>(n)) / 4.0f;
  return t;
}

// Both ends of the quarter are stored, hence 129 entries: cos512 reads entry 128 when its offset
// is 0.
std::array<float, 129> make_quarter_sine() {
  std::array<float, 129> t{};
  for (int k = 0; k <= 128; ++k)
    t[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(k * std::numbers::pi / 256.0));
  return t;
}

const std::array<float, 129> quarter_sine = make_quarter_sine();

} // namespace

const std::array<float, 256> level_gain_curve = make_level_gain_curve();

// Falls from 1.5 through 1 at entry 2 to almost nothing at entry 64, the last valid index.
const std::array<float, 65> distance_gain_table{
    1.5f,       1.25f,      1.0f,       0.83108f,   0.621996f,  0.496247f,  0.412165f,  0.351895f,
    0.306507f,  0.271041f,  0.242522f,  0.219056f,  0.19938f,   0.18262f,   0.168153f,  0.15552f,
    0.144379f,  0.134466f,  0.125579f,  0.117556f,  0.110268f,  0.103611f,  0.0974995f, 0.0918634f,
    0.0866442f, 0.0817924f, 0.0772666f, 0.0730313f, 0.0690562f, 0.0653151f, 0.0617855f, 0.0584477f,
    0.0552844f, 0.0522806f, 0.049423f,  0.0466998f, 0.0441006f, 0.0416162f, 0.0392381f, 0.036959f,
    0.0347721f, 0.0326716f, 0.0306519f, 0.0287082f, 0.0268359f, 0.0250311f, 0.02329f,   0.0216093f,
    0.0199859f, 0.018417f,  0.0169f,    0.0154325f, 0.0140124f, 0.0126376f, 0.0113063f, 0.0100167f,
    0.0087672f, 0.0075564f, 0.0063829f, 0.0052454f, 0.0041427f, 0.0030737f, 0.0020374f, 0.0010328f,
    0.000059f};

// The mask wraps negative angles too: -64 becomes 448, which is quadrant 3 with offset 64, and
// gives entry 64, about 0.707.
float cos512(int angle) {
  const int a = angle & 511;
  const std::size_t q = static_cast<std::size_t>(a & 127);
  switch (a >> 7) {
    case 0: return quarter_sine[128 - q];
    case 1: return -quarter_sine[q];
    case 2: return -quarter_sine[128 - q];
    default: return quarter_sine[q];
  }
}

} // namespace tvl::cgm
