// Cragmoor's sound-effect player: slot priorities and reuse, loop commands, the listener and
// positional sounds placed relative to it.
#include "audio/cgm_board_rig.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tvl::cgm;
using tvl::test::BoardRig;
using tvl::test::CgmAudioRomWriter;

// The call of a sound-effect code 44..122 (no arguments).
std::uint16_t fixed_call(int code) { return static_cast<std::uint16_t>(0x8083 + (code - 44)); }

int slot_of_code(const SoundEffectPlayer& p, int code) {
  for (int i = 0; i < SoundEffectPlayer::slot_count; ++i)
    if (p.slot(i).code == code) return i;
  return -1;
}

TEST(CgmSoundEffects, PrioritiesDecideWhichSlotsSound) {
  CgmAudioRomWriter writer;
  BoardRig rig(writer);
  const SoundEffectPlayer& fx = rig.board.effects();
  // Fifteen different priority-160 sounds fill every slot; one voice stays free.
  const int codes[] = {44, 47, 51, 52, 53, 54, 55, 59, 60, 61, 62, 63, 64, 65, 67};
  for (int code : codes) rig.send(fixed_call(code));
  for (int code : codes) EXPECT_NE(slot_of_code(fx, code), -1) << code;
  EXPECT_EQ(rig.board.voices().find_free(), 15);

  // A second start of a sound restarts it in its own slot.
  const int slot47 = slot_of_code(fx, 47);
  const auto order = fx.order();
  rig.board.mixer().control_step(); // the control step clears the change bits
  rig.send(fixed_call(47));
  EXPECT_EQ(slot_of_code(fx, 47), slot47);
  EXPECT_EQ(fx.order(), order);
  EXPECT_EQ(fx.slot(slot47).emitter.voice->change_bits & change::note, change::note);

  // Priority 100 cannot displace any of them.
  rig.send(fixed_call(108));
  EXPECT_EQ(slot_of_code(fx, 108), -1);
  EXPECT_EQ(rig.board.voices().find_free(), 15);

  // Priority 200 takes the lowest slot (the tail, the first sound started) to the head, voice
  // and all.
  const int tail = order.back();
  EXPECT_EQ(fx.slot(tail).code, 44);
  Voice* stolen = fx.slot(tail).emitter.voice;
  rig.send(fixed_call(45));
  EXPECT_EQ(fx.order().front(), tail);
  EXPECT_EQ(fx.slot(tail).code, 45);
  EXPECT_EQ(fx.slot(tail).priority, 200);
  EXPECT_EQ(fx.slot(tail).emitter.voice, stolen);
  EXPECT_EQ(slot_of_code(fx, 44), -1);

  // Stop all releases every sounding slot.
  rig.send(0x801A);
  for (int i = 0; i < SoundEffectPlayer::slot_count; ++i) {
    EXPECT_EQ(fx.slot(i).key, SoundEffectSlot::stopped_key);
    EXPECT_EQ(fx.slot(i).emitter.voice->status, 0);
  }
}

TEST(CgmSoundEffects, LoopCommandsCheckTheirArgumentsAndOnlyRetuneARunningLoop) {
  CgmAudioRomWriter writer;
  BoardRig rig(writer);
  const SoundEffectPlayer& fx = rig.board.effects();
  // Code 21 (call 0x806C): key word, pitch, volume.
  rig.send(0x806C, {3 << 7, 100, 256});
  rig.send(0x806C, {65 << 7, 100, 20});
  rig.send(0x806C, {3 << 7, 2049, 20});
  EXPECT_EQ(rig.board.voices().find_free(), 0)
      << "volume over 255, key over 64 and pitch over 2048 are ignored";

  rig.send(0x806C, {3 << 7 | 5, 2048, 128});
  const SoundEffectSlot& s = fx.slot(0);
  ASSERT_NE(s.emitter.voice, nullptr);
  const Voice& v = *s.emitter.voice;
  EXPECT_EQ(s.key, 3u);
  EXPECT_EQ(v.record, 125);
  EXPECT_EQ(v.level, 95);
  EXPECT_EQ(v.pitch_factor, 1023.0f / 1024.0f);
  EXPECT_EQ(v.gain_factor, 0.5f) << "level_curve[128]";
  EXPECT_EQ(v.status, 3);

  rig.board.mixer().control_step();
  rig.send(0x806C, {3 << 7, 512, 64});
  EXPECT_EQ(v.change_bits, change::gain_factor | change::pitch_factor) << "no new note";
  EXPECT_EQ(v.pitch_factor, 0.5f);
  EXPECT_EQ(v.gain_factor, 0.25f);

  // Stop by key.
  rig.send(0x801B, {3 << 7});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(s.key, SoundEffectSlot::stopped_key);
}

TEST(CgmSoundEffects, ListenerPlacesPositionalSounds) {
  CgmAudioRomWriter writer;
  writer.set_record(8, tvl::test::RomRecord{.format = 0, .near_radius = 10.0f, .release = 1.0f});
  BoardRig rig(writer);
  const SoundEffectPlayer& fx = rig.board.effects();
  // x 5 + 64/128, z -2 + 32/128 (the low 15 bits sign-extend), speed 1000, velocity angle -1,
  // heading 128.
  rig.send(0x8019, {5, 0x7FFE, 0x4020, 1000, 0xFFFF, 128});
  EXPECT_EQ(fx.listener().x, 5.5f);
  EXPECT_EQ(fx.listener().z, -1.75f);
  EXPECT_FLOAT_EQ(fx.listener().speed, 0.24f);
  EXPECT_EQ(fx.listener().velocity_angle, -1);
  EXPECT_EQ(fx.listener().heading, 128);

  // Listener at (5, -2) facing angle 0 and moving towards angle 128 at speed 0.24.
  rig.send(0x8019, {5, 0x7FFE, 0, 1000, 128, 0});
  // Code 8 at (25, -2), channel key 7, base priority 100: 20 away with the scale 1/10 gives
  // distance_gain_table[1] = 1.25 and priority trunc(1.25 * 100).
  rig.send(0x805F, {7 << 7 | 100, 25, static_cast<std::uint16_t>(-2)});
  const SoundEffectSlot& s = fx.slot(0);
  ASSERT_NE(s.emitter.voice, nullptr);
  const Voice& v = *s.emitter.voice;
  EXPECT_EQ(s.emitter.mode, 3);
  EXPECT_EQ(s.key, 7u);
  EXPECT_EQ(s.priority, 125);
  EXPECT_EQ(v.distance, 20.0f);
  EXPECT_EQ(v.sound_number, 65);
  EXPECT_EQ(v.level, 210);

  // The next listener command aims it: straight along +x is angle 128, and moving towards it
  // raises the pitch by 1.3252 / (1.3252 - 0.24).
  rig.send(0x8019, {5, 0x7FFE, 0, 1000, 128, 0});
  EXPECT_EQ(v.angle, 128);
  EXPECT_EQ(v.gain_factor, 1.25f);
  EXPECT_NEAR(v.pitch_factor, 1.3252 / (1.3252 - 0.24), 1e-5);

  // Beyond hearing range the gain is 0 and the voice keeps its distance.
  rig.send(0x8019, {0x3000, 0x7FFE, 0, 0, 0, 0});
  EXPECT_EQ(v.gain_factor, 0.0f);
  EXPECT_EQ(v.distance, 20.0f);
}

} // namespace
