// The generated data set of the newer game read by the game's own loaders: every model group,
// every track's road, paths, world and dynamic objects in the collision world, the sound banks
// and streams, and a car driven by its physics round a whole lap of the road.
#include "assets/asset_test_fixture.hpp"
#include "audio/neov/sound_bank_manager.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "audio/neov/stream_file.hpp"
#include "core/asset_manifest.hpp"
#include "core/asset_manifest_tables.hpp"
#include "game/draw_list_registry.hpp"
#include "game/drone_paths.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/object_tree.hpp"
#include "game/road_data.hpp"
#include "game/shared_math.hpp"
#include "game/world_data.hpp"
#include "neov/car_placement.hpp"
#include "neov/checkpoint_gates.hpp"
#include "neov/collision_world.hpp"
#include "neov/dob_loader.hpp"
#include "neov/dob_scene.hpp"
#include "neov/ghost_replay.hpp"
#include "neov/reference_paths.hpp"
#include "neov/sound_zones.hpp"
#include "neov/track_progress.hpp"
#include "neov/world_objects.hpp"
#include "support/path_driver.hpp"
#include "support/ring_drive.hpp"
#include "support/car_watch.hpp"
#include "support/drawn_road.hpp"
#include "support/game_data.hpp"
#include "support/game_data/race_objects.hpp"
#include "support/game_data/track_data.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tvl::neov {
namespace {

class NeovGeneratedData : public tvl::test::AssetFolderTest {
protected:
  static void SetUpTestSuite() {
    data_ = std::make_unique<tvl::test::TempDir>("tvl-neov-data");
    tvl::test::write_game_data(data_->path(), tvl::test::GameDataGames::neov);
  }
  static void TearDownTestSuite() { data_.reset(); }

  void SetUp() override {
    tvl::test::AssetFolderTest::SetUp();
    config_->set_asset_folder(data_->path());
    store_.set_installed_variant(2, GameVariant::neovisse);
    active_game = 2;
    game::object_tree.reset();
    game::draw_list_registry.reset();
  }
  void TearDown() override {
    game::object_tree.reset();
    game::draw_list_registry.reset();
    game::reset_node_pool();
    reset_world_object_pool();
    game::world_root_object = -1;
    game::world_data_size = 0;
    tvl::test::AssetFolderTest::TearDown();
  }

  // The race load's order: collision world and road blocks reset, road and paths, world, world
  // dynamic objects, then the road registered for collisions.
  void load_track(int track, const std::string& folder) {
    reset_world_object_pool();
    game::reset_node_pool();
    reset_scene_runtime();
    reset_sound_emitter_pool();
    reset_sound_zone_lists();
    game::load_road_data(store_, folder);
    game::load_drone_paths(store_, folder);
    load_worlds_neov(store_, track, folder);
    load_world_dobs(store_, folder);
    setup_track_collision();
  }

