// Sound zones: the listener's zone and its volume near the faces, emitters muted outside the
// listener's zone, the zone pool, and the trigger box around the player's car.
#include "neov/sound_zones.hpp"

#include "audio/neov/sound_emitter.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <gtest/gtest.h>

#include <array>
#include <deque>

namespace tvl::neov {
namespace {

// Places cubes of 40 units in the global zone pool and checks which zone a point falls in, what
// volume it gets there and which emitters stay audible. A zone found for the listener is handed on
// to apply_zone_to_emitter, which compares it with the emitter's own zone. The pool outlives a
// test, so the fixture clears it before and after each one. The last test covers the player's
// trigger box, which depends on the car record and the frame counter instead.
BoxVolume zone_box(game::Vec3 centre) {
  BoxVolume box;
  box.init(nullptr, BoxVolume::world_convention);
  box.centre = centre;
  box.half_extents = {20, 20, 20};
  return box;
}

class SoundZonesTest : public ::testing::Test {
protected:
  void SetUp() override {
    reset_sound_zone_lists();
    // A demo race can keep zones from being added, so tests start outside one.
    game::demo_race = 0;
  }
  void TearDown() override {
    reset_sound_zone_lists();
    game::demo_race = 0;
  }
};

TEST_F(SoundZonesTest, ListenerVolumeGrowsOverTheTenUnitsInsideAFace) {
  const BoxVolume box = zone_box({});
  add_sound_zone(box);
  struct Case {
    float x;
    bool inside;
    float volume;
  };
  // Volume is the depth inside the nearest face over 10, capped at 1: x = 15 lies 5 inside the
  // face at 20 and gets 0.5. Outside the box no zone is found and the volume is 1.
  const Case cases[] = {{15, true, 0.5f}, {8, true, 1.0f}, {20, true, 0.0f}, {25, false, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const float p[3] = {c.x, 0, 0};
    // An impossible start value shows that the call writes the volume even when it finds no zone.
    float volume = -1.0f;
    EXPECT_EQ(find_sound_zone(p, volume) != nullptr, c.inside);
    EXPECT_NEAR(volume, c.volume, 1e-6f);
  }
}

TEST_F(SoundZonesTest, EmittersOutsideTheListenersZoneAreMuted) {
  const BoxVolume near_box = zone_box({});
  const BoxVolume far_box = zone_box({100, 0, 0});
  add_sound_zone(near_box);
  add_sound_zone(far_box);
  const float listener[3] = {0, 0, 0};
  float volume = 0.0f;
  const SoundZone* listener_zone = find_sound_zone(listener, volume);
  ASSERT_NE(listener_zone, nullptr);

  struct Case {
    float x;
    std::uint8_t audible;
    float zone_volume;
  };
  // The far box spans 80 to 120, so x = 100 is in another zone and muted, while x = 50 is in
  // neither box and stays audible.
  const Case cases[] = {{5, 1, 1.0f}, {100, 0, 1.0f}, {50, 1, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    SoundEmitter e;
    e.position[0] = c.x;
    e.audible = 1;
    apply_zone_to_emitter(listener_zone, 0.25f, e);
    EXPECT_EQ(e.zone_looked_up, 1);
    EXPECT_EQ(e.audible, c.audible);
    // An emitter sharing the listener's zone takes the listener's volume, 0.25, in place of the
    // table's 1.0.
    EXPECT_EQ(e.zone_volume, c.x == 5 ? 0.25f : c.zone_volume);
  }
  // A listener in no zone mutes every emitter that is in one.
  SoundEmitter inside;
  inside.audible = 1;
  apply_zone_to_emitter(nullptr, 1.0f, inside);
  EXPECT_EQ(inside.audible, 0);
}

TEST_F(SoundZonesTest, EightZonesAtMostAndNoneDuringASilentDemo) {
  // A deque does not move its elements as it grows, so references to earlier boxes stay valid.
  std::deque<BoxVolume> boxes;
  for (int i = 0; i < 9; ++i) add_sound_zone(boxes.emplace_back(zone_box({float(i) * 100, 0, 0})));
  const float ninth[3] = {800, 0, 0};
  const float eighth[3] = {700, 0, 0};
  EXPECT_EQ(find_sound_zone(ninth), nullptr);
  EXPECT_NE(find_sound_zone(eighth), nullptr);

  // Frees the full pool; otherwise the next add would fail for lack of room, whatever the demo
  // settings.
  reset_sound_zone_lists();
  game::demo_race = 1;
  attract_sounds_enabled = 0;
  add_sound_zone(boxes[0]);
  const float origin[3] = {0, 0, 0};
  EXPECT_EQ(find_sound_zone(origin), nullptr);
  attract_sounds_enabled = 1;
  // The setting is applied when a zone is added, so the box refused above has to be added again.
  add_sound_zone(boxes[0]);
  EXPECT_NE(find_sound_zone(origin), nullptr);
}

TEST_F(SoundZonesTest, PlayerTriggerBoxFollowsTheFirstCarOncePerFrame) {
  game::CarRaceRecord& car = game::car_race_records[0];
  car.position = {1, 2, 3};
  car.orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  // The box is updated once per frame number, so a new frame must begin before a change of the car
  // can show.
  game::frame_counter.fetch_add(1);
  update_player_trigger_box();
  EXPECT_EQ(player_trigger_box.centre, (game::Vec3{1, 2, 3}));
  EXPECT_EQ(player_trigger_box.axes[0], (game::Vec3{0, -1, 0})); // the transpose
  EXPECT_EQ(player_trigger_box.half_extents, (game::Vec3{3.0f, 3.0f, 6.05f}));
  EXPECT_EQ(player_trigger_box.offset.z, 0.14999961853027344f);
  EXPECT_EQ(player_trigger_box.flags, 0u);
  car.position = {9, 9, 9};
  update_player_trigger_box(); // the same frame: unchanged
  EXPECT_EQ(player_trigger_box.centre, (game::Vec3{1, 2, 3}));
  game::frame_counter.fetch_add(1);
  update_player_trigger_box();
  EXPECT_EQ(player_trigger_box.centre, (game::Vec3{9, 9, 9}));
  // The car records are global; this puts the first one back to its defaults for later tests.
  car = game::CarRaceRecord{};
}

} // namespace
} // namespace tvl::neov
