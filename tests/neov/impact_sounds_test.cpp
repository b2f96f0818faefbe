// The newer game's impact, scrape, tyre and surface sounds as the command ring sees them: wheel
// hits panned by the wheels that took them and doubled up within a second, a short scrape that
// never loops, a tyre voice fading out in steps of 10, and the surface voices changing with the
// ground under the wheels.
#include "neov/impact_sounds.hpp"

#include "audio/neov/sound_call_fixture.hpp"
#include "audio/neov/sound_calls.hpp"
#include "cgm/car_sounds.hpp"
#include "game/car_records.hpp"
#include "neov/car_sounds.hpp"
#include "neov/surface_voices.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tvl::neov {
namespace {

class ImpactSounds : public tvl::test::SoundCallTest {
protected:
  void SetUp() override {
    tvl::test::SoundCallTest::SetUp();
    // The player's engine steps with the hits; without engine banks it stays silent, so the hits
    // are heard alone whatever banks another test left.
    saved_engine_sets_ = engine_sound_sets;
    engine_sound_sets = {};
    game::game_mode = 8;
    game::viewed_car = 0;
    game::car_sim_records[0] = {};
    game::car_race_records[0] = {};
    game::car_sim_records[0].reset_countdown = -1;
    reset_race_state_for_track(-1);
    reset_impact_sounds();
    looped_voices = {};
    sent();
  }
  void TearDown() override {
    engine_sound_sets = saved_engine_sets_;
    tvl::test::SoundCallTest::TearDown();
  }

  // The bank-0 calls started since the last look (the board's sound numbers less the bank's 1).
  std::vector<int> started_calls() {
    std::vector<int> out;
    for (const tvl::test::SentCommand& c : sent())
      if (c.words[0] < 0x5500 && c.words.size() == 5) out.push_back(c.words[0] - 1);
    return out;
  }

  static void fire(std::size_t slot, float peak, game::Vec3 direction = {1.0f, 0.0f, 0.0f}) {
    cgm::ImpactSlot& s = cgm::car_sound_state.impacts[slot];
    s.peak = peak;
    s.direction = direction;
    s.fired = 1;
  }
  void step() {
    advance(20);
    update_impact_sounds(true);
    acknowledge_voice_requests();
  }

private:
  std::array<EngineSoundSet, engine_sound_kind_count> saved_engine_sets_{};
};

TEST_F(ImpactSounds, WheelHitsSoundOnceWithTheirPanAndAgainHarderWithinASecond) {
  fire(0, 6000.0f);
  fire(2, 5900.0f);
  step();
  const std::vector<tvl::test::SentCommand> first = sent();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].words[0] - 1, 6);
  EXPECT_EQ(first[1].words[0] - 1, 18);
  // Both right-hand wheels: the pan of mask 5, to the right.
  std::uint8_t high = 0, low = 0;
  panned_sound_pan(128, high, low);
  EXPECT_EQ(first[1].words[4], (high << 8) | low);
  EXPECT_EQ(cgm::car_sound_state.impacts[0].fired, 0) << "consumed";

  advance(500);
  fire(1, 20000.0f);
  step();
  EXPECT_EQ(started_calls(), (std::vector<int>{8, 18})) << "the hard pair within 1000 ms";
  advance(1500);
  fire(1, 20000.0f);
  step();
  EXPECT_EQ(started_calls(), (std::vector<int>{6, 18}));
}

// A hit caught as the last race ended, in either game, is not heard in the next race.
TEST_F(ImpactSounds, AHitLeftFromTheLastRaceIsNotHeardInTheNext) {
  fire(3, 9000.0f);
  fire(4, 9000.0f);
  reset_race_state_for_track(-1);
  step();
  EXPECT_TRUE(started_calls().empty());
}

TEST_F(ImpactSounds, AScrapeShorterThan100MsNeverLoopsALongerOneDoes) {
  game::CarSimRecord& car = game::car_sim_records[0];
  car.speed = 60.0f;
  car.corner_force[0].y = car.corner_force[2].y = 900.0f;
  step();
  EXPECT_EQ(started_calls(), (std::vector<int>{7, 18}));
  EXPECT_EQ(impact_sound_state.scrape_state, 1);
  step();
  car.corner_force[0].y = 0.0f;
  step();
  EXPECT_EQ(impact_sound_state.scrape_state, 0);
  EXPECT_TRUE(started_calls().empty()) << "no loop after 40 ms";

  car.corner_force[0].y = 900.0f;
  for (int i = 0; i < 7; ++i) step();
  EXPECT_EQ(impact_sound_state.scrape_state, 4);
  const std::vector<int> calls = started_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), 2062 & 0x7FF), calls.end()) << "the scrape loop";
}

