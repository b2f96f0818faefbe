// Replays: cars of each game driven for 10,000 ticks through the simulation thread of the real
// application, seven computer cars lapping the generated oval and car 0 under scripted controls
// given as a wheel and pedals would give them; the race hash every 500 ticks must come out the
// same run after run and as stored in tests/data/replays.
#include "app/application.hpp"
#include "cgm/link_layer.hpp"
#include "game/car_records.hpp"
#include "game/game_entry.hpp"
#include "game/tick_inputs.hpp"
#include "support/drone_race.hpp"
#include "support/game_runner.hpp"
#include "support/race_state_hash.hpp"
#include "support/replay_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace tvl::test {
namespace {

constexpr std::uint64_t replay_ticks = 10000;

// Every control at work, in whole-number steps so that no maths library shapes the script:
// the wheel sweeps from side to side, the throttle is held with braking spells between.
TickInput oval_drive(std::uint64_t tick) {
  TickInput input;
  const auto sweep = static_cast<float>(tick % 2000);
  input.steering = 0.6f * ((sweep < 1000.0f ? sweep : 2000.0f - sweep) / 500.0f - 1.0f);
  const std::uint64_t phase = tick % 1500;
  input.accelerator = phase < 1200 ? 1.0f : 0.0f;
  input.brake = phase >= 1300 ? 0.75f : 0.0f;
  input.clutch = phase >= 1200 && phase < 1250 ? 1.0f : 0.0f;
  return input;
}

// Car 0 takes the controls the game's tick has just latched.
void drive_player_car() {
  game::CarSimRecord& car = game::car_sim_records[0];
  car.steering_input =
      static_cast<std::int16_t>(std::lround(std::clamp(game::steering_input, -1.0f, 1.0f) * 4096.0f));
  car.accelerator = game::accelerator_input;
  car.brake_input = game::brake_fixed;
  car.clutch_input = game::clutch_fixed;
}

// The game booted on the generated data set, then the oval race set up; each tick runs the game's
// own tick first.
class OvalReplay {
public:
  explicit OvalReplay(std::uint8_t game)
      : runner_({.game = game,
                 .simulation_tick =
                     [this, game](game::Runtime& app) {
                       game::game_entry(game).simulation_tick(app);
                       drive_player_car();
                       race_->tick();
                     }}),
        race_(std::make_unique<DroneRace>(DroneRaceOptions{.newer = game == 2})) {
    // Without a cabinet number the older game's attract sequence stands still: the scripted
    // pedals start no game and no demo race takes the cars. A busy negotiation never picks one.
    if (game == 1) cgm::cabinet_numbers.busy = true;
  }

  ReplayHashes run(std::uint64_t ticks, const InputScript& script) {
    return record_replay(runner_, ticks, script);
  }

private:
  GameRunner runner_;
  // Built after the boot, gone after the runner has stopped the simulation thread.
  std::unique_ptr<DroneRace> race_;
};

ReplayHashes run_oval(std::uint8_t game, std::uint64_t ticks, const InputScript& script) {
  // The race outlives the runner's threads: the runner is destroyed first.
  OvalReplay replay(game);
  return replay.run(ticks, script);
}

class ReplayTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(ReplayTest, TenThousandTicksOnTheGeneratedOvalRunAlikeAndAsStored) {
  const std::uint8_t game = GetParam();
  const ReplayHashes first = run_oval(game, replay_ticks, oval_drive);
  ASSERT_EQ(first.hashes.size(), replay_ticks / replay_hash_interval);
  const ReplayHashes second = run_oval(game, replay_ticks, oval_drive);
  for (std::size_t i = 0; i < first.hashes.size(); ++i)
    ASSERT_EQ(first.hashes[i], second.hashes[i])
        << "the runs part at tick " << (i + 1) * replay_hash_interval;
  EXPECT_TRUE(matches_stored_replay(game == 1 ? "older-oval" : "newer-oval", first));
}

TEST_P(ReplayTest, ATouchOfTheWheelShowsInTheHashesFromThenOn) {
  const std::uint8_t game = GetParam();
  const ReplayHashes plain = run_oval(game, 1000, oval_drive);
  const ReplayHashes nudged = run_oval(game, 1000, [](std::uint64_t tick) {
    TickInput input = oval_drive(tick);
    if (tick == 600) input.steering += 0.01f;
    return input;
  });
  ASSERT_EQ(plain.hashes.size(), 2u);
  ASSERT_EQ(nudged.hashes.size(), 2u);
  EXPECT_EQ(plain.hashes[0], nudged.hashes[0]);
  EXPECT_NE(plain.hashes[1], nudged.hashes[1]);
}

INSTANTIATE_TEST_SUITE_P(BothGames, ReplayTest, ::testing::Values(std::uint8_t{1}, std::uint8_t{2}),
                         [](const auto& info) { return info.param == 1 ? "OlderGame" : "NewerGame"; });

TEST(RaceStateHash, FollowsTheValuesNotTheBytesOrAddresses) {
  static game::TyreParams tyres_a, tyres_b;
  game::CarSimRecord a;
  game::CarSimRecord b;
  // Different padding bytes, the same values.
  std::memset(static_cast<void*>(&a), 0x00, sizeof(a));
  std::memset(static_cast<void*>(&b), 0xA5, sizeof(b));
  a = game::CarSimRecord{};
  new (&b) game::CarSimRecord{};
  a.tyre_params[0] = &tyres_a;
  b.tyre_params[0] = &tyres_b; // another table at another address
  const auto hash_of = [](const game::CarSimRecord& car) {
    StableHash h;
    h.add(car);
    return h.value();
  };
  EXPECT_EQ(hash_of(a), hash_of(b));
  b.wheel[3].regime = 1;
  EXPECT_NE(hash_of(a), hash_of(b));
  b.wheel[3].regime = 0;
  b.speed = -0.0f; // the bits count: -0 is not +0
  EXPECT_NE(hash_of(a), hash_of(b));
  b.speed = 0.0f;
  b.tyre_params[0] = nullptr;
  EXPECT_NE(hash_of(a), hash_of(b));
}

} // namespace
} // namespace tvl::test
