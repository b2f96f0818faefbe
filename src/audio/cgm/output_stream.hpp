// Cragmoor's output stream: a thread that mixes a 64-frame stereo block every 2.9 ms and queues
// it, as 32-bit floats at 22050 Hz, on a stream bound to the playback device.
#pragma once

#include "audio/audio_device.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace tvl::cgm {

class ChannelMixer;

class OutputStream : public AudioFormatListener {
public:
  static constexpr int sample_rate = 22050;
  static constexpr std::int64_t block_period_ns = 2902494;

  OutputStream(AudioDevice& device, ChannelMixer& mixer);
  ~OutputStream() override;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Creates and binds the stream and starts the output thread; throws std::runtime_error when
  // SDL cannot make the stream.
  void start();
  void stop();
  // Drops the audio queued and not yet played.
  void clear();
  // Called by the output thread after each mixed block; set before start.
  void set_block_callback(std::function<void()> callback) { block_callback_ = std::move(callback); }
  // Mixes one block of 64 stereo frames into out (128 floats) and asks for the next.
  void mix_block(float* out);

  // The stream's input format never changes.
  void on_device_format_changed(const SDL_AudioSpec*) override {}

private:
  void run();
  void render_block();

  AudioDevice& device_;
  ChannelMixer& mixer_;
  // Created and destroyed by the board thread while the output thread is not running.
  platform::AudioStream* stream_ = nullptr;
  // Written by the board thread, read by the output thread.
  std::atomic<std::uint8_t> running_{0};
  const int channels_ = 2;
  std::function<void()> block_callback_;
  std::thread thread_;
};

} // namespace tvl::cgm
