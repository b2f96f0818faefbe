// Cragmoor's sound board assembled: voices, channels, output stream, timer, engines and their
// handlers over one audio-ROM image, woken by one condition variable.
#pragma once

#include "audio/cgm/board_signal.hpp"
#include "audio/cgm/channel_mixer.hpp"
#include "audio/cgm/music_sequencer.hpp"
#include "audio/cgm/output_stream.hpp"
#include "audio/cgm/sound_effect_player.hpp"
#include "audio/cgm/sound_handlers.hpp"
#include "audio/cgm/sound_timer.hpp"
#include "audio/cgm/synth_control.hpp"
#include "audio/cgm/system_control.hpp"
#include "audio/cgm/voice_bank.hpp"

#include <atomic>
#include <memory>

namespace tvl {
class AudioDevice;
}

namespace tvl::cgm {

class AudioRomImage;
class CommandBufferRegistry;
struct Reverb;
struct VolumeLevels;

class SoundBoard {
public:
  // Without a device the board has no output stream: blocks are mixed by calling mix_block.
  SoundBoard(const AudioRomImage& image, CommandBufferRegistry& registry, VolumeLevels& levels,
             Reverb& reverb, AudioDevice* device, BoardSignal& signal);
  // Tears down: handlers detached (the stream stops), buffers cleared, timer stopped.
  ~SoundBoard();
  SoundBoard(const SoundBoard&) = delete;
  SoundBoard& operator=(const SoundBoard&) = delete;

  // Attaches the handlers (adds the buffers, starts the output stream) and, with_timer, starts
  // the 4 ms timer. On failure the board is torn down and the error passes on.
  void start(bool with_timer = true);
  // Board thread: waits for work and runs handlers until running clears.
  void run(const std::atomic<std::uint8_t>& running);
  // Runs handlers until none has work (for a board driven without threads).
  void run_pending();
  // Mixes one block as the output thread does, which asks for the next.
  void mix_block(float* out);

  VoiceBank& voices() { return voices_; }
  ChannelMixer& mixer() { return mixer_; }
  SoundEffectPlayer& effects() { return effects_; }
  SynthControl& synth() { return synth_; }
  MusicSequencer& sequencer() { return sequencer_; }
  SoundTimer& timer() { return timer_; }
  HandlerList& handlers() { return handlers_; }

private:
  void tear_down();

  CommandBufferRegistry& registry_;
  BoardSignal& signal_;
  HandlerList handlers_;
  VoiceBank voices_;
  SoundTimer timer_;
  ChannelMixer mixer_;
  std::unique_ptr<OutputStream> stream_;
  OutputHandler output_;
  SoundEffectPlayer effects_;
  SoundEffectHandler effects_handler_;
  SynthControl synth_;
  SynthHandler synth_handler_;
  MusicSequencer sequencer_;
  MusicHandler music_handler_;
  IdleHandler idle_;
  SystemControl system_;
  SystemHandler system_handler_;
  bool started_ = false;
};

} // namespace tvl::cgm