  static inline std::unique_ptr<tvl::test::TempDir> data_;
};

TEST_F(NeovGeneratedData, EveryModelGroupLoads) {
  expect_every_model_group_loads(build_neov_manifest(false));
}

// Every track and development track: the world's models are all found, and every node of every
// computer-car path finds the road surface (kind 2) in the collision world, not the grass.
TEST_F(NeovGeneratedData, EveryTrackLoadsAndItsPathsRunOnTheRoad) {
  for (int track = 0; track < 8; ++track)
    for (const char* prefix : {"TRACKS/TRACK", "TRACKS/DEV/TRACK"}) {
      const std::string folder = fmt::format("{}{:d}", prefix, track + 1);
      SCOPED_TRACE(folder);
      game::object_tree.reset();
      game::draw_list_registry.reset();
      load_asset_group(folder, false);
      ASSERT_NO_THROW(load_track(track, folder));
      ASSERT_NE(game::current_road_block, nullptr);
      // The track's spinning sign, animated; on the first track, its logo and the hedge over the
      // loop's infield, standing still as solid blocks.
      ASSERT_NE(animated_dobs.head, nullptr);
      EXPECT_EQ(animated_dobs.head->list_next, nullptr);
      int active = 0, solid = 0;
      for (const DobInstance* d = active_dobs; d != nullptr; d = d->active_next) {
        ++active;
        solid += d->collision != 0 && d != animated_dobs.head ? 1 : 0;
      }
      const int blocks = track == 0 ? static_cast<int>(tvl::test::game_data::first_track_blocks().size()) : 0;
      EXPECT_EQ(active, 1 + blocks);
      EXPECT_EQ(solid, blocks);
      ASSERT_GE(game::world_root_object, 0);
      int placed = 0;
      for (std::int32_t child = game::object_tree.first_child(game::world_root_object); child >= 0;
           child = game::object_tree.next_sibling(child)) {
        const std::int32_t record = game::object_tree.first_child(child);
        for (std::int32_t object = record; object >= 0; object = game::object_tree.next_sibling(object)) {
          EXPECT_NE(game::object_tree.node(object).model, no_asset);
          ++placed;
        }
      }
      EXPECT_GE(placed, 10);

      // The road drawn where the cars drive: the world's road model covers every path node.
      const std::vector<tvl::test::SceneTriangle> road = tvl::test::drawn_road_triangles();
      EXPECT_FALSE(road.empty());
      int on_road = 0, drawn = 0, nodes = 0, near_block = 0;
      for (const game::DronePath& path : game::drone_paths) {
        if (path.header.present == 0) continue;
        for (int i = 0; i < path.header.node_count; ++i) {
          game::Vec3 contact{}, velocity{};
          game::Matrix3 frame{};
          SurfaceRecord record{};
          record.skip_no_contact = 1;
          const bool found = query_world_surface(path.nodes[static_cast<std::size_t>(i)].position, -1,
                                                 contact, frame, velocity, record);
          on_road += found && (record.surface_word & 0xF) == 2 && std::fabs(contact.z) < 0.05f ? 1 : 0;
          // A computer car on its path keeps more than a car's length clear of every solid block,
          // and more than a car's width of the walls along the raised road's edges.
          for (const CollisionObject* o = collision_objects.active_head; o != nullptr; o = o->next)
            if (o->surface == nullptr) {
              const game::Vec3 h = o->box.half_extents;
              const bool wall = std::min({h.x, h.y, h.z}) <= tvl::test::game_data::wall_half_width + 0.01f;
              near_block +=
                  o->box.surface_at(wall ? 8.0f : 15.0f, path.nodes[static_cast<std::size_t>(i)].position,
                                    nullptr, nullptr, nullptr)
                      ? 1
                      : 0;
            }
          drawn +=
              tvl::test::under_drawn_road(road, path.nodes[static_cast<std::size_t>(i)].position) ? 1 : 0;
          ++nodes;
        }
      }
      EXPECT_GT(nodes, 0);
      EXPECT_EQ(on_road, nodes);
      EXPECT_EQ(drawn, nodes) << "path nodes under the drawn road";
      EXPECT_EQ(near_block, 0);
      unload_all_asset_groups(app_);
    }
}

// The first track's solid blocks as the collision world holds them. Wherever its road stands above
// the ground, a wall stands along each edge, its top above a car's, and none over the road; the
// hedge fills the infields it closes, stepped nowhere into a pocket of grass; and a
// car's corner pushed into any block's side, closer to the block's foot, meets that side
// (a level push out of it), not its underside, which would press the car down into the ground.
TEST_F(NeovGeneratedData, TheFirstTracksBlocksWallItsRaisedRoadFillItsInfieldsAndMeetACarWithTheirSides) {
  namespace data = tvl::test::game_data;
  load_asset_group("TRACKS/TRACK1", false);
  ASSERT_NO_THROW(load_track(0, "TRACKS/TRACK1"));
  std::vector<const BoxVolume*> blocks;
  for (const CollisionObject* o = collision_objects.active_head; o != nullptr; o = o->next)
    if (o->surface == nullptr) blocks.push_back(&o->box);
  const auto inside_any = [&](game::Vec3 p) {
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const BoxVolume* b) { return b->contains_point(p); });
  };

  const data::TrackShape shape = data::track_shape(2, 0);
  int raised = 0;
  for (int i = 0; i < shape.segments; ++i) {
    const game::Vec3 c = shape.centre(i);
    if (c.z > shape.origin.z - 1.0f) continue;
    ++raised;
    // Road axes: z down.
    for (const float height : {1.0f, 4.0f}) {
      const game::Vec3 up{0.0f, 0.0f, -height};
      EXPECT_FALSE(inside_any(c + up)) << "a wall over the road at point " << i;
      for (const float side : {-1.0f, 1.0f})
        EXPECT_TRUE(inside_any(c + shape.across(i) * (side * (shape.half_width + 1.0f)) + up))
            << "no wall " << height << " ft up beside point " << i << " on side " << side;
    }
  }
  EXPECT_GT(raised, 30);

  // Where the hedge stands beside the raised road, a car on the road, or one flying a car's height
  // off it, meets the hedge's side, not its top.
  int hedged = 0;
  for (int i = 0; i < shape.segments; ++i) {
    const game::Vec3 c = shape.centre(i);
    if (c.z > shape.origin.z - 1.0f) continue;
    for (const float side : {-1.0f, 1.0f}) {
      const game::Vec3 out = c + shape.across(i) * (side * (data::hedge_clearance + 5.0f));
      if (!inside_any({out.x, out.y, shape.origin.z - 1.0f})) continue;
      ++hedged;
      EXPECT_TRUE(inside_any(out + game::Vec3{0.0f, 0.0f, -15.0f}))
          << "the hedge beside point " << i << " is not 15 ft above the road";
    }
  }
  EXPECT_GT(hedged, 5);

  // The two infields the track's function reads by an angle, the loop's and the west bend's, on
  // either side of the road (road axes turn the other way from the scene's): every point of them further from
  // the road's centre line than the hedge keeps lies inside a block, so no pocket of grass opens where a car
  // could circle unmeasured.
  struct Infield {
    float x0, z0, x1, z1, side;
  };
  int open = 0, covered = 0;
  for (const Infield& field : {Infield{2968.0f, -366.0f, 4557.0f, 1168.0f, -1.0f},
                               Infield{1332.0f, 1168.0f, 1700.0f, 1868.0f, 1.0f}})
    for (float x = field.x0; x <= field.x1; x += 10.0f)
      for (float z = field.z0; z <= field.z1; z += 10.0f) {
        // Road axes (scene z, scene x): the nearest point of the centre line, across the ground.
        const game::Vec3 p{z, x, shape.origin.z};
        float nearest = 1e30f, across = 0.0f;
        for (int i = 0; i < shape.segments; ++i) {
          const game::Vec3 a = shape.centre(i), b = shape.centre(i + 1);
          const game::Vec3 ab{b.x - a.x, b.y - a.y, 0.0f};
          const float t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / dot(ab, ab), 0.0f, 1.0f);
          const game::Vec3 d{p.x - a.x - ab.x * t, p.y - a.y - ab.y * t, 0.0f};
          if (const float l = length(d); l < nearest) {
            nearest = l;
            across = dot(d, shape.across(i));
          }
        }
        if (nearest <= data::hedge_clearance + 2.0f || across * field.side <= 0.0f) continue;
        ++covered;
        if (!inside_any(p + game::Vec3{0.0f, 0.0f, -1.0f})) {
          if (open < 5)
            ADD_FAILURE() << "open grass at scene (" << x << ", " << z << "), " << nearest << " ft in";
          ++open;
        }
      }
  EXPECT_EQ(open, 0);
  EXPECT_GT(covered, 10000);

  // Each block's box, found by its foot; its side a foot in, half a foot above the foot.
  const std::vector<data::SceneBlock> scene_blocks = data::first_track_blocks();
  const auto box_of = [&](const data::SceneBlock& block) {
    const game::Vec3 foot{block.foot.z, block.foot.x, -block.foot.y};
    const auto box = std::find_if(blocks.begin(), blocks.end(),
                                  [&](const BoxVolume* b) { return length(b->centre - foot) < 0.01f; });
    return box == blocks.end() ? nullptr : *box;
  };
  // Whether a point (scene axes) lies where the block meets a neighbour in line with it, carrying
  // its face on: other blocks hold it, all of them running the same way.
  const auto in_line = [&](const data::SceneBlock& block, game::Vec3 scene) {
    int others = 0;
    for (const data::SceneBlock& other : scene_blocks) {
      const BoxVolume* b = box_of(other);
      if (&other == &block || b == nullptr || !b->contains_point({scene.z, scene.x, -scene.y})) continue;
      if (std::fabs(dot(other.along, block.along)) < 0.9999f) return false;
      ++others;
    }
    return others > 0;
  };
  int checked = 0, faces = 0, thrown_out = 0;
  for (const data::SceneBlock& block : scene_blocks) {
    SCOPED_TRACE(block.model);
    const BoxVolume* const box = box_of(block);
    ASSERT_NE(box, nullptr) << "no block stands on its foot";
    game::Vec3 up = game::Vec3{0.0f, 1.0f, 0.0f} - block.along * block.along.y;
    game::normalise_vec3(up);
    const game::Vec3 across = game::cross(up, block.along);
    const float inset = std::min(1.0f, 0.5f * block.half_width);
    const game::Vec3 scene_point = block.foot + across * (block.half_width - inset) + up * (0.5f * inset);
    const game::Vec3 point{scene_point.z, scene_point.x, -scene_point.y};
    game::Vec3 normal{};
    ASSERT_TRUE(box->surface_at(0.0f, point, nullptr, &normal, nullptr));
    // Into the box, back across the side.
    const game::Vec3 out_of_side{across.z, across.x, -across.y};
    EXPECT_LT(dot(normal, out_of_side), -0.99f) << "pushed up or down, not out of the side";
    ++checked;

    // Whatever of a car reaches into the block through a face open to the road or the grass, a
    // wheel or a body corner up to 3 ft in, up to 6 ft above the block's foot or the ground (a car
    // tilted against it), is pushed back out level, the way it came or out of another open face
    // round a corner, onto open ground: never onto the block's top, out of its far side, or along
    // it into the next block, where neighbouring blocks meet.
    std::array<int, 2> at_face{};
    for (const float face_side : {-1.0f, 1.0f})
      for (const bool across_face : {true, false}) {
        const game::Vec3 out = (across_face ? across : block.along) * face_side;
        const game::Vec3 flat = across_face ? block.along : across;
        const float half = across_face ? block.half_width : block.half_length;
        const float wide = across_face ? block.half_length : block.half_width;
        for (float t = 0.25f - wide; t <= wide - 0.25f; t += 1.0f)
          for (const float in : {1.0f, 3.0f})
            for (const float high : {0.5f, 6.0f})
              for (const bool over_ground : {false, true}) {
                game::Vec3 scene = block.foot + out * (half - in) + flat * t + up * high;
                if (over_ground) {
                  if (block.foot.y < data::first_track_ground + 1.0f) continue;
                  scene.y = data::first_track_ground + high;
                }
                const auto road_axes = [](game::Vec3 v) { return game::Vec3{v.z, v.x, -v.y}; };
                if (!box->contains_point(road_axes(scene)) ||
                    inside_any(road_axes(scene + out * (in + 1.0f))))
                  continue;
                ++at_face[across_face ? 0 : 1];
                game::Vec3 contact{}, velocity{};
                game::Matrix3 frame{};
                SurfaceRecord record{};
                ASSERT_TRUE(query_world_surface(road_axes(scene), -1, contact, frame, velocity, record));
                // The frame's third column points into the surface.
                const game::Vec3 push = game::matrix_column(frame, 2) * -1.0f;
                const game::Vec3 landed = road_axes(scene) + push * (contact.z + 0.5f);
                // Level, or along a ramp's slope (at most 0.11), never onto the block's top.
                const bool level = std::fabs(push.z) < 0.2f;
                // Never deeper in or out of the far side; and, where the block's neighbours carry
                // its face on in line with it, never along the face into the next one.
                const bool deeper = dot(push, road_axes(out)) < -0.2f;
                const bool along_into_the_next = std::fabs(dot(push, road_axes(flat))) > 0.9f &&
                                                 inside_any(landed) && in_line(block, scene);
                if (!level || deeper || along_into_the_next) {
                  if (++thrown_out <= 5)
                    ADD_FAILURE() << block.model << " at scene (" << block.foot.x << ", " << block.foot.z
                                  << "): " << in << " ft into its " << (across_face ? "side" : "end") << ", "
                                  << high << " ft over its " << (over_ground ? "ground" : "foot") << ", " << t
                                  << " ft along, pushed (" << push.x << ", " << push.y << ", " << push.z
                                  << ") by " << contact.z;
                }
              }
      }
    faces += at_face[0] > 0 ? 1 : 0;
  }
  EXPECT_GT(checked, 60);
  EXPECT_EQ(thrown_out, 0);
  EXPECT_GT(faces, 60) << "blocks with a side open to the road or the grass";
  unload_all_asset_groups(app_);
}

