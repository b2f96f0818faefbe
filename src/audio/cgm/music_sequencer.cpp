// Song starts, the part lists of track instances, and the event interpreter that plays them.
#include "audio/cgm/music_sequencer.hpp"

#include "audio/cgm/audio_rom_image.hpp"
#include "audio/cgm/sound_timer.hpp"
#include "audio/cgm/voice_bank.hpp"

#include <algorithm>
#include <cstdlib>
#include <spdlog/spdlog.h>

namespace tvl::cgm {
namespace {

// Program-wide, touched only on the board thread.
std::array<std::int32_t, music_variable_count> music_variables{};

// The board's 32-bit arithmetic wraps; so does ours, without undefined behaviour.
std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The sum is formed in 64 bits, so it cannot overflow before it is limited to lo..hi.
std::int32_t clamp_sum(std::int32_t a, std::int32_t b, int lo, int hi) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + b, lo, hi));
}

// Values outside a byte wrap instead of saturating: 256 becomes 0 and -1 becomes 255.
std::uint8_t low_byte(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// At the default tempo of 0x1000 this takes over half a million steps to run below zero, so the
// gate does not release a held note.
constexpr std::uint32_t tie_gate = 0x7FFFFFFF;

// Fine pitch over 100 or under 0 carries a semitone into the transpose.
void carry_fine(MusicTrack& t, std::int32_t sum) {
  // A sum of 130 gives one semitone up and fine 30; -20 gives one down and fine 80. From 0 to 100
  // nothing is stored, so a slide the caller added reaches t.fine only when a semitone is carried.
  if (sum > 100) {
    t.transpose = wrap(std::int64_t{t.transpose} + 1);
    t.fine = wrap(std::int64_t{sum} - 100);
  } else if (sum < 0) {
    t.transpose = wrap(std::int64_t{t.transpose} - 1);
    t.fine = wrap(std::int64_t{sum} + 100);
  }
}

// The sounding note: the current value, moved by whatever the transpose did since it was
// looked up (so the transpose counts once).
std::int32_t voice_note(const MusicTrack& t) {
  // A note looked up as 60 with transpose 2 sounds as 60 + 5 - 2 = 63 once the transpose moves to
  // 5.
  return wrap(std::int64_t{t.value} + t.transpose - t.note_transpose);
}

} // namespace

// An index outside 0..31 is ignored. The variables are shared by all songs, and reset() does not
// clear them.
void set_music_variable(int index, int value) {
  if (index >= 0 && index < music_variable_count) music_variables[static_cast<std::size_t>(index)] = value;
}

int music_variable(int index) {
  return index >= 0 && index < music_variable_count ? music_variables[static_cast<std::size_t>(index)] : 0;
}

// Scales the step by the rate, in 256ths, and adds it to the level; phase keeps the part below one
// level unit for the next note. Step 384 at rate 128 gives 192: the first note leaves the level
// alone and phase at 192, the second totals 384, raises the level by 1 and leaves 128.
void MusicTrack::modulate(int a) {
  // Indexed by the length nibble of the note. 255 stands for the full rate of 256, and the 0 for
  // nibble 0 leaves counter and level as they are.
  static constexpr std::array<int, 16> rates{0, 255, 128, 64, 32, 64, 32, 16, 64, 16, 8, 4, 2, 8, 4, 32};
  const int b = rates[static_cast<std::size_t>(a & 0xF)];
  const int c = b == 255 ? 256 : b;
  modulation.counter = modulation.counter < c ? 0 : modulation.counter - c;
  const std::int32_t s = b == 255 ? modulation.step : wrap((std::int64_t{modulation.step} * b) >> 8);
  // Widened before the negation, because the lowest 32-bit value has no positive counterpart.
  const std::int64_t magnitude = s < 0 ? -std::int64_t{s} : s;
  const std::int32_t total =
      wrap(s >= 0 ? std::int64_t{s} + modulation.phase : std::int64_t{s} - modulation.phase);
  modulation.phase = static_cast<std::int32_t>((modulation.phase + magnitude) & 0xFF);
  if (static_cast<std::uint32_t>(total) >= 256) level = clamp_sum(level, total >> 8, 0, 255);
}

