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
};

// The audio-language index 0..5; set on the main thread, read when the banks load.
extern std::atomic<std::uint8_t> audio_language;
extern MusicState music_state;
// Per bank field 0 and 1: the common rows and the rows of the loaded audio language. Written by
// the bank loader on the game or main thread, read by the sound calls on the same threads.
extern SoundAttributeTable sound_attribute_tables[2];

} // namespace tvl::neov
