// The newer game's voice records stepped on a set clock: twelve voices, acknowledgement by the
// frame step, ending, ageing and stealing, panned sounds, delayed sounds and the sound reset.
#include "core/settings_records.hpp"
#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_calls.hpp"
#include "neov/race_state.hpp"
#include "sound_call_fixture.hpp"

namespace {

using namespace tvl;
using namespace tvl::neov;
using test::SentCommand;

// Drives the sound calls directly and checks both the commands queued for the board and the voice
// records behind them. Reading sent() also empties the queue, so many tests call it just to drop
// the set-up commands before the step they check. Time moves by advance(), and a started voice has
// to be acknowledged before it can be stolen, which is why the stealing tests acknowledge first
// and then let some time pass. A start that finds no voice returns handle 0.
class NeovVoices : public test::SoundCallTest {};

TEST_F(NeovVoices, ThirteenthStartInOneFrameFindsNoVoice) {
  for (int i = 0; i < 12; ++i) EXPECT_NE(start_sound(1, 0), 0) << i;
  EXPECT_EQ(start_sound(1, 0), 0);
  EXPECT_EQ(start_sound(1, 100), 0); // nothing acknowledged yet, so nothing to steal
  const auto commands = sent();
  ASSERT_EQ(commands.size(), 12u);
  // Voices are handed out in ascending order, and the second word carries the voice number from
  // bit 7 up: voice 11 gives 11 << 7 = 1408.
  for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(commands[i].words[1], i << 7);
}

// After 20 ms voices 10 and 11 share the lowest priority, 1, with about 1516 and 371 ms left, so
// the tie goes to voice 11.
TEST_F(NeovVoices, StealingTakesTheLowestPriorityThenTheLeastTimeLeft) {
  for (int i = 0; i < 10; ++i) start_sound(1, 3);   // 2994 ms
  start_sound(0, 1);                                // voice 10, 1536 ms
  const std::int32_t short_one = start_sound(6, 1); // voice 11, 391 ms
  acknowledge_voice_requests();
  advance(20);
  sent();

  const std::int32_t stolen = start_sound(20, 5);
  ASSERT_NE(stolen, 0);
  // Reused in place: no stop, the new start replaces the sound on board voice 11.
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{21, 11 << 7, 0x4000, 0xBF00, 0x7F7F}}}));
  EXPECT_EQ(find_voice_by_handle(short_one), nullptr);
  EXPECT_EQ(find_voice_by_handle(stolen)->voice_number, 11);

  EXPECT_EQ(start_sound(20, 0), 0); // only priority-1 and higher voices are left
  // Equal priority is enough to steal. Voice 11 now holds priority 5, which leaves voice 10 as the
  // lowest.
  const std::int32_t second = start_sound(20, 1);
  ASSERT_NE(second, 0);
  EXPECT_EQ(find_voice_by_handle(second)->voice_number, 10);
}

TEST_F(NeovVoices, ProtectedVoicesAreNeverStolen) {
  for (int i = 0; i < 12; ++i) start_sound(1, protected_priority);
  acknowledge_voice_requests();
  advance(20);
  EXPECT_EQ(start_sound(1, 255), 0);
}

TEST_F(NeovVoices, EndedSoundsFreeTheirRecordsWithoutAStop) {
  start_sound(6, 0); // 391 ms
  acknowledge_voice_requests();
  advance(402);
  // An expired sound keeps its record until the next start sweeps the pool, so the count is still
  // 1 at 402 ms.
  EXPECT_EQ(active_voice_count(), 1u);
  sent();
  start_sound(7, 0);
  EXPECT_EQ(active_voice_count(), 1u);
  const auto commands = sent();
  ASSERT_EQ(commands.size(), 1u);
  // The start of sound 7 (sent as 7 + 1) is the only command: a sound that ran out by itself needs
  // no stop.
  EXPECT_EQ(commands[0].words[0], 8);
}

TEST_F(NeovVoices, PersistentSoundsAgeOutUnlessLookedUpOrProtected) {
  const std::int32_t kept = start_sound(persistent_call | 1, 0);
  ASSERT_NE(find_voice_by_handle(kept), nullptr);
  start_sound(persistent_call | 2, protected_priority);
  acknowledge_voice_requests();
  advance(9000);
  // Starting a sound also triggers the ageing check; at 9000 ms both persistent sounds are still
  // under the limit.
  start_sound(3, 0);
  EXPECT_EQ(active_voice_count(), 3u);
  advance(1001);
  sent();
  start_sound(3, 0);
  // The looked-up one is stopped after 10 s without a look-up; the protected one stays.
  EXPECT_EQ(sent().front(), (SentCommand{{0x551B, 0}}));
  // Checked last because a look-up renews a persistent sound's age.
  EXPECT_EQ(find_voice_by_handle(kept), nullptr);
  EXPECT_EQ(voice_record(1).active, true);
}

TEST_F(NeovVoices, PanTableAroundTheCar) {
  struct Case {
    std::uint16_t position;
    std::uint8_t high, low;
  };
  // The samples fit four quarters of 128 positions: 300 is 44 past 256, so high is 128 - 44 = 84
  // and low 256 - 44 = 212. Position 600 lies outside the circle's 0 to 511 and gets the centre
  // value in both.
  const Case cases[] = {{0, 127, 0},    {64, 191, 64}, {128, 255, 127}, {256, 127, 255},
                        {300, 84, 212}, {384, 0, 128}, {511, 127, 1},   {600, 127, 127}};
  for (const Case& c : cases) {
    std::uint8_t high = 0, low = 0;
    panned_sound_pan(c.position, high, low);
    EXPECT_EQ(high, c.high) << c.position;
    EXPECT_EQ(low, c.low) << c.position;
  }
}