// Numbers 6 to 37 read the shared variables 0 to 31. Anything unlisted, 3 included, reads result,
// which is how a conditional jump tests the last arithmetic or comparison.
std::int32_t MusicTrack::read_source(std::uint32_t j) const {
  switch (j) {
    case 0: return level;
    case 1: return tempo;
    case 2: return transpose;
    case 4: return (fine >> 3) & 0xFF;
    case 5: return std::rand();
    case 254: return accumulator;
    default:
      if (j >= 6 && j <= 37) return music_variable(static_cast<int>(j - 6));
      return result;
  }
}

MusicSequencer::MusicSequencer(const AudioRomImage& image, VoiceBank& voices, SoundTimer& timer)
    : image_(image), voices_(voices), timer_(timer) {
  parts_.fill(-1);
  clear();
}

void MusicSequencer::clear() {
  // reset() alone keeps a note table chosen by event 0xBC; only here does the base return to the
  // built-in one.
  note_table_base_ = 0;
  reset();
}

void MusicSequencer::reset() {
  // The voices are given back before the tracks are overwritten, since the tracks hold the
  // pointers to them.
  for (int head : parts_) {
    if (head < 0) continue;
    // Instances of a part share one voice.
    if (Voice* v = at(head).voice) {
      v->release();
      v->free();
    }
  }
  parts_.fill(-1);
  // Threads the tracks into one free list, 0 to 1 to 2 and on, ended by the -1 in the last.
  for (int i = 0; i < track_count; ++i) {
    at(i) = MusicTrack{};
    at(i).link = i + 1 < track_count ? i + 1 : -1;
  }
  pool_ = 0;
  current_priority_ = 0;
}

int MusicSequencer::free_count() const {
  int n = 0;
  for (int i = pool_; i >= 0; i = tracks_[static_cast<std::size_t>(i)].link) ++n;
  return n;
}

// Pops the first free track, or returns -1 when there is none. Fields other than link keep their
// old content, so start_song() overwrites the track before using it.
int MusicSequencer::take_from_pool() {
  const int i = pool_;
  if (i >= 0) {
    pool_ = at(i).link;
    at(i).link = -1;
  }
  return i;
}

// The track must already be out of its part's list, because link now serves the free list. The
// voice is only forgotten here: whoever removes the last track of a part has to free it or pass it
// on first.
void MusicSequencer::return_to_pool(int index) {
  MusicTrack& t = at(index);
  t.voice = nullptr;
  t.link = pool_;
  pool_ = index;
}

void MusicSequencer::run_command(const SoundCommand& command) {
  if (command.code >= music_command_table.size()) return;
  const MusicCommandRow& row = music_command_table[command.code];
  switch (row.type) {
    case music_type::set_variable: set_music_variable(row.variable, row.value); break;
    case music_type::stop_song: {
      if (row.value >= music_command_table.size()) break;
      const MusicCommandRow& target = music_command_table[row.value];
      if (target.type != music_type::start_song) break;
      // Pooled tracks may match too, which does no harm as start_song() resets any track it takes.
      // A live one is ended at the next step of its part.
      for (MusicTrack& t : tracks_)
        if (t.song_id == target.song) t.state = MusicTrack::state_stop;
      break;
    }
    case music_type::start_song: start_song(row); break;
    default: break;
  }
}

