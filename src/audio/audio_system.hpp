// The SDL audio output and the games' sound threads, as the main loop drives them.
// Only the calls the main loop makes exist so far; the games' sound comes later.
#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

class Config;
class AssetStore;

namespace cgm {
// The older game's output levels (0..120), read by its output thread once per block.
struct VolumeLevels {
  std::atomic<std::int32_t> game_level{120};
  std::atomic<std::int32_t> attract_level{120};
};
} // namespace cgm

namespace neov {
// The newer game's output stage volumes (0..185) and its background limit.
struct OutputVolume {
  std::atomic<bool> background_active{false};
  std::atomic<float> background_volume{0.25f};
  std::atomic<std::int32_t> game_level{185};
  std::atomic<std::int32_t> attract_level{185};
  void set_game_level(std::int32_t level) { game_level.store(level); }
  void set_attract_level(std::int32_t level) { attract_level.store(level); }
};
} // namespace neov

class AudioSystem {
public:
  AudioSystem(Config& config, AssetStore& assets) : config_(&config), assets_(&assets) {}
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  void start_game_audio(std::uint8_t game) { running_game_ = game; }
  void stop_game_audio(std::uint8_t game) {
    if (running_game_ == game) running_game_ = 0;
  }
  void signal_stop() {}
  void stop_game_threads() { running_game_ = 0; }
  bool has_game_audio(std::uint8_t game) const { return running_game_ != 0 && running_game_ == game; }

  cgm::VolumeLevels cgm_volume;
  neov::OutputVolume neov_volume;

private:
  Config* config_;
  AssetStore* assets_;
  std::uint8_t running_game_ = 0;
};

} // namespace tvl
