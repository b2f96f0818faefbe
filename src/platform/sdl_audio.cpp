// Shared playback device with bound conversion streams over SDL2's audio callback. The callback
// only reads rings that producers filled; it never takes a lock, allocates or converts. A device
// whose output goes away moves to the default output, as SDL3's default device does.
#include "platform/sdl_audio.hpp"

#include "platform/thread_name.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <spdlog/spdlog.h>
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
  // The program's id for the device; it stays when the device moves to another output.
  AudioDeviceId id = 0;
  // Held to read or change the SDL device, its format and name, to bind or unbind a stream, and
  // across a move; never by the callback.
  std::mutex state_mutex;
  // Written under state_mutex; the event watch reads it without.
  std::atomic<SDL_AudioDeviceID> sdl_id{0};
  // Guarded by state_mutex.
  SDL_AudioSpec spec{};
  std::string name;
  bool paused = false;
  // The bound streams; bind and unbind change a slot, the callback reads them.
  std::array<std::atomic<AudioStream*>, max_streams> streams{};
  // Odd while the callback mixes: an unbind waits for an even value before the stream can go.
  std::atomic<std::uint64_t> mixing{0};
  // Guards lost and closing, with mover_wake.
  std::mutex mover_mutex;
  std::condition_variable mover_wake;
  // Set by the event watch when SDL reports the output gone, cleared when the move begins.
  bool lost = false;
  bool closing = false;
  // Moves the device to the default output after a loss. SDL reports the loss on its own audio
  // thread, which must neither close the device it runs nor wait on anything that might.
  std::thread mover;
};

std::mutex devices_mutex;
// Guarded by devices_mutex.
AudioDeviceId next_device_id = 1;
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
  // SDL hands out whole frames only: a chunk that is not a multiple of the frame (six channels,
  // say) would get nothing at all.
  const int frame_bytes = int(sizeof(float)) * std::max<int>(stream.dst.channels, 1);
  const int chunk_bytes = int(sizeof stream.chunk) / frame_bytes * frame_bytes;
  for (;;) {
    const int got = SDL_AudioStreamGet(stream.sdl, stream.chunk.data(), chunk_bytes);
    if (got <= 0) return;
    stream.ring.write(stream.chunk.data(), std::size_t(got) / sizeof(float));
  }
}

// Opens SDL's default output, paused, mixing into device, in the default output's own rate and
// channel count where SDL knows them (else what SDL picks, the SDL_AUDIO_* variables included).
SDL_AudioDeviceID open_default_output(Device* device, SDL_AudioSpec* have, std::string* name) {
  SDL_AudioSpec preferred{};
  char* default_name = nullptr;
  if (SDL_GetDefaultAudioInfo(&default_name, &preferred, 0) != 0) {
    preferred.freq = 48000;
    preferred.channels = 0;
  }
  SDL_AudioSpec want{};
  want.freq = preferred.freq > 0 ? preferred.freq : 48000;
  want.channels = preferred.channels;
  want.format = AUDIO_F32SYS;
  want.samples = 1024;
  want.callback = mix_streams;
  want.userdata = device;
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 0, &want, have,
      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  *name = default_name ? default_name : "Default Playback Device";
  SDL_free(default_name);
  return id;
}

// Producer lock held: the stream converts into spec from now on; what it held is dropped.
bool retarget_stream(AudioStream& stream, const SDL_AudioSpec& spec) {
  if (stream.dst.format == spec.format && stream.dst.channels == spec.channels &&
      stream.dst.freq == spec.freq)
    return true;
  SDL_AudioStream* sdl = new_sdl_stream(stream.src, spec);
  if (!sdl) return false;
  SDL_FreeAudioStream(stream.sdl);
  stream.sdl = sdl;
  stream.dst = spec;
  stream.ring.allocate(ring_samples(spec));
  return true;
}

// The buffer size counts too: a producer that paces itself by the device's buffer must hear of it.
bool same_format(const SDL_AudioSpec& a, const SDL_AudioSpec& b) {
  return a.format == b.format && a.channels == b.channels && a.freq == b.freq && a.samples == b.samples;
}

