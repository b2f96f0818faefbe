// The newer game's fog modes and the track fog's keyframes.
#include "game/race_state.hpp"
#include "game/scene_lighting.hpp"
#include "neov/game_modes.hpp"
#include "neov/track_fog.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

// Channel 0 is the lowest byte and 3 the highest: for 0xFFCE9E95, n = 0 gives 0x95 and n = 3 gives
// 0xFF.
std::uint32_t channel(std::uint32_t colour, int n) { return colour >> (8 * n) & 0xFFu; }

TEST(TrackFog, KeyframesAreMixedByTrackDistance) {
  // Between 7610 and 9999 on the first track: t = 0.163.
  const FogRamp r = track_fog_ramp_at(0, 8000.0f);
  // t is (8000 - 7610) / (9999 - 7610) = 390 / 2389, so the expected level is about 0.489.
  EXPECT_NEAR(r.end_level, 0.409f + 0.163f * (0.9f - 0.409f), 1e-3f);
  EXPECT_EQ(channel(r.colour, 3), 0xFFu);
  EXPECT_EQ(channel(r.colour, 0), 0x95u);
  // Both bounds are strict, so a byte of exactly 0xCE or 0xD8 fails.
  EXPECT_LT(channel(r.colour, 2), 0xD8u);
  EXPECT_GT(channel(r.colour, 2), 0xCEu);
  // Before the first keyframe its values hold; past the last, the last's.
  EXPECT_EQ(track_fog_ramp_at(0, -3000.0f), (FogRamp{0xFFCE9E95u, 0.0f, 901.0f, 0.0f, 1.0f}));
  EXPECT_EQ(track_fog_ramp_at(6, 12000.0f), (FogRamp{0xFF000000u, 0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(track_fog_ramp_at(6, 100.0f), (FogRamp{0xFFFFFFFFu, 250.0f, 500.0f, 0.0f, 0.75f}));
}

TEST(TrackFog, UnknownRequestsClearTheFogAndDemoRacesTakeTheLapsEnd) {
  game::current_track = 0;
  game::game_mode = mode_race;
  for (const std::int32_t mode : {0, 5}) {
    // Each pass asks for the track fog first, then overwrites the mode in the pending request, so
    // update_fog itself has to turn the unknown number into none.
    game::request_fog_mode(game::fog_mode_track, 0);
    game::fog_mode_request.mode = mode;
    update_fog();
    EXPECT_EQ(game::fog_mode_request.mode, game::fog_mode_none) << mode;
    EXPECT_FALSE(game::fog_enabled()) << mode;
  }
  game::game_mode = mode_attract;
  game::demo_race = 1;
  game::request_fog_mode(game::fog_mode_track, 0);
  update_fog();
  EXPECT_EQ(track_fog_position, 20000.0f);
  EXPECT_EQ(game::fog_mode, game::fog_mode_track);
  EXPECT_TRUE(game::fog_enabled());
  // These globals outlive the test, so the demo flag and the fog are cleared for whatever runs
  // next.
  game::demo_race = 0;
  game::request_fog_mode(game::fog_mode_none, 0);
  update_fog();
}

} // namespace
} // namespace tvl::neov
