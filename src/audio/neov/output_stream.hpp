// Carries Neovista's five-channel blocks to the playback device in the layout that suits its
// channel count, through the stereo compressor when that is switched on.
#pragma once

#include "audio/audio_device.hpp"
#include "audio/neov/mixer.hpp"
#include "audio/stereo_compressor.hpp"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tvl::neov {

struct OutputFormat {
  std::uint8_t channels;
  SDL_AudioFormat format;
  int block_bytes;
};

// The source format by channel count 2..5, all at 31250 Hz.
inline constexpr OutputFormat output_formats[] = {
    {2, AUDIO_F32SYS, 2048}, {3, AUDIO_F32SYS, 3072}, {4, AUDIO_F32SYS, 4096}, {5, AUDIO_S16SYS, 2560}};
inline constexpr int output_rate = 31250;

// The row of output_formats for a channel count 2..5; other counts get the stereo row.
const OutputFormat& output_format(std::uint8_t channels);

// The device's channel count as a source layout: 2..5.
std::uint8_t output_channels(int device_channels);

class OutputStream : public AudioFormatListener {
public:
  static constexpr std::size_t max_block_bytes = 4096;

  // Opens the stream and starts the output thread; throws std::runtime_error "SDL: An error
  // occurred while creating an audio stream. Error: {}" when SDL cannot.
  OutputStream(AudioDevice* device, Mixer* mixer);
  ~OutputStream() override;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void stop();
  void on_device_format_changed(const SDL_AudioSpec* spec) override;

  std::uint8_t channel_count() const { return channels_.load(); }
  // Times the device's queue wanted a block and the audio thread had none ready.
  std::uint64_t late_blocks() const { return late_blocks_.load(); }
  // How much audio the output thread keeps queued ahead of the device: one device buffer and two
  // blocks, following the device through a move.
  std::chrono::nanoseconds queue_target() const { return std::chrono::nanoseconds(queue_target_.load()); }
  // How long the audio queued on the stream lasts at the device's rate.
  std::chrono::nanoseconds queued_time() const;

  // One mixed block of 256 five-channel frames in the layout of the channel count; returns the
  // bytes written to out (at most max_block_bytes).
  static int convert_block(const std::int16_t* block, std::uint8_t channels, StereoCompressor* compressor,
                           void* out);

private:
  void open();
  void run();
  void check_compressor_switch();
  // Enough queued for one device buffer and two blocks more.
  void set_queue_target(const SDL_AudioSpec& spec, int buffer_frames);
  void render_block(const MixBlock& block);

  AudioDevice* device_;
  Mixer* mixer_;
  platform::AudioStream* stream_ = nullptr;
  // Held by the output thread while it renders and queues a block, and by a format change, so
  // no block is queued in a layout the stream no longer expects.
  std::mutex format_mutex_;
  // Written by the format-change notification under format_mutex_, read by the output thread.
  std::atomic<std::uint8_t> channels_{2};
  // Written by the owner, read by the output thread.
  std::atomic<std::uint8_t> running_{0};
  // Nanoseconds; set by open and by a format change, read by the output thread.
  std::atomic<std::int64_t> queue_target_{0};
  // Written by the output thread.
  std::atomic<std::uint64_t> late_blocks_{0};
  // Output thread only.
  std::uint8_t compressor_on_ = 0;
  StereoCompressor compressor_;
  std::thread thread_;
};

} // namespace tvl::neov
