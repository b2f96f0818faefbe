// The shared playback device.
#include "audio/audio_device.hpp"

#include "core/settings_records.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <mutex>
#include <spdlog/spdlog.h>
#include <stdexcept>

namespace tvl {

// Opens the default playback device, keeps its id, format and buffer size, and passes format
// changes on to the listeners. open() installs the SDL event watch last, once the format is known;
// from then on on_sdl_event refreshes the stored format and calls notify_format_changed. close()
// removes the watch before it closes the device and also empties the listener list, so listeners
// have to be added again after a reopen.
AudioDevice::AudioDevice(const AudioSettings* settings)
    : settings_(settings), stereo_compressor_(settings ? settings->stereo_compressor_neovis : 0) {
  open();
}

AudioDevice::~AudioDevice() { close(); }

void AudioDevice::log_playback_devices() {
  const char* driver = SDL_GetCurrentAudioDriver();
  spdlog::info("SDL: Using \"{}\" audio driver...", driver ? driver : "");
  int count = SDL_GetNumAudioDevices(0);
  if (count < 0) {
    spdlog::error("SDL: Failed to determine available playback devices: {}", SDL_GetError());
    return;
  }
  for (int i = 0; i < count; ++i) {
    SDL_AudioSpec spec{};
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (SDL_GetAudioDeviceSpec(i, 0, &spec) != 0) {
      spdlog::error("SDL: Audio Device #{:d} - Failed to get specification: {}", i + 1, SDL_GetError());
      // One unreadable device does not keep the rest from being listed.
      continue;
    }
    // In SDL's format word bit 8 marks float, bit 15 signed, and the low byte holds the bits per
    // sample. Float is tested first because SDL's float formats are signed too: 0x8120 prints as
    // F32, 0x8010 as S16 and 0x0008 as U8.
    char kind = (spec.format & 0x100) ? 'F' : (spec.format & 0x8000) ? 'S' : 'U';
    spdlog::info("SDL: Audio Device #{:d} - Sample Rate: {:d}, Channels: {:d}, Format: {}{:d} (0x{:04X}), "
                 "Name: \"{}\"",
                 i + 1, spec.freq, spec.channels, kind, spec.format & 0xFF, spec.format, name ? name : "");
  }
}

void AudioDevice::open() {
  log_playback_devices();
  spdlog::info("SDL: Opening default audio device...");
  id_ = platform::open_default_playback_device();
  if (id_ == 0)
    throw std::runtime_error(
        fmt::format("SDL: An error occurred while opening an audio device. Error: {}", SDL_GetError()));
  spdlog::info("SDL: Finished opening default audio device. Name: \"{}\"",
               platform::get_audio_device_name(id_));
  if (!platform::get_audio_device_format(id_, &spec_, &buffer_frames_)) {
    // Copied before close(), whose own SDL calls could replace the message.
    std::string error = SDL_GetError();
    // When the constructor's call to open() throws, the destructor does not run, so the device has
    // to be closed here.
    close();
    throw std::runtime_error(
        fmt::format("SDL: An error occurred while opening an audio device. Error: {}", error));
  }
  // Set only once spec_ and buffer_frames_ have been filled in.
  ready_.store(1);
  SDL_AddEventWatch(&AudioDevice::on_sdl_event, this);
  watching_ = true;
}

void AudioDevice::close() {
  // A late event must not reach a closed device.
  if (watching_) {
    SDL_DelEventWatch(&AudioDevice::on_sdl_event, this);
    // Together with clearing id_ below, this lets close() run twice, or after an open that failed
    // before the watch was installed.
    watching_ = false;
  }
  if (id_ != 0) {
    platform::close_audio_device(id_);
    id_ = 0;
  }
  ready_.store(0);
  std::unique_lock lock(listeners_lock_);
  listeners_.clear();
  listeners_.shrink_to_fit();
}

void AudioDevice::add_listener(AudioFormatListener* listener) {
  std::unique_lock lock(listeners_lock_);
  listeners_.push_back(listener);
}

void AudioDevice::remove_listener(AudioFormatListener* listener) {
  std::unique_lock lock(listeners_lock_);
  // Removes every entry equal to listener; one that was not added changes nothing.
  std::erase(listeners_, listener);
}

void AudioDevice::notify_format_changed(const SDL_AudioSpec* spec) {
  // Held through all the callbacks, so a listener cannot be removed while it is being called. A
  // callback must not add or remove listeners itself, since that needs this same lock exclusively.
  std::shared_lock lock(listeners_lock_);
  for (AudioFormatListener* listener : listeners_) listener->on_device_format_changed(spec);
}

int SDLCALL AudioDevice::on_sdl_event(void* userdata, SDL_Event* event) {
  auto* device = static_cast<AudioDevice*>(userdata);
  if (event->type != platform::audio_device_format_changed_event) return 0;
  const SDL_AudioDeviceEvent& e = event->adevice;
  // Skips recording devices, other playback devices and events that arrive while no device is open
  // (id 0).
  if (e.iscapture != 0 || e.which != device->id_ || device->id_ == 0) return 0;
  if (!platform::get_audio_device_format(device->id_, &device->spec_, &device->buffer_frames_))
    spdlog::error("SDL: Failed to determine new format during audio format change: {}", SDL_GetError());
  device->notify_format_changed(&device->spec_);
  return 0;
}

} // namespace tvl
