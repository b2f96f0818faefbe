// The older game's race effects: effect nodes, track objects, track fog, car sounds and effects.
#include "cgm/car_effects.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/object_callbacks.hpp"
#include "cgm/race_effects.hpp"
#include "cgm/race_models.hpp"
#include "cgm/race_state.hpp"
#include "cgm/track_fog.hpp"
#include "cgm/track_objects.hpp"
#include "game/skid_marks.hpp"
#include "game/camera_control.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/scene_lighting.hpp"
#include "sound_board_spy.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl::cgm {
namespace {

using test::board_command;

// Every test starts from cleared car records and a clock at a known value, and the tests move that
// clock by hand. Durations in the checks are therefore exact sums of the steps taken, not real
// time.
class RaceEffectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    game::object_tree.reset();
    game::car_sim_records = {};
    game::car_race_records = {};
    // A countdown of 0 or more marks a car gliding back to the road, so the zero left by clearing
    // the records would put every car in a reset; -1 means none is under way.
    for (auto& car : game::car_sim_records) car.reset_countdown = -1;
    // Starting well above zero leaves room for times set in the past, such as a crash 1100 ms ago,
    // and keeps a time of 0 free to mean that no impact is recorded.
    game::millisecond_clock = 100000;
    game::viewed_car = 0;
    game::human_car_count = 1;
    game::current_track = 0;
    game::demo_race = 0;
    car_sound_state = {};
    init_effect_nodes();
    clear_track_objects();
    reset_fog_state();
    // Commands still waiting from an earlier test would show up in the exact command lists that
    // the sound tests compare.
    test::SoundBoardSpy::discard_waiting();
  }
  void TearDown() override {
    // The clocks, budget and fog requests are globals shared by the whole test program, so they
    // are put back here and do not leak into tests of other fixtures.
    game::reset_clocks();
    game::human_car_count = 0;
    game::race_time_budget = {};
    clear_track_objects();
    init_effect_nodes();
    game::fog_mode_request = {};
    game::fog_mode = game::fog_mode_none;
  }

  // Sets the race record's world position, from which the track object tests measure; the
  // simulation record's own position stays zero. With the identity orientation the car's axes are
  // the world's, so bearings can be read straight from the coordinates.
  static void place_car(std::size_t car, game::Vec3 world) {
    game::car_sim_records[car].active = 1;
    game::car_sim_records[car].orientation.matrix = game::identity_matrix3;
    game::car_race_records[car].world_position = world;
  }
  // A world object at world position p carrying a handler record of the type.
  static std::int32_t make_object(std::uint16_t type, std::uint16_t group, std::int16_t parameter,
                                  game::Vec3 world) {
    // The object tree uses other axes than the world: world (1, 2, 3) becomes scene (2, -3, 1).
    // Checks on track_objects positions are in world axes again, so a slip in this order would
    // move objects sideways.
    const game::Vec3 scene{world.y, -world.z, world.x};
    const std::int32_t node = game::create_object_at(no_asset, scene, game::identity_matrix3, -1, 0, 0);
    ObjectHandlerRecord r{};
    r.a = group;
    r.b = static_cast<std::uint16_t>(parameter);
    r.c = type;
    r.handler = static_cast<std::int16_t>(type);
    // Registration goes through the hook table, as for a record of the type; the guard keeps a
    // type beyond the table from indexing past its end. To try such a type, a test has to call a
    // valid hook itself.
    if (type < track_object_type_count) track_object_hooks[type](no_asset, node, r);
    return node;
  }
  // Moves the clock and runs nothing: effects react at the next run_object_callbacks or update
  // call.
  static void advance(std::int32_t ms) { game::millisecond_clock += ms; }
};

TEST_F(RaceEffectsTest, EffectPoolSkipsTheHundredAndFirstAndSurvivesSelfRelease) {
  for (std::size_t i = 0; i < game::effect_node_count; ++i) {
    game::EffectNode* node = game::acquire_effect_node();
    ASSERT_NE(node, nullptr);
    // The callback releases the very node it is called with, so run_object_callbacks must survive
    // the current node leaving the active list in the middle of its pass.
    node->callback = [](game::EffectNode& n, std::int32_t) { release_effect_node(n); };
    game::activate_effect_node(*node);
  }
  EXPECT_EQ(game::acquire_effect_node(), nullptr);
  run_object_callbacks();
  EXPECT_EQ(game::active_effect_node_count(), 0u);
  // The released nodes must be usable again, not merely inactive.
  EXPECT_NE(game::acquire_effect_node(), nullptr);
}

