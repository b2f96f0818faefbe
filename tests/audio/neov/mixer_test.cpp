// Neovista's voice mixer and echo on rendered blocks: pan and levels, resampling, saturation,
// one-shot and looping voices, music-player mode and every echo preset, against worked values.
#include "audio/neov/mixer.hpp"
#include "neov_sound_fixture.hpp"

#include <numeric>

namespace {

using namespace tvl;
using namespace tvl::neov;

// Renders short synthetic sounds through a Mixer and constant or impulse blocks through an Echo,
// and compares single frames with worked integer results. In the voice tests make_sound builds a
// record, play puts it on a voice and mix renders one block, so a second mix continues where the
// first left the voice. The echo tests bypass the mixer and hand whole blocks to Echo::process.
// Expected values are mostly a little below the ideal ones because every gain is a multiplication
// followed by a right shift of 15 bits.
std::shared_ptr<const SoundRecord> make_sound(std::vector<std::int16_t> samples, std::uint32_t loop_start = 0,
                                              std::uint32_t loop_end = 0,
                                              std::uint16_t rate = full_sample_rate) {
  std::shared_ptr<SoundRecord> record = SoundRecord::owning(std::move(samples));
  // Both indices left at 0 give a sound that plays once. The end index is one past the last sample
  // played: 20 and 100 loop over samples 20 to 99.
  record->loop_start_index = loop_start;
  record->loop_end_index = loop_end;
  record->header.sample_rate = rate;
  return record;
}

// The product is formed in 32 bits and then cut to 16, so ramp(1200, 100) wraps from sample 328
// (32800) on. The test using it compares only values from the first dozen samples.
std::vector<std::int16_t> ramp(std::size_t count, std::int16_t step) {
  std::vector<std::int16_t> out(count);
  for (std::size_t k = 0; k < count; ++k) out[k] = std::int16_t(step * std::int32_t(k));
  return out;
}

// Voices are set up directly in the mixer, with no commands or threads between, so a result
// depends only on the voice fields, the fixture's gains and the number of blocks mixed.
class NeovMixer : public test::NeovSoundTest {
protected:
  MixerVoice& play(std::size_t v, std::shared_ptr<const SoundRecord> sound, std::uint16_t volume,
                   std::uint16_t pan, std::uint16_t pitch = 0x4000) {
    MixerVoice& voice = mixer_.voice(v);
    // Clears position and fraction along with everything else, so a reused voice starts its new
    // sound at sample 0.
    voice = MixerVoice{};
    voice.flags = voice_active;
    if (!sound->full_rate()) voice.flags |= voice_half_rate;
    if (sound->loops()) voice.flags |= voice_loop;
    voice.volume = volume;
    voice.pan = pan;
    voice.set_pitch(pitch);
    // Moved last, because the flags above are still read through sound.
    voice.record = std::move(sound);
    return voice;
  }
  // Never flips, so each call clears and refills the block the last call returned. Check a block
  // before mixing the next one, as an older reference shows the new contents.
  const MixBlock& mix() {
    mixer_.clear_back_block();
    mixer_.mix_voices();
    return mixer_.back_block();
  }
  // Frames are interleaved: frame 100 of the subwoofer, channel 4 of 5, is element 100 x 5 + 4 =
  // 504.
  static std::int16_t at(const MixBlock& b, std::size_t frame, std::size_t channel) {
    return b[frame * block_channels + channel];
  }

