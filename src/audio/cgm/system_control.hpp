// The engine behind sound-board handler 4: output levels, the volume threshold and the board's
// full reset.
#pragma once

#include "audio/cgm/sound_command.hpp"

namespace tvl::cgm {

// Declares the object that applies system commands to the board's parts and can reset them
// together. It owns none of them, so each must outlive it, and the forward declarations suffice
// because only references and one pointer are kept.
class ChannelMixer;
class MusicSequencer;
class OutputStream;
class SoundEffectPlayer;
class SoundTimer;
class SynthControl;
class VoiceBank;
struct Reverb;
struct VolumeLevels;

// Board thread only.
class SystemControl {
public:
  SystemControl(VolumeLevels& levels, Reverb& reverb, SoundTimer& timer, OutputStream* stream,
                VoiceBank& voices, ChannelMixer& mixer, MusicSequencer& sequencer, SoundEffectPlayer& effects,
                SynthControl& synth)
      : levels_(levels),
        reverb_(reverb),
        timer_(timer),
        stream_(stream),
        voices_(voices),
        mixer_(mixer),
        sequencer_(sequencer),
        effects_(effects),
        synth_(synth) {}

  void run_command(const SoundCommand& command);
  // Leaves the levels, the threshold and reverb_ alone; command 20 clears the reverb's flag itself
  // before calling this.
  void reset_all();

private:
  VolumeLevels& levels_;
  Reverb& reverb_;
  SoundTimer& timer_;
  // May be null; the reset then skips clearing the stream.
  OutputStream* stream_;
  VoiceBank& voices_;
  ChannelMixer& mixer_;
  MusicSequencer& sequencer_;
  SoundEffectPlayer& effects_;
  SynthControl& synth_;
};

} // namespace tvl::cgm