void MusicSequencer::start_song(const MusicCommandRow& row) {
  if (row.check == 0)
    for (int head : parts_)
      if (head >= 0 && at(head).song_id == row.song && at(head).active) return;
  for (const SongTrackStart& start : row.tracks) {
    // The mask works because part_count is a power of two; a part of 17 would land in part 1.
    const int part = start.part & (part_count - 1);
    Voice* inherited = nullptr;
    int i = take_from_pool();
    if (i < 0) {
      // No free instance: the part's lowest one may give way.
      const int front = parts_[static_cast<std::size_t>(part)];
      // Giving up leaves the whole loop: tracks of the song already started play on, this one and
      // those after it do not start.
      if (front < 0) break;
      MusicTrack& old = at(front);
      if ((old.priority & 0x80) != 0 || old.priority < (start.priority & 0x7F)) break;
      parts_[static_cast<std::size_t>(part)] = old.link;
      // The part's only instance hands its voice on rather than leaking it.
      if (old.link < 0) inherited = old.voice;
      old.voice = nullptr;
      old.link = -1;
      i = front;
    }
    MusicTrack& t = at(i);
    // The default duration of 0 falls below zero at the first tempo subtraction, so the track
    // reads its events in its first step.
    t = MusicTrack{};
    t.pc = start.address;
    t.song_id = row.song;
    t.priority = start.priority;
    t.active = 1;
    // On failure insert_track() has already put the track back in the pool.
    if (!insert_track(i, part, inherited)) break;
    // Makes step_part() load all the track's registers into the voice before its events first play
    // as the tail.
    t.pending = -1;
    t.voice->set_sound_number(start.priority);
  }
}

// Links a track into its part and gives it the part's one voice, allocated or inherited when the
// part is empty. A track of the same song is replaced where it stands; otherwise the new one goes
// behind those of equal or lower priority. The last in the list, the tail, is the one that drives
// the voice.
bool MusicSequencer::insert_track(int index, int part, Voice* inherited) {
  MusicTrack& t = at(index);
  int& head = parts_[static_cast<std::size_t>(part)];
  if (head < 0) {
    Voice* v = inherited ? inherited : voices_.allocate();
    if (!v) {
      return_to_pool(index);
      return false;
    }
    v->release();
    t.voice = v;
    t.link = -1;
    head = index;
    return true;
  }
  // Link into place after prev (or as the head).
  auto link_after = [&](int prev, int next) {
    t.link = next;
    (prev < 0 ? head : at(prev).link) = index;
  };
  for (int prev = -1, j = head; j >= 0; prev = j, j = at(j).link) {
    MusicTrack& same = at(j);
    if (same.song_id != t.song_id) continue;
    t.voice = same.voice;
    // The old track's link has to be read before return_to_pool() reuses it for the free list.
    link_after(prev, same.link);
    same.link = -1;
    return_to_pool(j);
    // A new tail takes over the voice, so whatever the voice was sounding is released.
    if (t.link < 0) t.voice->release();
    return true;
  }
  int prev = -1;
  int j = head;
  // Equal priorities are passed over, so of two tracks at 120 the later one stands behind the
  // earlier and is nearer the tail. Bit 7 does not count for the order.
  while (j >= 0 && (at(j).priority & 0x7F) <= (t.priority & 0x7F)) {
    prev = j;
    j = at(j).link;
  }
  // The list is not empty here, so there is a neighbour on at least one side, and all tracks of a
  // part share one voice.
  t.voice = at(j >= 0 ? j : prev).voice;
  link_after(prev, j);
  if (j < 0) t.voice->release();
  return true;
}

void MusicSequencer::step() {
  for (int p = 0; p < part_count; ++p) step_part(p);
  voices_.collect_changed();
}

// The song_id of -1 marks the track as over, but it stays linked until the part's next step, when
// step_part() unlinks it. Only the tail may silence the voice, which the other tracks of the part
// share.
void MusicSequencer::end_track(MusicTrack& t, bool tail) {
  t.song_id = -1;
  t.pending = 0;
  t.level = 0;
  t.modulation = {};
  t.gain_index = 0;
  t.state = 0;
  t.call_depth = 0;
  t.loop_depth = 0;
  if (tail && t.voice) {
    t.voice->set_gain_index(0);
    t.voice->set_level(0);
    t.voice->release();
  }
}

// The caller keeps n inside the built-in table; with a loaded table n is a word offset from its
// base.
std::int32_t MusicSequencer::note_value(std::int32_t n) const {
  if (note_table_base_ != 0)
    return static_cast<std::int32_t>(image_.word(note_table_base_ + static_cast<std::uint32_t>(n)));
  return builtin_note_table[static_cast<std::size_t>(n)];
}

