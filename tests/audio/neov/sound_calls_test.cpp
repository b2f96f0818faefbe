// The newer game's sound calls: what each call sends through the sender, its word-count and
// sounds-disabled filter, attribute volumes, announcements and master levels.
#include "core/settings_records.hpp"
#include "audio/neov/master_volume.hpp"
#include "audio/neov/sound_calls.hpp"
#include "sound_call_fixture.hpp"

namespace {

using namespace tvl;
using namespace tvl::neov;
using test::SentCommand;

// Plays calls, handles and raw words through the sender and compares what comes out. A start
// carries the sound's word, its voice from bit 7 up with flags above it, a step of 0x4000, main
// and subwoofer volumes in one word, and the pan. Main volumes go out at three quarters, so a full
// 255 appears as 0xBF. Reading sent() also empties it, which is why a bare sent() stands before
// steps that check only later commands.
class NeovSoundCalls : public test::SoundCallTest {};

TEST_F(NeovSoundCalls, CallsSendTheStartsOfTheirBanksAndVoices) {
  struct Case {
    SoundCall call;
    std::vector<SentCommand> expected;
  };
  const std::vector<Case> cases = {
      // Common row 0: main 213 taken at three quarters, no subwoofer.
      {0, {{{1, 0x0000, 0x4000, 0x9F00, 0x7F7F}}}},
      // 26 also starts 63; both carry the fixed game level.
      {26, {{{27, 0x4000, 0x4000, 0xBF95, 0x7F7F}}, {{64, 0x4080, 0x4000, 0x9000, 0x7F7F}}}},
      {25, {{{26, 0x4000, 0x4000, 0xBF95, 0x7F7F}}}},
      // The language bank starts at sound 81.
      {0x1003, {{{84, 0x0000, 0x4000, 0xBF00, 0x7F7F}}}},
      // Banks 2-7 have no rows: full main and subwoofer.
      {0x2005, {{{121, 0x0000, 0x4000, 0xBFFF, 0x7F7F}}}},
      {0x7000, {{{136, 0x0000, 0x4000, 0xBFFF, 0x7F7F}}}},
      // Calls without a meaning and announcements outside the two ranges.
      {-2, {}},
      {-20, {}},
      {-40, {}},
      {-48, {}},
  };
  for (const Case& c : cases) {
    // A fresh set-up for each case makes its first sound take voice 0 again, which the expected
    // second words count on.
    SetUp();
    play_sound_call(c.call);
    EXPECT_EQ(sent(), c.expected) << "call " << c.call;
  }
}

TEST_F(NeovSoundCalls, PriorityFifteenForCallsTwentyFiveAndTwentySix) {
  play_sound_call(26);
  EXPECT_EQ(voice_record(0).priority, 15);
  // Call 63 is started by 26 itself, in the next voice, and takes over its priority of 15.
  EXPECT_EQ(voice_record(1).call, 63);
  EXPECT_EQ(voice_record(1).priority, 15);
  play_sound_call(3);
  EXPECT_EQ(voice_record(2).priority, 0);
}

TEST_F(NeovSoundCalls, StopRequestStopsTheIndexInEveryBankAndMinusOneStopsAll) {
  play_sound_call(12);
  play_sound_call(0x1000 | 12);
  play_sound_call(13);
  sent();
  // Bit 0x8000 asks for a stop. Index 12 plays from the common bank in voice 0 and from the
  // language bank in voice 1, so both stop while 13 in voice 2 plays on.
  play_sound_call(0x8000 | 12);
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x551B, 0}}, {{0x551B, 1}}}));
  EXPECT_EQ(active_voice_count(), 1u);
  play_sound_call(-1);
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x551B, 2}}}));
  EXPECT_EQ(active_voice_count(), 0u);
}

