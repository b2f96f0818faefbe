// The synth commands: player engine layers, opponent engines and the reverb controls.
#include "audio/cgm/synth_control.hpp"

#include "audio/cgm/audio_rom_image.hpp"
#include "audio/cgm/reverb.hpp"
#include "audio/cgm/sound_effect_player.hpp"
#include "audio/cgm/sound_handler.hpp"
#include "audio/cgm/voice_bank.hpp"

#include <algorithm>
#include <mutex>

namespace tvl::cgm {
namespace {

// The curve at x, linear between its points; x is never negative here.
template <std::size_t N>
double interpolate(const std::array<float, N>& curve, double x) {
  // Past the end both indices are the last point, so the slope is zero and the last value holds:
  // with 13 points, x = 20 gives curve[12].
  const auto k = std::min(static_cast<std::size_t>(x), N - 1);
  const std::size_t next = std::min(k + 1, N - 1);
  return curve[k] + (double{curve[next]} - curve[k]) * (x - static_cast<double>(k));
}

} // namespace

double EngineVoice::layer_curve(int i) const {
  const auto layer = static_cast<std::size_t>(i);
  // One curve point per 40 units of load: -80 is point 0, 0 is point 2, and the limit of 399 gives
  // 11.975, inside the 13 points.
  double value = interpolate(definition->load_curves[layer], (load + 80) * 0.025);
  // Layers 0 and 1 add their rpm curve under positive load, layers 2 and 3 at zero or negative
  // load. The curve has one point per 1000 rpm.
  if ((i < 2 && load > 0) || (i >= 2 && load <= 0))
    value += interpolate(definition->rpm_curves[layer], rpm * 0.001);
  return value;
}

void EngineVoice::compute_layers() {
  for (int i = 0; i < EngineInstrument::layer_count; ++i) {
    EngineLayer& l = layers[static_cast<std::size_t>(i)];
    // The factor is 1 when rpm equals the layer's divisor.
    l.pitch = static_cast<float>(rpm) * (1.0f / definition->pitch_divisors[static_cast<std::size_t>(i)]);
    // The previous gain feeds into the new one, so the result depends on how often this runs. With
    // a steady curve value of 1 it goes 0, 0.707, 1.207 and settles near 2.41.
    l.gain = (layer_curve(i) + l.gain) * 0.707;
  }
}

void EngineVoice::apply_layers() {
  for (EngineLayer& l : layers) {
    if (!l.voice) continue;
    l.voice->set_pitch_factor(l.pitch);
    l.voice->set_gain_factor(static_cast<float>(l.gain));
  }
}

void SynthControl::reset() {
  engine_ = EngineVoice{};
  slots_.fill(InstrumentSlot{});
  held_count_ = 0;
}

void SynthControl::run_command(SoundHandler& self, const SoundHandler& output, const SoundCommand& command) {
  // Done before the code is checked, so even an unknown command defers while the output has work
  // pending.
  if (output.pending.load() != 0) self.defer();
  if (command.code >= synth_command_table.size()) return;
  const SynthCommandRow& row = synth_command_table[command.code];
  const auto& a = command.args;
  switch (row.type) {
    case synth_type::stop_engine: stop_engine(); break;
    case synth_type::player_engine:
      play_engine(engine_instruments[static_cast<std::size_t>(row.definition - 1)], a[0], signed15(a[1]));
      break;
    case synth_type::opponent_engine: play_opponent(command); break;
    case synth_type::reverb_send: set_reverb_send(command); break;
    case synth_type::reverb_preset: reverb_.select_preset(a[0]); break;
    default: break;
  }
}

void SynthControl::end_pass() {
  // Compacts the list in place; kept never passes i, so no unread entry is overwritten.
  int kept = 0;
  for (int i = 0; i < held_count_; ++i) {
    Voice* v = held_[static_cast<std::size_t>(i)];
    if (v->playing == 0)
      v->free();
    else
      held_[static_cast<std::size_t>(kept++)] = v;
  }
  held_count_ = kept;
}

void SynthControl::play_engine(const EngineInstrument& definition, int rpm, int load) {
  EngineVoice& e = engine_;
  // These limits keep the curve lookups in range, whatever the command sends.
  load = std::clamp(load, -80, 399);
  rpm = std::min(rpm, 9999);
  // Instruments are told apart by address; the same one still playing only gets new rpm and load.
  bool restart = e.definition != &definition;
  if (e.mode != EngineVoice::playing_mode) {
    // A stopped engine handed its voices to the held list; it starts on fresh ones.
    e.mode = EngineVoice::playing_mode;
    for (EngineLayer& l : e.layers) l.voice = nullptr;
    restart = true;
  }
  if (restart) {
    e.definition = &definition;
    for (std::size_t i = 0; i < e.layers.size(); ++i) {
      EngineLayer& l = e.layers[i];
      // compute_layers() builds on the old gain, so a restart has to begin from zero.
      l.gain = 0.0;
      l.pitch = 0.0f;
      l.level = 255;
      if (definition.layer_records[i] >= 0 && !l.voice) l.voice = voices_.allocate();
    }
  }
  e.load = load;
  e.rpm = rpm;
  // Runs before start_layers(), so the notes begin with their pitch and gain already set.
  e.compute_layers();
  e.apply_layers();
  if (restart) start_layers();
}

void SynthControl::start_layers() {
  const EngineInstrument& d = *engine_.definition;
  for (std::size_t i = 0; i < engine_.layers.size(); ++i) {
    Voice* v = engine_.layers[i].voice;
    if (!v) continue;
    v->set_gain_index(127);
    v->set_playing(1);
    v->set_angle(d.angle);
    v->set_level(d.level);
    v->set_owner(0);
    v->set_sound_number(128);
    v->set_distance(3.0f);
    v->set_record(d.layer_records[i]);
    // The note is the record's own base note; rpm acts only through the pitch factor.
    v->start_note(image_.record(d.layer_records[i]).base_note);
  }
}

void SynthControl::stop_engine() {
  if (engine_.mode != EngineVoice::playing_mode) return;
  // Freed at the end of a pass once the release has sounded: freeing now would drop the note-off
  // before the channel sees it, and never freeing would drain the bank.
  for (EngineLayer& l : engine_.layers) {
    if (!l.voice) continue;
    l.voice->release();
    if (held_count_ < static_cast<int>(held_.size()))
      held_[static_cast<std::size_t>(held_count_++)] = l.voice;
    l.voice = nullptr;
  }
  // Leaving playing mode makes the next play_engine() restart, even with the same instrument.
  engine_.mode = 0;
}

void SynthControl::play_opponent(const SoundCommand& command) {
  const auto& a = command.args;
  // Unsigned, so it lies in 0 to 65535 and cannot match the -1 that marks a free slot.
  const std::uint16_t channel_word = a[2];
  auto slot = std::find_if(slots_.begin(), slots_.end(),
                           [&](const InstrumentSlot& s) { return s.id == channel_word; });
  if (slot == slots_.end()) {
    slot = std::find_if(slots_.begin(), slots_.end(), [](const InstrumentSlot& s) { return s.id == -1; });
    // A slot keeps its channel word until reset(), so with all seven taken a new word is ignored.
    if (slot == slots_.end()) return;
    slot->id = channel_word;
    slot->definition = &opponent_engine;
  }
  const OpponentEngine& d = *slot->definition;
  const int r = std::clamp(signed15(a[1]), -80, 399);
  // Fixed-point form of (r + 80) / 20, rounded down: -80 gives 0, 50 gives 6 and 399 gives 23. So
  // k + 1 is at most 24, within the 26 points. For r = 50 the level lies halfway between points 6
  // and 7.
  const int k = (r * 52429 + 0x400010) >> 20;
  const auto& t = d.level_by_rpm;
  const auto ku = static_cast<std::size_t>(k);
  const int level = static_cast<int>(t[ku] + (double{t[ku + 1]} - t[ku]) * ((r + 80) * 0.05 - k));
  const float x = board_coordinate(a[3], a[5] >> 8);
  const float z = board_coordinate(a[4], a[5]);
  // The conversion to an integer drops the fraction before the value is passed on as a float.
  const auto pitch = static_cast<std::uint32_t>(a[0] * double{d.pitch_scale} * 4096.0);
  // The effect player does the sounding. The last argument packs two values: parameter_b above bit
  // 7 and the level in the low byte.
  effects_.start_positional(d.effect_row, channel_word, x, z, static_cast<std::int16_t>(a[7]),
                            static_cast<float>(pitch), static_cast<std::int16_t>(a[6]),
                            (d.parameter_b << 8) | (level & 0xFF));
}

void SynthControl::set_reverb_send(const SoundCommand& command) {
  const auto right = static_cast<std::int16_t>(command.args[0]);
  const auto left = static_cast<std::int16_t>(command.args[1]);
  // Held across both writes, so a reader that takes the lock sees a matching pair of gains.
  std::lock_guard guard(reverb_.lock);
  // Without a preset there is nothing to scale by: the sends fall silent.
  if (!reverb_.preset) {
    reverb_.target_gain = {0.0f, 0.0f};
    return;
  }
  // 8192 stands for a factor of 1, so 4096 gives half the preset's value. Index 1 is right and
  // index 0 left, the reverse of the argument order.
  reverb_.target_gain[1] = static_cast<float>(right) / 8192.0f * reverb_.preset->unused1;
  reverb_.target_gain[0] = static_cast<float>(left) / 8192.0f * reverb_.preset->unused2;
}

} // namespace tvl::cgm
