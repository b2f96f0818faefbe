// Cragmoor's sound board rendering: a sound effect started through the command registry and
// rendered block by block (resampling, envelope, loop, release, four-speaker pan), the direct
// and near-listener paths, the reverb, and records that play silence.
#include "core/settings_records.hpp"
#include "audio/cgm/audio_rom_image.hpp"
#include "audio/cgm/command_buffer_registry.hpp"
#include "audio/cgm/reverb.hpp"
#include "audio/cgm/sound_board.hpp"
#include "audio/cgm/volume_levels.hpp"

#include "audio/cgm_board_rig.hpp"
#include "support/cgm_audio_rom_writer.hpp"
#include "support/log_capture.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace tvl::cgm;
using tvl::test::BoardRig;
using tvl::test::CgmAudioRomWriter;
using tvl::test::RomRecord;

const float k_out = std::bit_cast<float>(0x38000100u);

// One output value as the board's integer stage makes it.
float board_output(double value) {
  return static_cast<float>(static_cast<std::int32_t>(value) >> 16) * k_out;
}

// The ramp every looping test sound plays: sample i = (i - 32) * 900.
std::vector<std::int16_t> ramp(int n) {
  std::vector<std::int16_t> s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<std::int16_t>((i - 32) * 900));
  return s;
}

