// Neovista's output levels.
#include "audio/neov/output_volume.hpp"

#include "core/settings_records.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

// Levels pass from a command to the mixer's gains here. A game or attract level is first scaled
// for the background, then becomes current only if its mode is selected; the subwoofer gain
// follows at once, while current_gain waits for refresh_current_gain. The curve starts from the
// two low bits and multiplies by a Q15 factor for each clear bit from 2 to 7, so 255 gives 32766
// and 251 gives 30368.
std::int16_t level_to_gain(std::uint16_t level) {
  if (level == 0) return 0;
  const unsigned b = level & 0xFF;
  static constexpr std::int32_t start[4] = {15476, 15772, 16075, 16383};
  static constexpr std::int32_t factor[8] = {0, 0, 30371, 28149, 24181, 17844, 9717, 2881};
  std::int32_t g = start[b & 3];
  for (unsigned k = 2; k < 8; ++k)
    if (!(b & (1u << k))) g = (g * factor[k]) >> 15;
  return static_cast<std::int16_t>(2 * g);
}

OutputVolume::OutputVolume(const AudioSettings& settings) {
  background_volume = settings.background_volume;
  reverb = settings.reverb;
}

std::uint16_t OutputVolume::background_scaled(std::uint16_t level) const {
  if (background_active.load() != 1) return level;
  return static_cast<std::uint16_t>(std::lroundf(static_cast<float>(level) * background_volume.load()));
}

void OutputVolume::select_level(std::uint16_t level) {
  current_level = level;
  // The subwoofer runs 32 levels above the main output, capped so that the sum stays within 255:
  // level 100 uses 132, level 240 uses 255. Zero is kept apart, or silence would become level 32.
  subwoofer_gain =
      level_to_gain(level == 0 ? 0 : static_cast<std::uint16_t>(std::min<unsigned>(level, 223) + 32));
}

void OutputVolume::set_game_level(std::uint16_t level) {
  level = background_scaled(level);
  game_gain = level_to_gain(level);
  if (level_mode == LevelMode::game) select_level(level);
}

void OutputVolume::set_attract_level(std::uint16_t level) {
  level = background_scaled(level);
  if (level_mode == LevelMode::attract) select_level(level);
}

void OutputVolume::refresh_current_gain() { current_gain = level_to_gain(current_level); }

} // namespace tvl::neov
