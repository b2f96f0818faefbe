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

// One field of the word that holds the current song and its state bits together: each change
// replaces only its own bits, and the audio thread can end a song only while it is still the
// one whose stream ran out.
template <unsigned Shift, class T>
class MusicWordField {
public:
  explicit MusicWordField(std::atomic<std::uint32_t>& word) : word_(word) {}
  MusicWordField(const MusicWordField&) = delete;
  MusicWordField& operator=(const MusicWordField&) = delete;

  T load() const { return T((word_.load() >> Shift) & mask); }
  void store(T value) {
    std::uint32_t old = word_.load();
    while (!word_.compare_exchange_weak(old, (old & ~(mask << Shift)) | (std::uint32_t(value) << Shift))) {
    }
  }
  operator T() const { return load(); }
  MusicWordField& operator=(T value) {
    store(value);
    return *this;
  }

private:
  static constexpr std::uint32_t mask = (1u << (8 * sizeof(T))) - 1;
  std::atomic<std::uint32_t>& word_;
};

struct MusicState {
  // The current song (bits 0-15), its state bits (16-23) and the number of its play (24-31):
  // written by the game's threads when a song starts or stops and by the audio thread when a song
  // ends; atomic, no lock.
  std::atomic<std::uint32_t> song_word{0};
  MusicWordField<0, std::uint16_t> current_song{song_word};
  MusicWordField<16, std::uint8_t> state{song_word};
  // Each play of a song the game starts takes the next number (wrapping), which its stream's
  // selection carries to the board; never reset, so no number the board still holds comes back
  // soon after a boot.
  MusicWordField<24, std::uint8_t> play{song_word};

  // Game threads: song becomes the current song under a new play number, in one store, so that
  // no end of an earlier play can be taken for its end in between; returns the number.
  std::uint8_t begin_play(std::uint16_t song);
  // Audio thread: the stream of that play of song ran out. The game learns it (active cleared,
  // finished set, no current song) unless another song or another play of it has been started
  // meanwhile; true when it ended.
  bool end_song(std::uint16_t song, std::uint8_t play);

  // The rest is game-thread state: the simulation thread and the main thread's game frame touch it
  // under the simulation mutex, as they do all game state.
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
  // -1 game level, -2 attract level. Also set by the Audio settings page, which holds no game
  // lock: atomic.
  std::atomic<std::int8_t> level_mode{-1};
};

// The audio-language index 0..5; set on the main thread, read when the banks load.
extern std::atomic<std::uint8_t> audio_language;
extern MusicState music_state;
// Per bank field 0 and 1: the common rows and the rows of the loaded audio language. Written by
// the bank loader on the game or main thread, read by the sound calls on the same threads.
extern SoundAttributeTable sound_attribute_tables[2];

} // namespace tvl::neov
