// The music sequencer behind sound-board handler 7. Its tunes are not part of the program yet:
// commands are taken and each step plays nothing.
#pragma once

#include "audio/cgm/sound_command.hpp"

namespace tvl::cgm {

class AudioRomImage;
class SoundTimer;
class VoiceBank;

class MusicSequencer {
public:
  MusicSequencer(const AudioRomImage& image, VoiceBank& voices, SoundTimer& timer)
      : image_(image), voices_(voices), timer_(timer) {}

  void reset() {}
  void run_command(const SoundCommand&) {}
  // One sequencer step, once per handler pass.
  void step() {}

private:
  [[maybe_unused]] const AudioRomImage& image_;
  [[maybe_unused]] VoiceBank& voices_;
  [[maybe_unused]] SoundTimer& timer_;
};

} // namespace tvl::cgm
