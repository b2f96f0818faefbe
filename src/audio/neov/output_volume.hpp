// Neovista's output levels: the game and attract levels, the level-to-gain curve and the
// background (unfocused window) limit.
#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {
struct AudioSettings;
}

namespace tvl::neov {

// The two level modes command 0x5508 selects between.
enum class LevelMode : std::uint16_t { none = 0, game = 0x0001, attract = 0x0002 };

// Q15 gain of a 0..255 level, about 0.165 dB a step; 0 gives 0.
std::int16_t level_to_gain(std::uint16_t level);

// Neovista's levels. The levels and gains are the audio thread's: only its commands (0x5508 to
// 0x550A, 0x5513) and its per-block refresh change them, and other threads ask for a change
// through the command ring. The background and reverb switches are the main thread's. Every field
// is atomic, as the mixer and the other side read it while it changes; a change may take effect
// one block late.
struct OutputVolume {
  explicit OutputVolume(const AudioSettings& settings);

  // Audio thread.
  void set_game_level(std::uint16_t level);
  void set_attract_level(std::uint16_t level);
  void refresh_current_gain();

  // Written by the audio thread.
  std::atomic<LevelMode> level_mode{LevelMode::none};
  std::atomic<std::int16_t> game_gain{0};
  std::atomic<std::uint16_t> current_level{0};
  std::atomic<std::int16_t> subwoofer_gain{0};
  std::atomic<std::uint16_t> music_level{0};
  std::atomic<std::int16_t> current_gain{0};
  // Written by the main thread (focus changes, the Audio settings page).
  std::atomic<float> background_volume{0.0f};
  std::atomic<std::uint8_t> background_active{0};
  std::atomic<std::uint8_t> reverb{0};

private:
  std::uint16_t background_scaled(std::uint16_t level) const;
  void select_level(std::uint16_t level);
};

} // namespace tvl::neov
