// Shared playback device with bound conversion streams over SDL2's audio callback.
#include "platform/sdl_audio.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tvl::platform {

struct AudioStream {
  // Guarded by the owning device's mutex while bound, else by this stream's owner.
  SDL_AudioStream* sdl = nullptr;
  SDL_AudioSpec src{};
  SDL_AudioSpec dst{};
  AudioDeviceId device = 0;
};

namespace {

struct Device {
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec spec{};
  std::string name;
  // Held by the SDL callback while mixing and by every stream call, so a stream never changes
  // under the mixer.
  std::mutex mutex;
  std::vector<AudioStream*> streams;
  std::vector<float> scratch;
};

std::mutex devices_mutex;
// Guarded by devices_mutex.
std::map<AudioDeviceId, std::unique_ptr<Device>>& devices() {
  static std::map<AudioDeviceId, std::unique_ptr<Device>> table;
  return table;
}

Device* find_device(AudioDeviceId id) {
  std::lock_guard lock(devices_mutex);
  auto it = devices().find(id);
  return it == devices().end() ? nullptr : it->second.get();
}

void SDLCALL mix_streams(void* userdata, Uint8* out, int len) {
  auto* device = static_cast<Device*>(userdata);
  auto* dst = reinterpret_cast<float*>(out);
  const int samples = len / static_cast<int>(sizeof(float));
  std::fill(dst, dst + samples, 0.0f);
  std::lock_guard lock(device->mutex);
  device->scratch.resize(static_cast<size_t>(samples));
  for (AudioStream* stream : device->streams) {
    int got = SDL_AudioStreamGet(stream->sdl, device->scratch.data(), len);
    if (got <= 0) continue;
    int n = got / static_cast<int>(sizeof(float));
    for (int i = 0; i < n; ++i) dst[i] += device->scratch[static_cast<size_t>(i)];
  }
  for (int i = 0; i < samples; ++i) dst[i] = std::clamp(dst[i], -1.0f, 1.0f);
}

SDL_AudioStream* new_sdl_stream(const SDL_AudioSpec& src, const SDL_AudioSpec& dst) {
  return SDL_NewAudioStream(src.format, src.channels, src.freq, dst.format, dst.channels, dst.freq);
}

} // namespace

AudioDeviceId open_default_playback_device() {
  SDL_AudioSpec preferred{};
  char* default_name = nullptr;
  if (SDL_GetDefaultAudioInfo(&default_name, &preferred, 0) != 0) {
    preferred.freq = 48000;
    preferred.channels = 2;
  }
  SDL_AudioSpec want{};
  want.freq = preferred.freq > 0 ? preferred.freq : 48000;
  want.channels = preferred.channels > 0 ? preferred.channels : 2;
  want.format = AUDIO_F32SYS;
  want.samples = 1024;
  auto device = std::make_unique<Device>();
  want.callback = mix_streams;
  want.userdata = device.get();
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have,
      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (id == 0) {
    SDL_free(default_name);
    return 0;
  }
  device->id = id;
  device->spec = have;
  device->name = default_name ? default_name : "Default Playback Device";
  SDL_free(default_name);
  {
    std::lock_guard lock(devices_mutex);
    devices()[id] = std::move(device);
  }
  SDL_PauseAudioDevice(id, 0);
  return id;
}

bool get_audio_device_format(AudioDeviceId id, SDL_AudioSpec* spec, int* buffer_frames) {
  Device* device = find_device(id);
  if (!device) {
    SDL_SetError("Invalid audio device ID");
    return false;
  }
  if (spec) *spec = device->spec;
  if (buffer_frames) *buffer_frames = device->spec.samples;
  return true;
}

std::string get_audio_device_name(AudioDeviceId id) {
  Device* device = find_device(id);
  return device ? device->name : std::string();
}

void close_audio_device(AudioDeviceId id) {
  std::unique_ptr<Device> device;
  {
    std::lock_guard lock(devices_mutex);
    auto it = devices().find(id);
    if (it == devices().end()) return;
    device = std::move(it->second);
    devices().erase(it);
  }
  SDL_CloseAudioDevice(device->id);
  for (AudioStream* stream : device->streams) stream->device = 0;
}

AudioStream* create_audio_stream(const SDL_AudioSpec& src, const SDL_AudioSpec& dst) {
  SDL_AudioStream* sdl = new_sdl_stream(src, dst);
  if (!sdl) return nullptr;
  auto* stream = new AudioStream;
  stream->sdl = sdl;
  stream->src = src;
  stream->dst = dst;
  return stream;
}

bool bind_audio_stream(AudioDeviceId id, AudioStream* stream) {
  Device* device = find_device(id);
  if (!device || !stream) {
    SDL_SetError("Invalid audio device or stream");
    return false;
  }
  unbind_audio_stream(stream);
  std::lock_guard lock(device->mutex);
  // The device mixes floats in its own layout: convert into exactly that.
  if (stream->dst.format != device->spec.format || stream->dst.channels != device->spec.channels ||
      stream->dst.freq != device->spec.freq) {
    SDL_AudioStream* sdl = new_sdl_stream(stream->src, device->spec);
    if (!sdl) return false;
    SDL_FreeAudioStream(stream->sdl);
    stream->sdl = sdl;
    stream->dst = device->spec;
  }
  device->streams.push_back(stream);
  stream->device = id;
  return true;
}

void unbind_audio_stream(AudioStream* stream) {
  if (!stream || stream->device == 0) return;
  if (Device* device = find_device(stream->device)) {
    std::lock_guard lock(device->mutex);
    std::erase(device->streams, stream);
  }
  stream->device = 0;
}

namespace {

// Runs f with the stream's device locked when it is bound.
template <class F>
auto with_stream(AudioStream* stream, F&& f) {
  Device* device = stream->device ? find_device(stream->device) : nullptr;
  if (device) {
    std::lock_guard lock(device->mutex);
    return f();
  }
  return f();
}

} // namespace

bool put_audio_stream_data(AudioStream* stream, const void* data, int bytes) {
  if (!stream) return false;
  return with_stream(stream, [&] { return SDL_AudioStreamPut(stream->sdl, data, bytes) == 0; });
}

bool clear_audio_stream(AudioStream* stream) {
  if (!stream) return false;
  return with_stream(stream, [&] {
    SDL_AudioStreamClear(stream->sdl);
    return true;
  });
}

bool set_audio_stream_format(AudioStream* stream, const SDL_AudioSpec* src, const SDL_AudioSpec* dst) {
  if (!stream) return false;
  return with_stream(stream, [&] {
    SDL_AudioSpec new_src = src ? *src : stream->src;
    SDL_AudioSpec new_dst = (dst && stream->device == 0) ? *dst : stream->dst;
    SDL_AudioStream* sdl = new_sdl_stream(new_src, new_dst);
    if (!sdl) return false;
    SDL_FreeAudioStream(stream->sdl);
    stream->sdl = sdl;
    stream->src = new_src;
    stream->dst = new_dst;
    return true;
  });
}

int get_audio_stream_queued(AudioStream* stream) {
  if (!stream) return 0;
  return with_stream(stream, [&] { return SDL_AudioStreamAvailable(stream->sdl); });
}

void destroy_audio_stream(AudioStream* stream) {
  if (!stream) return;
  unbind_audio_stream(stream);
  SDL_FreeAudioStream(stream->sdl);
  delete stream;
}

} // namespace tvl::platform