// Every joint of every track's road, probed finely a foot above it across the road's width: a car
// there stands on the road, whichever of the two pieces holds it, never on the grass below a
// hairline between them.
TEST_F(NeovGeneratedData, EveryJointOfTheRoadBearsACarAcrossItsWidth) {
  namespace data = tvl::test::game_data;
  for (int track = 0; track < 8; ++track) {
    const std::string folder = fmt::format("TRACKS/TRACK{:d}", track + 1);
    SCOPED_TRACE(folder);
    reset_world_object_pool();
    game::reset_node_pool();
    game::load_road_data(store_, folder);
    setup_track_collision();
    ASSERT_NE(game::current_road_block, nullptr);
    const data::TrackShape shape = data::track_shape(2, track);
    int probes = 0, open = 0;
    for (int i = 0; i < shape.segments; ++i) {
      const game::Vec3 c = shape.centre(i);
      game::Vec3 along = (shape.centre(i + 1) - c) + (c - shape.centre(i - 1));
      along.z = 0.0f;
      game::normalise_vec3(along);
      const game::Vec3 across = shape.across(i);
      for (float t = 0.5f - shape.half_width; t <= shape.half_width - 0.5f; t += 0.25f)
        for (float s = -0.05f; s <= 0.05f; s += 0.005f) {
          // Road axes: z down.
          const game::Vec3 p = c + across * t + along * s + game::Vec3{0.0f, 0.0f, -1.0f};
          const float rise = tvl::test::rise_over_the_ground(p);
          ++probes;
          if (std::fabs(rise - 1.0f) > 0.5f) {
            if (open < 3)
              ADD_FAILURE() << "no road under the joint at centre point " << i << ", " << t << " ft across, "
                            << s << " ft along: " << rise << " ft over the ground";
            ++open;
          }
        }
    }
    EXPECT_EQ(open, 0) << "of " << probes;
  }
}

