// The cabinet's lamp word.
#include "game/cabinet_lamps.hpp"

namespace tvl::game {

std::atomic<std::int32_t> lamp_bits{0};

std::int32_t change_lamps(std::int32_t& previous, std::int32_t bits) {
  if (bits < 0) {
    previous = lamp_bits.fetch_and(bits);
    return previous & bits;
  }
  previous = lamp_bits.fetch_or(bits);
  return previous | bits;
}

void read_lamps(std::int32_t& word) { word = lamp_bits.load(); }

} // namespace tvl::game