TEST(CgmSoundRendering, EffectThroughTheBoardResamplesLoopsAndFollowsItsEnvelope) {
  CgmAudioRomWriter writer;
  const std::uint32_t base = writer.add_samples16(ramp(64));
  // Code 38 (call 0x807D, level and angle arguments) plays record 121; code 39 stops it.
  writer.set_record(121, RomRecord{.format = 1,
                                   .pitch_factor = 0.5f,
                                   .sample_base = base,
                                   .end = 64,
                                   .loop_start = 16,
                                   .loop_end = 48,
                                   .base_note = 60,
                                   .attack = 0.25f,
                                   .decay = 0.125f,
                                   .sustain = 0.5f,
                                   .release = 0.25f});
  BoardRig rig(writer);
  rig.send(0x807D, {128, 200});
  const SoundEffectSlot& slot = rig.board.effects().slot(0);
  ASSERT_NE(slot.emitter.voice, nullptr);
  EXPECT_EQ(slot.code, 38);
  EXPECT_EQ(slot.emitter.mode, 8);
  EXPECT_TRUE(slot.loops);

  // Angle 200: speaker 1 gets pan_gains[120] = 0.9375, speaker 2 pan_gains[8] = 0.0625, the
  // others nothing; stereo output folds 1 into the right (0) and 2 into the left (3).
  const float right = 0.707f * 0.9375f;
  const float left = 0.707f * 0.0625f;
  // Level 128 gives level_curve 0.5; the envelope's level per block: attack 0.25 a block from
  // 0.25, then decay 0.125 a block down to the sustain 0.5.
  const float amplitudes[] = {0.5f, 0.75f, 1.0f, 1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f, 0.5f};
  // Step 0.5 over the loop 16..48: the block at position p plays the ramp at p + k/2, and
  // positions past 48 come round to 16.
  auto loop_sample = [](int j) {
    return static_cast<double>(((j < 48 ? j : 16 + (j - 48) % 32) - 32) * 900);
  };
  auto expected_sample = [&](double t) {
    const int i = static_cast<int>(t);
    return loop_sample(i) + (loop_sample(i + 1) - loop_sample(i)) * (t - i);
  };
  auto check_block = [&](const std::array<float, 128>& out, double start, float amplitude, int b) {
    const double g = 32768.0 * 0.5 * amplitude;
    for (int k = 0; k < 64; ++k) {
      const double s = expected_sample(start + k * 0.5);
      ASSERT_NEAR(out[2 * k], board_output(s * left * g), 1.01 * k_out) << "block " << b << " frame " << k;
      ASSERT_NEAR(out[2 * k + 1], board_output(s * right * g), 1.01 * k_out)
          << "block " << b << " frame " << k;
    }
  };

  auto first = rig.block();
  for (float v : first) EXPECT_EQ(v, 0.0f) << "nothing was rendered before the first block was asked for";
  for (int b = 0; b < 10; ++b) check_block(rig.block(), b == 0 ? 0.0 : 32.0, amplitudes[b], b);
  check_block(rig.block(), 32.0, 0.5f, 10);

  // Stop: the block rendered before it still sustains; then the release steps 0.25 a block
  // from the sustain level and the channel ends with a silent block.
  rig.send(0x807E, {0, 0});
  check_block(rig.block(), 32.0, 0.5f, 11);
  check_block(rig.block(), 32.0, 0.25f, 12);
  for (float v : rig.block()) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(slot.emitter.voice->playing, 0);
  EXPECT_EQ(rig.board.mixer().channel(0).active, 0);
  EXPECT_NE(slot.emitter.mode, 0) << "a finished sound keeps its slot until the next listener command";
  rig.send(0x8019, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(rig.board.effects().slot(0).emitter.mode, 0);
  EXPECT_EQ(rig.board.voices().find_free(), 0);
}

TEST(CgmSoundRendering, DirectSamplesNearTheListenerOnFourSpeakers) {
  CgmAudioRomWriter writer;
  std::vector<std::int8_t> samples;
  for (int i = 0; i < 40; ++i) samples.push_back(static_cast<std::int8_t>(i * 3 - 60));
  const std::uint32_t base = writer.add_samples8(samples);
  writer.set_record(5, RomRecord{.format = 3, .sample_base = base, .end = 40, .near_radius = 2.0f});
  BoardRig rig(writer);
  rig.levels.reverb = 1;

  Voice& v = *rig.board.voices().allocate();
  v.set_owner(0);
  v.set_record(5);
  v.set_gain_index(127);
  v.set_level(255);
  v.set_position(0.5f, 64, 1.0f);
  v.start_note(60);
  rig.board.voices().collect_changed();
  rig.board.mixer().control_step();
  const Channel& c = rig.board.mixer().channel(0);
  EXPECT_EQ(c.callback, Channel::Render::direct) << "no loop, envelope or pitch change";
  // Angle 64 faces speaker 0 (pan_gains[128] = 1); at half the near radius... k = 0.75 of it
  // goes to speaker 2, and speaker 3 takes k of speaker 1's nothing.
  EXPECT_EQ(c.speaker[0], 1.0f);
  EXPECT_EQ(c.speaker[1], 0.0f);
  EXPECT_EQ(c.speaker[2], 0.75f);
  EXPECT_EQ(c.speaker[3], 0.0f);
  EXPECT_EQ(c.active, 0) << "the 40-sample sound ended inside its first block";
  EXPECT_EQ(v.playing, 0);

  std::array<float, 128> out{};
  rig.board.mixer().mix_block(out.data());
  const double g = 32768.0 * (255.0 / 256.0);
  for (int k = 0; k < 64; ++k) {
    const double s = k < 40 ? (k * 3 - 60) * 256.0 : 0.0;
    // With reverb output the left is speakers 2 and 3, the right speakers 0 and 1.
    EXPECT_NEAR(out[2 * k], board_output(s * 0.75 * g) * 0.70710677f, 1.01 * k_out) << k;
    EXPECT_NEAR(out[2 * k + 1], board_output(s * g) * 0.70710677f, 1.01 * k_out) << k;
  }
}

TEST(CgmSoundRendering, SilentRecordsStillRunTheirEnvelope) {
  CgmAudioRomWriter writer;
  writer.set_record(3, RomRecord{.format = 5, .end = 1000});
  writer.set_record(4, RomRecord{.format = 2, .end = 1000});
  BoardRig rig(writer);
  tvl::test::LogCapture log;
  for (int record : {-1, 3, 4}) {
    Voice& v = *rig.board.voices().allocate();
    v.set_owner(0);
    v.set_record(record);
    v.start_note(0);
  }
  rig.board.voices().collect_changed();
  for (int b = 0; b < 3; ++b) {
    rig.board.mixer().control_step();
    std::array<float, 128> out{};
    rig.board.mixer().mix_block(out.data());
    for (float x : out) ASSERT_EQ(x, 0.0f);
  }
  // The default record's attack of 1.0 passes 1 at once, and its decay reaches the sustain of 1.0.
  EXPECT_EQ(rig.board.mixer().channel(0).envelope_state, 3);
  EXPECT_EQ(rig.board.mixer().channel(0).active, 1);
  EXPECT_EQ(log.count("Unsupported audio format"), 1u) << "reported once, not every block";
}

TEST(CgmReverb, FeedsBackAndFadesWhenQuiet) {
  Reverb reverb;
  reverb.select_preset(12); // lines of 4 samples
  reverb.send_gain = {1.0f, 1.0f};
  reverb.target_gain = {1.0f, 1.0f};
  float frames[64][4] = {};
  frames[0][1] = 1000.0f;
  reverb.process(frames);
  // The impulse enters both lines with the send 0.8 and comes back four frames later, line A
  // into speakers 0 and 2, line B into 1 and 3.
  EXPECT_FLOAT_EQ(frames[4][0], 800.0f);
  EXPECT_FLOAT_EQ(frames[4][2], 800.0f);
  EXPECT_FLOAT_EQ(frames[4][1], 800.0f);
  EXPECT_EQ(reverb.enabled, 1);
  EXPECT_EQ(reverb.send_level, 1.0f);

  reverb.select_preset(12);
  const float decay = 0.00005f;
  float expected = 1.0f;
  for (int b = 0; b < 4; ++b) {
    float quiet[64][4] = {};
    reverb.process(quiet);
    if (b >= 1) expected -= 64.0f * decay;
    EXPECT_FLOAT_EQ(reverb.send_level, expected) << "the send falls from the second quiet block on";
  }
  EXPECT_EQ(reverb.enabled, 5);
  reverb.reset();
  EXPECT_EQ(reverb.enabled, 0);
  EXPECT_EQ(reverb.target_gain[0], 0.0f);
}

} // namespace