// Every track's checkpoint gates snap onto its road in their order, one round of them a lap; its
// reference path measures the whole road (the first five tracks' own locators know nothing of the
// generated roads), agreeing with the regions where a track has them; and a car reset on the road
// comes back behind where it last ran cleanly.
TEST_F(NeovGeneratedData, GatesLieOnEachRoadInOrderAndTheReferencePathMeasuresIt) {
  for (int track = 0; track < 8; ++track) {
    const std::string folder = fmt::format("TRACKS/TRACK{:d}", track + 1);
    SCOPED_TRACE(folder);
    game::object_tree.reset();
    game::draw_list_registry.reset();
    load_asset_group(folder, false);
    ASSERT_NO_THROW(load_track(track, folder));
    game::current_track = track;
    build_checkpoint_gates();
    set_up_track_progress(store_, track);
    set_up_reference_paths(track, &store_);
    ASSERT_TRUE(reference_path_loaded());
    const float lap = lap_length();
    ASSERT_GT(lap, 0.0f);

    // The road, node by node: the reference path knows every point of it, a little farther on
    // from node to node, and the regions (from the sixth track on) say the same.
    const game::DronePath& centre = game::drone_paths[0];
    float round = 0.0f;
    for (std::int32_t n = 0; n < centre.header.node_count; ++n) {
      const game::Vec3 at = game::to_scene(centre.nodes[static_cast<std::size_t>(n)].position);
      const float d = reference_path_distance(at);
      ASSERT_NE(d, off_track_distance) << n;
      if (track >= 5) EXPECT_NEAR(wrap_track_distance(d, zone_track_distance(at)), 0.0f, 2.0f) << n;
      const game::Vec3 next =
          game::to_scene(centre.nodes[static_cast<std::size_t>((n + 1) % centre.header.node_count)].position);
      const float step = track_distance_between(at, next);
      EXPECT_GT(step, 0.0f) << n;
      round += step;
    }
    EXPECT_NEAR(round, lap, 0.01f * lap);

    // The first track's road is laid along the stretches its own function measures: on every
    // path's nodes, across the road, over the bridge and under it, the function reads what the
    // reference path does. Only the line between two of its stretches (x 2300 on the top
    // straight) is left unread.
    if (track == 0) {
      int unread = 0;
      float worst = 0.0f;
      for (const game::DronePath& path : game::drone_paths) {
        if (path.header.present == 0) continue;
        for (std::int32_t n = 0; n < path.header.node_count; ++n) {
          const game::Vec3 at = game::to_scene(path.nodes[static_cast<std::size_t>(n)].position);
          const float read = located_track_distance(at);
          if (read == off_track_distance) {
            ++unread;
            continue;
          }
          const float apart = std::fabs(wrap_track_distance(reference_path_distance(at), read));
          worst = std::max(worst, apart);
          EXPECT_LT(apart, 15.0f) << n << " at " << at.x << ", " << at.y << ", " << at.z;
        }
      }
      EXPECT_LE(unread, 4);
    }

    const game::CheckpointTrack& gates = game::race_checkpoints;
    ASSERT_GE(gates.count, 4);
    float gate_round = 0.0f;
    std::int16_t c = game::race_route.loop_start;
    for (std::int16_t k = 0; k < gates.count && (k == 0 || c != game::race_route.loop_start); ++k) {
      const std::int16_t next = game::next_checkpoint_index(c);
      const float a = track_distance_at(gates.checkpoints[static_cast<std::size_t>(c)].position);
      const float b = track_distance_at(gates.checkpoints[static_cast<std::size_t>(next)].position);
      ASSERT_NE(a, off_track_distance) << c;
      float stretch = b - a;
      if (stretch < 0.0f) stretch += lap;
      EXPECT_GT(stretch, 200.0f) << "gate " << c << " to " << next;
      gate_round += stretch;
      c = next;
    }
    EXPECT_EQ(c, game::race_route.loop_start);
    EXPECT_NEAR(gate_round, lap, 1.0f) << "one round of the gates is one lap";

    // A point on the road a third of the way round: the car comes back on the road no farther on
    // than where the line's record past the point is taken back to it, at the pace the respawn
    // reckons with (faster than this line is driven), within half a record's spacing.
    const std::int32_t third = centre.header.node_count / 3;
    const game::Vec3 crash = centre.nodes[static_cast<std::size_t>(third)].position;
    const float crash_distance = track_distance_at(game::to_scene(crash));
    const RespawnPose pose =
        find_respawn_pose(game::to_scene(crash), crash_distance, game::now_ms(), game::now_ms() + 1500);
    const float back = track_distance_ahead(crash_distance, pose.position);
    EXPECT_LE(back, 0.5f * tvl::test::game_data::reference_spacing);
    EXPECT_GT(back, -300.0f);
    EXPECT_GT(pose.release_speed, 30.0f);
    unload_all_asset_groups(app_);
  }
  reference_paths = {};
  set_up_track_progress(0, ProgressFile{});
}

