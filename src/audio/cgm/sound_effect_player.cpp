// Effect slots, their priorities and the sound-effect commands.
#include "audio/cgm/sound_effect_player.hpp"

#include "audio/cgm/audio_rom_image.hpp"
#include "audio/cgm/sound_handler.hpp"
#include "audio/cgm/voice_bank.hpp"

#include <algorithm>

namespace tvl::cgm {
namespace {

// Plays sound effects by matching each request to a slot and a voice, with priorities deciding who
// gives way when they run short. A command selects a table row whose type starts, stops or moves
// sounds; starts first look for a slot already playing the same code or key, then take over the
// least important one. Slots stay put in their array while a separate order list is rearranged, so
// slot pointers remain valid. Listener updates drive the positional sounds and also reclaim slots
// whose voices have finished.
void program_voice(Voice& v, int record, int level, float pitch_factor) {
  v.set_record(record);
  v.set_level(level);
  v.set_gain_index(127);
  v.set_playing(1);
  v.set_owner(0);
  v.set_pitch_factor(pitch_factor);
}

// Equal or reversed loop points mean the record plays once.
bool record_loops(const DspParameterRecord& r) { return r.loop_start < r.loop_end; }

} // namespace

SoundEffectPlayer::SoundEffectPlayer(const AudioRomImage& image, VoiceBank& voices)
    : image_(image), voices_(voices) {
  reset();
}

void SoundEffectPlayer::reset() {
  for (int i = 0; i < slot_count; ++i) {
    slots_[static_cast<std::size_t>(i)] = SoundEffectSlot{};
    slots_[static_cast<std::size_t>(i)].index = i;
    order_[static_cast<std::size_t>(i)] = i;
  }
}

// Shifts the entries between the two places by one, so order_ stays a permutation of the slot
// indices. With 5, 6, 7, 8, moving place 3 to place 1 gives 5, 8, 6, 7.
void SoundEffectPlayer::move_to(int from, int to) {
  const int moved = order_[static_cast<std::size_t>(from)];
  if (from < to)
    std::copy(order_.begin() + from + 1, order_.begin() + to + 1, order_.begin() + from);
  else
    std::copy_backward(order_.begin() + to, order_.begin() + from, order_.begin() + from + 1);
  order_[static_cast<std::size_t>(to)] = moved;
}

SoundEffectSlot* SoundEffectPlayer::pick_slot(int priority) {
  constexpr int tail = slot_count - 1;
  // This test also bounds the search below: the tail does not outrank the request, so the loop
  // stops there at the latest. Equal priority passes, which lets a newer sound displace an older
  // equal.
  if (at(tail).priority > priority) return nullptr;
  int pos = 0;
  while (at(pos).priority > priority) ++pos;
  if (at(pos).emitter.voice == nullptr) return &at(pos);
  // The lowest slot takes the place in front of the first one it outranks.
  if (pos != tail) move_to(tail, pos);
  // With priorities 90, 60, 60, 20 and a request of 60, the last slot moves to place 1. It may
  // still hold a voice, which the caller takes over instead of allocating another.
  return &at(pos);
}

// Frees at most one voice, searching from the back of the order. The first slot found with a voice
// decides: if it outranks the request, nothing is freed.
bool SoundEffectPlayer::free_a_voice(int priority) {
  if (voices_.find_free() != -1) return true;
  for (int pos = slot_count - 1; pos >= 0; --pos) {
    SoundEffectSlot& s = at(pos);
    if (!s.emitter.voice) continue;
    if (s.priority > priority) return false;
    free_slot(s);
    return true;
  }
  // Reached when no slot holds a voice, so the bank may still be full; callers therefore check
  // what allocate returns.
  return true;
}

SoundEffectSlot* SoundEffectPlayer::take_slot_by_code(int code, int priority) {
  for (SoundEffectSlot& s : slots_)
    if (s.code == code && s.emitter.voice) return &s;
  // The voice is freed first because free_slot sends its slot to the tail with priority 0, where
  // pick_slot can then find it.
  if (!free_a_voice(priority)) return nullptr;
  SoundEffectSlot* s = pick_slot(priority);
  if (!s) return nullptr;
  if (!s->emitter.voice) s->emitter.voice = voices_.allocate();
  if (!s->emitter.voice) return nullptr;
  s->code = code;
  return s;
}

SoundEffectPlayer::Taken SoundEffectPlayer::take_slot_by_key(int priority, std::uint32_t key, bool quiet) {
  for (SoundEffectSlot& s : slots_)
    if (s.key == key && s.emitter.voice) return {&s, true};
  if (!free_a_voice(priority)) return {};
  SoundEffectSlot* s = pick_slot(priority);
  if (!s) return {};
  if (!s->emitter.voice) {
    s->emitter.voice = voices_.allocate();
    if (!s->emitter.voice) return {};
    // Only a newly allocated voice is silenced; one taken over with its slot keeps its gain
    // factor.
    if (quiet) s->emitter.voice->set_gain_factor(0.0f);
  }
  s->key = key;
  // A slot taken by key gives up its code, so neither a code lookup nor a stop by code matches it.
  s->code = -1;
  return {s, false};
}

void SoundEffectPlayer::free_slot(SoundEffectSlot& slot) {
  if (slot.emitter.voice) slot.emitter.voice->free();
  slot.emitter.voice = nullptr;
  slot.emitter.mode = 0;
  slot.code = -1;
  slot.key = SoundEffectSlot::no_key;
  slot.base_priority = slot.priority = 0;
  const auto pos = std::find(order_.begin(), order_.end(), slot.index) - order_.begin();
  move_to(static_cast<int>(pos), slot_count - 1);
}

void SoundEffectPlayer::update_emitters() {
  // free_slot reorders order_ during the loop. Walking the live list 2, 0, 1 and freeing 2 would
  // leave 0, 1, 2, and the next step would skip slot 0.
  const std::array<int, slot_count> snapshot = order_;
  for (int index : snapshot) {
    SoundEffectSlot& s = slots_[static_cast<std::size_t>(index)];
    if (s.emitter.mode == 0) continue;
    if (!s.emitter.voice || s.emitter.voice->playing == 0) {
      free_slot(s);
      continue;
    }
    if (s.emitter.mode == 3 || s.emitter.mode == 4) s.emitter.update(listener_);
  }
}

void SoundEffectPlayer::run_command(SoundHandler* self, const SoundHandler* output,
                                    const SoundCommand& command) {
  // Deferring does not end the call: the command in hand is still carried out below.
  if (self && output && output->pending.load() != 0) self->defer();
  if (command.code >= sound_effect_count) return;
  const SoundEffectRow& row = sound_effect_table[command.code];
  const auto& a = command.args;
  switch (row.type) {
    case effect_type::fixed: start_fixed(command.code, row, 1, row.level, row.angle); break;
    case effect_type::fixed_with_level: start_fixed(command.code, row, 8, a[0], a[1]); break;
    case effect_type::positional: start_positional_one_shot(row, command); break;
    case effect_type::loop: start_loop(row, command); break;
    case effect_type::listener: set_listener(command); break;
    case effect_type::stop_code:
      for (int pos = 0; pos < slot_count; ++pos) {
        SoundEffectSlot& s = at(pos);
        // For this type the row's record field holds the code to stop, not a record number.
        if (s.code == row.record && s.emitter.voice) {
          s.emitter.voice->release();
          break;
        }
      }
      break;
    case effect_type::stop_key: {
      // Bits 7 to 14 hold the key: 0x0295 gives key 5, and its low seven bits, 21, are ignored
      // here.
      const std::uint32_t key = (a[0] >> 7) & 0xFF;
      for (int pos = 0; pos < slot_count; ++pos) {
        SoundEffectSlot& s = at(pos);
        if (s.key != key) continue;
        if (s.emitter.voice) s.emitter.voice->release();
        // The slot keeps its voice until update_emitters finds it no longer playing. Replacing the
        // key lets a new start with the old one take a slot of its own meanwhile.
        s.key = SoundEffectSlot::stopped_key;
        break;
      }
      break;
    }
    case effect_type::stop_all:
      for (SoundEffectSlot& s : slots_) {
        if (s.emitter.mode == 0) continue;
        if (s.emitter.voice) s.emitter.voice->release();
        s.key = SoundEffectSlot::stopped_key;
      }
      break;
    default: break;
  }
  voices_.collect_changed();
}

// Modes 1 and 8 both lie outside the positional modes 3 and 4, so listener updates leave the
// sound's placement alone. A code that is already playing restarts in its own slot.
void SoundEffectPlayer::start_fixed(int code, const SoundEffectRow& row, int mode, int level, int angle) {
  SoundEffectSlot* s = take_slot_by_code(code, row.priority);
  if (!s) return;
  const DspParameterRecord& r = image_.record(row.record);
  Emitter& e = s->emitter;
  e.mode = mode;
  e.x = e.z = 0.0f;
  e.distance_gain = 1.0f;
  e.speed = 0.0f;
  e.angle = angle;
  e.base_pitch = 1.0f;
  s->key = SoundEffectSlot::no_key;
  s->base_priority = s->priority = row.priority;
  s->loops = record_loops(r);
  Voice& v = *e.voice;
  program_voice(v, row.record, level, 1.0f);
  v.set_position(-1.0f, angle, 1.0f);
  v.set_sound_number(row.priority);
  v.start_note(r.base_note);
}

void SoundEffectPlayer::start_positional_one_shot(const SoundEffectRow& row, const SoundCommand& command) {
  const std::uint16_t word = command.args[0];
  const std::uint32_t key = (word >> 7) & 0xFF;
  const int t = word & 0x7F;
  const auto x = static_cast<float>(static_cast<std::int16_t>(command.args[1]));
  const auto z = static_cast<float>(static_cast<std::int16_t>(command.args[2]));
  const DspParameterRecord& r = image_.record(row.record);
  const float scale = 1.0f / r.near_radius;
  const DistanceGain g = distance_gain(x - listener_.x, z - listener_.z, scale);
  // Distance lowers the requested priority: 100 at a gain of 0.5 competes as 50, with any fraction
  // cut off.
  const int priority = static_cast<int>(g.gain * static_cast<float>(t));
  const Taken taken = take_slot_by_key(priority, key);
  if (!taken.slot) return;
  SoundEffectSlot& s = *taken.slot;
  Emitter& e = s.emitter;
  e.mode = 3;
  e.x = x;
  e.z = z;
  e.distance_gain = 0.001f;
  e.speed = 0.0f;
  e.angle = 0;
  e.base_pitch = 1.0f;
  e.distance_scale = scale;
  s.base_priority = t;
  s.priority = priority;
  s.loops = record_loops(r);
  Voice& v = *e.voice;
  v.set_gain_index(127);
  v.set_pitch_factor(1.0f);
  v.set_param_a(255);
  v.set_playing(1);
  v.set_record(row.record);
  v.set_level(row.level);
  v.set_sound_number(65);
  v.set_distance(g.has_distance ? g.distance : 0.0f);
  v.set_owner(0);
  v.start_note(r.base_note);
}

void SoundEffectPlayer::start_loop(const SoundEffectRow& row, const SoundCommand& command) {
  const auto& a = command.args;
  const std::uint32_t key = a[0] >> 7;
  // The level bound protects the level_curve lookup. Pitch values up to 2048 are accepted but
  // capped at 1023 below, so 512 gives 0.5 and 1024 or more gives just under 1.
  if (a[2] > 255 || a[1] > 2048 || key > 64) return;
  const Taken taken = take_slot_by_key(row.priority, key);
  if (!taken.slot) return;
  SoundEffectSlot& s = *taken.slot;
  Emitter& e = s.emitter;
  Voice& v = *e.voice;
  e.base_pitch = static_cast<float>(std::min<int>(a[1], 1023)) / 1024.0f;
  e.distance_gain = image_.level_curve[a[2]];
  // Repeating the command for a loop that is already playing changes only gain and pitch, without
  // restarting the note. A different record under the same key falls through and replaces the
  // sound.
  if (taken.existing && v.record == row.record) {
    v.set_gain_factor(e.distance_gain);
    v.set_pitch_factor(e.base_pitch);
    return;
  }
  const DspParameterRecord& r = image_.record(row.record);
  e.mode = 1;
  e.angle = row.angle;
  s.base_priority = s.priority = row.priority;
  s.loops = record_loops(r);
  program_voice(v, row.record, row.level, e.base_pitch);
  v.set_position(-1.0f, row.angle, e.distance_gain);
  v.set_sound_number(row.priority);
  v.start_note(r.base_note);
}

void SoundEffectPlayer::set_listener(const SoundCommand& command) {
  const auto& a = command.args;
  // a[2] carries both fractions, x in the high byte and z in the low one. A coarse 0x7FFF reads as
  // -1, and with fraction 64 gives -0.5.
  listener_.x = board_coordinate(a[0], a[2] >> 8);
  listener_.z = board_coordinate(a[1], a[2]);
  listener_.speed = static_cast<float>(static_cast<std::int16_t>(a[3])) * 0.00024f;
  listener_.velocity_angle = static_cast<std::int16_t>(a[4]);
  listener_.heading = static_cast<std::int16_t>(a[5]);
  // Runs at once so that positional sounds follow the position just stored.
  update_emitters();
}

void SoundEffectPlayer::start_positional(int code, std::uint16_t channel_word, float x, float z,
                                         int direction, float pitch, float speed, int parameters) {
  if (code < 0 || code >= sound_effect_count) return;
  const SoundEffectRow& row = sound_effect_table[static_cast<std::size_t>(code)];
  const DspParameterRecord& r = image_.record(row.record);
  const float scale = 1.0f / r.near_radius;
  const DistanceGain g = distance_gain(x - listener_.x, z - listener_.z, scale);
  const int priority = static_cast<int>(g.gain * static_cast<float>(channel_word & 0x7F));
  const Taken taken = take_slot_quiet(priority, channel_word >> 7);
  if (!taken.slot) return;
  SoundEffectSlot& s = *taken.slot;
  Emitter& e = s.emitter;
  Voice& v = *e.voice;
  e.mode = 4;
  e.x = x;
  e.z = z;
  e.distance_gain = 0.001f;
  e.speed = speed * 0.00024f;
  e.angle = direction;
  e.base_pitch = pitch / 4096.0f;
  // The emitter fields above are refreshed on each call, so repeated calls move a playing sound;
  // the voice is set up and its note started only for a new slot or a changed record.
  if (!taken.existing || v.record != row.record) {
    e.distance_scale = scale;
    s.base_priority = channel_word & 0x7F;
    s.priority = priority;
    s.loops = record_loops(r);
    v.set_gain_index(127);
    v.set_playing(1);
    v.set_pitch_factor(e.base_pitch);
    // The low byte goes to one parameter and bits 8 to 14 to the other: 0x1234 gives 0x34 and
    // 0x12.
    v.set_param_a(static_cast<std::uint8_t>(parameters & 0xFF));
    v.set_param_b(static_cast<std::uint8_t>((parameters >> 8) & 0x7F));
    v.set_record(row.record);
    v.set_level(row.level);
    v.set_distance(g.has_distance ? g.distance : 0.0f);
    v.set_owner(0);
    v.start_note(r.base_note);
  }
  v.set_sound_number(s.priority);
}

} // namespace tvl::cgm
