// The engine synth behind sound-board handler 9. Its engine sounds are not part of the program
// yet: commands are taken and play nothing.
#pragma once

#include "audio/cgm/sound_command.hpp"

namespace tvl::cgm {

class AudioRomImage;
class SoundEffectPlayer;
class SoundHandler;
class VoiceBank;
struct Reverb;

class SynthControl {
public:
  SynthControl(const AudioRomImage& image, Reverb& reverb, VoiceBank& voices, SoundEffectPlayer& effects)
      : image_(image), reverb_(reverb), voices_(voices), effects_(effects) {}

  void reset() {}
  void run_command(SoundHandler&, const SoundHandler&, const SoundCommand&) {}
  // The check at the end of each handler pass.
  void end_of_pass() {}

private:
  [[maybe_unused]] const AudioRomImage& image_;
  [[maybe_unused]] Reverb& reverb_;
  [[maybe_unused]] VoiceBank& voices_;
  [[maybe_unused]] SoundEffectPlayer& effects_;
};

} // namespace tvl::cgm