TEST_F(ImpactSounds, ATyreAtFullVolumeFadesBy10AndFallsSilentOnThe26thStep) {
  game::CarSimRecord& car = game::car_sim_records[0];
  car.speed = 60.0f;
  car.wheel[2].lateral_force = 3500.0f;
  update_tyre_sounds(0);
  EXPECT_EQ(tyre_sound_states[0].volume[2], 255);
  EXPECT_NE(car.flags & (1u << 10), 0u) << "the wheel leaves a skid mark";
  EXPECT_NE(looped_voices[2].handle, 0);
  car.wheel[2].lateral_force = 0.0f;
  int steps = 0;
  while (tyre_sound_states[0].active[2] != 0 && steps < 40) {
    update_tyre_sounds(0);
    ++steps;
  }
  EXPECT_EQ(steps, 26);
  EXPECT_EQ(looped_voices[2].handle, 0);
  EXPECT_EQ(car.flags & ((1u << 10) | (1u << 16)), 0u);
}

// A car that is not heard ends its slides on hard ground as the heard car does: its tyre kinds
// go quiet in its records, and the next slide starts from the threshold's level.
TEST_F(ImpactSounds, HardGroundEndsTheSlidesOfACarNotHeard) {
  game::CarSimRecord& car = game::car_sim_records[3];
  car = {};
  car.speed = 60.0f;
  car.wheel[2].lateral_force = 3500.0f;
  update_tyre_sounds(3);
  ASSERT_EQ(tyre_sound_states[3].active[2], 1);
  ASSERT_EQ(tyre_sound_states[3].volume[2], 255);
  car.surface_code = {1, 0, 0, 0};
  update_tyre_sounds(3);
  EXPECT_EQ(tyre_sound_states[3].active[2], 0);
  EXPECT_EQ(tyre_sound_states[3].volume[2], 0);
  EXPECT_EQ(tyre_sound_states[3].light[4], 255) << "hard ground lights every level";
  EXPECT_EQ(looped_voices[2].handle, 0) << "nothing of it is heard";
}

TEST_F(ImpactSounds, SurfaceVoicesFollowTheGroundUnderTheWheels) {
  game::CarRaceRecord& race = game::car_race_records[0];
  race.speedometer = 50.0f;
  race.surface_code = {2, 2, 2, 2};
  update_surface_voices(true);
  update_surface_voices(true);
  const std::vector<int> calls = started_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 27), 1) << "the dirt call plays once";
  EXPECT_EQ(surface_voice.state, 2);
  EXPECT_NE(looped_voices[7].handle, 0);

  race.surface_code = {1, 1, 0, 0};
  update_surface_voices(true);
  EXPECT_EQ(surface_voice.state, 1);
  EXPECT_EQ(looped_voices[7].handle, 0) << "the old voice stops";
  EXPECT_NE(looped_voices[5].handle, 0);
  EXPECT_FLOAT_EQ(surface_voice.pitch, 0.3f * 0.25f + 0.8f);

  // One wheel in the water is not enough; front and rear are.
  race.surface_code = {6, 0, 0, 0};
  update_surface_voices(true);
  EXPECT_EQ(surface_voice.state, 0);
  race.surface_code = {6, 0, 6, 0};
  update_surface_voices(true);
  EXPECT_EQ(surface_voice.state, 6);
  EXPECT_EQ(looped_voices[4].handle, 0);

  race.surface_code = {0, 0, 0, 0};
  race.speedometer = 0.0f;
  update_surface_voices(true);
  EXPECT_FLOAT_EQ(surface_voice.pitch, 0.8f) << "a stopped car";
  update_surface_voices(false);
  EXPECT_EQ(surface_voice.state, 0);
  EXPECT_EQ(surface_voice.level, 0);
}

} // namespace
} // namespace tvl::neov