// The rate window of the panned calls starts afresh with the voices: the hits an earlier game
// played leave the next game's first hit heard.
TEST_F(NeovVoices, AVoiceResetOpensANewWindowForPannedCalls) {
  // Four hits use up the window, so without the reset the next one would be dropped.
  for (int i = 0; i < 4; ++i) play_panned_sound(10, 128, 255);
  reset_voice_pool();
  sent();
  play_panned_sound(10, 128, 255);
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(NeovVoices, PanForCallsIsRateLimitedAndTheScrapeVoiceIsKept) {
  for (int i = 0; i < 6; ++i) play_panned_sound(10, 128, 255);
  EXPECT_EQ(active_voice_count(), 4u);
  auto commands = sent();
  ASSERT_EQ(commands.size(), 4u);
  // Position 128 pans to 255 and 127, packed high byte first as 0xFF7F.
  EXPECT_EQ(commands[0], (SentCommand{{11, 0, 0x4000, 0xBFFF, 0xFF7F}}));
  advance(501);
  play_panned_sound(10, 0, 255);
  EXPECT_EQ(active_voice_count(), 5u);
  sent();

  acknowledge_voice_requests();
  play_panned_sound(2062, 384, 255);
  // The scrape is already sounding, so a second call adjusts its voice instead of starting
  // another.
  play_panned_sound(2062, 0, 200);
  commands = sent();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].words[0], sound_number(2062));
  EXPECT_EQ(commands[1].words[0], 0x5516);
  // The top bit asks for a stop. The five hits hold voices 0 to 4, so the scrape is on voice 5.
  play_panned_sound(0x8000 | 2062, 0, 0);
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x551B, 5}}}));
}

TEST_F(NeovVoices, MirroredTrackFlipsThePanLeftToRight) {
  mirror_track = 1;
  start_sound_ex(10, 255, 255, 255, 127, 1.0f, 0);
  // The flip is applied when the sound starts, so the global can be put back before the check, and
  // later tests don't inherit it.
  mirror_track = 0;
  EXPECT_EQ(sent().front().words[4], 0x007F);
}

TEST_F(NeovVoices, PitchIsClampedAndScaled) {
  start_sound_ex(10, 255, 255, 127, 127, 2.0f, 0);
  start_sound_ex(10, 255, 255, 127, 127, 9.0f, 0);
  start_sound_ex(10, 255, 255, 127, 127, -1.0f, 0);
  const auto commands = sent();
  EXPECT_EQ(commands[0].words[2], 0x8000);
  // 0x4000 stands for pitch 1.0, so 9.0 would overflow the 16-bit word and is held at 0xFFFE. A
  // negative pitch plays as 1.0.
  EXPECT_EQ(commands[1].words[2], 0xFFFE);
  EXPECT_EQ(commands[2].words[2], 0x4000);
}

TEST_F(NeovVoices, SignInSoundFadesAfterFourSecondsAndStopsAfterSeven) {
  sign_in_sound = {start_sound(10, 0), std::int32_t(game::millisecond_clock.load())};
  sent();
  advance(4000);
  run_sound_frame();
  EXPECT_TRUE(sent().empty());
  advance(1500);
  run_sound_frame();
  // At 5500 ms the fade from 4000 to 7000 is half done: half of 0xBFFF (49151) is 24575, or
  // 0x5FFF.
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x5517, 0, 0x5FFF}}}));
  advance(1501);
  run_sound_frame();
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x551B, 0}}}));
  EXPECT_EQ(sign_in_sound.handle, 0);
}

TEST_F(NeovVoices, DelayedSoundsHoldFiveAtOnce) {
  // The sixth request gets a null pointer and doesn't displace a waiting sound.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(schedule_delayed_sound(10, 100) != nullptr, i < 5) << i;
}

TEST_F(NeovVoices, ResetHoldsStartsUntilTheNextFrameStep) {
  AudioSettings settings;
  start_sound(10, 0);
  music_state.state = music_active;
  sent();
  reset_sound_manager(settings);
  // The reset itself is active, so the board is not silenced and only the attract level goes out.
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x5508, 2}}, {{0x550A, 0xB946}}}));
  EXPECT_EQ(active_voice_count(), 0u);
  EXPECT_EQ(sound_reset_active, 1);
  EXPECT_EQ(music_state.attract_music, 1);
  play_interface_sound(10);
  EXPECT_EQ(start_sound_ex(10, 255, 255, 127, 127, 1.0f, 0), 0);
  play_music(2, false);
  EXPECT_TRUE(sent().empty());

  // Cleared by hand so that the check below proves the update sets it.
  sound_reset_done = 0;
  update_sound_manager(settings);
  EXPECT_EQ(sound_reset_active, 0);
  EXPECT_EQ(sound_reset_done, 1);
  play_interface_sound(10);
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(NeovVoices, AttractMusicOffSilencesTheBoard) {
  AudioSettings settings;
  music_state.attract_music = 1;
  music_state.state = music_active;
  start_sound(10, 0);
  sent();
  set_attract_music(settings, false);
  // With no reset active the silencing commands go out first, followed by the same level pair the
  // reset sends.
  EXPECT_EQ(sent(), (std::vector<SentCommand>{
                        {{0x551C}}, {{0x5512}}, {{0x5514}}, {{0x5508, 2}}, {{0x550A, 0xB946}}}));
  EXPECT_EQ(active_voice_count(), 0u);
  EXPECT_EQ(music_state.attract_music, 0);
}

} // namespace
