// Shared playback device with bound conversion streams over SDL2's audio callback. The callback
// only reads rings that producers filled; it never takes a lock, allocates or converts.
#include "platform/sdl_audio.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tvl::platform {

namespace {

// Converted samples on their way to the device: one producer (the stream's owner, under its
// producer lock) and one consumer (the device callback). Positions only grow, so a clear is a
// mark the consumer skips to.
class SampleRing {
public:
  void allocate(std::size_t samples) {
    capacity_ = std::bit_ceil(std::max<std::size_t>(samples, 1024));
    data_ = std::make_unique<float[]>(capacity_);
    write_.store(0);
    read_.store(0);
    discard_.store(0);
  }

  // Producer: appends what fits; returns how many samples did.
  std::size_t write(const float* src, std::size_t n) {
    const std::uint64_t w = write_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    n = std::min<std::size_t>(n, capacity_ - std::size_t(w - r));
    for (std::size_t i = 0; i < n; ++i) data_[std::size_t((w + i) & (capacity_ - 1))] = src[i];
    write_.store(w + n, std::memory_order_release);
    return n;
  }
  // Producer: everything written so far is dropped.
  void clear() { discard_.store(write_.load(std::memory_order_relaxed), std::memory_order_release); }

  // Consumer: adds up to n samples into dst.
  void read_add(float* dst, std::size_t n) {
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    std::uint64_t r =
        std::max(read_.load(std::memory_order_relaxed), discard_.load(std::memory_order_acquire));
    r = std::min(r, w);
    n = std::min<std::size_t>(n, std::size_t(w - r));
    for (std::size_t i = 0; i < n; ++i) dst[i] += data_[std::size_t((r + i) & (capacity_ - 1))];
    read_.store(r + n, std::memory_order_release);
  }

  // Either side: samples written and neither played nor dropped.
  std::size_t queued() const {
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    const std::uint64_t r =
        std::max(read_.load(std::memory_order_acquire), discard_.load(std::memory_order_acquire));
    return r < w ? std::size_t(w - r) : 0;
  }

private:
  std::size_t capacity_ = 0;
  std::unique_ptr<float[]> data_;
  // Written by the producer.
  std::atomic<std::uint64_t> write_{0};
  // Written by the consumer.
  std::atomic<std::uint64_t> read_{0};
  // Written by the producer: the consumer skips everything below it.
  std::atomic<std::uint64_t> discard_{0};
};

// Half a second of device audio: slack for a producer that runs late, a bound for one that runs
// ahead.
constexpr double ring_seconds = 0.5;
// Converted samples moved from SDL's stream to the ring per step.
constexpr std::size_t move_chunk = 4096;
constexpr std::size_t max_streams = 8;

} // namespace

struct AudioStream {
  // Held by whoever feeds, clears or reformats the stream; never by the device callback.
  std::mutex producer_lock;
  // Guarded by producer_lock.
  SDL_AudioStream* sdl = nullptr;
  SDL_AudioSpec src{};
  SDL_AudioSpec dst{};
  std::array<float, move_chunk> chunk{};
  // Filled under producer_lock, drained by the device callback.
  SampleRing ring;
  // Written by bind and unbind on the owner's thread.
  std::atomic<AudioDeviceId> device{0};
};