TEST_F(RaceEffectsTest, ConeReactsOnceThroughTheNoticeAndFliesOff) {
  // The cone takes its flight from the car that hits it: with the speed along +x, the later check
  // expects the cone's x to grow.
  game::car_race_records[0].world_velocity = {80.0f, 0.0f, 0.0f};
  make_object(1, 0, 0, {10.0f, 0.0f, 0.0f});
  ASSERT_EQ(track_object_count, 1);
  place_car(0, {8.0f, 0.0f, 0.0f});
  update_car_track_objects(0);
  EXPECT_EQ(track_objects[0].armed, 0);
  EXPECT_EQ(game::active_effect_node_count(), 1u);
  test::SoundBoardSpy spy;
  // This call goes past the distance test, so the cleared armed mark alone has to stop a second
  // reaction.
  trigger_track_object(0, 0);
  EXPECT_EQ(game::active_effect_node_count(), 1u) << "a disarmed cone does not react again";
  const float start = track_objects[0].position.x;
  advance(20);
  run_object_callbacks();
  EXPECT_GT(track_objects[0].position.x, start);
  EXPECT_EQ(track_objects[0].model, shared_object_index("CONE2L1"));
  // Far longer than the flight lasts, so the next pass ends the effect and frees its node.
  advance(1000);
  run_object_callbacks();
  EXPECT_EQ(game::active_effect_node_count(), 0u);
}

TEST_F(RaceEffectsTest, HitSoundDirectionIsTheObjectsBearingFromTheCar) {
  place_car(0, {0.0f, 0.0f, 0.0f});
  // With the car at the origin, +x gives 128, -x gives 384 and -y gives 256, while the diagonal
  // gives 0. The last case has the same bearing as the first but lies half a foot away, and there
  // the word is 0 as well.
  const struct {
    game::Vec3 at;
    std::uint16_t word;
  } cases[] = {
      {{10, 0, 0}, 128}, {{-10, 0, 0}, 384}, {{0, -10, 0}, 256}, {{10, 10, 0}, 0}, {{0.5f, 0, 0}, 0}};
  for (const auto& c : cases) EXPECT_EQ(object_bearing_word(0, c.at), c.word) << c.at.x << ' ' << c.at.y;
  // The angle pi / 16 is 11.25 degrees, half of one of sixteen equal sectors of the circle.
  EXPECT_NEAR(tan_pi_over_16(), std::tan(3.14159265358979 / 16), 1e-12);
}

TEST_F(RaceEffectsTest, FarCarsAndGroupsAreNotTested) {
  make_object(3, 2, 0, {0.0f, 0.0f, 0.0f});
  place_car(0, {100.0f, 0.0f, 0.0f});
  update_car_track_objects(0);
  EXPECT_EQ(track_objects[0].armed, 1);
  // A group number of 30 uses a slot that is never tested.
  make_object(3, 30, 0, {100.0f, 0.0f, 0.0f});
  // This object stands exactly where the car is, so distance cannot be the reason it stays armed;
  // the group's slot is.
  update_car_track_objects(0);
  EXPECT_EQ(track_objects[1].armed, 1);
}

// One pass of a car that is not the viewed one sets off both members of the group. Unlike the
// cone, a crowd is armed again when its animation ends, so it can react to the next car.
TEST_F(RaceEffectsTest, CrowdsAnimateWithoutNoticeAndRearmWhenDone) {
  make_object(6, 1, 0, {0.0f, 0.0f, 0.0f});
  make_object(6, 1, 1, {1.0f, 0.0f, 0.0f});
  place_car(3, {5.0f, 0.0f, 0.0f});
  update_car_track_objects(3);
  EXPECT_EQ(track_objects[0].armed, 0);
  EXPECT_EQ(track_objects[1].armed, 0);
  // Five steps of 126 ms, 630 ms in all, take the crowd through its animation and back to its
  // first model.
  for (int i = 0; i < 5; ++i) {
    advance(126);
    run_object_callbacks();
  }
  EXPECT_EQ(track_objects[0].armed, 1);
  EXPECT_EQ(track_objects[0].model, shared_object_index("CROWD0L1"));
}