  // Takes the addresses of members of the base fixture, which are built before the mixer and
  // destroyed after it.
  Mixer mixer_{&volume_, &banks_};
};

// The high byte of the word moves the voice from left to right, the low byte from front to rear.
// Each gain is the product of two table entries >> 15: a corner gives (32632 x 32632) >> 15 =
// 32496, and front left at 0x7F7F gives (23297 x 23297) >> 15 = 16563.
TEST(NeovPan, GainsOfThePanWord) {
  const std::pair<std::uint16_t, PanGains> cases[] = {
      {0x0000, {32496, 0, 0, 0}},
      {0xFF00, {0, 32496, 0, 0}},
      {0x00FF, {0, 0, 32496, 0}},
      {0xFFFF, {0, 0, 0, 32496}},
      {0x8040, {20226, 20312, 10905, 10952}},
      {0x7F7F, {16563, 16493, 16493, 16422}},
  };
  for (const auto& [word, g] : cases) {
    const PanGains got = pan_gains(word);
    EXPECT_EQ((std::array{got.front_left, got.front_right, got.rear_left, got.rear_right}),
              (std::array{g.front_left, g.front_right, g.rear_left, g.rear_right}))
        << std::hex << word;
  }
  EXPECT_EQ(pan_table[0], 0);
  EXPECT_EQ(pan_table[128], 23297);
  EXPECT_EQ(pan_table[255], 32632);
}

TEST_F(NeovMixer, EachCornerOfThePanGetsTheWholeVoice) {
  // Level 255 at full gain is 32766; sample 1000 becomes 999, then 990 through a corner's 32496.
  // The subwoofer takes level 0x80: (16512 x 32767) >> 15 = 16511, so 1000 gives 503.
  const std::uint16_t corners[] = {0x0000, 0xFF00, 0x00FF, 0xFFFF};
  for (std::size_t c = 0; c < 4; ++c) {
    play(0, make_sound(std::vector<std::int16_t>(600, 1000)), 0xFF80, corners[c]);
    const MixBlock& b = mix();
    // The corners are listed in channel order, so corner c must sound on channel k == c and leave
    // the other three at exactly 0.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(at(b, 100, k), k == c ? 990 : 0) << c << " " << k;
    EXPECT_EQ(at(b, 100, subwoofer), 503);
  }
  // Subwoofer only: nothing on the panned four.
  play(0, make_sound(std::vector<std::int16_t>(600, 1000)), 0xFF80, 0).flags |= voice_subwoofer_only;
  const MixBlock& b = mix();
  EXPECT_EQ(at(b, 7, front_left), 0);
  EXPECT_EQ(at(b, 7, subwoofer), 503);
  // The fixed game level takes the game gain (16384) instead of the current one.
  play(0, make_sound(std::vector<std::int16_t>(600, 1000)), 0xFF00, 0).flags |= voice_fixed_game_level;
  EXPECT_EQ(at(mix(), 7, front_left), 494) << "(32767 x 16384) >> 15 = 16383; 1000 -> 499 -> 494";
}

TEST_F(NeovMixer, ResamplingFollowsTheStep) {
  // The subwoofer at level 255 shows x - 1 for these values. Half rate plays each sample twice
  // (the board's interpolation reaches the next sample at half a step); steps 1.5 and 1.25 show
  // its doubled slope.
  struct Case {
    std::uint16_t pitch;
    std::uint16_t rate;
    std::array<std::int16_t, 8> sub;
    std::uint32_t position;
  };
  // A pitch of 0x4000 is one sample per frame. At 0x5000 frame 1 stands at 1.25, and the doubled
  // slope reads it as 1.5, so 150 shows as 149; frame 3 stands at 3.75 and reads as 4.5, giving
  // 449.
  const Case cases[] = {
      {0x4000, full_sample_rate, {0, 99, 199, 299, 399, 499, 599, 699}, 256},
      {0x4000, 15625, {0, 99, 99, 199, 199, 299, 299, 399}, 128},
      {0x6000, full_sample_rate, {0, 199, 299, 499, 599, 799, 899, 1099}, 384},
      {0x5000, full_sample_rate, {0, 149, 299, 449, 499, 649, 799, 949}, 320},
  };
  for (const Case& c : cases) {
    MixerVoice& voice = play(0, make_sound(ramp(1200, 100), 0, 0, c.rate), 0x00FF, 0, c.pitch);
    const MixBlock& b = mix();
    for (std::size_t n = 0; n < 8; ++n)
      EXPECT_EQ(at(b, n, subwoofer), c.sub[n]) << std::hex << c.pitch << " " << n;
    // The whole block moves the voice by 256 steps: 256 x 1.5 = 384 for 0x6000, and 128 at half
    // rate.
    EXPECT_EQ(voice.position, c.position);
    EXPECT_EQ(at(b, 5, front_left), 0) << "main level 0";
  }
}

TEST_F(NeovMixer, VoicesSaturateInsteadOfWrapping) {
  for (std::int16_t sign : {1, -1}) {
    play(0, make_sound(std::vector<std::int16_t>(600, std::int16_t(30000 * sign))), 0xFFFF, 0);
    play(1, make_sound(std::vector<std::int16_t>(600, std::int16_t(30000 * sign))), 0xFFFF, 0);
    const MixBlock& b = mix();
    // The sum of 59496 would wrap to -6040 in 16 bits, a loud click of the wrong sign, so the
    // mixer has to clamp it.
    EXPECT_EQ(at(b, 10, front_left), sign > 0 ? 32767 : -32768) << "29748 twice";
    EXPECT_EQ(at(b, 10, subwoofer), sign > 0 ? 32767 : -32768);
  }
}

// The 300 samples end in the second block: frame 43 is sample 256 + 43 = 299, value 2990 less 1
// for rounding, and frame 44 on is silent.
TEST_F(NeovMixer, AOneShotSoundStopsAtTheStartOfTheBlockAfterItsEnd) {
  MixerVoice& voice = play(0, make_sound(ramp(300, 10)), 0x00FF, 0);
  const MixBlock& first = mix();
  EXPECT_EQ(at(first, 255, subwoofer), 2549);
  const MixBlock& second = mix();
  EXPECT_EQ(at(second, 0, subwoofer), 2559);
  EXPECT_EQ(at(second, 43, subwoofer), 2989);
  EXPECT_EQ(at(second, 44, subwoofer), 0);
  EXPECT_TRUE(voice.flags & voice_active) << "past its end, but stopped only by the next block";
  const MixBlock& third = mix();
  EXPECT_FALSE(voice.flags & voice_active);
  EXPECT_TRUE(std::all_of(third.begin(), third.end(), [](std::int16_t v) { return v == 0; }));
}

TEST_F(NeovMixer, ALoopingSoundPlaysOnAcrossItsLoopEnd) {
  // 100 samples of value 10 k, looping over 20..99.
  MixerVoice& voice = play(0, make_sound(ramp(100, 10), 20, 100), 0x00FF, 0);
  // Frame n maps to its sample: below 100 directly, then round the 80 samples from 20, so frames
  // 100 and 180 both give sample 20 and 199. The 1 taken off is the gain's rounding, which leaves
  // a 0 at 0.
  const auto expected = [](std::size_t n) {
    return std::int16_t(10 * (n < 100 ? n : 20 + (n - 100) % 80) - (n ? 1 : 0));
  };
  const MixBlock& first = mix();
  for (std::size_t n : {0u, 99u, 100u, 101u, 179u, 180u, 255u})
    EXPECT_EQ(at(first, n, subwoofer), expected(n)) << n;
  // Frame 255 played sample 20 + 155 % 80 = 95, so 96 is next.
  EXPECT_EQ(voice.position, 96u);
  const MixBlock& second = mix();
  EXPECT_EQ(at(second, 0, subwoofer), expected(256));
  EXPECT_EQ(at(second, 4, subwoofer), expected(260));

  // Without its loop flag it plays to its end and stops.
  voice.flags &= std::uint16_t(~voice_loop);
  // Read before mixing, which moves it on. After 512 frames it is 20 + 412 % 80 = 32, so sample 99
  // falls on frame 67 and silence starts at frame 68.
  std::size_t position = voice.position;
  const MixBlock& last = mix();
  EXPECT_EQ(at(last, 99 - position, subwoofer), 989);
  EXPECT_EQ(at(last, 100 - position, subwoofer), 0);
  // The end was passed inside the last block, and the flag is dropped only when another block
  // starts.
  mix();
  EXPECT_FALSE(voice.flags & voice_active);
}

TEST_F(NeovMixer, MusicPlayerModeMutesTheVoices) {
  play(0, make_sound(std::vector<std::int16_t>(600, 1000)), 0xFFFF, 0);
  mixer_.set_music_player_mode(true);
  const MixBlock& b = mix();
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](std::int16_t v) { return v == 0; }));
  EXPECT_EQ(mixer_.voice(0).position, 256u) << "voices go on in the scratch block";
}

