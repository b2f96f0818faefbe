// Neovista's output thread: hands the mixer's 8.192 ms blocks to the device, keeping its queue one
// device buffer and two blocks deep so a late pull neither grows the delay nor runs the device dry.
#include "audio/neov/output_stream.hpp"

#include "audio/neov/mixer.hpp"
#include "platform/thread_name.hpp"
#include "platform/thread_priority.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <stdexcept>

namespace tvl::neov {

namespace {

constexpr std::chrono::nanoseconds block_period{8192000};
constexpr float k = 3.051851e-5f;
constexpr float rear_mix = 0.70710677f;

SDL_AudioSpec source_spec(std::uint8_t channels) {
  SDL_AudioSpec spec{};
  spec.format = output_format(channels).format;
  spec.channels = channels;
  spec.freq = output_rate;
  return spec;
}

} // namespace

const OutputFormat& output_format(std::uint8_t channels) {
  return channels >= 2 && channels <= 5 ? output_formats[channels - 2] : output_formats[0];
}

std::uint8_t output_channels(int device_channels) { return std::uint8_t(std::clamp(device_channels, 2, 5)); }

OutputStream::OutputStream(AudioDevice* device, Mixer* mixer)
    : device_(device), mixer_(mixer), compressor_on_(device->stereo_compressor()) {
  open();
}

OutputStream::~OutputStream() {
  stop();
  if (thread_.joinable()) std::terminate();
}

void OutputStream::open() {
  set_queue_target(device_->spec(), device_->buffer_frames());
  channels_.store(output_channels(device_->spec().channels));
  stream_ = platform::create_audio_stream(source_spec(channels_.load()), device_->spec());
  if (!stream_ || !platform::bind_audio_stream(device_->id(), stream_)) {
    const std::string error = SDL_GetError();
    platform::destroy_audio_stream(stream_);
    stream_ = nullptr;
    throw std::runtime_error(
        fmt::format("SDL: An error occurred while creating an audio stream. Error: {}", error));
  }
  device_->add_listener(this);
  running_.store(1);
  thread_ = std::thread([this] {
    platform::set_current_thread_name("SDLAudioOutNeov");
    run();
  });
}

void OutputStream::stop() {
  if (running_.exchange(0) && thread_.joinable()) thread_.join();
  if (stream_) {
    device_->remove_listener(this);
    platform::destroy_audio_stream(stream_);
    stream_ = nullptr;
  }
}

void OutputStream::set_queue_target(const SDL_AudioSpec& spec, int buffer_frames) {
  const double buffer_seconds = spec.freq > 0 ? double(std::max(buffer_frames, 0)) / spec.freq : 0.0;
  queue_target_.store(
      (std::chrono::nanoseconds(std::int64_t(buffer_seconds * 1e9)) + 2 * block_period).count());
}

void OutputStream::on_device_format_changed(const SDL_AudioSpec* spec) {
  // A device moved to another output may take its buffer in other sizes or at another rate:
  // paced by the old one the queue would run dry or grow.
  set_queue_target(*spec, spec->samples);
  const std::uint8_t channels = output_channels(spec->channels);
  if (channels == channels_.load()) return;
  std::lock_guard lock(format_mutex_);
  platform::clear_audio_stream(stream_);
  const SDL_AudioSpec source = source_spec(channels);
  // The count changes only with the stream: on failure the blocks keep the layout the stream
  // still converts.
  if (platform::set_audio_stream_format(stream_, &source, nullptr))
    channels_.store(channels);
  else
    spdlog::error("SDL: Failed to update audio stream format");
  platform::clear_audio_stream(stream_);
}

void OutputStream::check_compressor_switch() {
  const std::uint8_t on = device_->stereo_compressor();
  if (on == compressor_on_) return;
  compressor_on_ = on;
  if (on) compressor_.reset();
}

int OutputStream::convert_block(const std::int16_t* block, std::uint8_t channels,
                                StereoCompressor* compressor, void* out) {
  const std::size_t frames = block_frames;
  if (channels == 5) {
    auto* dst = static_cast<std::int16_t*>(out);
    for (std::size_t n = 0; n < frames; ++n) {
      const std::int16_t* c = block + n * block_channels;
      std::int16_t* d = dst + n * 5;
      d[0] = c[front_left];
      d[1] = c[front_right];
      d[2] = c[subwoofer];
      d[3] = c[rear_left];
      d[4] = c[rear_right];
    }
    return output_format(5).block_bytes;
  }
  auto* dst = static_cast<float*>(out);
  for (std::size_t n = 0; n < frames; ++n) {
    const std::int16_t* c = block + n * block_channels;
    const float fl = c[front_left], fr = c[front_right], rl = c[rear_left], rr = c[rear_right],
                sub = c[subwoofer];
    if (channels == 3) {
      dst[n * 3] = (rear_mix * rl + fl) * k;
      dst[n * 3 + 1] = (rear_mix * rr + fr) * k;
      dst[n * 3 + 2] = sub * k;
    } else if (channels == 4) {
      dst[n * 4] = (fl + 0.5f * sub) * k;
      dst[n * 4 + 1] = (fr + 0.5f * sub) * k;
      dst[n * 4 + 2] = (rl + 0.5f * sub) * k;
      dst[n * 4 + 3] = (rr + 0.5f * sub) * k;
    } else {
      dst[n * 2] = ((rear_mix * rl + fl) + 0.5f * sub) * k;
      dst[n * 2 + 1] = ((rear_mix * rr + fr) + 0.5f * sub) * k;
    }
  }
  if (channels != 3 && channels != 4) {
    if (compressor) {
      float stereo[block_frames * 2];
      std::copy(dst, dst + frames * 2, stereo);
      compressor->process(stereo, dst);
    }
    return output_format(2).block_bytes;
  }
  return output_format(channels).block_bytes;
}

void OutputStream::render_block(const MixBlock& block) {
  alignas(float) std::uint8_t buffer[max_block_bytes];
  std::lock_guard lock(format_mutex_);
  const std::uint8_t channels = channels_.load();
  const int bytes = convert_block(block.data(), channels, compressor_on_ ? &compressor_ : nullptr, buffer);
  mixer_->signal_block_consumed();
  platform::put_audio_stream_data(stream_, buffer, bytes);
}

std::chrono::nanoseconds OutputStream::queued_time() const {
  SDL_AudioSpec dst{};
  if (!platform::get_audio_stream_format(stream_, nullptr, &dst)) return {};
  const double bytes_per_second = double(dst.freq) * dst.channels * (SDL_AUDIO_BITSIZE(dst.format) / 8);
  if (bytes_per_second <= 0.0) return {};
  return std::chrono::nanoseconds(
      std::int64_t(double(platform::get_audio_stream_queued(stream_)) / bytes_per_second * 1e9));
}

void OutputStream::run() {
  try {
    platform::raise_thread_priority();
    if (compressor_on_) compressor_.reset();
    while (running_.load()) {
      // The device's queue decides when the next block goes: enough for one device buffer and two
      // blocks more, so it neither runs dry nor grows. Above that, sleep off the excess.
      const std::chrono::nanoseconds queued = queued_time();
      const std::chrono::nanoseconds target = queue_target();
      if (queued > target) {
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(queued - target, block_period));
        continue;
      }
      const MixBlock* block =
          mixer_->take_block(std::chrono::duration_cast<std::chrono::milliseconds>(block_period));
      if (!block) {
        // The audio thread is late: the device plays silence rather than a block again.
        late_blocks_.fetch_add(1);
        continue;
      }
      check_compressor_switch();
      render_block(*block);
    }
  } catch (const std::exception& e) {
    spdlog::error("Audio: Neovista's output thread stopped after an error: {}", e.what());
  }
}

} // namespace tvl::neov
