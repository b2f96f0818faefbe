// The playback device both games share, and the listeners told when its format changes.
#pragma once

#include "platform/sdl_audio.hpp"

#include <SDL.h>
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <vector>

namespace tvl {

struct AudioSettings;

class AudioFormatListener {
public:
  virtual ~AudioFormatListener() = default;
  virtual void on_device_format_changed(const SDL_AudioSpec* spec) = 0;
};

class AudioDevice {
public:
  // Opens the default playback device; throws std::runtime_error when it cannot.
  explicit AudioDevice(const AudioSettings* settings);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  void open();
  void close();
  static void log_playback_devices();

  void add_listener(AudioFormatListener* listener);
  void remove_listener(AudioFormatListener* listener);
  void notify_format_changed(const SDL_AudioSpec* spec);

  // The event watch; never filters events.
  static int SDLCALL on_sdl_event(void* userdata, SDL_Event* event);

  const AudioSettings* settings() const { return settings_; }
  // The newer game's stereo compressor switch as the output thread reads it block by block. The
  // settings record is rewritten whole on the main thread when the settings are committed, so
  // the output thread never reads the record itself: the commit hands the new value over here.
  std::uint8_t stereo_compressor() const { return stereo_compressor_.load(std::memory_order_relaxed); }
  void set_stereo_compressor(std::uint8_t on) { stereo_compressor_.store(on, std::memory_order_relaxed); }
  platform::AudioDeviceId id() const { return id_; }
  const SDL_AudioSpec& spec() const { return spec_; }
  int buffer_frames() const { return buffer_frames_; }
  bool ready() const { return ready_.load() != 0; }

private:
  const AudioSettings* settings_;
  // Copied from the settings when the device is made, then set by the settings commit.
  std::atomic<std::uint8_t> stereo_compressor_{0};
  platform::AudioDeviceId id_ = 0;
  // Written on open and by the event watch on a format change.
  SDL_AudioSpec spec_{};
  int buffer_frames_ = 0;
  std::atomic<std::uint8_t> ready_{0};
  bool watching_ = false;
  // Guards listeners_: exclusive to add or remove, shared while notifying.
  std::shared_mutex listeners_lock_;
  std::vector<AudioFormatListener*> listeners_;
};

} // namespace tvl