// Walks the part from head to tail. Tracks before the tail also run their clock and events,
// without touching the voice, so they keep their place in the song while another is heard.
void MusicSequencer::step_part(int part) {
  flags_ = {};
  int prev = -1;
  for (int i = parts_[static_cast<std::size_t>(part)]; i >= 0;) {
    MusicTrack& t = at(i);
    // Read before anything else, because return_to_pool() overwrites the link.
    const int next = t.link;
    const bool tail = next < 0;
    if (!t.active || t.song_id == -1) {
      // The voice is freed with the last track. prev does not move past a removed track, so when
      // two ended tracks make up the list the second one still counts as the only one.
      const bool only = prev < 0 && tail;
      (prev < 0 ? parts_[static_cast<std::size_t>(part)] : at(prev).link) = next;
      if (only && t.voice) t.voice->free();
      return_to_pool(i);
      i = next;
      continue;
    }
    prev = i;
    i = next;
    if (t.state == MusicTrack::state_stop ||
        (t.state == MusicTrack::state_modulation && t.modulation.counter == 0)) {
      end_track(t, tail);
      continue;
    }
    current_priority_ = t.priority;
    // Runs ahead of the events, so the first note finds the voice holding this track's registers,
    // and the pending of 0 lets that note start the voice.
    if (tail && t.pending == -1) {
      Voice& v = *t.voice;
      v.set_owner(t.owner);
      v.set_record(t.record);
      v.set_angle(t.angle);
      v.set_distance(static_cast<float>(t.distance));
      v.set_gain_index(low_byte(t.gain_index));
      v.set_level(t.level);
      v.set_param_a(low_byte(t.param_a));
      v.set_param_b(low_byte(t.param_b));
      v.set_fine_pitch(t.fine);
      v.set_note(voice_note(t));
      t.pending = 0;
      const std::int32_t sum = wrap(std::int64_t{t.fine} + t.slide);
      // Unlike in carry_fine(), the slide is not folded into fine: fine 90 with slide 20 sums to
      // 110 and leaves fine at -10, one semitone up.
      if (sum > 100) {
        t.transpose = wrap(std::int64_t{t.transpose} + 1);
        t.fine = wrap(std::int64_t{t.fine} - 100);
      } else if (sum < 0) {
        t.transpose = wrap(std::int64_t{t.transpose} - 1);
        t.fine = wrap(std::int64_t{t.fine} + 100);
      }
    }
    // Lengths are counted down by the tempo: 0xF0000 at tempo 0x1000 lasts 240 steps. The amount
    // below zero is carried into the next note's length, so rounding does not add up over a song.
    t.duration = wrap(std::int64_t{t.duration} - t.tempo);
    bool slide_step = true;
    if (t.duration < 0) {
      const EventsEnd e = run_events(t, tail);
      if (e == EventsEnd::track_end) {
        end_track(t, tail);
        continue;
      }
      slide_step = e != EventsEnd::step_end;
    } else {
      t.gate = wrap(std::int64_t{t.gate} - t.tempo);
      if (t.gate < 0) {
        // Parks the gate, so that one note is released once and not again at each later step.
        t.gate = static_cast<std::int32_t>(tie_gate);
        if (tail) {
          flags_.release = true;
          t.voice->release();
        }
      }
    }
    // The mask lets two ticks in eight through, and each quarters the slide: 40 goes to 10, 2 and
    // 0, while a negative slide settles at -1.
    if (slide_step && t.value != 0 && (timer_.current_tick() & 6) == 0) t.slide >>= 2;
    if (!tail) continue;
    if (flags_.release) {
      t.voice->release();
    } else if (flags_.start) {
      t.voice->set_owner(t.owner);
      // Started only after the events have run, when the note, level and gain index are already in
      // the voice.
      t.voice->start_note(t.value);
    }
  }
}

