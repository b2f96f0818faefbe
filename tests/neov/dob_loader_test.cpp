// dobs.rom from small written files: every token of the world and car texts, the spawned objects,
// flipbooks, triggers, collision and sound zones, and damaged files that must fail cleanly.
#include "neov/dob_loader.hpp"

#include "assets/asset_test_fixture.hpp"
#include "support/dob_rom_writer.hpp"
#include "support/log_capture.hpp"

#include "core/app_globals.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "game/car_records.hpp"
#include "game/draw_list_registry.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/object_tree.hpp"
#include "game/road_data.hpp"
#include "neov/car_models.hpp"
#include "neov/collision_world.hpp"
#include "neov/dob_actions.hpp"
#include "neov/dob_field_reader.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_spawn.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/sound_zones.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

namespace tvl::neov {
namespace {

using tvl::test::dob_at;
using tvl::test::DobRomTransform;
using tvl::test::DobRomWriter;

// The corners (-1, -2, -3) and (4, 5, 6) differ on each axis, so a swapped or mixed-up axis shows.
// They give half extents (5/2, 7/2, 9/2) and the centre (1.5, 1.5, 1.5), which the spin test
// checks.
tvl::test::RomObject object_with_bounds(std::string name) {
  tvl::test::RomObject o = tvl::test::make_triangle_object(std::move(name));
  o.parts[0].vertices[0].x = -1;
  o.parts[0].vertices[0].y = -2;
  o.parts[0].vertices[0].z = -3;
  o.parts[0].vertices[1] = {4, 5, 6, 0, 0, 0, 0, 0};
  return o;
}

// Each test writes a dobs.rom into a temporary asset folder, runs the real loader on it and then
// looks at the global lists, pools and object tree it filled. Those globals outlive a test, which
// is why SetUp resets them.
class DobLoaderTest : public tvl::test::AssetFolderTest {
protected:
  // Static because the clock source is a lambda without captures. Tests move time on by changing
  // it; the texts' times are turned into ticks at 100000 to one.
  static inline std::int64_t now = 1000;

  void SetUp() override {
    tvl::test::AssetFolderTest::SetUp();
    active_game = 2;
    tvl::test::RomGroup group;
    group.mode = 2;
    // The numbered names are flipbook frames: a dob named FLAG finds FLAG_1 to FLAG_3. Names left
    // out matter too, since some tests expect a model not to be found.
    for (const char* name : {"CRATE", "FLAG_1", "FLAG_2", "FLAG_3", "ROCKET", "ROCKET_1", "ROCKET_2",
                             "CARBODY", "WHEEL", "HOOD", "HULK1", "BSPARK"})
      group.objects.push_back(object_with_bounds(name));
    group.textures.emplace_back().name = "T0";
    write("DOBS", group);
    group_index_ = load_asset_group("DOBS", false);
    std::filesystem::create_directories(folder("TRACK"));

    game::object_tree.reset();
    game::draw_list_registry.reset();
    game::reset_node_pool();
    reset_world_object_pool();
    reset_scene_runtime();
    reset_sound_emitter_pool();
    reset_sound_zone_lists();
    game::demo_race = 0;
    now = 1000;
    dob_clock_source = [] { return now; };
    // The root has to come after the tree's reset, which would drop it. World dobs become its
    // children.
    root_ = game::object_tree.create_node_identity(no_asset, -1, 0);
  }
  void TearDown() override {
    // The real clock goes back in place so that later tests do not run on this fixture's frozen
    // time.
    dob_clock_source = game::clock_ticks;
    tvl::test::AssetFolderTest::TearDown();
  }

  // Replaces the track's file and loads it, without clearing what an earlier load left. A test
  // that loads twice calls reset_scene_runtime() in between.
  void load(const std::vector<std::uint8_t>& bytes) {
    tvl::test::write_file(folder("TRACK") / "dobs.rom", bytes);
    load_world_dobs(store_, "TRACK");
  }
  // The one dob of a single-record file.
  DobInstance& load_one(std::string_view text, std::string_view name = "CRATE") {
    load(DobRomWriter().add(name, text).bytes());
    EXPECT_NE(active_dobs, nullptr);
    return *active_dobs;
  }
  // Walks list_next, the link of the list a dob is sorted into; active_dobs is chained through
  // active_next, so one dob can be in both.
  static std::size_t count(const DobInstanceList& list) {
    std::size_t n = 0;
    for (DobInstance* d = list.head; d; d = d->list_next) ++n;
    return n;
  }
  static std::size_t active_collision_objects() {
    std::size_t n = 0;
    for (CollisionObject* o = collision_objects.active_head; o; o = o->next) ++n;
    return n;
  }

