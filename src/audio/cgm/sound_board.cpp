// Building, running and tearing down Cragmoor's sound board.
#include "audio/cgm/sound_board.hpp"

#include "audio/cgm/command_buffer_registry.hpp"
#include "audio/cgm/sound_call_table.hpp"

#include <algorithm>

namespace tvl::cgm {

// Connects the board's parts and drives its handlers from pending counts. A wake raises a
// handler's count before posting, so a thread that wakes finds the work already counted. Commands,
// timer ticks and mixed blocks all arrive through such wakes, and the run loops then call handlers
// until no count is left. Starting and tearing down are paired by one flag, which makes a repeated
// teardown harmless.
void BoardSignal::wake(SoundHandler& handler) {
  handler.pending.fetch_add(1);
  work.post();
}

// Posts without raising a count, so run leaves its wait, finds nothing pending and reads the
// running flag again.
void BoardSignal::wake_all() { work.post(); }

SoundBoard::SoundBoard(const AudioRomImage& image, CommandBufferRegistry& registry, VolumeLevels& levels,
                       Reverb& reverb, AudioDevice* device, BoardSignal& signal)
    : registry_(registry),
      signal_(signal),
      handlers_(registry),
      mixer_(image, levels, reverb, voices_),
      stream_(device ? std::make_unique<OutputStream>(*device, mixer_) : nullptr),
      output_(levels, reverb, mixer_, stream_.get()),
      effects_(image, voices_),
      effects_handler_(effects_),
      synth_(image, reverb, voices_, effects_),
      synth_handler_(synth_),
      sequencer_(image, voices_, timer_),
      music_handler_(sequencer_),
      system_(levels, reverb, timer_, stream_.get(), voices_, mixer_, sequencer_, effects_, synth_),
      system_handler_(system_) {
  // The output thread calls this after each block, so it is set here, before start can launch that
  // thread.
  if (stream_) stream_->set_block_callback([this] { signal_.wake(output_); });
  for (SoundHandler* h : std::initializer_list<SoundHandler*>{&output_, &system_handler_, &synth_handler_,
                                                              &effects_handler_, &music_handler_, &idle_})
    handlers_.add(*h);
}

SoundBoard::~SoundBoard() { tear_down(); }

void SoundBoard::start(bool with_timer) {
  registry_.set_wake_callback([this](int id) { signal_.wake(handlers_.find(id)); });
  // Set before attaching because tear_down returns at once while it is false; a failure halfway
  // through attach_all still has to be undone.
  started_ = true;
  try {
    handlers_.attach_all();
  } catch (...) {
    tear_down();
    throw;
  }
  if (with_timer)
    timer_.start([this](int) {
      signal_.wake(music_handler_);
      signal_.wake(synth_handler_);
      signal_.wake(effects_handler_);
    });
}

void SoundBoard::tear_down() {
  if (!started_) return;
  started_ = false;
  handlers_.detach_all();
  registry_.clear();
  registry_.set_wake_callback({});
  timer_.stop();
}

// The flag is read again after each handler, so a stop takes effect between handlers and can leave
// counted work undone.
void SoundBoard::run(const std::atomic<std::uint8_t>& running) {
  // The timeout only bounds how long a stop can go unnoticed should its wake be missing.
  constexpr std::chrono::milliseconds idle_poll{100};
  while (running.load() != 0) {
    if (!handlers_.any_pending()) {
      signal_.wait(idle_poll);
      continue;
    }
    handlers_.run_next();
  }
}

void SoundBoard::run_pending() {
  while (handlers_.any_pending()) handlers_.run_next();
}

void SoundBoard::mix_block(float* out) {
  if (stream_) {
    stream_->mix_block(out);
    return;
  }
  // Without a stream there is no block callback, so the clearing, mixing and waking are done here
  // in the same order.
  std::fill(out, out + 2 * block_frames, 0.0f);
  mixer_.mix_block(out);
  signal_.wake(output_);
}

} // namespace tvl::cgm