namespace {

struct Device {
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec spec{};
  std::string name;
  // The bound streams; bind and unbind change a slot, the callback reads them.
  std::array<std::atomic<AudioStream*>, max_streams> streams{};
  // Odd while the callback mixes: an unbind waits for an even value before the stream can go.
  std::atomic<std::uint64_t> mixing{0};
};

std::mutex devices_mutex;
// Guarded by devices_mutex. Never destroyed: a program that leaves through exit() with a device
// still open (a failed message box, a crash report) runs static destructors while SDL's audio
// thread still mixes into the device the table owns.
std::map<AudioDeviceId, std::unique_ptr<Device>>& devices() {
  static auto* table = new std::map<AudioDeviceId, std::unique_ptr<Device>>;
  return *table;
}

Device* find_device(AudioDeviceId id) {
  std::lock_guard lock(devices_mutex);
  auto it = devices().find(id);
  return it == devices().end() ? nullptr : it->second.get();
}

void mix_into(Device& device, float* dst, std::size_t samples) {
  std::fill(dst, dst + samples, 0.0f);
  device.mixing.fetch_add(1);
  for (std::atomic<AudioStream*>& slot : device.streams)
    if (AudioStream* stream = slot.load()) stream->ring.read_add(dst, samples);
  device.mixing.fetch_add(1);
  for (std::size_t i = 0; i < samples; ++i) dst[i] = std::clamp(dst[i], -1.0f, 1.0f);
}

void SDLCALL mix_streams(void* userdata, Uint8* out, int len) {
  mix_into(*static_cast<Device*>(userdata), reinterpret_cast<float*>(out), std::size_t(len) / sizeof(float));
}

SDL_AudioStream* new_sdl_stream(const SDL_AudioSpec& src, const SDL_AudioSpec& dst) {
  return SDL_NewAudioStream(src.format, src.channels, src.freq, dst.format, dst.channels, dst.freq);
}

std::size_t ring_samples(const SDL_AudioSpec& spec) {
  return std::size_t(double(std::max(spec.freq, 1)) * std::max<int>(spec.channels, 1) * ring_seconds);
}

// Producer lock held: moves what SDL has converted into the ring; what does not fit is dropped,
// so a producer that runs ahead of the device cannot grow the latency.
void move_converted(AudioStream& stream) {
  for (;;) {
    const int got = SDL_AudioStreamGet(stream.sdl, stream.chunk.data(), int(sizeof stream.chunk));
    if (got <= 0) return;
    stream.ring.write(stream.chunk.data(), std::size_t(got) / sizeof(float));
  }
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
  // Returns once the callback has stopped for good.
  SDL_CloseAudioDevice(device->id);
  for (std::atomic<AudioStream*>& slot : device->streams)
    if (AudioStream* stream = slot.exchange(nullptr)) stream->device.store(0);
}

void pause_audio_device(AudioDeviceId id, bool paused) {
  if (find_device(id)) SDL_PauseAudioDevice(id, paused ? 1 : 0);
}

void mix_audio_device(AudioDeviceId id, float* out, int samples) {
  if (Device* device = find_device(id)) mix_into(*device, out, std::size_t(std::max(samples, 0)));
}

AudioStream* create_audio_stream(const SDL_AudioSpec& src, const SDL_AudioSpec& dst) {
  SDL_AudioStream* sdl = new_sdl_stream(src, dst);
  if (!sdl) return nullptr;
  auto* stream = new AudioStream;
  stream->sdl = sdl;
  stream->src = src;
  stream->dst = dst;
  stream->ring.allocate(ring_samples(dst));
  return stream;
}

bool bind_audio_stream(AudioDeviceId id, AudioStream* stream) {
  Device* device = find_device(id);
  if (!device || !stream) {
    SDL_SetError("Invalid audio device or stream");
    return false;
  }
  unbind_audio_stream(stream);
  {
    std::lock_guard lock(stream->producer_lock);
    // The device mixes floats in its own layout: convert into exactly that.
    if (stream->dst.format != device->spec.format || stream->dst.channels != device->spec.channels ||
        stream->dst.freq != device->spec.freq) {
      SDL_AudioStream* sdl = new_sdl_stream(stream->src, device->spec);
      if (!sdl) return false;
      SDL_FreeAudioStream(stream->sdl);
      stream->sdl = sdl;
      stream->dst = device->spec;
      stream->ring.allocate(ring_samples(device->spec));
    }
    // What waited while the stream was unbound goes to the device now.
    move_converted(*stream);
  }
  for (std::atomic<AudioStream*>& slot : device->streams) {
    AudioStream* empty = nullptr;
    if (slot.compare_exchange_strong(empty, stream)) {
      stream->device.store(id);
      return true;
    }
  }
  SDL_SetError("Too many audio streams on one device");
  return false;
}

void unbind_audio_stream(AudioStream* stream) {
  if (!stream) return;
  const AudioDeviceId id = stream->device.exchange(0);
  if (id == 0) return;
  Device* device = find_device(id);
  if (!device) return;
  for (std::atomic<AudioStream*>& slot : device->streams) {
    AudioStream* bound = stream;
    slot.compare_exchange_strong(bound, nullptr);
  }
  // A callback that began before the slot cleared may still read the ring: wait it out. This
  // waits on the callback, never the other way round.
  const std::uint64_t pass = device->mixing.load();
  if (pass % 2 != 0)
    while (device->mixing.load() == pass) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

bool put_audio_stream_data(AudioStream* stream, const void* data, int bytes) {
  if (!stream) return false;
  std::lock_guard lock(stream->producer_lock);
  if (SDL_AudioStreamPut(stream->sdl, data, bytes) != 0) return false;
  if (stream->device.load() != 0) move_converted(*stream);
  return true;
}

bool clear_audio_stream(AudioStream* stream) {
  if (!stream) return false;
  std::lock_guard lock(stream->producer_lock);
  SDL_AudioStreamClear(stream->sdl);
  stream->ring.clear();
  return true;
}

bool set_audio_stream_format(AudioStream* stream, const SDL_AudioSpec* src, const SDL_AudioSpec* dst) {
  if (!stream) return false;
  std::lock_guard lock(stream->producer_lock);
  const bool bound = stream->device.load() != 0;
  const SDL_AudioSpec new_src = src ? *src : stream->src;
  const SDL_AudioSpec new_dst = (dst && !bound) ? *dst : stream->dst;
  // Built and freed here, off the device callback, which only ever sees the ring.
  SDL_AudioStream* sdl = new_sdl_stream(new_src, new_dst);
  if (!sdl) return false;
  SDL_FreeAudioStream(stream->sdl);
  stream->sdl = sdl;
  stream->src = new_src;
  stream->ring.clear();
  if (!bound && (new_dst.freq != stream->dst.freq || new_dst.channels != stream->dst.channels))
    stream->ring.allocate(ring_samples(new_dst));
  stream->dst = new_dst;
  return true;
}

bool get_audio_stream_format(AudioStream* stream, SDL_AudioSpec* src, SDL_AudioSpec* dst) {
  if (!stream) return false;
  std::lock_guard lock(stream->producer_lock);
  if (src) *src = stream->src;
  if (dst) *dst = stream->dst;
  return true;
}

int get_audio_stream_queued(AudioStream* stream) {
  if (!stream) return 0;
  std::lock_guard lock(stream->producer_lock);
  const std::size_t in_ring = stream->ring.queued() * sizeof(float);
  return int(std::min<std::size_t>(in_ring + std::size_t(std::max(SDL_AudioStreamAvailable(stream->sdl), 0)),
                                   std::size_t(INT32_MAX)));
}

void destroy_audio_stream(AudioStream* stream) {
  if (!stream) return;
  unbind_audio_stream(stream);
  SDL_FreeAudioStream(stream->sdl);
  delete stream;
}

} // namespace tvl::platform
