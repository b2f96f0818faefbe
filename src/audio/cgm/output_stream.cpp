// The output thread: block pacing, mixing and queueing on the playback device.
#include "audio/cgm/output_stream.hpp"

#include "audio/cgm/channel_mixer.hpp"
#include "platform/thread_name.hpp"
#include "platform/thread_priority.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <stdexcept>

namespace tvl::cgm {
namespace {

[[noreturn]] void throw_stream_error() {
  throw std::runtime_error(
      fmt::format("SDL: An error occurred while creating an audio stream. Error: {}", SDL_GetError()));
}

} // namespace

OutputStream::OutputStream(AudioDevice& device, ChannelMixer& mixer) : device_(device), mixer_(mixer) {}

OutputStream::~OutputStream() { stop(); }

void OutputStream::start() {
  if (stream_) return;
  SDL_AudioSpec src{};
  src.format = AUDIO_F32SYS;
  src.channels = static_cast<Uint8>(channels_);
  src.freq = sample_rate;
  stream_ = platform::create_audio_stream(src, device_.spec());
  if (!stream_) throw_stream_error();
  if (!platform::bind_audio_stream(device_.id(), stream_)) {
    platform::destroy_audio_stream(stream_);
    stream_ = nullptr;
    throw_stream_error();
  }
  running_.store(1);
  thread_ = std::thread([this] {
    platform::set_current_thread_name("SDLAudioOutCGM");
    platform::raise_thread_priority();
    try {
      run();
    } catch (const std::exception& e) {
      spdlog::error("Audio: The output stream stopped after an error: {}", e.what());
    }
  });
}

void OutputStream::stop() {
  running_.store(0);
  if (thread_.joinable()) thread_.join();
  device_.remove_listener(this);
  if (stream_) {
    platform::destroy_audio_stream(stream_);
    stream_ = nullptr;
  }
}

void OutputStream::clear() {
  if (stream_) platform::clear_audio_stream(stream_);
}

void OutputStream::mix_block(float* out) {
  std::fill(out, out + 2 * block_frames, 0.0f);
  mixer_.mix_block(out);
  if (block_callback_) block_callback_();
}

void OutputStream::render_block() {
  float block[2 * block_frames];
  mix_block(block);
  platform::put_audio_stream_data(stream_, block, static_cast<int>(sizeof block));
}

void OutputStream::run() {
  // One block each period on a fixed schedule: the thread sleeps until a block is due (the
  // stream holds what the device has not played, so a wake-up a little late costs nothing) and
  // catches up block by block after a late one.
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(block_period_ns);
  auto due = clock::now() + period;
  while (running_.load() != 0) {
    std::this_thread::sleep_until(due);
    render_block();
    due += period;
  }
}

} // namespace tvl::cgm
