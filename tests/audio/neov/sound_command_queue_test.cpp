// Neovista's command words through the 256-entry ring: voices started, changed and stopped,
// levels, streams and the echo; replies through the 32-entry ring; failing commands dropped.
#include "audio/neov/audio_thread.hpp"
#include "audio/neov/mixer.hpp"
#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/race_state.hpp"
#include "neov_sound_fixture.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace tvl;
using namespace tvl::neov;

// Feeds command words to the queue and checks what they do to the mixer's voices, the volume
// state, the open stream and the replies. run() pushes commands, runs them and delivers replies at
// once, while mix_block() goes through the audio thread's own step, which runs waiting commands
// and then mixes a block. A song needs 0x5520 to select it and 0x5511 to turn streams on, and its
// end reaches music_state only while blocks are mixed. No loader is attached, so a selected stream
// file is opened as its command runs.
SoundCommand command(std::uint16_t word, std::uint16_t a1 = 0, std::uint16_t a2 = 0, std::uint16_t a3 = 0,
                     std::uint16_t a4 = 0) {
  return SoundCommand{word, {a1, a2, a3, a4}, 4};
}

// Starts and 0x5516 carry the voice number from bit 7 up, so voice 3 is 0x0180; this leaves room
// for flags such as 0xC000 to be joined on top.
std::uint16_t voice_word(std::uint16_t v) { return std::uint16_t(v << 7); }

class NeovCommands : public test::NeovSoundTest {
protected:
  // Command word 1 plays sounds[0], word 2 sounds[1] and so on. The four differ in what a start
  // must notice: a plain sound, a loop, a rate of 15625 that sets the half-rate flag, and a loop
  // whose start equals its end.
  void SetUp() override {
    test::write_bank_set(folder());
    std::vector<test::BankSound> sounds(4);
    sounds[0].samples.assign(600, 1000);
    sounds[1].samples = std::vector<std::int16_t>(100, 500);
    sounds[1].loop = std::make_pair(20u, 100u);
    sounds[2].samples.assign(600, 1000);
    sounds[2].sample_rate = 15625;
    sounds[3].samples.assign(50, 7);
    sounds[3].loop = std::make_pair(10u, 10u);
    write_audio("common.bnk", test::write_bank("ASND", sounds).bytes);
    audio_language = 0;
    // The bank files and the language must be in place before this call, which reads them.
    banks_.load_all();
    queue_.set_reply_callback([this](const std::int32_t* word) { replies_.push_back(*word); });
    music_state.song_word = 0;
  }
  // Replies are delivered after the commands have run, so a test finds a command's reply in
  // replies_ as soon as this returns.
  void run(std::initializer_list<SoundCommand> commands) {
    for (const SoundCommand& c : commands) queue_.push(c);
    queue_.run_commands();
    queue_.deliver_replies();
  }
  // The result refers to the mixer's own block and is not a copy, so read it before mixing again.
  const MixBlock& mix_block() {
    AudioThread::mix_block(mixer_, queue_, volume_);
    return mixer_.back_block();
  }

  // The queue is given the mixer's address, so the mixer is declared first and outlives it.
  Mixer mixer_{&volume_, &banks_};
  SoundCommandQueue queue_{&volume_, &mixer_, &banks_};
  std::vector<std::int32_t> replies_;
};

