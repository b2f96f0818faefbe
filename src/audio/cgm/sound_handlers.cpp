// What each sound-board handler does when attached and on each pass.
#include "audio/cgm/sound_handlers.hpp"

#include "audio/cgm/channel_mixer.hpp"
#include "audio/cgm/command_buffer_registry.hpp"
#include "audio/cgm/music_sequencer.hpp"
#include "audio/cgm/output_stream.hpp"
#include "audio/cgm/reverb.hpp"
#include "audio/cgm/sound_call_table.hpp"
#include "audio/cgm/sound_effect_player.hpp"
#include "audio/cgm/synth_control.hpp"
#include "audio/cgm/system_control.hpp"
#include "audio/cgm/volume_levels.hpp"

namespace tvl::cgm {
namespace {

// Connects the board's engines to the handler protocol. attach() resets an engine, adds its
// command buffer, or both; process() then empties the buffer into the engine, does any per-pass
// work and ends with complete(). One pass takes one unit of work however many commands it ran, so
// later units may find the buffer empty.
template <class F>
void drain(CommandBuffer* buffer, F&& f) {
  // The pointer is null until attach() has run; such a pass has no commands to run.
  if (!buffer) return;
  while (buffer->has_commands()) f(buffer->pop());
}

} // namespace

OutputHandler::OutputHandler(VolumeLevels& levels, Reverb& reverb, ChannelMixer& mixer, OutputStream* stream)
    : SoundHandler(handler_id::output), levels_(levels), reverb_(reverb), mixer_(mixer), stream_(stream) {}

void OutputHandler::attach(CommandBufferRegistry&) {
  reverb_.reset();
  levels_.threshold.store(0);
  if (stream_) stream_->start();
}

void OutputHandler::process(SoundHandler&) {
  // The mixer steps on every pass, whether or not there is a stream.
  mixer_.control_step();
  complete();
}

void OutputHandler::detach() {
  if (stream_) stream_->stop();
}

IdleHandler::IdleHandler() : SoundHandler(handler_id::idle) {}

void IdleHandler::process(SoundHandler&) { complete(); }

SystemHandler::SystemHandler(SystemControl& control) : SoundHandler(handler_id::system), control_(control) {}

void SystemHandler::attach(CommandBufferRegistry& registry) {
  buffer_ = &registry.add_buffer(handler_id::system, 1);
}

void SystemHandler::process(SoundHandler&) {
  drain(buffer_, [this](const SoundCommand& c) { control_.run_command(c); });
  complete();
}

SoundEffectHandler::SoundEffectHandler(SoundEffectPlayer& player)
    : SoundHandler(handler_id::sound_effects), player_(player) {}

void SoundEffectHandler::attach(CommandBufferRegistry& registry) {
  player_.reset();
  buffer_ = &registry.add_buffer(handler_id::sound_effects, 0);
}

void SoundEffectHandler::process(SoundHandler& output) {
  drain(buffer_, [&](const SoundCommand& c) { player_.run_command(this, &output, c); });
  complete();
}

MusicHandler::MusicHandler(MusicSequencer& sequencer)
    : SoundHandler(handler_id::music), sequencer_(sequencer) {}

void MusicHandler::attach(CommandBufferRegistry& registry) {
  sequencer_.clear();
  buffer_ = &registry.add_buffer(handler_id::music, 0);
}

void MusicHandler::process(SoundHandler&) {
  drain(buffer_, [this](const SoundCommand& c) { sequencer_.run_command(c); });
  // Runs even when no command came, and after the drain, so new commands already count in this
  // step.
  sequencer_.step();
  complete();
}

SynthHandler::SynthHandler(SynthControl& synth) : SoundHandler(handler_id::synth), synth_(synth) {}

void SynthHandler::attach(CommandBufferRegistry& registry) {
  buffer_ = &registry.add_buffer(handler_id::synth, 0);
  synth_.reset();
}

void SynthHandler::process(SoundHandler& output) {
  // A command may call defer() on this handler. With one unit pending and two deferrals,
  // complete() uses up the deferred units first, so the handler gets two extra passes before the
  // pending unit goes.
  drain(buffer_, [&](const SoundCommand& c) { synth_.run_command(*this, output, c); });
  // Comes after the drain so that voices released by a stop command in this pass are checked too.
  synth_.end_pass();
  complete();
}

} // namespace tvl::cgm