TEST_F(RaceEffectsTest, BadTypesAndParametersFromTheWorldFile) {
  make_object(6, 0, 9, {0.0f, 0.0f, 0.0f});
  ASSERT_EQ(track_object_count, 1);
  EXPECT_EQ(track_objects[0].model, shared_object_index("CROWD0L1")) << "parameter above 5 shows crowd 0";
  ObjectHandlerRecord r{};
  r.c = 40;
  // The hook belongs to a valid type while the record says 40, which shows that the hook checks
  // the type in the record. No node is needed, as the record is turned away and the count stays at
  // 1.
  track_object_hooks[1](no_asset, -1, r);
  EXPECT_EQ(track_object_count, 1) << "a record with type above 24 is scenery";
}

TEST_F(RaceEffectsTest, TimeBonusAddsTimeOnlyForOneHumanCar) {
  // Of the total of 60000 ms, 50000 are already awarded, so 10000 are left. The bonus of 15 asks
  // for more than that and is cut to 10000: awarded reaches 60000, and the countdown goes from
  // 30000 to 40000.
  game::race_time_budget = {60000, 50000, 0};
  game::countdown_length_ms = 30000;
  const std::int32_t node = make_object(22, 0, 15, {0.0f, 0.0f, 0.0f});
  trigger_track_object(0, 0);
  EXPECT_EQ(game::race_time_budget.awarded, 60000) << "capped by the total";
  EXPECT_EQ(game::race_time_budget.pending, 10000);
  EXPECT_EQ(game::countdown_length_ms, 40000u);
  EXPECT_NE(game::object_tree.node(node).flags & game::node_model_hidden, 0u);

  // Without this the second bonus would be object 1, and the trigger below would hit the used one.
  clear_track_objects();
  game::human_car_count = 2;
  const std::int32_t other = make_object(22, 0, 15, {0.0f, 0.0f, 0.0f});
  // The flag is cleared by hand so that the last check can tell whether the trigger hid the
  // object. With two human cars the bonus is used up, but it stays visible and gives no time.
  game::object_tree.node(other).flags &= ~game::node_model_hidden;
  trigger_track_object(0, 0);
  EXPECT_EQ(track_objects[0].armed, 0);
  EXPECT_EQ(game::race_time_budget.awarded, 60000);
  EXPECT_EQ(game::object_tree.node(other).flags & game::node_model_hidden, 0u);
}

TEST_F(RaceEffectsTest, FogFollowsTheRequestedMode) {
  game::current_track = 4;
  // A request alone changes nothing in the table; update_fog puts it into force. Step 0 is the
  // nearest of the 64 fog steps and step 63 the farthest.
  game::request_fog_mode(game::fog_mode_track, 0);
  update_fog();
  EXPECT_EQ(game::fog_mode, game::fog_mode_track);
  EXPECT_TRUE(game::lighting.fog_enabled);
  EXPECT_EQ(game::fog_levels[63], 255) << "far fog of the white tracks is full";
  EXPECT_EQ(game::fog_levels[0], 0);

  game::request_fog_mode(game::fog_mode_distance, 255);
  update_fog();
  EXPECT_EQ(game::fog_levels[0], 255) << "a full fade covers everything";

  // A mode number that update_fog does not know ends as no fog, with the lighting switch off too.
  game::request_fog_mode(77, 0);
  update_fog();
  EXPECT_EQ(game::fog_mode, game::fog_mode_none);
  EXPECT_FALSE(game::lighting.fog_enabled);
}

TEST_F(RaceEffectsTest, ZoneFogByParameterAndDemoRace) {
  EXPECT_EQ(zone_fog_levels(1.0f, 0), (std::array<std::uint8_t, 64>{}));
  // The zone parameter 1500 carries the level in its remainder, 500. That is more than a table
  // byte can hold, so the far steps stop at 255, whereas a level of 100 holds the whole table at
  // 100 or less.
  const auto thick = zone_fog_levels(1.0f, 1500 % 1000);
  EXPECT_EQ(thick[63], 255);
  const auto capped = zone_fog_levels(0.01f, 100);
  for (std::uint8_t v : capped) EXPECT_LE(v, 100);

  make_object(9, 3, 1500, {0.0f, 0.0f, 0.0f});
  place_car(0, {0.0f, 0.0f, 0.0f});
  // The radius is given by hand after the object is made; the car at the centre is then well
  // inside the zone, and the group number 3 becomes the nearest fog zone.
  track_object_groups[3].radius = 50.0f;
  update_car_track_objects(0);
  EXPECT_EQ(nearest_fog_zone, 3);
  game::request_fog_mode(game::fog_mode_track, 0);
  update_fog();
  EXPECT_EQ(fog_state.zone_level, 500);
  EXPECT_EQ(game::fog_levels[63], 255);

  // A demo race leaves the zone out. The current track is 0, whose own fog is zero at every step
  // checked in the table test, so the far level drops from 255 to 0.
  game::demo_race = 1;
  update_fog();
  EXPECT_EQ(fog_state.track_end_level, 0.0f) << "a demo race keeps the track fog";
  EXPECT_EQ(game::fog_levels[63], 0);
}