TEST_F(NeovCommands, RingsKeepTheNewestEntries) {
  for (std::uint16_t i = 0; i < 257; ++i) queue_.push(command(0x5507, i));
  EXPECT_EQ(queue_.command_count(), 256u);
  SoundCommand first;
  ASSERT_TRUE(queue_.pop(first));
  EXPECT_EQ(first.args[0], 1) << "the first command pushed is the one lost";

  // Runs the 255 commands left after the pop, so that the next check starts from an empty ring.
  run({});
  run({command(0x5502), command(0x5513, 77)});
  EXPECT_EQ(volume_.music_level, 255) << "0x5502 discards what is still queued";
  for (std::int32_t i = 0; i < 33; ++i) queue_.push_reply(i);
  EXPECT_EQ(queue_.reply_count(), 32u);
  queue_.deliver_replies();
  ASSERT_EQ(replies_.size(), 32u);
  EXPECT_EQ(replies_.front(), 1);
  EXPECT_EQ(replies_.back(), 32);

  replies_.clear();
  // 0x5503 throws away the waiting 5, so only the answers to the two later commands arrive. The
  // echo puts its argument, 0x1234, in the high half of the reply.
  queue_.push_reply(5);
  run({command(0x5503), command(0x5500), command(0x5501, 0x1234)});
  EXPECT_EQ(replies_,
            (std::vector<std::int32_t>{reply_identification, std::int32_t(0x1234'0000 | reply_code_echo)}));
}

TEST_F(NeovCommands, StartChangeAndStopVoices) {
  // A step of 0x4000 is one sample per output frame, giving integer 1 and fraction 0. The flags in
  // 0xC000 become subwoofer-only and fixed game level, and the reply carries the voice number in
  // its high half.
  run({command(1, voice_word(3) | 0xC000, 0x4000, 0xFF80, 0x00FF)});
  const MixerVoice& v3 = mixer_.voice(3);
  EXPECT_EQ(v3.flags, voice_active | voice_subwoofer_only | voice_fixed_game_level);
  EXPECT_EQ(v3.volume, 0xFF80);
  EXPECT_EQ(v3.pan, 0x00FF);
  EXPECT_EQ(v3.step_integer, 1);
  EXPECT_EQ(v3.step_fraction, 0);
  EXPECT_EQ(replies_, (std::vector<std::int32_t>{(3 << 16) | reply_code_voice}));

  // Sounds 2..4: a loop, half rate, and a loop without a sample that plays once.
  run({command(2, voice_word(4), 0x4000), command(3, voice_word(5), 0x4000),
       command(4, voice_word(6), 0x4000)});
  EXPECT_EQ(mixer_.voice(4).flags, voice_active | voice_loop);
  EXPECT_EQ(mixer_.voice(5).flags, voice_active | voice_half_rate);
  EXPECT_EQ(mixer_.voice(5).step_fraction, 0x8000);
  EXPECT_EQ(mixer_.voice(6).flags, voice_active);
  EXPECT_EQ(mixer_.voice(4).bank, 0u);
  EXPECT_EQ(mixer_.voice(4).sound, 1u);
  // Lets the voices play for a block, so the changes that follow reach voices already running.
  mix_block();

  // Only 0x5516 takes its voice shifted by seven bits; 0x5517, 0x5519 and 0x551A take the plain
  // number. For voice 3, 0x6000 is one and a half times 0x4000, hence integer 1 and fraction
  // 0x8000.
  run({command(0x5516, voice_word(5), 0x2000, 0x1122, 0x3344), command(0x5517, 4, 0x5566),
       command(0x5519, 3, 0x6000), command(0x551A, 4)});
  EXPECT_EQ(mixer_.voice(5).volume, 0x1122);
  EXPECT_EQ(mixer_.voice(5).pan, 0x3344);
  EXPECT_EQ(mixer_.voice(5).step_fraction, 0x4000) << "half rate: 0x2000 << 1";
  EXPECT_EQ(mixer_.voice(5).fraction, 0);
  EXPECT_EQ(mixer_.voice(4).volume, 0x5566);
  EXPECT_EQ(mixer_.voice(3).step_integer, 1);
  EXPECT_EQ(mixer_.voice(3).step_fraction, 0x8000);
  // 0x551A only ends the looping; the voice stays active.
  EXPECT_FALSE(mixer_.voice(4).flags & voice_loop);
  EXPECT_TRUE(mixer_.voice(4).flags & voice_active);

  run({command(0x551B, 3)});
  EXPECT_FALSE(mixer_.voice(3).flags & voice_active);
  EXPECT_TRUE(mixer_.voice(5).flags & voice_active);
  // The argument is 0 here, yet voice 5 stops, so 0x551C does not read it as a voice number.
  run({command(0x551C)});
  EXPECT_FALSE(mixer_.voice(5).flags & voice_active);
  run({command(1, voice_word(0), 0x4000), command(0)});
  EXPECT_FALSE(mixer_.voice(0).flags & voice_active) << "word 0 stops every voice";
}

TEST_F(NeovCommands, AVoiceNumberPastSixteenEndsThePass) {
  run({command(1, voice_word(20), 0x4000)});
  EXPECT_EQ(replies_, (std::vector<std::int32_t>{(20 << 16) | reply_code_voice}))
      << "replied, nothing started";
  for (std::size_t v = 0; v < voice_count; ++v) EXPECT_EQ(mixer_.voice(v).flags, 0) << v;

  // The bad command is taken off the ring and ends the pass, leaving the level command queued
  // until the next run.
  run({command(0x5516, voice_word(17)), command(0x5513, 77)});
  EXPECT_EQ(volume_.music_level, 255) << "the command after it waits";
  EXPECT_EQ(queue_.command_count(), 1u);
  run({});
  EXPECT_EQ(volume_.music_level, 77);
  // These words take a plain voice number, and 16 is the first past the last voice.
  for (std::uint16_t word : {0x5517, 0x5519, 0x551A, 0x551B}) {
    run({command(word, 16), command(0x5513, 1)});
    EXPECT_EQ(queue_.command_count(), 1u) << std::hex << word;
    // Drains the level command left waiting, or the next word's count would be off.
    run({});
  }
}

TEST_F(NeovCommands, LevelWordsNeedTheirComplement) {
  // Starts from a gain that a valid level would change, so a refused one shows.
  volume_.game_gain = 0;
  // A level word holds the level in its high byte and that byte's complement in the low one.
  // 0x8080 fails since the complement of 0x80 is 0x7F, which makes 0x807F the valid form.
  run({command(0x5508, 0x7777), command(0x5509, 0x8080)});
  EXPECT_EQ(volume_.level_mode, LevelMode::none);
  EXPECT_EQ(volume_.game_gain, 0);
  run({command(0x5508, std::uint16_t(LevelMode::game)), command(0x5509, 0x807F)});
  EXPECT_EQ(volume_.level_mode, LevelMode::game);
  EXPECT_EQ(volume_.current_level, 128);
  EXPECT_EQ(volume_.game_gain, 2936);
  run({command(0x5508, 0x1234), command(0x550A, 0x40BF)});
  EXPECT_EQ(volume_.level_mode, LevelMode::game) << "an unknown mode word is ignored";
  EXPECT_EQ(volume_.current_level, 128) << "the attract level is not the selected one";
  run({command(0x5508, std::uint16_t(LevelMode::attract)), command(0x550A, 0x40BF)});
  EXPECT_EQ(volume_.current_level, 64);
}

TEST_F(NeovCommands, FailingCommandsAreLoggedAndDropped) {
  test::LogCapture log;
  // Three commands fail in different ways: 0x7FF (2047) is in no bank, song 21 has no file and
  // song 30 is unknown. The level command comes last to show that the pass goes on.
  run({command(0x7FF, voice_word(1), 0x4000), command(0x5520, 21), command(0x5520, 30), command(0x5513, 9)});
  EXPECT_EQ(log.count("Audio:"), 0u) << "the audio thread logs nothing itself";
  // Errors are only counted while commands run; report() writes them to the log, returns how many
  // there were and clears the count.
  EXPECT_EQ(mixer_.errors().report(), 3u);
  EXPECT_EQ(log.count("1 sound command(s) named a sound in no bank, the last sound 2047"), 1u) << log.text();
  EXPECT_EQ(log.count("1 sound command(s) failed, the last 0x5520"), 1u) << "gameover.str does not exist";
  EXPECT_EQ(log.count("the last song 30"), 1u);
  EXPECT_EQ(mixer_.errors().report(), 0u) << "each error is reported once";
  EXPECT_EQ(mixer_.current_stream(), 0);
  EXPECT_EQ(volume_.music_level, 9) << "the commands after a failure still run";
  EXPECT_EQ(mixer_.voice(1).flags, 0);
}

TEST_F(NeovCommands, ASongStartedAsTheLastOneRunsOutKeepsPlaying) {
  write_audio("gameover.str", test::write_stream(std::vector<test::StreamFrame>(300, {1, 1, 1, 1, 1})));
  // The game's side is set by hand, because the commands are pushed directly and not through
  // play_music.
  music_state.current_song = 21;
  music_state.state = music_active | music_started;
  run({command(0x5520, 21), command(0x5511)});
  mix_block();
  // The game starts track 1 before its stream command has reached the board; the old stream
  // then runs out.
  music_state.current_song = 2;
  music_state.state = music_active | music_started | music_looping;
  // The 300 frames run out in this second block, while music_state already names song 2.
  mix_block();
  EXPECT_EQ(music_state.current_song, 2) << "the new song must not be taken for the one that ended";
  EXPECT_EQ(music_state.state, music_active | music_started | music_looping);
}

// The game plays a song again just as its last play runs out: either the game has heard that end
// first, or the end comes in the block the new play's commands reach the board in, after the
// board ran that block's commands. The new play is heard from its start and ends only at its own
// end.
TEST_F(NeovCommands, ASongPlayedAgainAsItsLastPlayRunsOutPlaysToItsOwnEnd) {
  write_audio("gameover.str",
              test::write_stream(std::vector<test::StreamFrame>(300, {1000, 1000, 1000, 1000, 0})));
  // Puts the globals the game's side reads into a known state. With game_sounds_enabled at 0, for
  // one, the sender holds back an ordinary 0x5520.
  sound_reset_active = 0;
  music_state.hold = 0;
  game::game_sounds_enabled = 1;
  for (const bool end_heard_first : {true, false}) {
    SCOPED_TRACE(end_heard_first ? "the end heard first" : "the end in the new play's block");
    // Closes the stream left by the previous pass, so both passes begin with none open.
    run({command(0x5514)});
    music_state.song_word = 0;
    play_music(21, false);
    mix_block();
    if (end_heard_first) {
      mix_block(); // 300 frames end inside the second block read
      ASSERT_EQ(music_state.current_song, 0);
      play_music(21, false);
    } else {
      play_music(21, false);
      mixer_.clear_back_block();
      // Mixes the stream alone, leaving the new play's commands in the ring, so the old play ends
      // while the game already counts on the new one. Both are song 21, so the song number cannot
      // tell them apart.
      mixer_.mix_stream();
      EXPECT_EQ(music_state.current_song, 21) << "the last play's end is not the new play's";
    }
    const MixBlock& again = mix_block();
    EXPECT_NE(again[0], 0) << "heard from its start";
    EXPECT_EQ(music_state.current_song, 21);
    EXPECT_EQ(music_state.state, music_active | music_started);
    // The new play has the full 300 frames again, so its end falls in its own second block.
    mix_block();
    EXPECT_EQ(music_state.current_song, 0) << "the new play's own end reaches the game";
    EXPECT_EQ(music_state.state, music_finished | music_started);
  }
}

TEST_F(NeovCommands, StreamsPlayAtTheMusicLevelAndReportTheirEnd) {
  write_audio("gameover.str",
              test::write_stream(std::vector<test::StreamFrame>(300, {1000, 2000, -1000, 0, 4})));
  music_state.current_song = 21;
  music_state.state = music_active | music_started;
  // Level 0x80 is (16512 x 32767) >> 15 = 16511: 1000 -> 503, 2000 -> 1007, -1000 -> -504.
  run({command(0x5513, 0x80), command(0x5520, 21)});
  const MixBlock& off = mix_block();
  EXPECT_EQ(off[0], 0) << "streams are off until 0x5511";
  run({command(0x5511)});
  EXPECT_EQ(replies_.back(), reply_streams_on);
  const MixBlock& first = mix_block();
  // Frames have five channels, so entries 5 to 9 are the second frame. The shift rounds down,
  // which turns -503.9 into -504.
  EXPECT_EQ((std::array{first[5], first[6], first[7], first[8], first[9]}),
            (std::array<std::int16_t, 5>{503, 1007, -504, 0, 2}));
  // The block mixed with streams off used up no frames; had it done so, the song would have ended
  // by now.
  EXPECT_EQ(music_state.current_song, 21);
  mix_block(); // 300 frames end inside the second block read
  EXPECT_EQ(music_state.current_song, 0) << "the end of a song that does not loop reaches the game";
  EXPECT_EQ(music_state.state, music_finished | music_started);

  // 0x5514 both closes the file and turns streams off, so hearing another song needs 0x5511 again.
  run({command(0x5514)});
  EXPECT_FALSE(banks_.has_stream());
  EXPECT_FALSE(mixer_.streams_enabled());
  run({command(0x5520, 21)});
  EXPECT_TRUE(banks_.has_stream()) << "after the close the same song opens again";
}

TEST_F(NeovCommands, EchoPresetAndSend) {
  // The preset argument counts from one, so 3 picks row 2, and 0 turns the echo off. The right
  // send is 0x2000 halved; the left is 0x9000 without its top bit, halved to 0x0800.
  run({command(0x551D, 3), command(0x551F, 0x9000, 0x2000)});
  EXPECT_EQ(mixer_.echo().state(), EchoState::open);
  EXPECT_EQ(mixer_.echo().preset_row(), 2);
  EXPECT_EQ(mixer_.echo().left_send_target(), 0x0800);
  EXPECT_EQ(mixer_.echo().right_send_target(), 0x1000);
  run({command(0x551D, 0)});
  EXPECT_EQ(mixer_.echo().state(), EchoState::off);
}

} // namespace
