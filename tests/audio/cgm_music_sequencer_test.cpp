// Cragmoor's music sequencer: hand-made event programs in a generated ROM, the part lists of
// track instances with their priorities and voices, and the songs of the music commands.
#include "audio/cgm_board_rig.hpp"

#include "audio/cgm/music_sequencer.hpp"
#include "audio/cgm/sound_timer.hpp"
#include "audio/cgm/voice_bank.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace tvl::cgm;
using tvl::test::BoardRig;
using tvl::test::CgmAudioRomWriter;

// Hand-written programs start here, and the tests place further programs and pointers at fixed
// offsets above it. A longer program must not run into the next offset.
constexpr std::uint32_t code_area = 0xE00000;
// A length-1 note lasts 0x3C0000 tempo units and a length-9 note a sixteenth of that, 0x3C000. At
// this tempo a length-1 note therefore takes 16 steps.
constexpr std::uint32_t one_step = 0x3C000; // tempo that makes a length-9 note last one step
// Event operands are 32-bit words, so negative ones are stored in two's complement: neg(-2) is
// 0xFFFFFFFE.
constexpr std::uint32_t neg(int v) { return static_cast<std::uint32_t>(v); }

// A sequencer of its own over a generated image, without a board around it.
struct SequencerRig {
  explicit SequencerRig(const CgmAudioRomWriter& writer) : image(writer.image()) {}

  // Starts one song of the given tracks.
  void start(int song, std::vector<SongTrackStart> starts) {
    // The list is stored in the rig before the row refers to it, so it outlives this call.
    tracks.push_back(std::move(starts));
    MusicCommandRow row;
    row.type = music_type::start_song;
    row.song = static_cast<std::uint8_t>(song);
    row.tracks = tracks.back();
    seq.start_song(row);
  }
  // Instance indices of a part from the front.
  std::vector<int> part(int p) const {
    std::vector<int> out;
    // A negative index ends the chain, and part_front gives one for an empty part, which yields an
    // empty vector.
    for (int i = seq.part_front(p); i >= 0; i = seq.track(i).link) out.push_back(i);
    return out;
  }
  // The part must not be empty. An ended track stays in its list until the following step, so its
  // song_id of -1 can still be read here.
  const MusicTrack& front(int p) const { return seq.track(seq.part_front(p)); }
  // Counts voices, not instances: several instances in one part share a voice and add one.
  int allocated() {
    int n = 0;
    for (int i = 0; i < VoiceBank::voice_count; ++i) n += voices[i].allocated != 0;
    return n;
  }

  AudioRomImage image;
  VoiceBank voices;
  SoundTimer timer;
  // Built from the three members above, so it has to be declared after them.
  MusicSequencer seq{image, voices, timer};
  // When the outer vector grows, the inner vectors are moved and their heap buffers stay in place,
  // so a view of an earlier list remains valid.
  std::vector<std::vector<SongTrackStart>> tracks;
};