// Each mode's table at a few fog steps (distances 1, 16, 128, 256, 1024, 2048 at steps 0, 16, 28,
// 32, 40, 44), as the ramp, flash and zone formulas give them.
TEST_F(RaceEffectsTest, FogTablesOfEveryModeMatchTheirWorkedValues) {
  const std::array<std::size_t, 6> steps{0, 16, 28, 32, 40, 44};
  struct Case {
    const char* what;
    std::int32_t track;
    std::int32_t mode;
    std::int32_t level;
    // -1: no zone, else the zone's parameter with the car 10 ft from its centre.
    std::int32_t zone;
    std::uint8_t road_zone;
    std::array<int, 6> expected;
    bool enabled;
  };
  const Case cases[] = {
      {"off", 4, game::fog_mode_none, 0, -1, 0, {0, 0, 0, 0, 0, 0}, false},
      {"white flash", 0, game::fog_mode_flash, 200, -1, 0, {0, 200, 200, 200, 200, 200}, true},
      // Row 4: 200 to 2000 ft from level 0 to 255.
      {"track fog", 4, game::fog_mode_track, 0, -1, 0, {0, 0, 0, 7, 116, 255}, true},
      {"track fog of a clear track", 0, game::fog_mode_track, 0, -1, 0, {0, 0, 0, 0, 0, 0}, true},
      // 120 / 255 near, the track's full fog far: 120 + (h - 200) / 1800 x 135.
      {"fade", 4, game::fog_mode_distance, 120, -1, 0, {120, 120, 120, 124, 181, 255}, true},
      // Level 500 capped at 255, density 1 / 10: 255 (1 - e^(-D / 10)).
      {"white zone", 4, game::fog_mode_track, 0, 1500, 0, {24, 203, 255, 255, 255, 255}, true},
      // Level 150, density 1 - 2 x 10 / 80 inside a tunnel: 255 (1 - e^(-0.75 D)) up to 150.
      {"tunnel zone", 4, game::fog_mode_track, 0, 150, 1, {134, 150, 150, 150, 150, 150}, true},
      {"tunnel zone outside the tunnel", 4, game::fog_mode_track, 0, 150, 0, {0, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    // Each case reuses object 0 and group 2, and a zone left from the case before would thicken
    // the fog of a case that has none.
    clear_track_objects();
    reset_fog_state();
    // Some other fog in force before.
    game::fog_mode = 5;
    game::lighting.fog_enabled = true;
    game::current_track = c.track;
    viewed_car_road_zone = c.road_zone;
    if (c.zone >= 0) {
      make_object(9, 2, static_cast<std::int16_t>(c.zone), {0.0f, 0.0f, 0.0f});
      track_object_groups[2].radius = 80.0f;
      // Sides of 6 and 8 put the car 10 ft from the centre, the distance used in the worked
      // densities: 1 / 10 for the white zone and 1 - 20 / 80 = 0.75 for the tunnel.
      place_car(0, {6.0f, 8.0f, 0.0f});
      update_car_track_objects(0);
      ASSERT_EQ(nearest_fog_zone, 2) << c.what;
    }
    game::request_fog_mode(c.mode, c.level);
    update_fog();
    // A difference of 1 allows for rounding. Track fog at step 40, for example, is (1024 - 200) /
    // 1800 x 255 = 116.7, listed as 116.
    for (std::size_t k = 0; k < steps.size(); ++k)
      EXPECT_NEAR(game::fog_levels[steps[k]], c.expected[k], 1) << c.what << ", step " << steps[k];
    EXPECT_EQ(game::lighting.fog_enabled, c.enabled) << c.what;
  }
  viewed_car_road_zone = 0;
}

TEST_F(RaceEffectsTest, ImpactRegistersOnlyAboveFiveThousandAndFiresAfter101Ms) {
  // The limit itself does not count: 5000 leaves the time at 0, meaning no impact, and the next
  // force just above it is recorded.
  capture_impact(0, {5000.0f, 0.0f, 0.0f});
  EXPECT_EQ(car_sound_state.impacts[0].time, 0u);
  capture_impact(0, {5000.1f, 0.0f, 0.0f});
  EXPECT_NE(car_sound_state.impacts[0].time, 0u);
  advance(100);
  // Further calls without force drive the waiting impact on. At 100 ms it has not fired; the next
  // step brings it to 201 ms, past the wait, and the call fires it.
  capture_impact(0, {0.0f, 0.0f, 0.0f});
  EXPECT_EQ(car_sound_state.impacts[0].fired, 0);
  advance(101);
  capture_impact(0, {0.0f, 0.0f, 0.0f});
  EXPECT_EQ(car_sound_state.impacts[0].fired, 1);

  test::SoundBoardSpy spy;
  game::car_sim_records[0].surface_code = {0, 0, 0, 0};
  // The update queues the sounds of the fired impact, and the spy sees them after the flush.
  update_impact_sounds(true);
  flush_sound_queue();
  const auto got = spy.take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, board_command(0x8075).code);
  EXPECT_EQ(got[1].code, board_command(0x8082).code);
}

TEST_F(RaceEffectsTest, EngineRpmIsCappedAndSquealFadesBy32) {
  test::SoundBoardSpy spy;
  game::car_sim_records[0].tachometer = 12000;
  update_player_engine_sound();
  flush_sound_queue();
  const auto engine = spy.take();
  ASSERT_FALSE(engine.empty());
  EXPECT_EQ(engine.back().args.at(0), 9000);

  // The sign gives the side the tyre slides to, and the squeal follows the size of the force.
  game::car_sim_records[0].wheel[0].lateral_force = -2600.0f;
  update_drone_surface_sounds(0);
  const std::int16_t loud = car_sound_state.squeal[0][0].volume;
  // In whole numbers this is 1 + 189 + 409 - 346 = 253. Each division rounds down by itself, so
  // joining the two terms into one division could shift the result.
  EXPECT_EQ(loud, 1 + 63 * 3 + 63 * 2600 / 400 - 63 * 2200 / 400);
  EXPECT_GT(skid_level(0, 0, 0), 0);
  EXPECT_NE(game::car_sim_records[0].flags & (1u << 2), 0u) << "the wheel's skid-mark bit";
  game::car_sim_records[0].wheel[0].lateral_force = 0.0f;
  update_drone_surface_sounds(0);
  EXPECT_EQ(car_sound_state.squeal[0][0].volume, loud - 32);
  // From 253 - 32 = 221 the volume needs seven more steps of 32 to run out, so ten are enough to
  // end the squeal and its skid level.
  for (int i = 0; i < 10; ++i) update_drone_surface_sounds(0);
  EXPECT_EQ(car_sound_state.squeal[0][0].active, 0);
  EXPECT_EQ(skid_level(0, 0, 0), 0);
}

TEST_F(RaceEffectsTest, TunnelEchoFollowsTheWallsBesideTheViewedCar) {
  test::SoundBoardSpy spy;
  game::car_race_records[0].road_word = 0x3000 | (1 << 8) | (2 << 6);
  update_car_state_sounds();
  // The same road word again must not send a second command: four updates give three commands in
  // the list below.
  update_car_state_sounds();
  EXPECT_TRUE(car_state_sounds_active());
  // With the wrong-way timer set, 2 x 2730 arrives as the second argument instead of the first,
  // and the first is 0.
  game::car_race_records[0].wrong_way_timer = 1;
  game::car_race_records[0].road_word = 0x2000 | (1 << 8);
  update_car_state_sounds();
  game::car_race_records[0].road_word = 0;
  update_car_state_sounds();
  flush_sound_queue();
  EXPECT_EQ(spy.take(), (std::vector<test::BoardCommand>{board_command(0x8038, {2 * 2730, 1 * 2730}),
                                                         board_command(0x8038, {0, 2 * 2730}),
                                                         board_command(0x8038, {0, 0})}));
  EXPECT_FALSE(car_state_sounds_active());
}

TEST_F(RaceEffectsTest, TyreSmokeSkipsAirAndCloseViewsAndWheelPuffsLiveFourteenSteps) {
  create_smoke_objects(1);
  game::car_race_records[1].speedometer = 40.0f;
  // Code 6 marks wheel 0 as off the ground; wheel 1 keeps code 0 and can smoke in the calls below.
  game::car_sim_records[1].surface_code = {6, 0, 0, 0};
  start_tyre_smoke(1, 0, false);
  EXPECT_EQ(game::active_effect_node_count(), 0u) << "a wheel in the air";
  game::viewed_car = 1;
  game::camera_mode = 1;
  start_tyre_smoke(1, 1, false);
  EXPECT_EQ(game::active_effect_node_count(), 0u) << "the viewed car in a close view";
  game::viewed_car = 0;
  start_tyre_smoke(1, 1, false);
  ASSERT_EQ(game::active_effect_node_count(), 1u);
  // The puff got the ring's first object and the ring stands at 1, so the two refused calls before
  // it used up none.
  const std::int32_t object = smoke_rings[1].objects[0];
  EXPECT_EQ(smoke_rings[1].position, 1);
  // The puff is still alive after 14 steps of 16 ms, 224 ms in all; the fifteenth releases its
  // node and hides its object.
  for (int step = 0; step < 14; ++step) {
    advance(16);
    run_object_callbacks();
  }
  EXPECT_EQ(game::active_effect_node_count(), 1u);
  advance(16);
  run_object_callbacks();
  EXPECT_EQ(game::active_effect_node_count(), 0u);
  EXPECT_NE(game::object_tree.node(object).flags & game::node_model_hidden, 0u);
  game::camera_mode = 0;
}

// Body smoke runs through the smoke texture list by its growth: growth 2 shows entries 2, 4, 6, ...
// of the step table, and a wheel puff that takes the ring object next shows its own texture.
TEST_F(RaceEffectsTest, BodySmokeRunsThroughTheSmokeTextureListByItsGrowth) {
  const std::array<AssetHandle, race_texture_count> saved = race_textures;
  // Numbering the textures from 100 in bank 7 lets a check read from a node which entry of
  // race_textures it was given.
  for (std::size_t k = 0; k < race_texture_count; ++k)
    race_textures[k] = make_asset_handle(7, static_cast<std::int32_t>(100 + k));
  const auto saved_models = car_model_handles;
  for (std::size_t k = 0; k < 80; ++k)
    car_model_handles[shared_object_base + k] = make_asset_handle(6, static_cast<std::int32_t>(k));
  create_smoke_objects(1);
  // A second since the crash: growth 2.
  game::car_race_records[1].crash_time = game::now_ms() - 1100;
  start_tyre_smoke(1, 4, false);
  ASSERT_EQ(game::active_effect_node_count(), 1u);
  const game::ObjectNode& puff = game::object_tree.node(smoke_rings[1].objects[0]);
  // Entries min(31, 2 x step) of 0, 1, 2, 3, 4, 5, 6, 23, 7, 8, 9, 23, 10, 23, 11, 12, ...
  const std::array<int, 17> list{2, 4, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 20, 22, 23, 23, 23};
  for (std::size_t step = 0; step < list.size(); ++step) {
    advance(16);
    run_object_callbacks();
    EXPECT_EQ(puff.texture_bank, 7) << "step " << step + 1;
    EXPECT_EQ(puff.texture_override, 100 + 8 + list[step]) << "step " << step + 1;
  }
  // The spark frames come from the same list's first entries.
  game::CarEffectSlot spark{};
  // The spark uses the ring's second object, so the puff's object keeps its state for the checks
  // that follow.
  spark.render_object = smoke_rings[1].objects[1];
  spark.car_index = 1;
  spark.parameter = 0;
  game::car_race_records[1].flags = 1u << 7;
  game::car_race_records[1].speedometer = 40.0f;
  update_spark(spark, 1);
  const game::ObjectNode& lit = game::object_tree.node(smoke_rings[1].objects[1]);
  EXPECT_EQ(lit.texture_bank, 7);
  EXPECT_EQ(lit.texture_override, 100);

  // Released, the puff's object has no model; the ring comes round to it again for a wheel puff,
  // which is shown with its own model and texture.
  for (int step = 0; step < 8; ++step) {
    advance(16);
    run_object_callbacks();
  }
  ASSERT_EQ(game::active_effect_node_count(), 0u);
  EXPECT_EQ(puff.model, no_asset);
  // Setting the ring back makes the next puff take object 0 at once, without going through the
  // rest of the ring first.
  smoke_rings[1].position = 0;
  game::car_sim_records[1].surface_code = {0, 0, 0, 0};
  start_tyre_smoke(1, 0, false);
  EXPECT_EQ(puff.flags & game::node_model_hidden, 0u) << "the puff is drawn";
  EXPECT_EQ(puff.model, car_model_handles[shared_object_base + 24]);
  // Here -1 means no override. Had the body smoke's texture stayed on the node, the wheel puff
  // would be drawn with it.
  EXPECT_EQ(puff.texture_override, -1);
  EXPECT_EQ(puff.texture_bank, -1);
  race_textures = saved;
  car_model_handles = saved_models;
}

TEST_F(RaceEffectsTest, CrashFlashShowsFifteenFramesAndWrecksAtTheSeventh) {
  static int wrecked_at = -1;
  static int steps = 0;
  // Static variables can be used in the lambda without a capture, but they keep their values if
  // the test runs again in the same process, so both are set anew here.
  wrecked_at = -1;
  steps = 0;
  apply_wrecked_model = [](std::int32_t) { wrecked_at = steps; };
  crash_flash_objects[2] = game::create_object_at(no_asset, {}, game::identity_matrix3, -1, 0, 0);
  start_crash_flash(2);
  game::CarEffectSlot& slot = game::car_race_records[2].effect_slot[0];
  const std::int32_t started = static_cast<std::int32_t>(game::millisecond_clock.load());
  // The flash ends by clearing its own callback; the limit of 40 keeps the loop finite if it never
  // does.
  while (slot.callback != nullptr && steps < 40) {
    advance(41);
    // Counting before the call numbers the steps from 1, so wrecked_at is 7 when the seventh call
    // swaps the model. Fifteen calls show frames and the sixteenth ends the flash, after 16 x 41 =
    // 656 ms.
    ++steps;
    slot.callback(slot, 1);
  }
  // The hook and the object number are cleared so that later tests do not reach this test's lambda
  // or node.
  apply_wrecked_model = nullptr;
  crash_flash_objects[2] = -1;
  EXPECT_EQ(wrecked_at, 7);
  EXPECT_EQ(steps, 16);
  EXPECT_GE(static_cast<std::int32_t>(game::millisecond_clock.load()) - started, 640);
  EXPECT_NE(game::object_tree.node(slot.render_object).flags & game::node_model_hidden, 0u);
}

TEST_F(RaceEffectsTest, SkidMarksRecycleTheFarthestAndFadeSlowerWithFreeSegments) {
  game::reset_skid_marks();
  EXPECT_EQ(game::free_skid_segment_count(), game::skid_mark_segment_count);
  // Another car's marks start opaque.
  game::viewed_car = 5;
  game::car_sim_records[0].surface_code = {0, 0, 0, 0};
  game::car_race_records[0].wheel_position = {{{0, 0, 0}, {2, 0, 0}, {0, 0, -5}, {2, 0, -5}}};
  update_skid_mark(0, 0, true);
  // Wheel 0 moves 5 straight along z, which lengthens the segment already begun. The later move to
  // (3, 0, 8) turns 45 degrees off that line, too much for one straight piece.
  game::car_race_records[0].wheel_position[0] = {0, 0, 5};
  update_skid_mark(0, 0, true);
  EXPECT_EQ(game::free_skid_segment_count(), game::skid_mark_segment_count - 1)
      << "a straight skid keeps one segment";
  game::car_race_records[0].wheel_position[0] = {3, 0, 8};
  update_skid_mark(0, 0, true);
  EXPECT_EQ(game::free_skid_segment_count(), game::skid_mark_segment_count - 2)
      << "a curve starts a new segment";
  // Ends the skid, so that its segments can fade without new ones being added.
  update_skid_mark(0, 0, false);
  advance(2000);
  game::fade_skid_marks();
  EXPECT_EQ(game::free_skid_segment_count(), game::skid_mark_segment_count - 2)
      << "47 free segments stretch the fade";
  // The marks outlast 2000 ms while most segments are free, and by 3000 ms both segments are back
  // in the pool.
  advance(1000);
  game::fade_skid_marks();
  EXPECT_EQ(game::free_skid_segment_count(), game::skid_mark_segment_count);
  game::reset_skid_marks();
}

} // namespace
} // namespace tvl::cgm
