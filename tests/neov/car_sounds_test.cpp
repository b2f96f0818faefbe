// The newer game's car sounds as the command ring sees them over a scripted stretch of race: the
// player's engine layers follow the engine speed, the computer cars' engines fade in over the
// first seconds, the view buttons play their event sounds, and stops silence what runs.
#include "neov/car_sounds.hpp"

#include "audio/neov/sound_call_fixture.hpp"
#include "audio/neov/sound_calls.hpp"
#include "game/car_records.hpp"
#include "neov/car_models.hpp"
#include "neov/car_ticks.hpp"
#include "neov/link_slots.hpp"
#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_globals.hpp"
#include "neov/race_seams.hpp"
#include "neov/track_progress.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tvl::neov {
namespace {

class CarSoundsTest : public tvl::test::SoundCallTest {
protected:
  void SetUp() override {
    tvl::test::SoundCallTest::SetUp();
    game::game_mode = 8;
    game::viewed_car = 0;
    assign_solo_race_slots(7);
    for (std::size_t c = 0; c < 8; ++c) {
      game::car_sim_records[c] = {};
      game::car_race_records[c] = {};
      game::car_sim_records[c].active = 1;
      game::car_sim_records[c].reset_countdown = -1;
      game::car_sim_records[c].driven_here = c == 0 ? 0 : 1;
      car_choices[c] = 0;
      // The computer cars line up 20 units apart ahead of the listener.
      game::car_race_records[c].position = {0.0f, 0.0f, 20.0f * static_cast<float>(c)};
      game::car_race_records[c].tachometer = 3000;
    }
    engine_sound_sets = {};
    for (std::size_t k = 2; k < engine_sound_kind_count; ++k) {
      EngineSoundSet& set = engine_sound_sets[k];
      set.present = 1;
      set.first_sound = static_cast<std::uint16_t>(200 + 10 * k);
      set.base_speed = {1000.0f, 0.0f, 3000.0f, 0.0f};
      set.pitch_factor = k >= 9 ? 0.0004f : 1.0f;
      set.load_curve.fill(0.5f);
      set.speed_curve.fill(0.25f);
    }
    player_engine = {};
    for (auto& slot : engine_voice_slots) slot = {};
  }

  // The race's engines as race reset starts them, without rereading the banks.
  void start_engines() {
    start_player_engine(250.0f, 100);
    engine_fade_start_ms = static_cast<std::int32_t>(game::millisecond_clock.load());
    for (std::size_t c = 1; c < 8; ++c) start_engine_emitter(c);
  }

  // One frame of the sound step with the player's engine tick.
  void frame(std::int16_t tachometer) {
    advance(16);
    game::car_sim_records[0].tachometer = tachometer;
    player_engine_tick();
    run_sound_frame();
    acknowledge_voice_requests();
  }

  // The player's layer updates: voices 12 to 15.
  static std::vector<tvl::test::SentCommand> player_updates(const std::vector<tvl::test::SentCommand>& all) {
    std::vector<tvl::test::SentCommand> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [](const tvl::test::SentCommand& c) {
      return c.words[0] == 0x5516 && (c.words[1] >> 7) >= 12;
    });
    return out;
  }

  static std::vector<tvl::test::SentCommand> with_word(const std::vector<tvl::test::SentCommand>& all,
                                                       std::uint16_t w) {
    std::vector<tvl::test::SentCommand> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [w](const tvl::test::SentCommand& c) { return c.words[0] == w; });
    return out;
  }
};