class NeovEcho : public ::testing::Test {
protected:
  using Frames = std::vector<std::array<std::int16_t, 5>>;
  // Runs blocks whose front left holds value and collects the frames.
  Frames run(std::size_t blocks, std::int16_t value) {
    Frames frames;
    for (std::size_t b = 0; b < blocks; ++b) {
      MixBlock block{};
      for (std::size_t n = 0; n < block_frames; ++n) block[n * block_channels] = value;
      echo.process(block.data());
      // One pair for each block, taken after it was processed. The list grows over calls of run,
      // so a test that indexes it from 0 clears it first.
      sends.emplace_back(echo.current_left_send(), echo.current_right_send());
      for (std::size_t n = 0; n < block_frames; ++n)
        frames.push_back(
            {block[n * 5], block[n * 5 + 1], block[n * 5 + 2], block[n * 5 + 3], block[n * 5 + 4]});
    }
    return frames;
  }
  Echo echo;
  std::vector<std::pair<std::int16_t, std::int16_t>> sends;
};

TEST_F(NeovEcho, ShortestPresetFeedsBackWithItsGains) {
  echo.select_preset(12);
  echo.set_send(0x7FFF, 0x7FFF);
  MixBlock block{};
  block[front_left] = 10000;
  block[front_right] = 10000;
  echo.process(block.data());
  // The left send creeps to 164, the right one jumps to 16219; the impulse 20000 enters both
  // lines as 9999 and comes back after 5 frames, then through the feedback gains.
  EXPECT_EQ(echo.current_left_send(), 164);
  EXPECT_EQ(echo.current_right_send(), 16219);
  const std::pair<std::size_t, std::array<std::int16_t, 4>> taps[] = {
      {5, {50, 4948, 50, 4948}}, {10, {5, 550, 11, 1181}}, {15, {0, 60, -2, -120}}, {20, {0, 5, 0, 85}}};
  for (const auto& [frame, want] : taps)
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_EQ(block[frame * block_channels + k], want[k]) << frame << " " << k;
  EXPECT_EQ(block[5 * block_channels + subwoofer], 0);
  EXPECT_EQ(echo.state(), EchoState::open);

  // A quiet block closes the gate: the output level drops to 0 for the next block.
  MixBlock quiet{};
  echo.process(quiet.data());
  EXPECT_EQ(echo.state(), EchoState::gated);
  EXPECT_EQ(echo.output_level(), 0);
}

