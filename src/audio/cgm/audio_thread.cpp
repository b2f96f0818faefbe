// Cragmoor's audio thread: reads the audio ROMs and runs the sound board.
#include "audio/cgm/audio_thread.hpp"

#include "audio/cgm/audio_rom_image.hpp"
#include "audio/cgm/sound_board.hpp"
#include "platform/thread_name.hpp"
#include "platform/thread_priority.hpp"

#include <chrono>
#include <spdlog/spdlog.h>
#include <stdexcept>

namespace tvl::cgm {

// Reads the ROM image on the caller's thread, then starts one thread that builds the sound board
// and runs it, while the constructor polls state_ until that thread reports started or failed. The
// owner asks for a stop by clearing running_, and signal_ ends the board's sleep so that it can
// see the request. An exception on the board thread ends run(), which keeps its text under
// error_lock_ for the owner to fetch.
AudioThread::AudioThread(AssetStore* assets, AudioDevice* device, CommandBufferRegistry* registry,
                         VolumeLevels* levels, Reverb* reverb)
    // The ROMs are read here rather than on the board thread, so that their errors reach the
    // caller before any thread runs.
    : AudioThread(std::make_unique<AudioRomImage>(*assets), device, registry, levels, reverb) {}

AudioThread::AudioThread(std::unique_ptr<AudioRomImage> image, AudioDevice* device,
                         CommandBufferRegistry* registry, VolumeLevels* levels, Reverb* reverb)
    : device_(device), registry_(registry), levels_(levels), reverb_(reverb), image_(std::move(image)) {
  image_->load_parameter_records();
  image_->load_float_tables();
  running_.store(1);
  thread_ = std::thread([this] {
    platform::set_current_thread_name("TvlCgmSoundBoard");
    run();
  });
  while (state_.load() == State::starting) std::this_thread::sleep_for(std::chrono::microseconds(100));
  // The thread is joined before the throw because the destructor does not run for an object whose
  // constructor threw, and destroying a joinable std::thread ends the process.
  if (state_.load() == State::failed) {
    running_.store(0);
    thread_.join();
    throw std::runtime_error(error());
  }
}

AudioThread::~AudioThread() { stop(); }

void AudioThread::signal_stop() {
  // Cleared before the wake: a board woken first could still read 1 and go back to sleep.
  running_.store(0);
  signal_.wake_all();
}

void AudioThread::join() {
  // The check lets stop() run twice, as when the owner stops the board and the destructor follows.
  if (thread_.joinable()) thread_.join();
}

std::string AudioThread::error() const {
  std::lock_guard guard(error_lock_);
  return error_;
}

void AudioThread::set_error(std::string text) {
  std::lock_guard guard(error_lock_);
  error_ = std::move(text);
}

void AudioThread::run() {
  bool started = false;
  platform::raise_thread_priority();
  try {
    SoundBoard board(*image_, *registry_, *levels_, *reverb_, device_, signal_);
    board.start();
    started = true;
    state_.store(State::started);
    board.run(running_);
  } catch (const std::exception& e) {
    if (started) spdlog::error("Audio: The sound board stopped after an error: {}", e.what());
    // The text is stored before the state changes, so an owner that sees failed() finds the reason
    // in error().
    set_error(e.what());
    state_.store(State::failed);
  }
}

} // namespace tvl::cgm
