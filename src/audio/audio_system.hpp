// The application's one audio object: the shared playback device, both games' long-lived sound
// state and each game's audio thread while that game needs sound.
#pragma once

#include "audio/audio_device.hpp"
#include "audio/cgm/audio_thread.hpp"
#include "audio/cgm/command_buffer_registry.hpp"
#include "audio/cgm/reverb.hpp"
#include "audio/cgm/volume_levels.hpp"
#include "audio/neov/audio_thread.hpp"
#include "audio/neov/mixer.hpp"
#include "audio/neov/output_volume.hpp"
#include "audio/neov/sound_bank_manager.hpp"
#include "audio/neov/sound_command_queue.hpp"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace tvl {

class AssetStore;
class Config;
class TaskPool;

class AudioSystem {
public:
  AudioSystem(Config& config, AssetStore& assets);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // 2: Neovista's thread; any other id: Cragmoor's. Does nothing when it already runs. When a
  // game's sound cannot start, the game goes on without sound and game_audio_error says why.
  void start_game_audio(std::uint8_t game);
  // Reads Cragmoor's sound ROMs on a pool thread, for its next start_game_audio; other ids do
  // nothing. Main thread. The program does so at start-up when it starts straight into the game.
  void read_game_audio_ahead(std::uint8_t game, TaskPool& pool);
  // Why the game's last start of audio failed (2: Neovista, any other id: Cragmoor), empty when
  // it started.
  const std::string& game_audio_error(std::uint8_t game) const { return game == 2 ? neov_error : cgm_error; }
  // 1 or 2: stops and joins that game's thread; other ids do nothing.
  void stop_game_audio(std::uint8_t game);
  // 1: Cragmoor's thread exists; any other id: Neovista's.
  bool has_game_audio(std::uint8_t game) const;
  // Asks Neovista's audio thread, which owns its levels, to set the game and attract levels
  // (0..255) through its command ring, as the game's own level commands do.
  void request_neov_levels(std::uint8_t game_level, std::uint8_t attract_level);
  // Clears each thread's running flag without joining.
  void signal_stop();
  // Joins and frees Cragmoor's thread, then Neovista's.
  void stop_game_threads();

  Config* config;
  AssetStore* assets;
  AudioDevice device;
  cgm::VolumeLevels cgm_volume;
  cgm::Reverb cgm_reverb;
  cgm::CommandBufferRegistry cgm_registry;
  std::unique_ptr<cgm::AudioThread> cgm_thread;
  // Why Cragmoor's last start of audio failed, empty when it started; main thread only.
  std::string cgm_error;
  // Why Neovista's last start of audio failed, empty when it started; main thread only.
  std::string neov_error;
  neov::OutputVolume neov_volume;
  neov::SoundBankManager neov_banks;
  neov::Mixer neov_mixer;
  neov::SoundCommandQueue neov_queue;
  std::unique_ptr<neov::AudioThread> neov_thread;

private:
  // Cragmoor's ROM words read ahead; main thread (a pool thread sets the shared state).
  std::future<std::vector<std::uint32_t>> cgm_words_ahead_;
};

} // namespace tvl
