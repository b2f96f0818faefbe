// Neovista's voice mixer: 16 voices of bank sounds at a pitch, a level and a pan position, the
// music stream on top and the echo, into five-channel blocks handed to the output thread.
#pragma once

#include "audio/neov/echo.hpp"
#include "audio/neov/sound_bank.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tvl::neov {

class SoundBankManager;
struct OutputVolume;

inline constexpr std::size_t block_frames = 256;
inline constexpr std::size_t block_channels = 5;
inline constexpr std::size_t voice_count = 16;
// Channel order of a frame.
enum MixChannel : std::size_t { front_left = 0, front_right, rear_left, rear_right, subwoofer };

using MixBlock = std::array<std::int16_t, block_frames * block_channels>;

// Bits of MixerVoice::flags.
inline constexpr std::uint16_t voice_active = 0x8000;
inline constexpr std::uint16_t voice_loop = 0x4000;
inline constexpr std::uint16_t voice_subwoofer_only = 0x2000;
inline constexpr std::uint16_t voice_fixed_game_level = 0x1000;
inline constexpr std::uint16_t voice_half_rate = 0x0800;

struct MixerVoice {
  std::uint16_t flags = 0;
  // High byte main level, low byte subwoofer level.
  std::uint16_t volume = 0;
  // High byte left (0) to right (255), low byte front (0) to rear (255).
  std::uint16_t pan = 0;
  std::uint16_t step_integer = 0;
  std::uint16_t step_fraction = 0;
  std::uint16_t fraction = 0;
  std::uint32_t bank = 0;
  std::uint32_t sound = 0;
  std::uint32_t position = 0;
  // The sound played; keeps its bank alive while the voice plays.
  std::shared_ptr<const SoundRecord> record;

  // Pitch from a pitch word: 0x4000 plays a full-rate sound at its own speed.
  void set_pitch(std::uint16_t pitch_word);
  void stop();
};

extern const std::array<std::uint16_t, 256> pan_table;

struct PanGains {
  std::int32_t front_left, front_right, rear_left, rear_right;
};
PanGains pan_gains(std::uint16_t pan_word);

class Mixer {
public:
  Mixer(OutputVolume* volume, SoundBankManager* banks);

  // Audio thread, once a block: clear the back block, mix voices, echo, stream, hand over, flip.
  void clear_back_block();
  void mix_voices();
  void mix_stream();
  void process_echo() { echo_.process(back_block().data()); }
  // 0 closes the stream, 1..29 open that song's stream; other numbers are ignored.
  void select_stream(std::uint16_t song);
  void stop_all_voices();
  // Waits until the output thread has taken the front block, at most timeout; true when it did.
  bool wait_for_output(std::chrono::milliseconds timeout);
  void flip();

  // Output thread: the block to play, then the signal that it has been taken.
  const MixBlock& front_block() const { return blocks_[front_.load(std::memory_order_acquire)]; }
  void signal_block_consumed();

  MixBlock& back_block() { return blocks_[1 - front_.load(std::memory_order_relaxed)]; }
  MixerVoice& voice(std::size_t n) { return voices_[n]; }
  Echo& echo() { return echo_; }
  bool streams_enabled() const { return streams_enabled_ != 0; }
  void set_streams_enabled(bool on) { streams_enabled_ = on ? 1 : 0; }
  std::uint16_t current_stream() const { return current_stream_; }
  void set_music_player_mode(bool on) { music_player_mode_.store(on ? 1 : 0); }

private:
  void mix_voice(MixerVoice& voice, MixBlock& out);

  OutputVolume* volume_;
  SoundBankManager* banks_;
  // Hand-over of blocks with the output thread: the audio thread waits under the mutex for the
  // consumed flag that the output thread sets.
  std::mutex handover_mutex_;
  std::condition_variable handover_;
  std::atomic<std::uint8_t> block_consumed_{0};
  // Set and cleared by the Music Player page on the main thread; read by the audio thread.
  std::atomic<std::uint8_t> music_player_mode_{0};
  // The rest belongs to the audio thread, except the front block and index the output thread
  // reads after the hand-over.
  std::uint8_t streams_enabled_ = 0;
  std::uint16_t current_stream_ = 0;
  std::atomic<std::uint32_t> front_{0};
  std::array<MixerVoice, voice_count> voices_{};
  std::array<MixBlock, 2> blocks_{};
  MixBlock scratch_{};
  MixBlock stream_block_{};
  Echo echo_;
};

} // namespace tvl::neov