// The left taps depend on the block they fall in, since the left send closes only 1 % of its gap
// per block. Frame 823 lies in the fourth block and gives 197, while frames 1360 and 1291 both lie
// in the sixth and give 292. The right send is nearly there at once: 4948 in the first block, 4998
// later.
TEST_F(NeovEcho, EveryPresetReturnsItsFirstTapsAfterItsLineLengths) {
  struct Tap {
    int preset;
    std::size_t front_frame;
    std::int16_t front_left, front_right;
    std::size_t rear_frame;
    std::int16_t rear_left, rear_right;
  };
  // Constant 20000 on front left keeps the gate open; both lines hold 9999 after the first frame.
  const Tap taps[] = {
      {1, 2873, 568, 4998, 364, 99, 4998},    {2, 2040, 386, 4998, 1131, 245, 4998},
      {3, 2141, 432, 4998, 235, 50, 4948},    {4, 1360, 292, 4998, 1365, 292, 4998},
      {5, 1927, 386, 4998, 1935, 386, 4998},  {6, 823, 197, 4998, 819, 197, 4998},
      {7, 2836, 568, 4998, 648, 148, 4998},   {8, 1233, 245, 4998, 244, 50, 4948},
      {9, 2629, 523, 4998, 1111, 245, 4998},  {10, 1291, 292, 4998, 224, 50, 4948},
      {11, 2623, 523, 4998, 1118, 245, 4998}, {12, 5, 50, 4948, 5, 50, 4948},
  };
  for (const Tap& t : taps) {
    // Empties what the previous preset left in the lines and sends; otherwise its tail would be
    // found as the first tap.
    echo.reset();
    sends.clear();
    echo.select_preset(std::uint16_t(t.preset));
    echo.set_send(0x7FFF, 0x7FFF);
    // Enough whole blocks to contain the later tap: 2873 / 256 + 1 = 12 blocks, or 3072 frames.
    const Frames frames = run(std::max(t.front_frame, t.rear_frame) / block_frames + 1, 20000);
    // Front left carries the dry 20000 throughout, so its first echo is the first frame that
    // differs. Rear left has no dry signal, so there any non-zero value is echo.
    const auto front =
        std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f[0] != 20000; });
    const auto rear = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f[2] != 0; });
    ASSERT_NE(front, frames.end());
    ASSERT_NE(rear, frames.end());
    EXPECT_EQ(std::size_t(front - frames.begin()), t.front_frame) << t.preset;
    EXPECT_EQ((*front)[0] - 20000, t.front_left) << t.preset;
    EXPECT_EQ((*front)[1], t.front_right) << t.preset;
    EXPECT_EQ(std::size_t(rear - frames.begin()), t.rear_frame) << t.preset;
    EXPECT_EQ((*rear)[2], t.rear_left) << t.preset;
    EXPECT_EQ((*rear)[3], t.rear_right) << t.preset;
    EXPECT_EQ(echo.preset_row(), t.preset - 1);
    if (t.preset == 1) {
      // The sends of the first blocks: left 1 % of the way, right 99 %.
      EXPECT_EQ(sends[0], std::make_pair(std::int16_t(164), std::int16_t(16219)));
      EXPECT_EQ(sends[1], std::make_pair(std::int16_t(326), std::int16_t(16381)));
    }
  }
}

TEST_F(NeovEcho, OffPresetsAndAZeroSendAddNothing) {
  echo.select_preset(13);
  EXPECT_EQ(echo.preset_row(), 11) << "beyond the last preset is the last";
  echo.select_preset(0);
  EXPECT_EQ(echo.state(), EchoState::off);
  EXPECT_EQ(echo.preset_row(), 11) << "off changes nothing else";
  Frames frames = run(1, 20000);
  // Frame 5 is where the row still selected would return its first tap if the echo were running.
  EXPECT_EQ(frames[5][0], 20000);
  EXPECT_EQ(frames[5][2], 0);

  echo.select_preset(12);
  frames = run(2, 20000);
  EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](const auto& f) {
    return f[0] == 20000 && f[1] == 0;
  })) << "a send target of 0 keeps the echo silent while it runs";
}

} // namespace
