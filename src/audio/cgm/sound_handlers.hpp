// The six handlers of Cragmoor's sound board, each running one engine on the board thread.
#pragma once

#include "audio/cgm/sound_handler.hpp"

namespace tvl::cgm {

// Declares one handler class per job on the board, each a thin link between the handler list and
// an engine it holds by reference, which must outlive it. Four of them run commands from a buffer
// they get in attach(); the output handler steps the mixer instead, and the idle handler only
// counts off its work.
class ChannelMixer;
class CommandBuffer;
class MusicSequencer;
class OutputStream;
class SoundEffectPlayer;
class SynthControl;
class SystemControl;
struct Reverb;
struct VolumeLevels;

class OutputHandler : public SoundHandler {
public:
  OutputHandler(VolumeLevels& levels, Reverb& reverb, ChannelMixer& mixer, OutputStream* stream);
  void attach(CommandBufferRegistry& registry) override;
  void process(SoundHandler& output) override;
  void detach() override;

private:
  VolumeLevels& levels_;
  Reverb& reverb_;
  ChannelMixer& mixer_;
  // Not owned. May be null, in which case attach() and detach() leave it out.
  OutputStream* stream_;
};

class IdleHandler : public SoundHandler {
public:
  IdleHandler();
  void attach(CommandBufferRegistry&) override {}
  void process(SoundHandler& output) override;
};

class SystemHandler : public SoundHandler {
public:
  explicit SystemHandler(SystemControl& control);
  void attach(CommandBufferRegistry& registry) override;
  void process(SoundHandler& output) override;

private:
  SystemControl& control_;
  // Set by attach(); while it is null, a pass runs no commands but still consumes its unit.
  CommandBuffer* buffer_ = nullptr;
};

class SoundEffectHandler : public SoundHandler {
public:
  explicit SoundEffectHandler(SoundEffectPlayer& player);
  void attach(CommandBufferRegistry& registry) override;
  void process(SoundHandler& output) override;

private:
  SoundEffectPlayer& player_;
  CommandBuffer* buffer_ = nullptr;
};

// Advances the sequencer once per pass, after the waiting commands.
class MusicHandler : public SoundHandler {
public:
  explicit MusicHandler(MusicSequencer& sequencer);
  void attach(CommandBufferRegistry& registry) override;
  void process(SoundHandler& output) override;

private:
  MusicSequencer& sequencer_;
  CommandBuffer* buffer_ = nullptr;
};

// Its commands can defer, so one pending unit may take several passes.
class SynthHandler : public SoundHandler {
public:
  explicit SynthHandler(SynthControl& synth);
  void attach(CommandBufferRegistry& registry) override;
  void process(SoundHandler& output) override;

private:
  SynthControl& synth_;
  CommandBuffer* buffer_ = nullptr;
};

} // namespace tvl::cgm
