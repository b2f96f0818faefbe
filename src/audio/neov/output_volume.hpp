// Neovista's output levels: the game and attract levels, the level-to-gain curve and the
// background (unfocused window) limit.
#pragma once

#include <cstdint>

namespace tvl {
struct AudioSettings;
}

namespace tvl::neov {

// The two level modes command 0x5508 selects between.
enum class LevelMode : std::uint16_t { none = 0, game = 0x0001, attract = 0x0002 };

// Q15 gain of a 0..255 level, about 0.165 dB a step; 0 gives 0.
std::int16_t level_to_gain(std::uint16_t level);

// Written by the main thread and the audio thread, read by the mixer, without a lock: each field
// is a single word, and a change may take effect one block late.
struct OutputVolume {
  explicit OutputVolume(const AudioSettings& settings);

  void set_game_level(std::uint16_t level);
  void set_attract_level(std::uint16_t level);
  void refresh_current_gain();

  LevelMode level_mode = LevelMode::none;
  std::int16_t game_gain = 0;
  std::uint16_t current_level = 0;
  std::int16_t subwoofer_gain = 0;
  std::uint16_t music_level = 0;
  std::int16_t current_gain = 0;
  float background_volume = 0.0f;
  std::uint8_t background_active = 0;
  std::uint8_t reverb = 0;

private:
  std::uint16_t background_scaled(std::uint16_t level) const;
  void select_level(std::uint16_t level);
};

} // namespace tvl::neov
