// The newer game's crash sounds and flash: the explosion calls in turn, the player's own crash
// sound, the burning loop that follows the car and goes out as it is lifted back, and the flash's
// flipbook of 15 frames 40 ms apart with the wreck from the seventh.
#include "neov/crash_effects.hpp"

#include "audio/neov/sound_call_fixture.hpp"
#include "game/car_records.hpp"
#include "game/object_tree.hpp"
#include "neov/car_models.hpp"
#include "neov/dob_spawn.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tvl::neov {
namespace {

class CrashEffects : public tvl::test::SoundCallTest {
protected:
  void SetUp() override {
    tvl::test::SoundCallTest::SetUp();
    game::game_mode = 8;
    game::viewed_car = 0;
    game::car_sim_records = {};
    game::car_race_records = {};
    reset_crash_effects();
    sent();
  }
  void TearDown() override {
    game::car_sim_records = {};
    game::car_race_records = {};
    car_object_table = {};
    effect_models = {};
    game::object_tree.reset();
    tvl::test::SoundCallTest::TearDown();
  }

  // The calls of the emitters in use of a mode, in the pool's order.
  static std::vector<std::uint32_t> emitter_calls(std::uint32_t mode) {
    std::vector<std::uint32_t> calls;
    for (unsigned n = 0; n < sound_emitters_in_use(); ++n)
      if (sound_emitter(n).mode == mode) calls.push_back(sound_emitter(n).call);
    return calls;
  }
  // Whether the player's crash sound (call 18) started since the last look.
  bool player_crash_sound_started() {
    const std::vector<tvl::test::SentCommand> commands = sent();
    return std::any_of(commands.begin(), commands.end(), [](const tvl::test::SentCommand& c) {
      return c.words.size() == 5 && c.words[0] == 19;
    });
  }
};

TEST_F(CrashEffects, CrashesExplodeInTurnThePlayerHearsHisOwnAndTheFireFollowsTheCarUntilItIsLifted) {
  // Five crashes of a computer car beside the listener.
  for (int k = 0; k < 5; ++k) set_crash_sounds(3, true);
  EXPECT_EQ(emitter_calls(emitter_fixed), (std::vector<std::uint32_t>{44, 45, 46, 47, 44}));
  EXPECT_FALSE(player_crash_sound_started());
  // The fire follows the car: its loop started at once, at the car.
  EXPECT_NE(burning_loop_handles[3], 0);
  EXPECT_EQ(emitter_calls(emitter_following).back(), 2116u);
  game::car_race_records[3].position = {10.0f, 2.0f, -30.0f};
  float at[3] = {};
  EXPECT_EQ(burning_loop_position(&game::car_race_records[3], at), 1u);
  EXPECT_EQ(at[2], -30.0f);
  // It goes out when the car is lifted back onto the road.
  game::car_race_records[3].resetting = 1;
  EXPECT_EQ(burning_loop_position(&game::car_race_records[3], at), 0u);

  // The player's car crashing is heard by its driver too; stopping the sounds forgets the loop.
  set_crash_sounds(0, true);
  EXPECT_TRUE(player_crash_sound_started());
  EXPECT_NE(burning_loop_handles[0], 0);
  set_crash_sounds(0, false);
  EXPECT_EQ(burning_loop_handles[0], 0);
}

TEST_F(CrashEffects, TheFlashShowsFifteenFramesFortyMillisecondsApartAndTheWreckFromTheSeventh) {
  game::object_tree.reset();
  const std::int32_t root = game::object_tree.create_node_identity(no_asset, -1, 0);
  const std::int32_t flash = game::object_tree.create_node_identity(no_asset, root, 0);
  ASSERT_GT(flash, 0);
  car_object_table[2][car_object_first_effect] = flash;
  for (std::size_t k = 0; k < effect_models.size(); ++k)
    effect_models[k] = make_asset_handle(3, static_cast<std::int32_t>(k + 1));
  game::car_sim_records[2].active = 1;

  start_crash_flash(2);
  game::CarEffectSlot& slot = game::car_race_records[2].effect_slot[0];
  ASSERT_NE(slot.callback, nullptr);
  std::vector<AssetHandle> frames;
  int wreck_at = 0;
  for (int ms = 10; ms <= 1000 && slot.callback != nullptr; ms += 10) {
    advance(10);
    slot.callback(slot, 1);
    const AssetHandle model = game::object_tree.node(flash).model;
    if (frames.empty() ? model != no_asset : model != frames.back()) {
      frames.push_back(model);
      if (wreck_at == 0 && (game::car_race_records[2].flags & bare_car_flag) != 0)
        wreck_at = static_cast<int>(frames.size());
    }
    if (slot.callback == nullptr) EXPECT_GE(ms, 640);
  }
  EXPECT_EQ(slot.callback, nullptr) << "the flash ends";
  ASSERT_EQ(frames.size(), 15u);
  for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k], effect_models[5 + k]) << k;
  EXPECT_EQ(wreck_at, 7);
}

} // namespace
} // namespace tvl::neov
