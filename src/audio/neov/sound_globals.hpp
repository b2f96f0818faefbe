// Neovista's program-wide sound state shared by the game's threads and its audio thread.
#pragma once

#include "audio/neov/sound_attribute.hpp"

#include <atomic>
#include <cstdint>

namespace tvl::neov {

// Bits of MusicState::state.
inline constexpr std::uint8_t music_active = 0x01;
inline constexpr std::uint8_t music_looping = 0x04;
inline constexpr std::uint8_t music_finished = 0x08;
inline constexpr std::uint8_t music_started = 0x20;

struct MusicState {
  // Written by the game's threads when a song starts or stops and by the audio thread when a
  // song ends; atomic, no lock.
  std::atomic<std::uint16_t> current_song{0};
  std::atomic<std::uint8_t> state{0};

  // The rest belongs to the game's threads; no lock.
  std::uint16_t next_song = 0;
  float fade_target = 1.0f;
  float fade_level = 1.0f;
  // Level change per millisecond.
  float fade_rate = 0.0f;
  std::int32_t fade_stamp = 0;
  // 0 full, 1 off, 2 half; see music_level_rows.
  std::uint8_t music_cycle = 0;
  std::int32_t cycle_time = 0;
  // While set a song request is only remembered as the next song.
  std::uint8_t hold = 0;
  // Set by game code: lets the attract loop start the next song.
  std::uint8_t resume = 0;
  // 1 while the attract mode's music runs.
  std::uint8_t attract_music = 0;
  // -1 game level, -2 attract level.
  std::int8_t level_mode = -1;
};

// The audio-language index 0..5; set on the main thread, read when the banks load.
extern std::atomic<std::uint8_t> audio_language;
extern MusicState music_state;
// Per bank field 0 and 1: the common rows and the rows of the loaded audio language. Written by
// the bank loader on the game or main thread, read by the sound calls on the same threads.
extern SoundAttributeTable sound_attribute_tables[2];

} // namespace tvl::neov