// Reads two-word events from pc until a note brings duration back to zero or above. Only notes add
// to duration; numbers with bit 7 set change registers or the flow and take no time. v is null
// unless t is the tail, so other tracks update their registers but leave the voice alone.
MusicSequencer::EventsEnd MusicSequencer::run_events(MusicTrack& t, bool tail) {
  Voice* v = tail ? t.voice : nullptr;
  int budget = event_budget;
  while (t.duration < 0) {
    // Notes of length 0 also use up the budget, as they do not raise duration.
    if (--budget < 0) {
      spdlog::warn("Audio: Music track at 0x{:X} runs on without notes; it is ended", t.pc);
      return EventsEnd::track_end;
    }
    const std::uint32_t event = t.pc;
    const std::uint32_t h = image_.word(event);
    const std::uint32_t word_j = image_.word(event + 1);
    const auto j = static_cast<std::int32_t>(word_j);
    // Moved on before the switch, so calls and loops save the address of the next event. Events
    // with a third word step over it themselves.
    t.pc = event + 2;
    switch (h) {
      case 0x80: t.tempo = j; break;
      case 0x81: t.tempo = wrap(std::int64_t{t.tempo} + j); break;
      case 0x82:
      case 0x88:
      case 0x83:
        // In this state a level event only ends the step. pc is already past it and duration is
        // still negative, so the next step goes on with the following event.
        if (t.state == MusicTrack::state_modulation) {
          current_priority_ = 0;
          return EventsEnd::step_end;
        }
        t.level = h == 0x83 ? clamp_sum(t.level, j, 0, 255) : j;
        if (v) v->set_level(t.level);
        break;
      case 0x84: t.transpose = j; break;
      case 0x85: t.transpose = wrap(std::int64_t{t.transpose} + j); break;
      case 0x8C: t.portamento = j; break;
      case 0x8D:
        // word_j is the address of a word holding the target, whereas 0x99 carries its target
        // directly. With five calls open the event is passed over.
        if (t.call_depth < MusicTrack::stack_depth) {
          t.calls[static_cast<std::size_t>(t.call_depth++)] = t.pc;
          t.pc = image_.word(word_j);
        }
        break;
      case 0x8E:
        if (t.loop_depth < MusicTrack::stack_depth)
          t.loops[static_cast<std::size_t>(t.loop_depth++)] = {t.pc, j};
        break;
      case 0x8F: {
        // A loop end with no loop open has nothing to repeat.
        if (t.loop_depth == 0) break;
        // A count of 3 plays the body three times: the end turns 3 into 2, then 2 into 1, and
        // closes the loop when it meets 1. A count of 0 repeats without end.
        MusicTrack::Loop& loop = t.loops[static_cast<std::size_t>(t.loop_depth - 1)];
        if (loop.count == 1) {
          loop.count = 0;
          --t.loop_depth;
        } else {
          if (loop.count != 0) --loop.count;
          t.pc = loop.address;
        }
        break;
      }
      case 0x96:
      case 0x9E:
      case 0xBB:
      case 0xBD: break;
      case 0x97:
        // Each note heard takes its rate off the counter, so at rate 128 the 0x200 lasts four
        // notes, and step_part() then ends the track.
        t.modulation = {0x200, 0xD000, 0};
        t.state = MusicTrack::state_modulation;
        break;
      case 0x99: t.pc = word_j; break;
      case 0x9C:
        t.angle = wrap(std::int64_t{t.angle} + j);
        if (v) v->set_angle(t.angle);
        break;
      case 0x9D:
        t.record = j;
        if (v) v->set_record(t.record);
        break;
      case 0x9F:
      case 0xA0:
        t.param_b = h == 0x9F ? j : clamp_sum(t.param_b, j, 0, 255);
        if (v) v->set_param_b(low_byte(t.param_b));
        break;
      case 0xA2:
      case 0xA3:
        t.gain_index = h == 0xA2 ? j : clamp_sum(t.gain_index, j, 0, 127);
        if (v && t.state != MusicTrack::state_modulation) v->set_gain_index(low_byte(t.gain_index));
        break;
      case 0xA4: {
        const std::uint32_t third = image_.word(t.pc);
        // The third word is passed even when the event is ignored, or it would be read as the next
        // event.
        t.pc += 1;
        if (t.state == MusicTrack::state_modulation) break;
        // Bits 3 to 7 of word_j become the counter's high byte, and its low three bits the top of
        // the step's low byte. 0x0B gives counter 0x100 and 0x60 in the step; a third word of 1
        // makes that step 0x160.
        t.modulation.counter = static_cast<std::int32_t>((word_j << 5) & 0x1F00);
        t.modulation.step = static_cast<std::int32_t>((third << 8) | ((word_j << 5) & 0xFF));
        t.modulation.phase = 0;
        break;
      }
      case 0xA5:
      case 0xA8:
        t.param_a = h == 0xA5 ? j : clamp_sum(t.param_a, j, 0, 255);
        if (v) v->set_param_a(low_byte(t.param_a));
        break;
      case 0xA6:
      case 0xA7: {
        const std::int32_t fine = h == 0xA6 ? j : wrap(std::int64_t{t.fine} + j);
        t.fine = fine;
        // The slide counts towards the carry: fine 70 with slide 50 makes 120, so the transpose
        // rises by one and fine becomes 20.
        carry_fine(t, wrap(std::int64_t{fine} + t.slide));
        if (v) {
          v->set_fine_pitch(t.fine);
          v->set_note(voice_note(t));
        }
        break;
      }
      // These five operations copy their outcome to result for a later jump to test; the shifts
      // 0xB3 and 0xB4 change the accumulator alone.
      case 0xA9: t.result = t.accumulator = wrap(std::int64_t{t.accumulator} + j); break;
      case 0xAA: t.result = t.accumulator = wrap(std::int64_t{t.accumulator} - j); break;
      case 0xAB: t.result = t.accumulator &= j; break;
      case 0xAC: t.result = t.accumulator |= j; break;
      case 0xAD: t.result = t.accumulator ^= j; break;
      case 0xAE:
      case 0xAF:
        // A jump table that starts at the event's second word: accumulator 0 takes word_j, 2 takes
        // the word at event + 3. 0xAF then adds one, so the next pass takes the next entry.
        t.pc = image_.word(event + 1 + static_cast<std::uint32_t>(t.accumulator));
        if (h == 0xAF) t.result = t.accumulator = wrap(std::int64_t{t.accumulator} + 1);
        break;
      case 0xB0:
        switch (word_j) {
          case 0:
            if (t.state != MusicTrack::state_modulation) t.level = t.accumulator;
            break;
          case 1: t.tempo = t.accumulator; break;
          case 2: t.transpose = t.accumulator; break;
          case 4:
          case 5: t.fine = t.accumulator; break;
          default:
            if (word_j >= 6 && word_j <= 37) set_music_variable(static_cast<int>(word_j - 6), t.accumulator);
            break;
        }
        break;
      case 0xB1:
        switch (word_j) {
          case 0: t.level = wrap(std::int64_t{t.level} + t.accumulator); break;
          case 1: t.tempo = wrap(std::int64_t{t.tempo} + t.accumulator); break;
          case 2: t.transpose = wrap(std::int64_t{t.transpose} + t.accumulator); break;
          case 4: t.fine = wrap(std::int64_t{t.fine} - t.accumulator); break;
          default: break;
        }
        break;
      case 0xB2: t.result = t.accumulator = t.read_source(word_j); break;
      // The mask keeps the shift count below 32, as C++ requires; 33 shifts by one.
      case 0xB3: t.accumulator >>= (word_j & 31); break;
      case 0xB4:
        t.accumulator = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.accumulator) << (word_j & 31));
        break;
      case 0xB5:
      case 0xB6:
      case 0xB7:
      case 0xB8: {
        const std::int32_t s = t.read_source(word_j);
        const bool jump = h == 0xB5 ? s == 0 : h == 0xB6 ? s != 0 : h == 0xB7 ? s >= 0 : s < 0;
        // The third word is the jump target, and it is stepped over when the condition fails.
        t.pc = jump ? image_.word(t.pc) : t.pc + 1;
        break;
      }
      // A comparison: only result changes. With accumulator 5 and a source of 5 it becomes 0, and
      // 0xB5 on source 3 then jumps.
      case 0xB9: t.result = wrap(std::int64_t{t.accumulator} - t.read_source(word_j)); break;
      case 0xBA: t.result = wrap(std::int64_t{t.accumulator} - j); break;
      // The base belongs to the sequencer, so this changes the note lookup of all tracks, not just
      // this one.
      case 0xBC: note_table_base_ = image_.word(word_j); break;
      case 0xBF:
        t.angle = j;
        if (v) v->set_angle(t.angle);
        break;
      case 0xC0:
      case 0xC2:
        t.distance = h == 0xC0 ? j : wrap(std::int64_t{t.distance} + j);
        if (v) v->set_distance(static_cast<float>(t.distance));
        break;
      default: {
        if ((h & 0x80) != 0) break;
        // A note: h is its number, j its length and flags.
        std::int64_t n = h == 0 ? 0 : std::int64_t{h} + t.transpose;
        // Past the built-in table there is no note to play: a rest.
        if (note_table_base_ == 0 && (n < 0 || n >= static_cast<std::int64_t>(builtin_note_table.size())))
          n = 0;
        const std::int32_t value = note_value(static_cast<std::int32_t>(n));
        // Old value minus new, so it must come before t.value is overwritten: 60 to 64 gives -4.
        // It survives below only if pending is set and portamento is not 0.
        t.slide = wrap(std::int64_t{t.value} - value);
        flags_.start = tail && n != 0 && t.pending == 0;
        t.value = value;
        t.note_transpose = t.transpose;
        if (v && n != 0) {
          v->set_note(t.value);
          v->set_fine_pitch(t.fine);
        }
        // A zero second word returns from a call, or ends the track when no call is open. After a
        // return duration is still negative, so reading goes on at the caller.
        if (word_j == 0) {
          if (t.call_depth == 0) return EventsEnd::track_end;
          t.pc = t.calls[static_cast<std::size_t>(--t.call_depth)];
          break;
        }
        const std::int32_t length = note_durations[word_j & 0xF];
        // The low nibble picks the length and 0x40 adds half of it: 2 gives 0x1E0000, 0x42 gives
        // 0x2D0000.
        t.duration = wrap(std::int64_t{t.duration} + length + ((word_j & 0x40) != 0 ? length >> 1 : 0));
        if ((word_j & 0x80) != 0) {
          t.gate = static_cast<std::int32_t>(tie_gate);
        } else {
          // Releases the note four steps early: duration 0xF0000 at tempo 0x1000 gives 0xEC000,
          // and articulation 1 halves that to 0x76000.
          const std::int32_t gate = wrap(std::int64_t{t.duration} - 4 * std::int64_t{t.tempo});
          t.gate = (word_j & 0x30) == 0x10 ? gate >> 1 : gate;
        }
        if (t.pending == 0) {
          t.slide = 0;
          t.articulation = static_cast<std::int32_t>((word_j >> 4) & 3);
        } else if (t.portamento == 0) {
          t.slide = 0;
        }
        if (v) {
          // Articulation 3 adds 40, so the default gain index of 63 becomes 103. t.gain_index
          // itself stays as it was, so offsets do not pile up from note to note.
          const int offset = articulation_gain_offsets[static_cast<std::size_t>(t.articulation)];
          v->set_gain_index(static_cast<std::uint8_t>(clamp_sum(offset, t.gain_index, 0, 127)));
          if (t.modulation.counter != 0) {
            t.modulate(static_cast<int>(word_j & 0xFF));
            v->set_level(t.level);
          }
        }
        // Keeps the tie flag for the next note, which then neither starts the voice anew nor
        // changes the articulation.
        t.pending = static_cast<std::int32_t>(word_j & 0x80);
        break;
      }
    }
  }
  return EventsEnd::note;
}

} // namespace tvl::cgm