TEST_F(NeovSoundCalls, AttributeVolumeCombinesRequestsWithTheRow) {
  struct Case {
    SoundCall call;
    int main, subwoofer, want_main, want_subwoofer;
  };
  // Requests go in and results come back through the same two references. For call 2, 179 x
  // 100/255 gives 70 and three quarters of that 52, while the subwoofer's 42 gives 16 without the
  // three-quarter step.
  const Case cases[] = {
      {0, 255, 255, 159, 0},             // the row's own values
      {10, 100, 100, 75, 100},           // a full row takes the request
      {2, 100, 100, 52, 16},             // 179 and 42 scaled by 100/255
      {2, 0, 0, 0, 0},                   // a zero request silences
      {0, 255, 50, 159, 0},              // a zero row stays zero
      {0x1000 | 40, 255, 255, 191, 255}, // past the 35 language rows: defaults
      {80, 255, 255, 191, 255},          // past the 80 common rows: defaults
      {0x3000 | 2, 60, 70, 45, 70},      // banks 2-7: the request as it is
  };
  for (const Case& c : cases) {
    int main = c.main, subwoofer = c.subwoofer;
    attribute_volume(c.call, main, subwoofer);
    EXPECT_EQ(main, c.want_main) << c.call;
    EXPECT_EQ(subwoofer, c.want_subwoofer) << c.call;
  }
  // Index 35 is the first past the language rows and gets the default row with length 65535; 79 is
  // the last common row and still has its own length.
  EXPECT_EQ(attribute_row(0x1000 | 35).length_ms, 65535u);
  EXPECT_EQ(attribute_row(0x5000).length_ms, 65535u);
  EXPECT_EQ(attribute_row(79).length_ms, 1282u);
}

TEST_F(NeovSoundCalls, LanguageRowsFollowTheSelectedLanguage) {
  const std::uint32_t row9[] = {806, 1835, 1, 1347, 806, 1379};
  for (std::uint8_t language = 0; language < 6; ++language) {
    select_language_attributes(language);
    EXPECT_EQ(attribute_row(0x1000 | 9).length_ms, row9[language]) << int(language);
    EXPECT_EQ(attribute_row(0x1000 | 9).main_volume, 255);
  }
}

TEST_F(NeovSoundCalls, AnnouncementPlaysItsSecondPartAfterTheFirstsLength) {
  play_sound_call(-31);
  // 4104 is language row 8, 1052 ms long in English.
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{89, 0x0000, 0x4000, 0xBF00, 0x7F7F}}}));
  EXPECT_EQ(voice_record(0).priority, 16);
  EXPECT_EQ(pending_delayed_sounds(), 1u);
  // The second part takes voice 1 because the first still holds voice 0.
  acknowledge_voice_requests();
  advance(1031);
  run_sound_frame();
  EXPECT_TRUE(sent().empty());
  // This makes 1032 ms, so the second part goes out 20 ms before the first part's 1052 ms are
  // over.
  advance(1);
  run_sound_frame();
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{91, 0x0080, 0x4000, 0xBF00, 0x7F7F}}}));
  EXPECT_EQ(voice_record(1).priority, 16);
  EXPECT_EQ(pending_delayed_sounds(), 0u);
}

TEST_F(NeovSoundCalls, InterfaceSoundUsesTheRowsPanAndSubwooferFlag) {
  // The row's 204 becomes 153 (0x99) at three quarters and 170 stays 0xAA. Flag 0x8000 in the
  // second word marks subwoofer-only, and 0x4000 the fixed game level.
  play_interface_sound(9);  // row 9: subwoofer-only, 204/170
  play_interface_sound(25); // row 25: pan 127/0
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{10, 0xC000, 0x4000, 0x99AA, 0x7F7F}},
                                              {{26, 0x4080, 0x4000, 0xBF95, 0x7F00}}}));
  sound_reset_active = 1;
  play_interface_sound(9);
  EXPECT_TRUE(sent().empty());
}

TEST_F(NeovSoundCalls, HandlesFindTheirVoiceForVolumeAndStop) {
  const std::int32_t handle = start_sound(10, 0);
  ASSERT_NE(handle, 0);
  sent();
  // The volume word is 0x4BFF: 100 at three quarters is 75 (0x4B), and the subwoofer byte stays
  // full.
  set_sound_volume(handle, 100);
  stop_sound(handle);
  // After the first stop the handle no longer finds a voice, and handle 0 never names one, so
  // neither call sends anything.
  stop_sound(handle);
  set_sound_volume(0, 100);
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x5517, 0, 0x4BFF}}, {{0x551B, 0}}}));
}