TEST_F(CarSoundsTest, PlayerEngineLayersStartThenFollowTheEngineSpeed) {
  car_choices[0] = 4; // engine kind 6
  start_engines();
  const auto started = sent();
  // Layers 0 and 2 exist: each starts with its sound number on voices 12 and 14.
  ASSERT_GE(started.size(), 2u);
  EXPECT_EQ(started[0].words[0], 260);
  EXPECT_EQ(started[0].words[1], 12u << 7);
  EXPECT_EQ(started[1].words[0], 262);
  EXPECT_EQ(started[1].words[1], 14u << 7);

  frame(2000);
  const auto slow = player_updates(sent());
  frame(6000);
  const auto fast = player_updates(sent());
  ASSERT_EQ(slow.size(), 2u);
  ASSERT_EQ(fast.size(), 2u);
  // Pitch word = engine speed x 0.7 x 1.23 / base speed, as 1.0 = 0x4000.
  EXPECT_NEAR(slow[1].words[2], 2000 * 0.7 * 1.23 / 3000 * 0x4000, 2);
  EXPECT_GT(fast[1].words[2], slow[1].words[2]);
  EXPECT_GT(fast[0].words[3] >> 8, 0) << "the layer is heard";

  stop_player_engine();
  const auto stops = with_word(sent(), 0x551B);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].words[1], 12);
  EXPECT_EQ(stops[1].words[1], 14);
}

// A computer car's engine is silent through the first second of the race, grows until 5 s and
// then sounds at its distance's level.
TEST_F(CarSoundsTest, ComputerCarEnginesFadeInOverTheFirstSeconds) {
  start_engines();
  sent();
  const auto level_of = [&](std::uint16_t sound) {
    int level = -1;
    for (const auto& c : sent()) {
      if (c.words.size() == 5 && (c.words[0] == sound || (c.words[0] == 0x5516 && level >= 0)))
        level = c.words[3] >> 8;
    }
    return level;
  };
  frame(3000);
  const int at_start = level_of(engine_sound_sets[9].first_sound);
  ASSERT_EQ(at_start, 0) << "the engine started silent";
  advance(2000);
  frame(3000);
  const int at_2s = level_of(0x5516);
  advance(4000);
  frame(3000);
  const int at_6s = level_of(0x5516);
  EXPECT_GT(at_2s, 0);
  EXPECT_GT(at_6s, at_2s);
  EXPECT_LE(at_6s, 255);
}

// A computer car's engine grows louder with its revs, in proportion: twice the revs, twice the
// level (the load curve's level at 1000), silent at a standstill.
TEST_F(CarSoundsTest, AComputerCarsEngineLevelFollowsItsRevs) {
  start_engines();
  advance(6000);
  const auto level_at = [&](std::uint16_t revs) {
    for (std::size_t c = 1; c < 8; ++c) game::car_race_records[c].tachometer = revs;
    sent();
    frame(3000);
    int level = -1;
    for (const auto& c : sent())
      if (c.words.size() == 5 && (c.words[1] >> 7) < 12) level = c.words[3] >> 8;
    return level;
  };
  level_at(1000);
  const int low = level_at(1000);
  const int high = level_at(2000);
  ASSERT_GT(low, 10);
  EXPECT_NEAR(high, 2 * low, 2) << low;
  EXPECT_EQ(level_at(0), 0);
}

TEST_F(CarSoundsTest, ViewButtonsPlayTheirEventSoundOnce) {
  game::car_race_records[0].flags = 0x200000;
  update_car_event_sounds();
  const auto first = sent();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].words[0], sound_number(4118));
  update_car_event_sounds();
  EXPECT_TRUE(sent().empty()) << "the same event plays once";
  game::car_race_records[0].flags = 0x200001;
  update_car_event_sounds();
  const auto again = sent();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.back().words[0], sound_number(4112));
}