  int group_index_ = -1;
  std::int32_t root_ = -1;
};

TEST_F(DobLoaderTest, PlainRecordsSpawnTheirModelsWithTheFilesAxesSwapped) {
  DobRomTransform t = {2, 0, 0, 0, 0, 1, 0, 1, 0, 1, 2, 3}; // scaled by 2 along the first axis
  load(DobRomWriter().add("CRATE", "", t).bytes());
  // An empty text makes a plain node under the root and no dob instance.
  EXPECT_EQ(active_dobs, nullptr);
  const std::int32_t node = game::object_tree.first_child(root_);
  ASSERT_GE(node, 0);
  const game::ObjectNode& n = game::object_tree.node(node);
  EXPECT_TRUE(asset_handle_valid(n.model));
  // The first row (2, 0, 0) has length 2: the length moves into the node's scale, and the matrix
  // keeps the unit row.
  EXPECT_NE(n.flags & game::node_scaled, 0u);
  EXPECT_EQ(n.scale[0], 2.0f);
  // The file's position (1, 2, 3) becomes (1, 3, 2), since y and z change places.
  EXPECT_EQ(n.matrix[12], 1.0f);
  EXPECT_EQ(n.matrix[13], 3.0f);
  EXPECT_EQ(n.matrix[14], 2.0f);
  EXPECT_EQ(n.matrix[0], 1.0f); // normalised
  EXPECT_EQ(n.matrix[6], 1.0f); // the second row is the file's third, y and z swapped
}

TEST_F(DobLoaderTest, EmptyTextNamedLikeARoadBlockBecomesACollisionSurface) {
  RoadBlock* block = game::take_road_block();
  ASSERT_NE(block, nullptr);
  // The block needs its name before the load, because the record is matched to it by name.
  std::strcpy(block->header.name.data(), "RAMP");
  load(DobRomWriter().add("RAMP", "", dob_at(10, 20, 30)).bytes());
  ASSERT_EQ(active_collision_objects(), 1u);
  const CollisionObject& o = *collision_objects.active_head;
  EXPECT_EQ(o.surface_data, block);
  EXPECT_EQ(o.surface, road_surface_query);
  EXPECT_EQ(o.box.tag, BoxVolume::car_convention);
  // file (10, 20, 30) -> world (10, 30, 20) -> car (20, 10, -30)
  EXPECT_EQ(o.box.centre.x, 20.0f);
  EXPECT_EQ(o.box.centre.y, 10.0f);
  EXPECT_EQ(o.box.centre.z, -30.0f);
}

TEST_F(DobLoaderTest, SpinTokensBuildTheirProfilesAndAnimate) {
  DobInstance& a = load_one("spinx=90 1");
  EXPECT_EQ(a.motion, dob_spin_motion);
  EXPECT_EQ(a.spin_axis, 0);
  // The first number is the speed and the second the distance in degrees: 1 degree is pi / 180
  // radians.
  EXPECT_NEAR(a.profile.distance, std::numbers::pi / 180.0, 1e-7);
  EXPECT_EQ(count(animated_dobs), 1u);
  // Model bounds make the box: half extents (2.5, 3.5, 4.5) around (1.5, 1.5, 1.5).
  EXPECT_EQ(a.box.half_extents.x, 2.5f);
  EXPECT_EQ(a.box.offset.z, 1.5f);
  // The radius is the half diagonal of the box plus a margin of 11.2: sqrt(6.25 + 12.25 + 20.25)
  // is about 6.22, so 17.42 before squaring.
  const float r = std::sqrt(2.5f * 2.5f + 3.5f * 3.5f + 4.5f * 4.5f) + 11.2f;
  EXPECT_NEAR(a.trigger_radius_squared, r * r, 1e-3f);

  // The reset empties active_dobs, so the next load_one() returns the new dob and the earlier
  // reference is no longer used.
  reset_scene_runtime();
  DobInstance& same = load_one("spinx 90 1");
  EXPECT_NEAR(same.profile.distance, std::numbers::pi / 180.0, 1e-7);
  reset_scene_runtime();
  DobInstance& alone = load_one("spinx");
  EXPECT_EQ(alone.profile.pass_ticks, 100000);
  EXPECT_EQ(alone.profile.state, DobMotion::forward);
  reset_scene_runtime();
  DobInstance& back = load_one("spinz -90");
  // The file's z is axis 1 here, from the same swap of y and z as in the transforms.
  EXPECT_EQ(back.spin_axis, 1);
  EXPECT_EQ(back.profile.state, DobMotion::backward);
  // A spin with negative speed runs backward, starting from a full turn and not from 0.
  EXPECT_NEAR(back.last_angle, 2 * std::numbers::pi, 1e-5);
  reset_scene_runtime();
  DobInstance& follow = load_one("followz 60 100 10 segment 2 0.5");
  EXPECT_EQ(follow.motion, dob_follow_motion);
  EXPECT_EQ(follow.follow_axis, 1);
  EXPECT_EQ(follow.profile.state, DobMotion::accelerate_out);
  // The distance of 100 with two segments is held as 50, and the pause of 0.5 becomes 50000 ticks.
  EXPECT_NEAR(follow.profile.distance, 50.0f, 1e-3f);
  EXPECT_EQ(follow.profile.segment_count, 2);
  EXPECT_EQ(follow.profile.pause_ticks, 50000.0f);
  reset_scene_runtime();
  DobInstance& seg = load_one("segment 3 2 hide");
  // Without a spin or follow before it, segment has no motion to divide and changes nothing. Its
  // two numbers are still read; left over, they would fail as unknown tokens.
  EXPECT_EQ(seg.motion, nullptr);
  EXPECT_EQ(seg.profile.segment_count, 0);
}

TEST_F(DobLoaderTest, FlipbookSpawnsItsFramesUnderAnEmptyObject) {
  DobInstance& dob = load_one("flipbook -10", "FLAG");
  ASSERT_NE(dob.flipbook.first, nullptr);
  // The size of the rate gives the frame time, 100000 / 10 = 10000 ticks; with the minus sign the
  // flipbook does not loop.
  EXPECT_EQ(dob.flipbook.ticks_per_frame, 10000);
  EXPECT_EQ(dob.flipbook.loop, 0);
  int frames = 0;
  for (DobFlipbookFrame* f = dob.flipbook.first; f; f = f->next) {
    ++frames;
    // The frames hang under the dob's own node, which has no model, so moving that node moves them
    // all.
    EXPECT_EQ(game::object_tree.node(f->object).parent, dob.object);
  }
  EXPECT_EQ(frames, 3);
  EXPECT_FALSE(asset_handle_valid(game::object_tree.node(dob.object).model));
  // The first step shows the first frame; the others stay hidden.
  dob.run_motion();
  EXPECT_EQ(game::object_tree.node(dob.flipbook.first->object).flags & 0x100, 0u);
  EXPECT_NE(game::object_tree.node(dob.flipbook.first->next->object).flags & 0x100, 0u);

  reset_scene_runtime();
  DobInstance& missing = load_one("flipbook 10", "NOFRAMES");
  // Without a single frame the dob stays in the active list but has no object, so code that walks
  // the list has to expect -1.
  EXPECT_EQ(missing.object, -1);
}

TEST_F(DobLoaderTest, TriggerShapesAndTheirSizes) {
  struct Case {
    const char* text;
    game::Vec3 half;
    game::Vec3 offset;
    std::int32_t shape;
  };
  // Sizes and offsets are given in the file's axis order, so "1 2 3" becomes (1, 3, 2). A lone
  // number fills all three sizes when the text ends there; with another token behind it, the third
  // world size stays 0.
  const Case cases[] = {
      {"box 5", {5, 5, 5}, {}, dob_trigger_box},
      {"box 5 hide", {5, 5, 0}, {}, dob_trigger_box},
      {"box 5 6 hide", {5, 0, 6}, {}, dob_trigger_box},
      {"box 1 2 3 7 8 9", {1, 3, 2}, {7, 9, 8}, dob_trigger_box},
      {"point 1 2", {}, {1, 0, 2}, dob_trigger_point},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_scene_runtime();
    // Sized by its own tokens: the box keeps its sizes (and a hidden one spawns nothing).
    DobInstance& dob = load_one(c.text);
    EXPECT_EQ(dob.trigger_shape, c.shape);
    EXPECT_EQ(dob.box.half_extents, c.half);
    EXPECT_EQ(dob.box.offset, c.offset);
  }
  reset_scene_runtime();
  DobInstance& sphere = load_one("sphere 4");
  EXPECT_EQ(sphere.trigger_shape, dob_trigger_sphere);
  // The radius 4 plus the margin of 11.2 gives 15.2.
  EXPECT_NEAR(sphere.trigger_radius_squared, 15.2f * 15.2f, 1e-3f);
  reset_scene_runtime();
  DobInstance& point = load_one("point");
  // A point has no size, so the margin alone remains: 11.2 squared is 125.44.
  EXPECT_NEAR(point.trigger_radius_squared, 125.44f, 1e-4f);
}

TEST_F(DobLoaderTest, ActionsGoToTheirTriggers) {
  // The order of the records matters for the checks below: new entries go to the front of their
  // list, so the lists read backwards from the file.
  load(DobRomWriter()
           .add("CRATE", "box 4 hide name GATE")
           .add("CRATE", "toggle delay 2 once when enter GATE")
           .add("CRATE", "toggle when 5")
           .add("CRATE", "when 5")
           .add("CRATE", "start stop toggle open close bounce when exit GATE")
           .add("CRATE", "toggle")
           .add("CRATE", "sound pmeter")
           .add("CRATE", "open when lastlap")
           .add("CRATE", "close when progress 0.5")
           .add("CRATE", "toggle when")
           .bytes());
  SceneCondition* gate = find_scene_condition("GATE");
  ASSERT_NE(gate, nullptr);
  // The name token of the first record ties the condition to that dob, and the later records reach
  // it through the name.
  ASSERT_NE(gate->instance, nullptr);
  EXPECT_STREQ(gate->instance->trigger_name, "GATE");
  // Five entries of the sixth-token record (the sixth, bounce, dropped), then the toggle.
  int items = 0;
  const SceneEvent* last = nullptr;
  // Leaves last on the final entry, which is the one added first.
  for (const SceneEvent* i = gate->items; i; i = i->next, ++items) last = i;
  EXPECT_EQ(items, 6);
  EXPECT_EQ(gate->items->mode, trigger_on_exit);
  // Close was the fifth and last entry kept of its record, so it stands at the head.
  EXPECT_EQ(gate->items->action_code, dob_close);
  EXPECT_EQ(last->action_code, dob_toggle);
  EXPECT_EQ(last->delay, 200000);
  // "once" sets the entry's remaining uses to 1, held in a table that the entry points to by
  // index.
  EXPECT_EQ(event_uses[last->item_index], 1);
  EXPECT_EQ(last->mode, trigger_on_enter);

  // when 5: scheduled scene events (toggle, and a start added for the empty list).
  ASSERT_EQ(pending_scene_timer_count(), 2u);
  // 5 * 100000 ticks; the fixture's clock value of 1000 is not added. Of two events due at the
  // same tick, the one from the later record comes first.
  EXPECT_EQ(scene_timers->due_tick, 500000);
  EXPECT_EQ(scene_timers->action_code, dob_start);
  EXPECT_EQ(scene_timers->next->action_code, dob_toggle);
  EXPECT_EQ(scene_timers->item_index, uncounted_scene_event);

  // Entries without "when" go to a trigger of their own, in file order.
  SceneCondition* anonymous0 = find_scene_condition("AnOnYmOuS_0");
  SceneCondition* anonymous1 = find_scene_condition("AnOnYmOuS_1");
  ASSERT_NE(anonymous0, nullptr);
  ASSERT_NE(anonymous1, nullptr);
  EXPECT_EQ(anonymous0->items->action_code, dob_toggle);
  EXPECT_EQ(anonymous1->items->action_code, dob_sound);
  EXPECT_EQ(anonymous1->items->parameter, 19);
  EXPECT_EQ(find_scene_condition("AnOnYmOuS_2"), nullptr); // "toggle when" drops its entry

  // The last-lap and progress conditions have lists of their own and belong to no named trigger.
  ASSERT_NE(last_lap_triggers, nullptr);
  EXPECT_EQ(last_lap_triggers->action_code, dob_open);
  ASSERT_NE(distance_triggers, nullptr);
  EXPECT_EQ(distance_triggers->fraction, 0.5f);
  EXPECT_EQ(distance_triggers->items->action_code, dob_close);
}

TEST_F(DobLoaderTest, CoinsSoundsAndCollision) {
  load(DobRomWriter()
           .add("CRATE", "coin")
           .add("CRATE", "coin")
           .add("CRATE", "soundsphere LAVA 20 0.5 0.8")
           .add("CRATE", "soundsphere NOSUCH 20 0.5 0.8 hide")
           .add("CRATE", "soundbox")
           .add("CRATE", "collision")
           .add("CRATE", "soundend fence collision 1 spinx")
           .bytes());
  std::vector<DobInstance*> dobs;
  // The active list has the newest dob first; inserting at the front puts the pointers back into
  // file order.
  for (DobInstance* d = active_dobs; d; d = d->active_next) dobs.insert(dobs.begin(), d);
  ASSERT_EQ(dobs.size(), 7u);
  // The coin token alone sets up a whole behaviour: the trigger kind, a spin about axis 1 lasting
  // 50000 ticks a pass, and a box of 6 that replaces the model's bounds.
  EXPECT_EQ(dobs[0]->trigger_kind, dob_trigger_progress);
  EXPECT_EQ(dobs[0]->spin_axis, 1);
  EXPECT_EQ(dobs[0]->profile.pass_ticks, 50000);
  EXPECT_EQ(dobs[0]->box.half_extents, (game::Vec3{6, 6, 6}));
  EXPECT_NE(game::object_tree.node(dobs[0]->object).flags & 0x20000, 0u);
  // Each coin has a trigger of its own, and the entry's parameter tells the coins apart.
  EXPECT_EQ(find_scene_condition("AnOnYmOuS_1")->items->parameter, 1); // the second coin
  ASSERT_EQ(sound_emitters_in_use(), 1u);                              // the unknown name makes none
  EXPECT_EQ(sound_emitter(0).mode, std::uint32_t(emitter_continuous));
  EXPECT_EQ(sound_emitter(0).call, 2125u);
  // Distances are kept squared: 20 * 20 = 400 for the far edge and (20 * 0.5) squared = 100 for
  // the near one.
  EXPECT_EQ(sound_emitter(0).far_squared, 400.0f);
  EXPECT_EQ(sound_emitter(0).near_squared, 100.0f);
  EXPECT_EQ(dobs[3]->motion, nullptr); // the numbers after the unknown name were read
  float volume = 0.0f;
  const float centre[3] = {0, 0, 0};
  // The soundbox takes its size from the model's bounds, which contain the origin where the dob
  // stands.
  EXPECT_NE(find_sound_zone(centre, volume), nullptr);
  // A soundbox hides its model even without a hide token.
  EXPECT_NE(game::object_tree.node(dobs[4]->object).flags & 0x100, 0u);
  // A still dob with collision: a registered box; a moving one: filtered, with a velocity.
  EXPECT_EQ(dobs[5]->collision, 2);
  EXPECT_EQ(dobs[6]->end_sound, 17);
  // Only the spinning dob is in this list; the still one never changes its place and needs just
  // its box.
  EXPECT_EQ(count(moving_collision_dobs), 1u);
  ASSERT_EQ(active_collision_objects(), 2u);
  // The newest collision object is at the head, so this is the spinning dob and the next one is
  // the still dob.
  EXPECT_EQ(collision_objects.active_head->filter, dob_collision_filter);
  EXPECT_EQ(collision_objects.active_head->velocity, dob_surface_velocity);
  EXPECT_EQ(collision_objects.active_head->next->filter, nullptr);
  // Of the seven, two coins, the dob with the hide token and the soundbox do not count, which
  // leaves three.
  EXPECT_EQ(visible_dob_count, 3); // not the coins, nor the hidden ones
}

// The name and text buffers are cleared once per file: a shorter name or text leaves the tail of
// the one before it, and a record without text carries the previous record's tokens.
TEST_F(DobLoaderTest, ARecordKeepsWhatItDoesNotOverwriteOfTheRecordBefore) {
  // Names and texts without their zero bytes, as packed as the format allows.
  const auto packed = [](DobRomWriter& w, std::string_view name, std::string_view text,
                         const DobRomTransform& t = dob_at(0, 0, 0)) -> DobRomWriter& {
    // The lengths are written without a closing zero byte, so nothing in the record cuts off the
    // older characters behind it.
    return w.add_raw(std::uint8_t(name.size()), name, std::uint16_t(text.size()), text, t);
  };
  DobRomWriter w;
  packed(w, "ROCKET_1", "spinx 90 1 hide");
  packed(w, "ROCKET", "spinz");
  packed(w, "CRATE", "", dob_at(5, 0, 0));
  load(w.bytes());
  std::vector<DobInstance*> loaded;
  for (DobInstance* d = active_dobs; d; d = d->active_next) loaded.insert(loaded.begin(), d);
  ASSERT_EQ(loaded.size(), 3u);
  AssetHandle rocket_1 = no_asset;
  find_object_handle(rocket_1, "ROCKET_1");
  // Six letters replace the first six and "_1" stays behind, so the record finds the frame's model
  // and not the plain ROCKET.
  EXPECT_EQ(game::object_tree.node(loaded[1]->object).model, rocket_1); // "ROCKET" over "ROCKET_1"
  // "spinz" over "spinx 90 1 hide": "spinz 90 1 hide".
  EXPECT_EQ(loaded[1]->spin_axis, 1);
  EXPECT_NEAR(loaded[1]->profile.distance, std::numbers::pi / 180.0, 1e-7);
  EXPECT_NE(game::object_tree.node(loaded[1]->object).flags & 0x100, 0u);
  // "CRATE" over "ROCKET_1" is "CRATET_1", which has no model; the text is the one before.
  EXPECT_EQ(loaded[2]->spin_axis, 1);
  EXPECT_FALSE(asset_handle_valid(game::object_tree.node(loaded[2]->object).model));
  // The transform is read whole with each record, so the position is the record's own.
  EXPECT_EQ(loaded[2]->box.centre.x, 5.0f);

  // Each file starts with clear buffers.
  reset_scene_runtime();
  DobRomWriter plain;
  load(packed(plain, "CRATE", "").bytes());
  // Tokens left from the file before would have made a dob here; an empty text alone makes none.
  EXPECT_EQ(active_dobs, nullptr);
}

// One record of 86 bytes whose pause below zero made the motion's period negative and the first
// step loop for ever.
TEST_F(DobLoaderTest, ASegmentPauseBelowZeroLoadsAsNoPause) {
  const auto bytes =
      DobRomWriter().add_raw(6, "FLAG_1", 27, "spinx 90 segment 2 -5 start", dob_at(0, 0, 0)).bytes();
  ASSERT_EQ(bytes.size(), 86u);
  load(bytes);
  ASSERT_NE(active_dobs, nullptr);
  DobInstance& d = *active_dobs;
  EXPECT_EQ(d.profile.segment_count, 2);
  EXPECT_EQ(d.profile.pause_ticks, 0.0f);
  // Starts the dob directly through the action table, without firing the trigger that its start
  // token was filed under.
  dob_actions[dob_start](d.index(), 0, nullptr);
  now += 300000;
  // One step has to catch up with all 300000 ticks at once and still return.
  d.run_motion();
  EXPECT_EQ(d.profile.segment, 2);
}

// A text that ends with "name" gives the dob an empty trigger name.
TEST_F(DobLoaderTest, ANameTokenAtTheEndGivesAnEmptyName) {
  DobInstance& d = load_one("hide name");
  EXPECT_EQ(d.trigger_name[0], 0);
}

TEST_F(DobLoaderTest, MissingFilesSkipMarkersAndOtherVersionsLoadNothing) {
  {
    // A track without the file goes on without moving objects, and the log names the file.
    test::LogCapture log;
    load_world_dobs(store_, "NOTRACK");
    // A missing file is reported in the log and not thrown, unlike a damaged one.
    EXPECT_EQ(log.count("\"NOTRACK/dobs.rom\" is missing"), 1u);
  }
  // The writer's argument is the file's version; another version is passed over without an
  // exception.
  load(DobRomWriter(2).add("CRATE", "spinx").bytes());
  EXPECT_EQ(active_dobs, nullptr);
  // A skip marker stands in place of a record, and reading goes on with the next one.
  load(DobRomWriter().skip().add("CRATE", "spinx").bytes());
  EXPECT_NE(active_dobs, nullptr);
  auto stop = DobRomWriter().add("CRATE", "hide").bytes();
  stop.insert(stop.end(), {0, 7});
  EXPECT_EQ(DobFieldReader::in_use_count(), 0);
}

// Each fails naming the file before its reason, and the file is kept for the shell to name to the
// player.
TEST_F(DobLoaderTest, DamagedFilesFailWithTheirMessageAndTheNextFileStillLoads) {
  // The message counts 2001 bytes because the writer adds the closing zero to the 2000 letters.
  std::string long_text(2000, 'x');
  DobRomTransform zero_row = dob_at(0, 0, 0);
  // A row of length 0 cannot be normalised, since that divides by its length.
  zero_row[3] = zero_row[4] = zero_row[5] = 0.0f;
  const auto truncated = [] {
    auto b = DobRomWriter().add("CRATE", "spinx").bytes();
    b.resize(b.size() - 10);
    return b;
  }();
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // The cases cover limits, cut records and bad numbers. "flipbook" without a rate reads as 0 and
  // fails like "flipbook 0". A box size of 0 is not taken as a size, so the 0 reaches the keyword
  // lookup and is reported as an unknown token.
  const Case cases[] = {
      {DobRomWriter().add("CRATE", long_text).bytes(), "dob(CRATE): text of 2001 bytes is longer than 1023"},
      {{1, 200, 'C', 'R'}, "Dob file ends inside a record"},
      {truncated, "Dob file ends inside a record"},
      {{}, "Dob file ends inside a record"},
      {DobRomWriter().add("CRATE", "spinz 90 0").bytes(), "dob(CRATE): invalid distance: 0.000000"},
      {DobRomWriter().add("CRATE", "spinz 90 360 -5").bytes(), "dob(CRATE): invalid acceleration: -5.000000"},
      {DobRomWriter().add("CRATE", "followx 60 100 0").bytes(), "dob(CRATE): invalid acceleration: 0.000000"},
      {DobRomWriter().add("CRATE", "flipbook 0").bytes(), "dob(CRATE): invalid flipbook rate: 0.000000"},
      {DobRomWriter().add("CRATE", "flipbook").bytes(), "dob(CRATE): invalid flipbook rate: 0.000000"},
      {DobRomWriter().add("CRATE", "hide", zero_row).bytes(), "dob(CRATE): zero-length transform row"},
      {DobRomWriter().add("CRATE", "box 0").bytes(), "Unknown dob token: 0"},
      {DobRomWriter().add("CRATE", "spin").bytes(), "Unknown dob token: spin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    tvl::test::write_file(folder("TRACK") / "dobs.rom", c.bytes);
    tvl::test::expect_runtime_error([&] { load_world_dobs(store_, "TRACK"); },
                                    "TRACK/dobs.rom: " + c.message);
    EXPECT_NE(store_.take_missing_file_message().find("\"TRACK/dobs.rom\""), std::string::npos);
    // The lease has to give its reader back while the exception unwinds. With a pool of three, a
    // leak would stop the loads after the third of these twelve cases.
    EXPECT_EQ(DobFieldReader::in_use_count(), 0);
  }
  // Clears what the failed files may have left, so that the count below is for the new dob alone.
  reset_scene_runtime();
  load_one("spinx");
  EXPECT_EQ(count(animated_dobs), 1u);
}

TEST_F(DobLoaderTest, NumbersOutsideTheFloatRangeStayFinite) {
  // Numbers such as 1e300 fit a double but not a float, whose limit is about 3.4e38. In the last
  // record each 1e30 fits, but a product of two is 1e60.
  load(DobRomWriter()
           .add("CRATE", "spinx 1e300 1e300 1e300 segment 1e300 1e300")
           .add("CRATE", "followy -1e39 1e-300 box 1e300 -1e300 1e300 1e300 when 1e300")
           .add("FLAG", "toggle flipbook 99999 sphere 1e300 delay 1e300 count -1e300")
           // Acceleration times distance, and the speed squared, are past a float's range.
           .add("CRATE", "followz -1e30 1e30 1e30")
           .bytes());
  // Steps at 0, 50000 and 100000 ticks after the load, since a motion may start finite and
  // overflow only once time has passed.
  for (int step = 0; step < 3; ++step) {
    for (DobInstance* d = active_dobs; d; d = d->active_next) {
      d->run_motion();
      EXPECT_TRUE(std::isfinite(d->box.centre.x) && std::isfinite(d->box.centre.y) &&
                  std::isfinite(d->box.centre.z));
    }
    now += 50000;
  }
}

TEST_F(DobLoaderTest, EveryTruncationOfASmallFileFailsCleanly) {
  const auto full = DobRomWriter()
                        .add("CRATE", "spinx 90 1")
                        .skip()
                        .add("FLAG", "flipbook 10 name F")
                        .add("CRATE", "toggle when enter F")
                        .bytes();
  // Tries each length from nothing to one byte short of the whole. A cut may also load without an
  // error, so the test does not demand an exception, only that one thrown carries this message.
  for (std::size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    reset_scene_runtime();
    // A cut file can leave objects from the records before the cut, so each round begins with an
    // empty tree.
    game::object_tree.reset();
    const std::vector<std::uint8_t> part(full.begin(), full.begin() + std::ptrdiff_t(length));
    try {
      // Reads from memory, so the message has no file name in front; load_world_dobs() adds that.
      read_world_dobs(part);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Dob file ends inside a record");
    }
    EXPECT_EQ(DobFieldReader::in_use_count(), 0);
  }
  reset_scene_runtime();
  game::object_tree.reset();
  read_world_dobs(full);
  // The uncut file has to load, or the rounds above would prove little.
  EXPECT_NE(find_scene_condition("F"), nullptr);
}

TEST_F(DobLoaderTest, CarDobsGoUnderTheCarAndFindTheRocket) {
  // Stands for the car's own node; the dobs have to end up under it and not under the world's
  // root.
  const std::int32_t car_root = game::object_tree.create_node_identity(no_asset, -1, 0);
  tvl::test::write_file(folder("CAR") / "dobs.rom", DobRomWriter()
                                                        .add("CARBODY", "")
                                                        .add("ROCKET", "flipbook 20")
                                                        .add("WHEEL", "spinx 360 360 view2 reflect 1")
                                                        .add("HOOD", "alpha 2 follow-z 10 5")
                                                        .add("CRATE", " ")
                                                        .bytes());
  load_car_dobs(store_, "CAR", car_root, 3);
  std::vector<std::int32_t> children;
  for (std::int32_t c = game::object_tree.first_child(car_root); c >= 0;
       c = game::object_tree.next_sibling(c))
    children.push_back(c);
  // Each of the five records adds one direct child in file order; the rocket's frames hang one
  // level deeper.
  ASSERT_EQ(children.size(), 5u);
  EXPECT_EQ(game::object_tree.node(children[0]).marker, game::car_body_marker);
  // The loader keeps the dob named ROCKET for each car, so other code can reach it without a
  // search by name.
  ASSERT_NE(car_rocket_dob[3], nullptr);
  EXPECT_EQ(car_rocket_dob[3]->object, children[1]);
  for (std::int32_t f = game::object_tree.first_child(children[1]); f >= 0;
       f = game::object_tree.next_sibling(f))
    EXPECT_NE(game::object_tree.node(f).flags & game::node_scaled, 0u);
  // The wheel spins too, but view2 puts it in a list of its own and keeps it out of car_dobs.
  EXPECT_EQ(count(car_view2_dobs[3]), 1u);
  EXPECT_EQ(game::object_tree.node(children[2]).marker, game::car_body_marker);
  ASSERT_EQ(count(car_dobs[3]), 2u); // the flipbook and the hood
  // The list has the newest first, so its head is the hood. The minus in "follow-z" makes it run
  // backward.
  const DobInstance& hood = *car_dobs[3].head;
  EXPECT_EQ(hood.profile.state, DobMotion::backward);
  EXPECT_EQ(game::object_tree.node(children[3]).depth_bias, -1.0f);
  EXPECT_NE(game::object_tree.node(children[3]).flags & 0x4000000, 0u); // alpha's 0x8000000
  EXPECT_NE(game::object_tree.node(children[4]).flags & 0x4000000, 0u); // a text of no token

  // Cars have their own set of tokens, and one that is not in it fails with the car's file named
  // in front.
  tvl::test::write_file(folder("CAR") / "dobs.rom", DobRomWriter().add("CRATE", "spinx frontface").bytes());
  tvl::test::expect_runtime_error([&] { load_car_dobs(store_, "CAR", car_root, 3); },
                                  "CAR/dobs.rom: DOB: Unknown car dob token: frontface");
}

TEST_F(DobLoaderTest, TheRaceResetHangsEachCarsDobsUnderItsBody) {
  std::array<std::int32_t, 8> loaders;
  loaders.fill(group_index_);
  load_car_part_models(loaders, true, true);
  clear_car_object_table();
  // Every car's set is the test's group.
  car_texture_bank.fill(group_index_);
  car_texture_set_name.fill("DOBS");
  // Car 0 drives model 3 in livery 5, car 2 model 1 in livery 2, and car 5 sits the race out.
  car_choices.fill(-1);
  // The first eight entries hold each car's model less one and the next eight its livery less one:
  // 2 and 4 for car 0 lead to CARS/CAR3/COL5.
  car_choices[0] = 2;
  car_choices[8] = 4;
  car_choices[2] = 0;
  car_choices[10] = 1;
  car_choices[5] = 0;
  car_choices[13] = 0;
  // Car 5 has its choices and a good file but is not active, so it shows that the active flag
  // decides who gets dobs.
  for (std::size_t c = 0; c < 8; ++c) game::car_sim_records[c].active = c == 0 || c == 2 ? 1 : 0;
  tvl::test::write_file(folder("CARS/CAR3/COL5") / "dobs.rom", DobRomWriter().add("HOOD", "spinx").bytes());
  tvl::test::write_file(folder("CARS/CAR2/COL3") / "dobs.rom",
                        DobRomWriter().add("HOOD", "frontface").bytes());
  tvl::test::write_file(folder("CARS/CAR1/COL1") / "dobs.rom", DobRomWriter().add("HOOD", "spinx").bytes());
  create_race_car_objects(store_);

  const std::int32_t body = car_object_table[0][car_object_body];
  ASSERT_GT(body, 0);
  // The race record has the same node as the object table, so both lead to the body.
  EXPECT_EQ(game::car_race_records[0].body_node, body);
  ASSERT_EQ(count(car_dobs[0]), 1u);
  EXPECT_EQ(game::object_tree.node(car_dobs[0].head->object).parent, body) << "the dob rides on the car";
  // Car 2's damaged file is logged; the car keeps its objects and races without dobs.
  EXPECT_GT(car_object_table[2][car_object_body], 0);
  EXPECT_EQ(count(car_dobs[2]), 0u);
  EXPECT_EQ(count(car_dobs[5]), 0u) << "a car not in the race gets nothing";
  // TearDown leaves the car records alone, so the test puts them back for those that follow.
  for (auto& car : game::car_sim_records) car.active = 0;
  reset_car_models();
}

TEST_F(DobLoaderTest, CarPartAndEffectModels) {
  // The slot kind decides whose parts are loaded while the second argument is false: 2 for car 0
  // loads them, 0 for car 1 does not.
  game::car_sim_records[0].slot_kind = 2;
  game::car_sim_records[1].slot_kind = 0;
  std::array<std::int32_t, 8> loaders;
  loaders.fill(group_index_);
  load_car_part_models(loaders, false, true);
  EXPECT_TRUE(asset_handle_valid(car_part_models[0][0]));  // CARBODY
  // A model the group lacks leaves an invalid handle and is no error, so users of the table have
  // to check each entry.
  EXPECT_FALSE(asset_handle_valid(car_part_models[0][2])); // no WBLUR in the group
  EXPECT_FALSE(asset_handle_valid(car_part_models[1][0])); // not human-driven
  EXPECT_TRUE(asset_handle_valid(effect_models[0]));       // HULK1
  EXPECT_TRUE(asset_handle_valid(effect_models[21]));      // BSPARK
  EXPECT_FALSE(asset_handle_valid(effect_models[1]));
  // With the flags the other way round, car 1 gets its parts whatever its slot kind, and the
  // effect models of the call before are cleared, not kept.
  load_car_part_models(loaders, true, false);
  EXPECT_TRUE(asset_handle_valid(car_part_models[1][0]));
  EXPECT_FALSE(asset_handle_valid(effect_models[0]));
  game::car_sim_records[0].slot_kind = 0;
}

} // namespace
} // namespace tvl::neov