TEST_F(NeovSoundCalls, SenderChecksWordCountsAndHoldsStreamsWhileSoundsAreOff) {
  const std::uint16_t four[4] = {0x5516, 1, 2, 3};
  const std::uint16_t identify[2] = {0x5500, 0};
  const std::uint16_t never[1] = {0x5504};
  const std::uint16_t big_sound[3] = {0x800, 0, 0};
  const std::uint16_t start3[3] = {5, 0x80, 0x4000};
  const std::uint16_t start4[4] = {5, 0x80, 0x4000, 0};
  encode_sound_command(four, 4, nullptr, false);
  encode_sound_command(identify, 2, nullptr, false);
  encode_sound_command(never, 1, nullptr, false);
  // Three words are a valid count for a start, so it is the sound word 0x800 that is refused here.
  encode_sound_command(big_sound, 3, nullptr, false);
  encode_sound_command(start4, 4, nullptr, false);
  encode_sound_command(start3, 0, nullptr, false);
  EXPECT_TRUE(sent().empty());
  encode_sound_command(start3, 3, nullptr, false);
  encode_sound_command(identify, 1, nullptr, false);
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{5, 0x80, 0x4000}}, {{0x5500}}}));

  game::game_sounds_enabled = 0;
  const std::uint16_t level[2] = {0x5513, 200};
  const std::uint16_t select[2] = {0x5520, 3};
  const std::uint16_t game_level[2] = {0x5509, level_word(185)};
  encode_sound_command(level, 2, nullptr, false);
  encode_sound_command(select, 2, nullptr, false);
  encode_sound_command(game_level, 2, nullptr, false);
  // The same two words were held back a moment ago; only the last argument, now true, lets them
  // through while sounds are off.
  encode_sound_command(select, 2, nullptr, true);
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x5509, 0xB946}}, {{0x5520, 3}}}));
}

TEST_F(NeovSoundCalls, ReplyHandlesStepAndSkipZero) {
  SoundReply reply;
  const std::uint16_t start[3] = {5, 0, 0x4000};
  // Stepping from -1 would give 0, the value that stands for no handle, so the next handle is 1.
  // The reply's old state is cleared as well.
  last_sound_handle = -1;
  reply.state = 1;
  encode_sound_command(start, 3, &reply, false);
  EXPECT_EQ(reply.handle, 1);
  EXPECT_EQ(reply.state, 0);
  last_sound_handle = 0x7FFFFFFF;
  encode_sound_command(start, 3, &reply, false);
  EXPECT_NE(reply.handle, 0);
}

TEST_F(NeovSoundCalls, MasterVolumeSelectsModesAndSendsLevelWords) {
  AudioSettings settings;
  settings.game_volume = 1.0f;
  settings.attract_volume = 0.5f;
  struct Case {
    std::optional<int> value;
    std::vector<SentCommand> expected;
  };
  // The order matters, because -1 and -2 select a mode that later cases keep using. With no value,
  // the selected mode's level is sent again from the settings: 1.0 gives 185 (0xB9) and 0.5 gives
  // 93 (0x5D). Other values are clamped to 0 to 255, and the low byte is the complement of the
  // high one.
  const std::vector<Case> cases = {
      {-1, {{{0x5508, 0x0001}}, {{0x5509, 0xB946}}}},
      {std::nullopt, {{{0x5509, 0xB946}}}},
      {300, {{{0x5509, 0xFF00}}}},
      {-7, {{{0x5509, 0x00FF}}}},
      {-2, {{{0x5508, 0x0002}}, {{0x550A, 0x5DA2}}}},
      {std::nullopt, {{{0x550A, 0x5DA2}}}},
      {128, {{{0x550A, 0x807F}}}},
  };
  for (const Case& c : cases) {
    send_master_volume(settings, c.value);
    EXPECT_EQ(sent(), c.expected) << (c.value ? *c.value : 999);
  }
}

} // namespace
