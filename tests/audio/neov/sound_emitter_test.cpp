// The newer game's sound emitters around a listener: the nearest eight by weighted distance,
// distance levels, centred pan up close, Doppler, one-shots and their release.
#include "audio/neov/sound_calls.hpp"
#include "sound_call_fixture.hpp"

#include <cmath>
#include <numbers>

namespace {

using namespace tvl;
using namespace tvl::neov;
using test::SentCommand;

class NeovEmitters : public test::SoundCallTest {
protected:
  void SetUp() override {
    SoundCallTest::SetUp();
    game::game_mode = 8;
  }
};

TEST_F(NeovEmitters, OnlyTheNearestEightByWeightedDistanceSound) {
  // Continuous emitters count twice their squared distance, an engine three times: the engine
  // at 70 weighs 14700, beyond the continuous one at 80 (12800), and is the one left out.
  static float positions[9][3];
  for (int i = 0; i < 8; ++i) {
    positions[i][0] = float(10 * (i + 1));
    EXPECT_EQ(add_sound_emitter(emitter_continuous, 0.0f, 1.0f, 10, 0, 5.0f, 1000.0f, positions[i], nullptr),
              0);
  }
  positions[8][0] = 70.0f;
  add_sound_emitter(emitter_engine, 0.0f, 1.0f, 3, 0, 5.0f, 1000.0f, positions[8], nullptr);
  update_sound_emitters();
  const auto commands = sent();
  ASSERT_EQ(commands.size(), 8u); // the engine has no voice record of its own
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(sound_emitter(i).audible, 1) << i;
  EXPECT_EQ(sound_emitter(8).audible, 0);
  // The nearest gets the highest rank in its priority's low bits.
  EXPECT_EQ(sound_emitter(0).priority & 15, 7);
  EXPECT_EQ(sound_emitter(7).priority & 15, 0);
}

TEST_F(NeovEmitters, LevelFallsWithDistanceAndCloseSoundsAreCentred) {
  static float close[3] = {0.0f, 0.0f, 10.0f}; // squared distance 100: centred
  static float middle[3] = {0.0f, 0.0f, 0.0f};
  middle[0] = std::sqrt(50.0f * 50.0f + 0.5f * (100.0f * 100.0f - 50.0f * 50.0f)); // halfway in squares
  add_sound_emitter(emitter_continuous, 0.0f, 1.0f, 10, 0, 50.0f, 100.0f, close, nullptr);
  add_sound_emitter(emitter_continuous, 0.0f, 0.5f, 10, 0, 50.0f, 100.0f, middle, nullptr);
  update_sound_emitters();
  const auto commands = sent();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].words[3], 0xBFFF); // full level, at three quarters for the main
  EXPECT_EQ(commands[0].words[4], 0x7F80); // pan centred
  // Half level by distance, halved again by the volume factor: 63 -> main 47.
  EXPECT_EQ(commands[1].words[3], (47 << 8) | 63);
  // Straight to the right at full spread.
  EXPECT_EQ(commands[1].words[4], 0xFF80);
}

TEST_F(NeovEmitters, DopplerOfAnApproachingSource) {
  struct Case {
    double distance, previous, elapsed, scale, factor;
  };
  const Case cases[] = {
      {100.0, 110.0, 0.1, 1.0, 1.0 + 100.0 / 1130.0}, // approaching at 100 units/s
      {110.0, 100.0, 0.1, 1.0, 1.0 - 100.0 / 1130.0}, // moving away lowers the pitch
      {100.0, 100.0, 0.0, 2.0, 1.0 - 400.0 / 1130.0}, // no time passed: the limit
      {0.0, 1000.0, 0.1, 1.0, 1.0 + 200.0 / 1130.0},  // clamped at 200
      {0.0, 1000.0, 0.1, 0.0, 1.0},                   // no Doppler
  };
  for (const Case& c : cases)
    EXPECT_NEAR(doppler_factor(c.distance, c.previous, c.elapsed, c.scale), c.factor, 1e-9) << c.distance;
}

TEST_F(NeovEmitters, PanFollowsTheDirectionAtFullSpread) {
  struct Case {
    float angle;
    std::uint8_t high, low;
  };
  const float half_pi = std::numbers::pi_v<float> / 2.0f;
  const Case cases[] = {{0.0f, 127, 0}, {half_pi, 255, 128}, {-half_pi, 0, 128}};
  for (const Case& c : cases) {
    std::uint8_t high = 0, low = 0;
    emitter_pan(c.angle, 1.0f, high, low);
    EXPECT_EQ(high, c.high) << c.angle;
    EXPECT_EQ(low, c.low) << c.angle;
    emitter_pan(c.angle, 0.0f, high, low);
    EXPECT_EQ(high, 127);
    EXPECT_EQ(low, 128);
  }
}

TEST_F(NeovEmitters, OneShotsStartAtOnceAndAreFreedWhenTheirVoiceEnds) {
  static float here[3] = {0.0f, 0.0f, 20.0f};
  static float far_away[3] = {0.0f, 0.0f, 5000.0f};
  EXPECT_EQ(add_sound_emitter(emitter_immediate, 0.0f, 1.0f, 10, 0, 50.0f, 100.0f, far_away, nullptr), 0);
  EXPECT_EQ(sound_emitters_in_use(), 0u);
  const std::int32_t handle =
      add_sound_emitter(emitter_immediate, 0.0f, 1.0f, 10, 0, 50.0f, 100.0f, here, nullptr);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(voice_record(0).priority & 15, 15);
  acknowledge_voice_requests();
  update_sound_emitters();
  EXPECT_EQ(sent().front().words[0], 0x5516);
  EXPECT_EQ(sound_emitters_in_use(), 1u);
  stop_sound(handle);
  sent();
  update_sound_emitters();
  EXPECT_EQ(sound_emitters_in_use(), 0u);
  EXPECT_TRUE(sent().empty());
}

TEST_F(NeovEmitters, AnEmitterLeavingRangeStopsItsVoice) {
  static float position[3] = {0.0f, 0.0f, 20.0f};
  add_sound_emitter(emitter_continuous, 0.0f, 1.0f, 10, 0, 50.0f, 100.0f, position, nullptr);
  update_sound_emitters();
  acknowledge_voice_requests();
  sent();
  position[2] = 200.0f;
  update_sound_emitters();
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x551B, 0}}}));
  EXPECT_EQ(sound_emitters_in_use(), 1u); // continuous emitters stay until the reset
  EXPECT_EQ(sound_emitter(0).handle, 0);
}

TEST_F(NeovEmitters, DemoRaceAddsNothingWithoutAttractSounds) {
  static float position[3] = {};
  game::demo_race = 1;
  EXPECT_EQ(add_sound_emitter(emitter_immediate, 0.0f, 1.0f, 10, 0, 50.0f, 100.0f, position, nullptr), 0);
  EXPECT_EQ(sound_emitters_in_use(), 0u);
}

} // namespace