// Each case runs its events and then one note within a single step. The default tempo of 0x1000 is
// far too slow for that note to end, so the checks see the state just after the note was struck.
TEST(CgmMusicSequencer, EventsSetTheTrackAndItsVoice) {
  using Check = std::function<void(const MusicTrack&, const Voice&)>;
  struct Case {
    const char* name;
    std::vector<std::uint32_t> events; // run before one note 60 of length 9
    Check check;
  };
  constexpr std::uint32_t note_table = code_area + 0x800;
  const std::vector<Case> cases = {
      {"tempo", {0x80, 0x2000, 0x81, 0x10}, [](auto& t, auto&) { EXPECT_EQ(t.tempo, 0x2010); }},
      {"level",
       {0x82, 250, 0x83, 10},
       [](auto& t, auto& v) {
         // 250 + 10 is held at the upper limit of 255.
         EXPECT_EQ(t.level, 255);
         EXPECT_EQ(v.level, 255);
       }},
      {"transpose",
       {0x84, 5, 0x85, neg(-2)},
       [](auto& t, auto& v) {
         // 5 - 2 = 3 moves note 60 to entry 63. Without transposition entry 60 gives 71.
         EXPECT_EQ(t.transpose, 3);
         EXPECT_EQ(t.value, 74); // built-in entry 63
         EXPECT_EQ(v.note, 74);
       }},
      {"angle",
       {0x9C, 10, 0x9C, 5},
       [](auto& t, auto& v) {
         EXPECT_EQ(t.angle, 15);
         EXPECT_EQ(v.angle, 15);
       }},
      {"angle and distance",
       {0xBF, 300, 0xC0, 7, 0xC2, 3},
       [](auto& t, auto& v) {
         // The two distance events add up: 7 + 3 = 10. The track keeps an integer and the voice a
         // float.
         EXPECT_EQ(v.angle, 300);
         EXPECT_EQ(t.distance, 10);
         EXPECT_FLOAT_EQ(v.distance, 10.0f);
       }},
      {"record", {0x9D, 42}, [](auto&, auto& v) { EXPECT_EQ(v.record, 42); }},
      {"parameters",
       {0x9F, 250, 0xA0, 10, 0xA5, 10, 0xA8, neg(-20)},
       [](auto& t, auto& v) {
         // Both parameters stay within 0 to 255: 250 + 10 stops at 255 and 10 - 20 at 0.
         EXPECT_EQ(t.param_b, 255);
         EXPECT_EQ(v.param_b, 255);
         EXPECT_EQ(t.param_a, 0);
         EXPECT_EQ(v.param_a, 0);
       }},
      {"gain index",
       {0xA2, 100, 0xA3, 50},
       [](auto& t, auto& v) {
         // 100 + 50 stops at 127, the upper limit of the gain index.
         EXPECT_EQ(t.gain_index, 127);
         EXPECT_EQ(v.gain_index, 127);
       }},
      {"fine pitch carries up",
       {0xA6, 90, 0xA7, 20},
       [](auto& t, auto& v) {
         // A hundred fine units make one transpose step: 90 + 20 = 110 leaves 10 and carries 1, so
         // the note uses entry 61.
         EXPECT_EQ(t.fine, 10);
         EXPECT_EQ(t.transpose, 1);
         EXPECT_EQ(v.fine_pitch, 10);
         EXPECT_EQ(v.note, 72);
       }},
      {"fine pitch carries down",
       {0xA6, neg(-5)},
       [](auto& t, auto&) {
         // Fine pitch is kept in 0 to 99, so -5 borrows one transpose step and becomes 95.
         EXPECT_EQ(t.fine, 95);
         EXPECT_EQ(t.transpose, -1);
       }},
      {"accumulator",
       {0xA9, 7, 0xAA, 2, 0xAB, 6, 0xAC, 8, 0xAD, 1},
       [](auto& t, auto&) {
         EXPECT_EQ(t.accumulator, 13);
         EXPECT_EQ(t.result, 13);
       }},
      {"stores",
       {0xA9, 9, 0xB0, 2, 0xB0, 7, 0xB0, 0, 0xB0, 4},
       [](auto& t, auto&) {
         // The operand of 0xB0 picks the target: 2 is the transposition, 7 music variable 1, 0 the
         // level and 4 the fine pitch. Later tests use 6, music variable 0, to carry a result out
         // of a track.
         EXPECT_EQ(t.transpose, 9);
         EXPECT_EQ(music_variable(1), 9);
         EXPECT_EQ(t.level, 9);
         EXPECT_EQ(t.fine, 9);
       }},
      {"adds",
       {0xA9, 4, 0xB1, 0, 0xB1, 1, 0xB1, 4},
       [](auto& t, auto&) {
         // Level and tempo go up by 4 from their defaults of 0 and 0x1000. The fine target goes
         // down instead, and unlike after 0xA6 it is not brought back into 0 to 99.
         EXPECT_EQ(t.level, 4);
         EXPECT_EQ(t.tempo, 0x1004);
         EXPECT_EQ(t.fine, -4);
       }},
      {"sources",
       {0x82, 33, 0xB2, 0, 0xB9, 7, 0xBA, 3},
       [](auto& t, auto&) {
         // Source 0 is the level, loaded here as 33. Compares write only the result and leave the
         // accumulator alone.
         EXPECT_EQ(t.accumulator, 33);
         EXPECT_EQ(t.result, 30) << "33 - 3, the last compare";
       }},
      {"compare with a source", {0xA9, 10, 0xB9, 254}, [](auto& t, auto&) { EXPECT_EQ(t.result, 0); }},
      {"shifts", {0xA9, neg(-16), 0xB3, 2, 0xB4, 3}, [](auto& t, auto&) { EXPECT_EQ(t.accumulator, -32); }},
      {"note table",
       {0xBC, note_table},
       [](auto& t, auto& v) {
         EXPECT_EQ(t.value, 1234);
         EXPECT_EQ(v.note, 1234);
       }},
      {"no-ops",
       {0x96, 1, 0x9E, 1, 0xBB, 1, 0xBD, 1, 0xFE, 1},
       [](auto& t, auto&) { EXPECT_EQ(t.value, 71); }},
      {"portamento", {0x8C, 1}, [](auto& t, auto&) { EXPECT_EQ(t.portamento, 1); }},
      {"modulation mode",
       {0x97, 0},
       [](auto& t, auto& v) {
         EXPECT_EQ(t.state, MusicTrack::state_modulation);
         // Length 9 steps the counter by 16 and the level by 0xD000 x 16 >> 8 >> 8.
         EXPECT_EQ(t.modulation.counter, 0x1F0);
         // The level starts at 0, so it shows the increment itself: 0xD000 x 16 = 0xD0000, and
         // shifted right by 16 that is 13.
         EXPECT_EQ(t.level, 13);
         EXPECT_EQ(v.level, 13);
       }},
      {"modulation",
       {0xA4, 0x48, 0xFF},
       [](auto& t, auto&) {
         // The counter was 0x900 before the note took 16 from it. The step 0xFF00 x 16 >> 8 is
         // 0xFF0: its upper part, 15, goes to the level and the low byte 0xF0 stays as the phase.
         EXPECT_EQ(t.modulation.counter, 0x8F0);
         EXPECT_EQ(t.modulation.step, 0xFF00);
         EXPECT_EQ(t.modulation.phase, 0xF0);
         EXPECT_EQ(t.level, 15);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new ROM and rig per case keep tracks and voices apart. Music variables belong to neither,
    // so a case that checks one must set it itself.
    CgmAudioRomWriter writer;
    std::uint32_t a = code_area;
    for (std::uint32_t w : c.events) writer.at(a++) = w;
    writer.put_words(a, {60, 9});
    // 0xBC takes the address of a word that in turn holds the table's address, hence the pointer
    // in front of the table. Entry 60 is then used as it stands.
    writer.put_words(note_table, {note_table + 4});
    writer.at(note_table + 4 + 60) = 1234;
    SequencerRig rig(writer);
    // A start lists the program address, the priority and the part.
    rig.start(1, {{code_area, 100, 0}});
    rig.seq.step();
    const MusicTrack& t = rig.front(0);
    EXPECT_EQ(t.pc, a + 2) << "every event read, the three-word one too";
    EXPECT_EQ(t.song_id, 1);
    c.check(t, *t.voice);
  }
}

// A program from code_area; a tempo of one step per length-9 note comes first.
SequencerRig& run(SequencerRig& rig, int steps) {
  for (int k = 0; k < steps; ++k) rig.seq.step();
  return rig;
}

// The first track counts a loop of three passes, the second loops without end. Each pass adds 1 to
// the accumulator and plays a one-step note, so the accumulator equals the number of passes begun.
TEST(CgmMusicSequencer, LoopsRepeatTheirBodies) {
  CgmAudioRomWriter writer;
  // put_words returns the address after its last word, where the second program is placed.
  const std::uint32_t counted =
      writer.put_words(code_area, {0x80, one_step, 0x8E, 3, 0xA9, 1, 60, 9, 0x8F, 0, 0xB0, 6, 0, 0});
  // For ever, and a loop end with no loop open.
  writer.put_words(counted, {0x80, one_step, 0x8F, 0, 0x8E, 0, 0xA9, 1, 60, 9, 0x8F, 0});
  SequencerRig rig(writer);
  rig.start(1, {{code_area, 100, 0}, {counted, 100, 1}});
  for (int k = 1; k <= 3; ++k) {
    rig.seq.step();
    EXPECT_EQ(rig.front(0).accumulator, k);
    EXPECT_EQ(rig.front(0).loop_depth, 1);
  }
  // The voice is taken while the track is still in its part, because the list is empty two steps
  // later.
  const Voice& voice = *rig.front(0).voice;
  // The fourth step finds the loop used up, stores the count and reads the empty note, all before
  // it returns.
  rig.seq.step();
  EXPECT_EQ(music_variable(0), 3) << "the body ran three times";
  EXPECT_EQ(rig.front(0).song_id, -1) << "the note of length 0 at top level ends the track";
  EXPECT_EQ(voice.status, 0);
  EXPECT_EQ(voice.level, 0);
  rig.seq.step();
  EXPECT_EQ(rig.seq.part_front(0), -1);
  EXPECT_EQ(voice.allocated, 0u) << "the part's last instance frees its voice";

  run(rig, 20);
  // 3 + 1 + 1 + 20 steps have run, one pass each. The unmatched loop end at the start was skipped.
  EXPECT_EQ(rig.front(1).accumulator, 25);
  EXPECT_EQ(rig.front(1).loop_depth, 1);
  EXPECT_EQ(rig.seq.free_count(), MusicSequencer::track_count - 1);
}

// Everything up to note 60 happens in one step, since calls, returns and empty notes take no time.
TEST(CgmMusicSequencer, CallsNestFiveDeepAndReturnOnAnEmptyNote) {
  CgmAudioRomWriter writer;
  constexpr std::uint32_t sub = code_area + 0x100;
  constexpr std::uint32_t pointer = code_area + 0x200;
  // 0x8D names a word that holds the target address, not the target itself.
  writer.put_words(pointer, {sub});
  writer.put_words(code_area, {0x80, one_step, 0x8D, pointer, 0xB0, 6, 60, 9});
  // The subroutine counts and calls itself; the sixth call is not pushed and does not jump.
  writer.put_words(sub, {0xA9, 1, 0x8D, pointer, 0, 0});
  SequencerRig rig(writer);
  rig.start(1, {{code_area, 100, 0}});
  rig.seq.step();
  const MusicTrack& t = rig.front(0);
  EXPECT_EQ(t.accumulator, 5);
  EXPECT_EQ(music_variable(0), 5);
  EXPECT_EQ(t.call_depth, 0);
  EXPECT_EQ(t.value, 71);
  EXPECT_EQ(t.song_id, 1);
}

TEST(CgmMusicSequencer, JumpsFollowTheirConditions) {
  CgmAudioRomWriter writer;
  constexpr std::uint32_t a = code_area;
  constexpr std::uint32_t bad = a + 0x80;
  constexpr std::uint32_t table_target = a + 0x40;
  constexpr std::uint32_t ok = a + 0x60;
  // Operand 254 of the conditional jumps stands for the accumulator.
  writer.put_words(a, {0x80, one_step, 0xB5, 254, a + 10, // accumulator 0: jumps to a + 10
                       0xA9, 100, 0, 0,                   // skipped
                       0,                                 // a + 9, padding
                       0xB6, 254, bad,                    // a + 10: not taken
                       0xA9, 2,                           // accumulator 2
                       0xAF, 0, 0, table_target});        // jump table: entry 2
  // The accumulator is 3 here: 0xB8 does not jump and 0xB7 does.
  writer.put_words(table_target, {0xB8, 254, bad, 0xB7, 254, ok});
  // A wrong turn adds 1000 and rejoins the normal path, so it shows up as a wrong variable and not
  // as a track that runs astray.
  writer.put_words(bad, {0xA9, 1000, 0x99, ok});
  writer.put_words(ok, {0xB0, 6, 60, 9});
  SequencerRig rig(writer);
  rig.start(1, {{a, 100, 0}});
  rig.seq.step();
  EXPECT_EQ(music_variable(0), 3) << "2, then the jump table's increment";
  // The program at ok is four words long, and its note has been read.
  EXPECT_EQ(rig.front(0).pc, ok + 4);
}

// Four tracks in separate parts run side by side, so one sequence of steps covers the gate, the
// tie, the slide and the rest.
TEST(CgmMusicSequencer, NotesGateTieAndSlide) {
  CgmAudioRomWriter writer;
  constexpr std::uint32_t gated = code_area;
  constexpr std::uint32_t tied = code_area + 0x40;
  constexpr std::uint32_t glide = code_area + 0x80;
  constexpr std::uint32_t past_table = code_area + 0xC0;
  // Length 1 lasts 16 steps; the gate closes four steps before its end.
  writer.put_words(gated, {0x80, one_step, 60, 1, 62, 9});
  // Bit 7 of the length marks a tie: 0x81 is length 1 and 0x89 length 9, each tied to the next
  // note.
  writer.put_words(tied, {0x80, one_step, 60, 0x81, 62, 9});
  // Tied into a second note: with portamento the slide stays (quartered once by the step).
  writer.put_words(glide, {0x80, one_step, 0x8C, 1, 60, 0x89, 64, 9});
  writer.put_words(past_table, {0x80, one_step, 200, 9});
  SequencerRig rig(writer);
  rig.start(1, {{gated, 100, 0}, {tied, 100, 1}, {glide, 100, 2}, {past_table, 100, 3}});
  rig.seq.step();
  const Voice& gv = *rig.front(0).voice;
  const Voice& tv = *rig.front(1).voice;
  EXPECT_EQ(gv.status, 3);
  EXPECT_EQ(gv.note, 71);
  EXPECT_EQ(tv.status, 3);
  EXPECT_EQ(rig.front(3).value, 0) << "a note past the built-in table rests";
  EXPECT_EQ(rig.front(3).voice->status, 0);

  // Cleared so that the check below sees only what the second step sets. It goes through the voice
  // bank because front gives read-only access.
  rig.voices[static_cast<int>(rig.front(2).voice->index)].change_bits = 0;
  rig.seq.step();
  const MusicTrack& g = rig.front(2);
  EXPECT_EQ(g.value, 75);
  // 71 - 75 = -4 is the distance back to the old note, and a quarter of it is left after this
  // step.
  EXPECT_EQ(g.slide, -1) << "71 - 75, quartered";
  EXPECT_EQ(g.voice->note, 75);
  EXPECT_NE(g.voice->change_bits & change::note, change::note) << "a tied note is not struck again";

  int released_at = 0;
  // Two steps have already run, so k is the number of the current step. The loop ends at the
  // release or with the note's last step.
  for (int k = 3; k <= 16 && released_at == 0; ++k) {
    rig.seq.step();
    if (gv.status == 0) released_at = k;
    EXPECT_EQ(tv.status, 3) << "the tie holds";
  }
  // The note covers steps 1 to 16, and closing four steps early makes step 13 the first silent
  // one.
  EXPECT_EQ(released_at, 13);
  // Steps 14 to 16 finish the note in silence; step 17 reads the next one.
  run(rig, 3);
  EXPECT_EQ(gv.status, 0);
  rig.seq.step();
  EXPECT_EQ(gv.status, 3) << "the next note strikes";
  EXPECT_EQ(gv.note, 73);
}

// The modulation counter starts at 0x200, so two whole notes of 0x100 use it up and the track ends
// by itself.
TEST(CgmMusicSequencer, ModulationFadesAndEndsTheTrack) {
  CgmAudioRomWriter writer;
  // Length 1 (a whole counter step of 256) at a tempo of one step per whole note.
  writer.put_words(code_area, {0x80, 0x3C0000, 0x97, 0, 60, 1, 0x82, 50, 60, 1, 60, 1});
  SequencerRig rig(writer);
  rig.start(1, {{code_area, 100, 0}});
  rig.seq.step();
  // 0xD000 x 256 >> 16 = 0xD0 is added to a level of 0.
  EXPECT_EQ(rig.front(0).level, 0xD0);
  EXPECT_EQ(rig.front(0).modulation.counter, 0x100);
  rig.seq.step();
  EXPECT_EQ(rig.seq.current_priority(), 0) << "a level event ends the step while modulating";
  EXPECT_EQ(rig.front(0).level, 0xD0);
  rig.seq.step();
  // 0xD0 + 0xD0 = 0x1A0 is held at 255, and the counter reaches 0 with this note.
  EXPECT_EQ(rig.front(0).level, 255);
  EXPECT_EQ(rig.front(0).modulation.counter, 0);
  rig.seq.step();
  // The program still has a third note, so the end comes from the spent counter and not from the
  // empty words behind the program.
  EXPECT_EQ(rig.front(0).song_id, -1);
}

TEST(CgmMusicSequencer, RunawayTrackIsEnded) {
  CgmAudioRomWriter writer;
  writer.put_words(code_area, {0x99, code_area});
  SequencerRig rig(writer);
  rig.start(1, {{code_area, 100, 0}});
  // That this call returns is half the test: the program jumps to itself and never reaches a note,
  // so the sequencer has to give up on its own.
  rig.seq.step();
  EXPECT_EQ(rig.front(0).song_id, -1);
}

// A part lists its instances by rising priority, taken without bit 7, and a newcomer goes behind
// its equals. The tail is the one that is heard.
TEST(CgmMusicSequencer, PartsOrderInstancesByPriorityAndShareOneVoice) {
  CgmAudioRomWriter writer;
  writer.put_words(code_area, {60, 1});
  SequencerRig rig(writer);
  rig.start(1, {{code_area, 100, 2}});
  const Voice* voice = rig.front(2).voice;
  rig.start(2, {{code_area, 50, 2}});
  rig.start(3, {{code_area, 120, 2}});
  rig.start(4, {{code_area, 100, 2}});
  rig.start(5, {{code_area, 200, 2}}); // 200 & 0x7F = 72
  auto songs = [&] {
    std::vector<int> s;
    for (int i : rig.part(2)) s.push_back(rig.seq.track(i).song_id);
    return s;
  };
  // The priorities in this order are 50, 72, 100, 100 and 120.
  EXPECT_EQ(songs(), (std::vector<int>{2, 5, 1, 4, 3}));
  for (int i : rig.part(2)) EXPECT_EQ(rig.seq.track(i).voice, voice);
  EXPECT_EQ(rig.allocated(), 1);
  // The voice carries the unmasked priority of the latest start, not the 120 of the tail.
  EXPECT_EQ(voice->sound_number, 200);

  // The same song again takes its old instance's place, whatever its priority.
  rig.start(1, {{code_area, 10, 2}});
  // By its new priority of 10, song 1 would have moved to the front.
  EXPECT_EQ(songs(), (std::vector<int>{2, 5, 1, 4, 3}));
  EXPECT_EQ(rig.seq.free_count(), MusicSequencer::track_count - 5);

  // Only the tail programs and plays the voice.
  rig.seq.step();
  EXPECT_EQ(voice->status, 3);
  EXPECT_EQ(rig.seq.track(rig.part(2).back()).pending, 0);
  EXPECT_EQ(rig.seq.track(rig.part(2).front()).pending, 0) << "its first note cleared it";

  // A stop marks every instance of the song; they end at the next step and leave at the one after.
  rig.start(7, {{code_area, 100, 4}, {code_area, 100, 5}});
  SoundCommand c;
  c.code = 6; // stops the song of code 5 (song 3)
  rig.seq.run_command(c);
  EXPECT_EQ(rig.seq.track(rig.part(2).back()).state, MusicTrack::state_stop);
  rig.seq.step();
  EXPECT_EQ(rig.seq.track(rig.part(2).back()).song_id, -1);
  // The tail that ended silences the voice, even though four other instances still share it.
  EXPECT_EQ(voice->status, 0);
  rig.seq.step();
  EXPECT_EQ(songs(), (std::vector<int>{2, 5, 1, 4}));
  // The voice stays allocated until the last instance leaves the part.
  EXPECT_EQ(voice->allocated, 1u);
}

// 16 + 8 starts use up the 24 track instances. From then on a new track has to take over the front
// instance of its own part or is dropped.
TEST(CgmMusicSequencer, FullPoolAndBankLimitNewTracks) {
  CgmAudioRomWriter writer;
  writer.put_words(code_area, {60, 1});
  SequencerRig rig(writer);
  // Parts 0..15 one instance each (every voice taken), and 8 more in part 0.
  for (int p = 0; p < 16; ++p)
    rig.start(p + 1,
              {{code_area, static_cast<std::uint8_t>(p == 3 ? 0x90 : 60), static_cast<std::uint8_t>(p)}});
  for (int k = 0; k < 8; ++k) rig.start(20 + k, {{code_area, 60, 0}});
  EXPECT_EQ(rig.seq.free_count(), 0);
  EXPECT_EQ(rig.allocated(), 16);

  // The lowest instance gives way only when its priority has bit 7 clear and is at least the new one.
  rig.start(40, {{code_area, 61, 1}});
  // 61 is above the 60 already there, so the start is refused.
  EXPECT_EQ(rig.front(1).song_id, 2);
  rig.start(40, {{code_area, 10, 3}});
  // Even the low priority 10 fails here, because the instance in part 3 has bit 7 set (0x90).
  EXPECT_EQ(rig.front(3).song_id, 4);
  // Taking a part's only instance passes its voice on.
  Voice* voice = rig.front(5).voice;
  rig.start(41, {{code_area, 60, 5}, {code_area, 60, 6}});
  EXPECT_EQ(rig.front(5).song_id, 41);
  // Equal priorities, 60 against 60, are enough for a takeover.
  EXPECT_EQ(rig.front(5).voice, voice);
  EXPECT_EQ(rig.allocated(), 16);
  EXPECT_EQ(rig.front(6).song_id, 41) << "part 6's only instance too";
  EXPECT_EQ(rig.seq.free_count(), 0);

  // With no free voice a start into an empty part gives its instance back and stops.
  rig.seq.reset();
  // Sixteen allocations fill the bank whatever the reset left in it.
  for (int k = 0; k < 16; ++k) rig.voices.allocate();
  // The first track fails for lack of a voice, and the second is not tried after it.
  rig.start(50, {{code_area, 60, 0}, {code_area, 60, 1}});
  EXPECT_EQ(rig.seq.part_front(0), -1);
  EXPECT_EQ(rig.seq.part_front(1), -1);
  EXPECT_EQ(rig.seq.free_count(), MusicSequencer::track_count);
}

// Every music call on a board: songs start their tracks where the tables say, stops end them,
// and the variable rows set music variable 0.
TEST(CgmMusicSequencer, EveryMusicCommandDoesWhatItsRowSays) {
  // The music command's code, the song it starts, its number of tracks, and the program address
  // and priority of the track at the front of the given part.
  struct Song {
    int code, song, tracks;
    std::uint32_t first;
    int priority, part;
  };
  std::vector<Song> songs = {
      {3, 1, 4, 0xEF9D3B, 200, 1},   {4, 2, 1, 0xEFB39D, 63, 0},    {5, 3, 9, 0xEF99EA, 245, 1},
      {7, 4, 1, 0xEFAF9D, 30, 1},    {9, 5, 1, 0xEF9700, 249, 8},   {11, 6, 5, 0xEF9A8E, 200, 1},
      {13, 7, 1, 0xEFB3BD, 30, 1},   {15, 8, 5, 0xEF971A, 245, 5},  {17, 9, 5, 0xEFAFED, 249, 10},
      {18, 10, 2, 0xEFB40F, 220, 1}, {20, 11, 2, 0xEFB453, 249, 3}, {22, 12, 2, 0xEFB485, 30, 11},
      {25, 13, 4, 0xEFB0C1, 195, 1}, {27, 14, 3, 0xEFA0E5, 195, 1}, {29, 15, 4, 0xEF9D3B, 195, 1},
      {31, 16, 5, 0xEFA35D, 195, 1}, {33, 17, 5, 0xEFA59B, 195, 1}, {35, 18, 4, 0xEFB4B1, 195, 1},
      {37, 19, 6, 0xEFB92F, 200, 1}, {40, 20, 2, 0xEFBBD5, 249, 8}, {41, 21, 5, 0xEFBC0D, 100, 1},
      {61, 40, 5, 0xEFC339, 200, 1}, {65, 41, 2, 0xEFC79D, 249, 8}, {66, 42, 9, 0xEFC7D1, 245, 1},
      {68, 43, 3, 0xEFC897, 249, 8}};
  // Songs 22 to 39 have one track each, with programs 0x1E words apart: song 23 is code 44 and
  // begins at 0xEFC13B.
  for (int s = 22; s <= 39; ++s)
    songs.push_back(
        {s + 21, s, 1, 0xEFC11Du + 0x1Eu * static_cast<std::uint32_t>(s - 22), s <= 30 ? 255 : 230, 1});
  // Pairs of stop code and start code; each stop is one above its start.
  const std::vector<std::pair<int, int>> stops = {
      {6, 5},   {8, 7},   {10, 9},  {12, 11}, {14, 13}, {16, 15}, {19, 18}, {21, 20}, {23, 22}, {26, 25},
      {28, 27}, {30, 29}, {32, 31}, {34, 33}, {36, 35}, {38, 37}, {42, 41}, {62, 61}, {67, 66}};
  const std::vector<int> variables = {24, 39, 63, 64};

  CgmAudioRomWriter writer;
  // Every track of the song area holds long notes, so started tracks stay.
  for (std::uint32_t a = 0xEF9700; a < AudioRomImage::voice_gains_address; ++a) writer.at(a) = 1;
  BoardRig rig(writer);
  const MusicSequencer& seq = rig.board.sequencer();
  // Inverts the call table: music command code to call number. Since real calls have bit 15 set, 0
  // means that no call leads to the code.
  std::array<int, music_command_count> call_of{};
  for (int c = 0; c < 256; ++c)
    if (sound_call_table[static_cast<std::size_t>(c)].handler == handler_id::music)
      call_of[sound_call_table[static_cast<std::size_t>(c)].code] = 0x8000 | c;
  for (int code = 3; code < music_command_count; ++code)
    EXPECT_NE(call_of[static_cast<std::size_t>(code)], 0) << code;
  // Includes tracks that have ended but not yet left their part; they have song_id -1.
  auto playing = [&] {
    std::vector<const MusicTrack*> out;
    for (int p = 0; p < MusicSequencer::part_count; ++p)
      for (int i = seq.part_front(p); i >= 0; i = seq.track(i).link) out.push_back(&seq.track(i));
    return out;
  };
  auto send = [&](int code) {
    rig.send(static_cast<std::uint16_t>(call_of[static_cast<std::size_t>(code)]));
  };

  for (const Song& s : songs) {
    SCOPED_TRACE(s.song);
    // The call clears the previous song, as the exact track count below requires.
    rig.send(0x8000);
    send(s.code);
    const auto tracks = playing();
    ASSERT_EQ(static_cast<int>(tracks.size()), s.tracks);
    for (const MusicTrack* t : tracks) EXPECT_EQ(t->song_id, s.song);
    const MusicTrack& first = seq.track(seq.part_front(s.part));
    // When send returns, the two words of the first note have been read.
    EXPECT_EQ(first.pc, s.first + 2);
    EXPECT_EQ(first.priority, s.priority);
  }
  for (auto [stop, start] : stops) {
    SCOPED_TRACE(stop);
    rig.send(0x8000);
    send(start);
    send(stop);
    for (const MusicTrack* t : playing()) EXPECT_EQ(t->song_id, -1);
  }
  for (int code : variables) {
    // Music variables outlive songs, so a 1 left by the previous row would hide a row that does
    // nothing.
    set_music_variable(0, 0);
    send(code);
    EXPECT_EQ(music_variable(0), 1) << code;
  }
}

TEST(CgmMusicSequencer, ASongFromTheTablePlaysItsParts) {
  CgmAudioRomWriter writer;
  std::vector<std::int16_t> tone;
  // A square wave of 64 samples per period. 512 samples are eight full periods, so the loop joins
  // without a jump.
  for (int i = 0; i < 512; ++i) tone.push_back(static_cast<std::int16_t>(i % 64 < 32 ? 8000 : -8000));
  const std::uint32_t base = writer.add_samples16(tone);
  writer.set_record(1, {.format = 1, .sample_base = base, .end = 512, .loop_start = 0, .loop_end = 512});
  // Song 1 (call 0x8003): its four tracks in parts 1 to 4, each on its own note.
  const std::uint32_t starts[] = {0xEF9D3B, 0xEF9DCB, 0xEF9E63, 0xEF9EFB};
  for (std::uint32_t p = 0; p < 4; ++p)
    writer.put_words(starts[p], {0x9D, 1, 0x82, 200, 0xA2, 100, 60 + p, 1, 0, 0});
  BoardRig rig(writer);
  rig.send(0x8003);
  // block returns what was rendered before it and then renders the next one, so the first result
  // is dropped.
  rig.block();
  const auto out = rig.block();
  float energy = 0.0f;
  // Squares are summed because the positive and negative halves of the wave would cancel out.
  for (float v : out) energy += v * v;
  EXPECT_GT(energy, 0.0f);
  const MusicSequencer& seq = rig.board.sequencer();
  const std::uint8_t priorities[] = {200, 120, 80, 160};
  for (int p = 1; p <= 4; ++p) {
    const Voice& v = *seq.track(seq.part_front(p)).voice;
    EXPECT_NE(v.status, 0) << p;
    // Part p plays note 59 + p, and the built-in table adds 11 there.
    EXPECT_EQ(v.note, 70 + p) << p;
    EXPECT_EQ(v.record, 1);
    EXPECT_EQ(v.level, 200);
    EXPECT_EQ(v.sound_number, priorities[p - 1]);
  }
}

} // namespace
