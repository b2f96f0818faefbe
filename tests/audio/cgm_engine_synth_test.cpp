// Cragmoor's engine synth: the player engine's four layers over rpm and load, its voices across
// stops and restarts, opponent engines through the effect player, and the reverb controls.
#include "audio/cgm_board_rig.hpp"

#include "audio/cgm/synth_control.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tvl::cgm;
using tvl::test::BoardRig;
using tvl::test::CgmAudioRomWriter;

std::uint16_t word15(int v) { return static_cast<std::uint16_t>(v & 0x7FFF); }

int allocated_voices(VoiceBank& bank) {
  int n = 0;
  for (int i = 0; i < VoiceBank::voice_count; ++i) n += bank[i].allocated != 0;
  return n;
}

TEST(CgmEngineSynth, LayersFollowTheCurvesOfLoadAndRpm) {
  struct Case {
    std::uint16_t call;
    int load;
    int rpm;
    int played_load;
    int played_rpm;
    std::array<double, 4> curve; // worked out by hand from the definition's curves
  };
  const Case cases[] = {
      // Load above 0: the rpm curves count on layers 0 and 1 only.
      {0x8033, 100, 5000, 100, 5000, {0.5 + 0.68, 0.225 + 0.62, 0.125, 0.0}},
      // Load at or below 0: on layers 2 and 3 only (layer 3 has curves in definition 3).
      {0x8035, -10, 7500, -10, 7500, {0.0375, 0.0, 0.65 + 0.765, 0.3 + 0.5}},
      // Out of range: load 399 and rpm 9999.
      {0x8033, 500, 12000, 399, 9999, {0.5025 + 0.29006, 1.34625 + 1.1999, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.load);
    CgmAudioRomWriter writer;
    BoardRig rig(writer);
    rig.send(c.call, {static_cast<std::uint16_t>(c.rpm), word15(c.load)});
    const EngineVoice& e = rig.board.synth().engine();
    EXPECT_EQ(e.mode, EngineVoice::playing_mode);
    EXPECT_EQ(e.load, c.played_load);
    EXPECT_EQ(e.rpm, c.played_rpm);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(e.layers[i].gain, c.curve[i] * 0.707, 1e-5) << i;
    // The gains are smoothed: each command adds the curve to the previous gain.
    rig.send(c.call, {static_cast<std::uint16_t>(c.rpm), word15(c.load)});
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(e.layers[i].gain, (c.curve[i] + c.curve[i] * 0.707) * 0.707, 1e-5) << i;
    const Voice& v = *e.layers[0].voice;
    EXPECT_FLOAT_EQ(v.pitch_factor,
                    static_cast<float>(c.played_rpm) * (1.0f / e.definition->pitch_divisors[0]));
    EXPECT_FLOAT_EQ(v.gain_factor, static_cast<float>(e.layers[0].gain));
  }
}

TEST(CgmEngineSynth, PlayerEngineStartsItsLayersAndKeepsThemAcrossDefinitions) {
  CgmAudioRomWriter writer;
  writer.set_record(16, {.format = 0, .base_note = 48});
  BoardRig rig(writer);
  const EngineVoice& e = rig.board.synth().engine();
  rig.send(0x8033, {3000, 50});
  ASSERT_NE(e.layers[1].voice, nullptr);
  EXPECT_EQ(e.layers[3].voice, nullptr) << "layer 3 has no record";
  const Voice& v = *e.layers[1].voice;
  EXPECT_EQ(v.record, 16);
  EXPECT_EQ(v.note, 48);
  EXPECT_EQ(v.status, 3);
  EXPECT_EQ(v.level, 90);
  EXPECT_EQ(v.angle, 120);
  EXPECT_EQ(v.sound_number, 128);
  EXPECT_EQ(v.gain_index, 127);
  EXPECT_FLOAT_EQ(v.distance, 3.0f);
  EXPECT_FLOAT_EQ(v.pitch_factor, 1.0f);

  // A new definition restarts the same voices with its own records and gains from 0.
  const Voice* before = e.layers[1].voice;
  rig.send(0x8034, {3500, 50});
  EXPECT_EQ(e.layers[1].voice, before);
  EXPECT_EQ(before->record, 243);
  EXPECT_EQ(before->level, 70);
  EXPECT_EQ(before->angle, 256);
  EXPECT_NEAR(e.layers[0].gain, (0.25 + 0.675) * 0.707, 1e-5);
  EXPECT_EQ(allocated_voices(rig.board.voices()), 3);
}

TEST(CgmEngineSynth, StoppedEnginesGiveTheirVoicesBack) {
  CgmAudioRomWriter writer;
  BoardRig rig(writer);
  VoiceBank& bank = rig.board.voices();
  for (int round = 0; round < 12; ++round) {
    rig.send(0x8033, {4000, 100});
    rig.send(0x8022);
    EXPECT_EQ(rig.board.synth().engine().mode, 0);
    // The note-off reaches the channels, the release ends and the next pass frees the voices.
    rig.tick();
    rig.block();
    rig.tick();
  }
  EXPECT_EQ(allocated_voices(bank), 0) << "twelve start/stop rounds would need 36 voices";
  rig.send(0x8033, {4000, 100});
  EXPECT_EQ(allocated_voices(bank), 3);
}

TEST(CgmEngineSynth, OpponentEnginesPlayThroughTheEffectPlayer) {
  CgmAudioRomWriter writer;
  BoardRig rig(writer);
  const SoundEffectPlayer& fx = rig.board.effects();
  const std::uint16_t channel = 5 << 7 | 100;
  // Engine 4000, rpm 110, channel, x 10 + 64/128, z -3 + 32/128, speed 1000, direction 50.
  rig.send(0x8031, {4000, 110, channel, 10, word15(-3), 64 << 8 | 32, 1000, 50});
  EXPECT_EQ(rig.board.synth().instrument_slot(0).id, channel);
  int slot = -1;
  for (int i = 0; i < SoundEffectPlayer::slot_count; ++i)
    if (fx.slot(i).key == 5) slot = i;
  ASSERT_NE(slot, -1);
  const Emitter& em = fx.slot(slot).emitter;
  EXPECT_EQ(em.mode, 4);
  EXPECT_FLOAT_EQ(em.x, 10.5f);
  EXPECT_FLOAT_EQ(em.z, -2.75f);
  EXPECT_EQ(em.angle, 50);
  EXPECT_FLOAT_EQ(em.speed, 1000 * 0.00024f);
  EXPECT_FLOAT_EQ(em.base_pitch, 9207.0f / 4096.0f); // trunc(4000 x 0.000562 x 4096)
  EXPECT_EQ(em.voice->record, 89);
  EXPECT_EQ(em.voice->param_a, 92) << "level 89 + (96 - 89) x 0.5 between rpm points";

  // Seven channels have instrument slots; an eighth is not played.
  for (int k = 1; k < 8; ++k)
    rig.send(0x8031, {4000, 110, static_cast<std::uint16_t>((5 + k) << 7 | 100), 0, 0, 0, 0, 0});
  EXPECT_EQ(rig.board.synth().instrument_slot(6).id, 11 << 7 | 100);
  for (int i = 0; i < SoundEffectPlayer::slot_count; ++i) EXPECT_NE(fx.slot(i).key, 12u);
}

TEST(CgmEngineSynth, ReverbPresetAndSendTargets) {
  CgmAudioRomWriter writer;
  BoardRig rig(writer);
  // No preset yet: nothing to scale the sends by, and they stay silent.
  rig.send(0x8038, {8192, 8192});
  EXPECT_EQ(rig.reverb.target_gain, (std::array<float, 2>{0.0f, 0.0f}));

  rig.send(0x803B, {6});
  EXPECT_EQ(rig.reverb.preset, &reverb_presets[5]);
  EXPECT_EQ(rig.reverb.enabled, 1);
  rig.send(0x8038, {4096, static_cast<std::uint16_t>(-8192)});
  EXPECT_FLOAT_EQ(rig.reverb.target_gain[1], 0.5f * reverb_presets[5].unused1) << "right";
  EXPECT_FLOAT_EQ(rig.reverb.target_gain[0], -1.0f * reverb_presets[5].unused2) << "left";

  rig.send(0x803B, {0});
  EXPECT_EQ(rig.reverb.preset, nullptr);
  EXPECT_EQ(rig.reverb.enabled, 0);
}

} // namespace