TEST_F(CarSoundsTest, APairsLoopStartsOnAPressAgainAndStopsOnAnotherButton) {
  const auto has = [](const std::vector<tvl::test::SentCommand>& all, SoundCall call) {
    return std::any_of(all.begin(), all.end(),
                       [call](const tvl::test::SentCommand& c) { return c.words[0] == sound_number(call); });
  };
  car_event_states = {};
  // Model 6 in livery 7 carries its own loop.
  car_choices[0] = 6;
  car_choices[8] = 7;
  game::car_race_records[0].flags = 0x100001;
  update_car_event_sounds();
  auto now = sent();
  EXPECT_TRUE(has(now, 2126)) << "the pair's loop";
  EXPECT_TRUE(has(now, 4115));
  EXPECT_NE(car_event_states[0].loop_voice, 0);
  game::car_race_records[0].flags = 0x300000;
  update_car_event_sounds();
  EXPECT_EQ(car_event_states[0].loop_voice, 0) << "another button stops it";
  EXPECT_TRUE(has(sent(), 4113));

  // In area 15 the second view's press-again call is 51; a wreck's is 4117 and starts no loop.
  car_locations[0].area_id = 15;
  game::car_race_records[0].flags = 0x200001;
  update_car_event_sounds();
  now = sent();
  EXPECT_TRUE(has(now, 51));
  EXPECT_FALSE(has(now, 4112));
  EXPECT_NE(car_event_states[0].loop_voice, 0);
  // While the loop runs a press again does nothing more.
  game::car_race_records[0].flags = 0x100001;
  update_car_event_sounds();
  EXPECT_FALSE(has(sent(), 4115));
  car_locations[0].area_id = 0;
  game::car_race_records[0].flags = 0x300000;
  update_car_event_sounds();
  sent();
  game::car_race_records[0].crashed = 1;
  game::car_race_records[0].flags = 0x300001;
  update_car_event_sounds();
  now = sent();
  EXPECT_TRUE(has(now, 4117));
  EXPECT_FALSE(has(now, 2126));
  EXPECT_EQ(car_event_states[0].loop_voice, 0);

  // Another model has no loop.
  car_choices[0] = 2;
  game::car_race_records[0].crashed = 0;
  game::car_race_records[0].flags = 0x100001;
  update_car_event_sounds();
  EXPECT_FALSE(has(sent(), 2126));
  car_choices.fill(-1);
}

TEST_F(CarSoundsTest, NothingIsSentWhileSoundsAreOff) {
  game::game_sounds_enabled = 0;
  start_engines();
  frame(5000);
  frame(6000);
  EXPECT_TRUE(with_word(sent(), 0x5516).empty());
  game::game_sounds_enabled = 1;
}

// The fourth track's song gives way to "thecrag" when a player of the race drives model 6 in
// livery 7; a computer car in it, another livery or a cabinet outside the race does not.
TEST_F(CarSoundsTest, ThePairOfModel6AndLivery7TakesTheFourthTracksSong) {
  struct Case {
    std::uint32_t cabinets;
    std::int16_t kind;
    std::uint8_t paint;
    std::uint16_t song;
  };
  const std::int32_t saved_track = game::current_track;
  game::current_track = 3;
  for (const Case c : {Case{2, 2, 7, 27}, Case{2, 1, 7, 5}, Case{2, 2, 5, 5}, Case{1, 2, 7, 5}}) {
    linked_cabinets = c.cabinets;
    game::car_sim_records[1].slot_kind = c.kind;
    link_slots[1].state[link_state_car_choice] = 6;
    link_slots[1].state[link_state_paint] = c.paint;
    music_state.attract_music = 0;
    music_state.state = 0;
    play_track_music();
    EXPECT_EQ(music_state.current_song, c.song) << c.cabinets << " " << c.kind << " " << int(c.paint);
  }
  link_slots[1].state.fill(0);
  game::current_track = saved_track;
}

TEST(EngineLoadValue, NegativeLoadsShrinkAndPositiveOnesGrowWithinTheirLimits) {
  EXPECT_FLOAT_EQ(engine_load_value(0), 0.0f);
  EXPECT_NEAR(engine_load_value(350), 200.0f, 1e-3);
  EXPECT_FLOAT_EQ(engine_load_value(2000), 400.0f);
  // The 16-bit word less 0xFFFF: -100 counts as -99.
  EXPECT_NEAR(engine_load_value(-100), -99 * 0.11764705882352941, 1e-3);
  EXPECT_FLOAT_EQ(engine_load_value(-30000), -80.0f);
}

} // namespace
} // namespace tvl::neov
