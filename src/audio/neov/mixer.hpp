// Neovista's voice mixer: 16 voices of bank sounds at a pitch, a level and a pan position, the
// music stream on top and the echo, into five-channel blocks handed to the output thread.
#pragma once

#include "audio/neov/audio_errors.hpp"
#include "audio/neov/echo.hpp"
#include "audio/neov/sound_bank_manager.hpp"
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
class SoundLoader;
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
  // The sound played; keeps its bank alive while the voice plays, and after it stops until the
  // voice starts again, so that the audio thread never frees a bank (Mixer::replace_record).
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

  // Audio thread, once a block: wait for a free block, clear it, mix voices, echo and stream
  // into it, hand it over.
  void clear_back_block();
  void mix_voices();
  // Installs the streams the loader has opened since the last block. Taken before the block's
  // commands run, so a stream asked for in this block comes at a later one, never sooner
  // however fast the loader is.
  void take_loaded_streams();
  void mix_stream();
  void process_echo() { echo_.process(back_block().data()); }
  // 0 closes the stream, 1..29 open that song's stream for the game's play of it (MusicState::play);
  // other numbers are ignored. Another play of the song playing starts it again.
  void select_stream(std::uint16_t song, std::uint8_t play = 0);
  void stop_all_voices();
  // Audio thread: the sound with that number in the banks as they stand, null when none holds it.
  std::shared_ptr<const SoundRecord> find_sound(std::uint32_t number);
  // Audio thread: gives the voice a new sound; the old one is freed off the audio thread.
  void replace_record(MixerVoice& voice, std::shared_ptr<const SoundRecord> record);
  // Audio thread: frees garbage off the audio thread when a loader runs, else here.
  void dispose(std::shared_ptr<const void> garbage);
  // Set by the audio thread while it runs: stream files are then opened, and what the audio
  // thread lets go of is freed, on the loader's thread.
  void set_loader(SoundLoader* loader);
  SoundBankManager* bank_manager() const { return banks_; }
  AudioErrors& errors() { return errors_; }
  // Waits until a block of the ring is free to mix into, at most timeout; true when one is.
  // The back block is then that free block.
  bool wait_for_output(std::chrono::milliseconds timeout);
  // Hands the back block, now mixed, to the output thread.
  void flip();

  // Output thread: the oldest mixed block not yet played, waiting at most timeout for one; null
  // when none came. Each block is taken once, and the audio thread cannot touch it until
  // signal_block_consumed gives it back.
  const MixBlock* take_block(std::chrono::milliseconds timeout);
  void signal_block_consumed();
  // Blocks handed over and blocks played since the mixer was made.
  std::uint64_t blocks_mixed() const { return mixed_.load(); }
  std::uint64_t blocks_played() const { return played_.load(); }

  MixBlock& back_block() { return ring_[mixed_.load(std::memory_order_relaxed) % ring_blocks]; }
  MixerVoice& voice(std::size_t n) { return voices_[n]; }
  Echo& echo() { return echo_; }
  bool streams_enabled() const { return streams_enabled_ != 0; }
  void set_streams_enabled(bool on) { streams_enabled_ = on ? 1 : 0; }
  std::uint16_t current_stream() const { return current_stream_; }
  void set_music_player_mode(bool on) { music_player_mode_.store(on ? 1 : 0); }

private:
  void mix_voice(MixerVoice& voice, MixBlock& out);
  // Installs the streams the loader has opened since the last block.

  OutputVolume* volume_;
  SoundBankManager* banks_;
  // The hand-over ring: the audio thread mixes into block mixed_ % ring_blocks once fewer than
  // ring_blocks are waiting, the output thread plays block played_ % ring_blocks once it is
  // mixed. Each counter is written by one thread; both sleep on handover_ under handover_mutex_.
  static constexpr std::size_t ring_blocks = 3;
  std::mutex handover_mutex_;
  std::condition_variable handover_;
  // Written by the audio thread.
  std::atomic<std::uint64_t> mixed_{0};
  // Written by the output thread.
  std::atomic<std::uint64_t> played_{0};
  std::array<MixBlock, ring_blocks> ring_{};
  // Set and cleared by the Music Player page on the main thread; read by the audio thread.
  std::atomic<std::uint8_t> music_player_mode_{0};
  // Counted by the audio thread, reported by the loader.
  AudioErrors errors_;
  // The rest belongs to the audio thread.
  SoundLoader* loader_ = nullptr;
  std::shared_ptr<const SoundBankManager::BankList> bank_snapshot_;
  std::uint64_t bank_version_ = ~std::uint64_t(0);
  std::uint8_t streams_enabled_ = 0;
  std::uint16_t current_stream_ = 0;
  // The game's play of the current stream's song, named when the stream runs out.
  std::uint8_t current_play_ = 0;
  std::array<MixerVoice, voice_count> voices_{};
  MixBlock scratch_{};
  MixBlock stream_block_{};
  Echo echo_;
};

} // namespace tvl::neov