// SDL2 leaves a device whose output went away silent for good; SDL3 moves it to the default
// output and reports a format change. This does the same: the device is opened again on the
// default output under its old id, its streams convert into the new format, and when that
// differs the format-change event goes out for the device's listeners.
void move_to_default_output(Device& device) {
  SDL_AudioSpec old_spec{};
  SDL_AudioSpec have{};
  {
    std::lock_guard state(device.state_mutex);
    old_spec = device.spec;
    // Returns once the callback has stopped, so the streams can be changed below.
    SDL_CloseAudioDevice(device.sdl_id);
    std::string name;
    device.sdl_id.store(open_default_output(&device, &have, &name));
    if (device.sdl_id.load() == 0) {
      // Nothing to play on: the device stays silent, as SDL2 would leave it.
      spdlog::error("SDL: The audio output went away and the default output cannot be opened: {}",
                    SDL_GetError());
      return;
    }
    spdlog::info("SDL: The audio output went away; playing on \"{}\" ({} channels, {} Hz)", name,
                 have.channels, have.freq);
    device.spec = have;
    device.name = std::move(name);
    for (std::atomic<AudioStream*>& slot : device.streams) {
      AudioStream* stream = slot.load();
      if (!stream) continue;
      std::lock_guard producer(stream->producer_lock);
      // A stream that cannot convert into the new format stays unbound rather than play noise.
      if (!retarget_stream(*stream, have)) {
        slot.store(nullptr);
        stream->device.store(0);
      }
    }
    SDL_PauseAudioDevice(device.sdl_id, device.paused ? 1 : 0);
  }
  if (same_format(old_spec, have)) return;
  SDL_Event event{};
  event.type = audio_device_format_changed_event;
  event.adevice.which = device.id;
  event.adevice.iscapture = 0;
  SDL_PushEvent(&event);
}

void run_mover(Device& device) {
  std::unique_lock lock(device.mover_mutex);
  for (;;) {
    device.mover_wake.wait(lock, [&] { return device.lost || device.closing; });
    if (device.closing) return;
    device.lost = false;
    lock.unlock();
    move_to_default_output(device);
    lock.lock();
  }
}

int SDLCALL watch_device_loss(void* userdata, SDL_Event* event) {
  auto* device = static_cast<Device*>(userdata);
  if (event->type != SDL_AUDIODEVICEREMOVED || event->adevice.iscapture != 0) return 0;
  if (event->adevice.which == 0 || event->adevice.which != device->sdl_id.load()) return 0;
  {
    std::lock_guard lock(device->mover_mutex);
    device->lost = true;
  }
  device->mover_wake.notify_one();
  return 0;
}

} // namespace

AudioDeviceId open_default_playback_device() {
  auto device = std::make_unique<Device>();
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID sdl_id = open_default_output(device.get(), &have, &device->name);
  if (sdl_id == 0) return 0;
  device->sdl_id.store(sdl_id);
  device->spec = have;
  Device* opened = device.get();
  opened->mover = std::thread([opened] {
    set_current_thread_name("TvlAudioMover");
    run_mover(*opened);
  });
  {
    std::lock_guard lock(devices_mutex);
    opened->id = next_device_id++;
    devices()[opened->id] = std::move(device);
  }
  SDL_AddEventWatch(watch_device_loss, opened);
  SDL_PauseAudioDevice(sdl_id, 0);
  return opened->id;
}

bool get_audio_device_format(AudioDeviceId id, SDL_AudioSpec* spec, int* buffer_frames) {
  Device* device = find_device(id);
  if (!device) {
    SDL_SetError("Invalid audio device ID");
    return false;
  }
  std::lock_guard state(device->state_mutex);
  if (spec) *spec = device->spec;
  if (buffer_frames) *buffer_frames = device->spec.samples;
  return true;
}

std::uint32_t current_sdl_audio_device(AudioDeviceId id) {
  Device* device = find_device(id);
  return device ? device->sdl_id.load() : 0;
}

std::string get_audio_device_name(AudioDeviceId id) {
  Device* device = find_device(id);
  if (!device) return {};
  std::lock_guard state(device->state_mutex);
  return device->name;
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
  // No move starts after this, and one under way ends first.
  SDL_DelEventWatch(watch_device_loss, device.get());
  {
    std::lock_guard lock(device->mover_mutex);
    device->closing = true;
  }
  device->mover_wake.notify_one();
  device->mover.join();
  // Returns once the callback has stopped for good.
  SDL_CloseAudioDevice(device->sdl_id.load());
  for (std::atomic<AudioStream*>& slot : device->streams)
    if (AudioStream* stream = slot.exchange(nullptr)) stream->device.store(0);
}

void pause_audio_device(AudioDeviceId id, bool paused) {
  Device* device = find_device(id);
  if (!device) return;
  std::lock_guard state(device->state_mutex);
  device->paused = paused;
  SDL_PauseAudioDevice(device->sdl_id.load(), paused ? 1 : 0);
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
  std::lock_guard state(device->state_mutex);
  {
    std::lock_guard lock(stream->producer_lock);
    // The device mixes floats in its own layout: convert into exactly that.
    if (!retarget_stream(*stream, device->spec)) return false;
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
  {
    std::lock_guard state(device->state_mutex);
    for (std::atomic<AudioStream*>& slot : device->streams) {
      AudioStream* bound = stream;
      slot.compare_exchange_strong(bound, nullptr);
    }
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