// What the race looks up by name at its set-up: a car's part models, the shared effect models
// and the race textures, with the fonts.
TEST_F(NeovGeneratedData, TheRaceFindsItsModelsAndTexturesByName) {
  load_asset_group("STATIC", false);
  load_asset_group("HUD", false);
  load_asset_group(car_color_folder(0, 0), false);
  std::vector<std::string> objects = tvl::test::game_data::race_object_names(2);
  for (const char* part : {"CARBODY", "WHEEL", "WBLUR", "BRAKE", "HOOD"}) objects.emplace_back(part);
  for (const std::string& name : objects) {
    AssetHandle handle = no_asset;
    find_object_handle(handle, name);
    EXPECT_NE(handle, no_asset) << name;
  }
  std::vector<std::string> textures = tvl::test::game_data::race_texture_names(2);
  for (const char* font : {"FONT1", "FONT_LG", "VERDANA", "KEYPADFONT", "DIGIT6"})
    textures.emplace_back(font);
  for (const std::string& name : textures) EXPECT_NE(find_texture(name, 0), nullptr) << name;
}

TEST_F(NeovGeneratedData, SoundBanksAndStreamsLoad) {
  SoundBankManager banks(&store_);
  ASSERT_NO_THROW(banks.load_all());
  EXPECT_EQ(banks.bank_count(), 12u);
  for (std::string_view name : manifest_tables::neov_stream_names) {
    SCOPED_TRACE(name);
    std::filesystem::path path;
    store_.asset_path(path, fmt::format("AUDIO/{}.str", name), 2);
    EXPECT_TRUE(std::filesystem::file_size(path) > 512);
  }
}

// A car steered toward path 0 a few nodes ahead at a steady 100 ft/s drives a whole lap of the
// first track, over the bridge and under it, with all four wheels on the road surface.
TEST_F(NeovGeneratedData, ACarDrivesALapOnTheRoad) {
  tvl::test::CarPhysicsRig rig(true);
  load_asset_group("TRACKS/TRACK1", false);
  load_track(0, "TRACKS/TRACK1");
  game::CarSimRecord& car = tvl::test::place_on_path(rig, game::drone_paths[0]);
  const tvl::test::LapDrive lap = tvl::test::drive_lap(rig, car, game::drone_paths[0], 100.0f, 2, 120.0f);
  EXPECT_GE(lap.laps, 1.0f);
  EXPECT_EQ(lap.off_road_ticks, 0);
  EXPECT_EQ(car.crashed, 0);
}

} // namespace
} // namespace tvl::neov
