// The generated data set of the older game read by the game's own loaders: every model group,
// every track's road, paths and world, the audio ROMs, and a car driven by its physics round a
// whole lap of the road.
#include "assets/asset_test_fixture.hpp"
#include "assets/texture_format.hpp"
#include "audio/cgm/audio_rom_image.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/hud_map.hpp"
#include "cgm/object_callbacks.hpp"
#include "cgm/positional_sound.hpp"
#include "cgm/road_surface.hpp"
#include "cgm/track_objects.hpp"
#include "cgm/road_wheel_cache.hpp"
#include "cgm/world_objects.hpp"
#include "core/asset_manifest.hpp"
#include "core/settings_records.hpp"
#include "game/car_records.hpp"
#include "game/drone_paths.hpp"
#include "game/finish_lines.hpp"
#include "game/race_route.hpp"
#include "game/race_route_data.hpp"
#include "game/race_state.hpp"
#include "game/object_tree.hpp"
#include "game/road_data.hpp"
#include "game/world_data.hpp"
#include "support/car_physics_rig.hpp"
#include "support/path_driver.hpp"
#include "support/drawn_road.hpp"
#include "support/game_data.hpp"
#include "support/game_data/font_data.hpp"
#include "support/game_data/model_data.hpp"
#include "support/game_data/screen_data.hpp"
#include "support/game_data/race_objects.hpp"
#include "support/game_data/track_data.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tvl::cgm {
namespace {

class CgmGeneratedData : public test::AssetFolderTest {
protected:
  static void SetUpTestSuite() {
    data_ = std::make_unique<test::TempDir>("tvl-cgm-data");
    test::write_game_data(data_->path(), test::GameDataGames::cgm);
  }
  static void TearDownTestSuite() { data_.reset(); }

  void SetUp() override {
    test::AssetFolderTest::SetUp();
    config_->set_asset_folder(data_->path());
    store_.set_installed_variant(1, GameVariant::cragmoor);
    active_game = 1;
    game::object_tree.reset();
  }
  void TearDown() override {
    game::object_tree.reset();
    game::reset_node_pool();
    game::world_root_object = -1;
    game::world_data_size = 0;
    test::AssetFolderTest::TearDown();
  }

  // Loads the track folder's road and paths as the race set-up does; a mirror track's paths are
  // mirrored as the game mirrors them.
  void load_track(const std::string& folder, bool mirrored) {
    game::reset_node_pool();
    game::load_road_data(store_, folder);
    game::load_drone_paths(store_, folder);
    if (mirrored)
      for (game::DronePath& path : game::drone_paths)
        if (path.header.present != 0)
          for (int i = 0; i < path.header.node_count; ++i)
            path.nodes[static_cast<std::size_t>(i)].position.y *= -1.0f;
  }

  static inline std::unique_ptr<test::TempDir> data_;
};

TEST_F(CgmGeneratedData, EveryModelGroupLoads) { expect_every_model_group_loads(build_cgm_manifest()); }

// Every track and mirror track: the world's models are all found, and every node of every
// computer-car path lies on the road surface (kind 2), not on the grass beside it.
TEST_F(CgmGeneratedData, EveryTrackLoadsAndItsPathsRunOnTheRoad) {
  for (int track = 0; track < 7; ++track)
    for (const bool mirrored : {false, true}) {
      const std::string folder = fmt::format("TRACKS/{}{:d}", mirrored ? "MIRROR" : "TRACK", track + 1);
      SCOPED_TRACE(folder);
      game::object_tree.reset();
      load_asset_group(folder, false);
      ASSERT_NO_THROW(load_track(folder, mirrored));
      ASSERT_NO_THROW(load_worlds_cgm(store_, track, folder));
      ASSERT_GE(game::world_root_object, 0);
      int placed = 0;
      for (std::int32_t child = game::object_tree.first_child(game::world_root_object); child >= 0;
           child = game::object_tree.next_sibling(child)) {
        EXPECT_NE(game::object_tree.node(child).model, no_asset);
        ++placed;
      }
      EXPECT_GE(placed, 10);

      game::CarSimRecord car{};
      reset_wheel_road_cache(car);
      // The road drawn where the cars drive: the world's road model covers every path node.
      const std::vector<test::SceneTriangle> road = test::drawn_road_triangles();
      EXPECT_FALSE(road.empty());
      int on_road = 0, drawn = 0, nodes = 0;
      for (const game::DronePath& path : game::drone_paths) {
        if (path.header.present == 0) continue;
        for (int i = 0; i < path.header.node_count; ++i) {
          game::Vec3 offset{};
          std::int32_t kind = 0;
          game::Matrix3 frame{};
          road_contact(car, path.nodes[static_cast<std::size_t>(i)].position, offset, kind, frame, 0);
          on_road += kind == 2 && std::fabs(offset.z) < 0.05f ? 1 : 0;
          drawn += test::under_drawn_road(road, path.nodes[static_cast<std::size_t>(i)].position) ? 1 : 0;
          ++nodes;
        }
      }
      EXPECT_GT(nodes, 0);
      EXPECT_EQ(on_road, nodes);
      EXPECT_EQ(drawn, nodes) << "path nodes under the drawn road";
      unload_all_asset_groups(app_);
    }
}

// Every track's fixed checkpoint route lies along its road, mirror tracks included: the
// checkpoints snap to road sections that run the way the route does, and a car carried along
// path 0 for two laps passes each next checkpoint in turn, within its reach and in front of its
// plane, as the race's checkpoint test asks.
TEST_F(CgmGeneratedData, EveryTracksCheckpointRouteRunsAlongItsRoadAndPath) {
  for (int track = 0; track < 7; ++track)
    for (const bool mirrored : {false, true}) {
      SCOPED_TRACE(fmt::format("track {} mirrored {}", track, mirrored));
      load_track(fmt::format("TRACKS/{}{:d}", mirrored ? "MIRROR" : "TRACK", track + 1), mirrored);
      game::setup_track_checkpoints(static_cast<std::size_t>(track), mirrored);
      const game::CheckpointTrack& route = game::race_checkpoints;
      ASSERT_GT(route.count, 0);
      EXPECT_EQ(route.road_direction, 1);
      const game::DronePath& path = game::drone_paths[0];
      std::int16_t next = game::next_checkpoint_index(0);
      int passed = 0, laps = 0;
      for (int k = 0; k < 2 * path.header.node_count + 60 && laps < 2; ++k) {
        const game::Vec3 p =
            game::to_scene(path.nodes[static_cast<std::size_t>(k % path.header.node_count)].position);
        const game::CheckpointRecord& c = route.checkpoints[static_cast<std::size_t>(next)];
        const game::Vec3 d = p - c.position;
        const game::Vec3 forward{c.orientation[6], c.orientation[7], c.orientation[8]};
        if (d.x * d.x + d.z * d.z >= float(c.radius_squared) || game::dot(d, forward) <= 0.0f) continue;
        ++passed;
        if (next == game::route_index_rows[static_cast<std::size_t>(track)].lap_checkpoint) ++laps;
        next = game::next_checkpoint_index(next);
      }
      EXPECT_EQ(laps, 2) << "passed " << passed << ", waiting for checkpoint " << next;
      unload_all_asset_groups(app_);
    }
}

// What the race looks up by name at its set-up: a car's part models, the shared objects and the
// race textures, with every sprite and digit font's texture.
TEST_F(CgmGeneratedData, TheRaceFindsItsModelsAndTexturesByName) {
  load_asset_group("STATIC", false);
  load_asset_group("HUD", false);
  load_asset_group(car_color_folder(3, 6), false);
  std::vector<std::string> objects = test::game_data::race_object_names(1);
  for (std::string_view part : cgm::car_part_names) objects.push_back(fmt::format("TEMP{}", part));
  for (const std::string& name : objects) {
    AssetHandle handle = no_asset;
    find_object_handle(handle, name);
    EXPECT_NE(handle, no_asset) << name;
  }
  std::vector<std::string> textures = test::game_data::race_texture_names(1);
  for (const char* font :
       {"FONT1", "FONT3", "FONT1RED", "FONT1YEL", "FONT_8X8", "FONT_MED", "DIGIT0", "DIGIT9"})
    textures.emplace_back(font);
  for (const std::string& name : textures) EXPECT_NE(find_texture(name, 0), nullptr) << name;
}

TEST_F(CgmGeneratedData, AudioRomsMakeTheBoardImage) {
  AudioRomImage image(store_);
  image.load_parameter_records();
  image.load_float_tables();
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(image.record(k).format, 1u) << k;
    EXPECT_GT(image.record(k).end, 0) << k;
  }
}

// The generated pictures come back in their own colours through the texture decoding of either
// game's data: an opaque picture (565) and one with see-through texels (4444).
TEST_F(CgmGeneratedData, GeneratedPicturesDecodeToTheirOwnColours) {
  const std::array<test::game_data::Rgba, 3> colours{
      {{240, 0, 0, 255}, {240, 240, 0, 255}, {0, 0, 240, 128}}};
  for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
    for (const bool translucent : {false, true}) {
      const test::RomTexture t = test::game_data::picture_texture("T", 3, 1, mode, [&](int x, int) {
        test::game_data::Rgba c = colours[static_cast<std::size_t>(x)];
        if (!translucent) c.a = 255;
        return c;
      });
      const std::vector<std::uint8_t> rgba = convert_texels(t.format, mode, t.ncc, t.chroma_key, t.texels, 3);
      for (std::size_t x = 0; x < 3; ++x) {
        const test::game_data::Rgba& c = colours[x];
        const std::array<int, 4> want{c.r, c.g, c.b, translucent ? c.a : 255};
        for (std::size_t k = 0; k < 4; ++k)
          EXPECT_NEAR(rgba[x * 4 + k], want[k], 16)
              << "mode " << int(mode) << (translucent ? " 4444" : " 565") << " texel " << x << " channel "
              << k;
      }
    }
  }
}

// Every track's picture shows its road where the map puts the car dots: each centre point of the
// road, through the dots' own transform, falls on the drawn road of the first piece or the second.
TEST_F(CgmGeneratedData, TheTrackPicturesShowTheRoadWhereTheMapPutsTheCars) {
  const std::uint8_t mode = test::game_data::layout_of(1);
  const std::vector<test::RomTexture> pictures = test::game_data::hud_sprite_textures(mode);
  // The picture's texel (x, y) from the top-left corner, RGBA; none outside it.
  const auto texel = [&](const std::string& name, float x, float y) -> std::optional<std::array<int, 3>> {
    const auto it = std::find_if(pictures.begin(), pictures.end(),
                                 [&](const test::RomTexture& t) { return t.name == name; });
    if (it == pictures.end()) return std::nullopt;
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    if (ix < 0 || iy < 0 || ix >= it->width || iy >= it->height) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(iy) * it->width + static_cast<std::size_t>(ix);
    const std::vector<std::uint8_t> one(it->texels.begin() + static_cast<std::ptrdiff_t>(2 * at),
                                        it->texels.begin() + static_cast<std::ptrdiff_t>(2 * at + 2));
    const std::vector<std::uint8_t> rgba = convert_texels(it->format, mode, it->ncc, it->chroma_key, one, 1);
    return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
  };
  for (int t = 0; t < 7; ++t) {
    const test::game_data::TrackShape shape = test::game_data::track_shape(1, t);
    const std::string name = "TRACK" + std::to_string(t + 1) + "_";
    const game::Vec2f second = t == 0 ? game::Vec2f{62, 128} : game::Vec2f{128, 0};
    int on_road = 0;
    for (int i = 0; i < shape.segments; ++i) {
      const game::Vec3 c = shape.centre(i);
      // A car record's (x, z) is the road's (y, x).
      const game::Vec2f p = cgm::track_map_texel(t, c.y, c.x);
      std::optional<std::array<int, 3>> colour = texel(name + "1", p.x, p.y);
      if (!colour && (t == 0 || t == 2)) colour = texel(name + "2", p.x - second.x, p.y - second.y);
      if (colour && std::abs((*colour)[0] - 150) < 12 && std::abs((*colour)[1] - 120) < 12 &&
          std::abs((*colour)[2] - 80) < 12)
        ++on_road;
    }
    EXPECT_EQ(on_road, shape.segments) << "track " << t + 1;
  }
}

// The program finds a texture by its name in the first loaded group that holds it: a name drawn
// twice, differently, would show whichever group came first (the fonts of "STATIC" drew the gear
// shifters' cells as their table's digits, so the race showed a "2" for the automatic's "D").
TEST_F(CgmGeneratedData, EveryTextureNameIsOnePictureInEveryScreenGroup) {
  std::map<std::string, std::vector<std::uint8_t>> drawn;
  for (const std::string_view folder : {"STATIC", "HUD", "SELECT", "ATTRACT", "HISCORE"}) {
    std::set<std::string> in_group;
    for (const test::RomTexture& t : test::game_data::screen_group(1, folder).textures) {
      // Each group's backdrop is its own, drawn by its own object from its own group.
      if (t.name == "BACKDROP") continue;
      EXPECT_TRUE(in_group.insert(t.name).second) << folder << " holds two textures named " << t.name;
      const auto [first, fresh] = drawn.try_emplace(t.name, t.texels);
      if (!fresh) EXPECT_EQ(first->second, t.texels) << t.name << " in " << folder << " is drawn differently";
    }
  }
  EXPECT_TRUE(drawn.contains("AUTOSHIFT"));
}

// A race must take a minute to enter the best-times table: on every track its default laps, from
// the start to the lap line along the inside of every bend, take over a minute even at the fastest
// car's top speed on the flat, so that a winning player is asked for a name.
TEST_F(CgmGeneratedData, EveryTracksDefaultLapsTakeOverAMinuteAtTopSpeed) {
  float top_speed = 0.0f;
  for (std::int16_t model = 0; model < 4; ++model) {
    test::CarPhysicsRig rig(false);
    game::car_sim_records[0].car_model = model;
    game::CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
    for (int i = 0; i < 14000; ++i) {
      car.accelerator = 1.0f;
      rig.tick();
    }
    top_speed = std::max(top_speed, car.speed);
  }
  ASSERT_GT(top_speed, 200.0f) << "the cars reach their top speed";
  const GameplaySettings defaults;
  for (int t = 0; t < static_cast<int>(track_count); ++t) {
    const test::game_data::TrackShape shape = test::game_data::track_shape(1, t);
    const auto edge = [&](int i, float side) {
      return shape.centre(i) + shape.across(i) * (side * shape.half_width);
    };
    const auto inside = [&](int i) {
      const game::Vec3 left = edge(i + 1, -1.0f) - edge(i, -1.0f), right = edge(i + 1, 1.0f) - edge(i, 1.0f);
      return std::min(std::hypot(left.x, left.y), std::hypot(right.x, right.y));
    };
    float lap = 0.0f, to_line = 0.0f;
    for (int i = 0; i < shape.segments; ++i) {
      lap += inside(i);
      if (i < shape.finish_segment) to_line += inside(i);
    }
    // A lap line at the start is first crossed a lap on.
    if (shape.finish_segment == 0) to_line = lap;
    const float race =
        to_line + static_cast<float>(defaults.tracks[static_cast<std::size_t>(t)].laps - 1) * lap;
    EXPECT_GT(race / top_speed, 60.0f) << "track " << t + 1 << ": " << race << " ft";
  }
}

// A car steered toward path 0 a few nodes ahead at a steady 90 ft/s drives a whole lap with all
// four wheels on the road surface.
TEST_F(CgmGeneratedData, ACarDrivesALapOnTheRoad) {
  test::CarPhysicsRig rig(false);
  load_track("TRACKS/TRACK1", false);
  game::surface_query = &road_surface;
  game::CarSimRecord& car = test::place_on_path(rig, game::drone_paths[0]);
  reset_wheel_road_cache(car);
  const test::LapDrive lap = test::drive_lap(rig, car, game::drone_paths[0], 90.0f, 2, 120.0f);
  EXPECT_GE(lap.laps, 1.0f);
  EXPECT_EQ(lap.off_road_ticks, 0);
  EXPECT_EQ(car.crashed, 0);
}

// The generated track carries one object of every track-object type: loading its world through
// the installed hooks registers the slots, groups and sound sources, and a car driving onto each
// object sets off its reaction.
TEST_F(CgmGeneratedData, TheTrackObjectsOfEveryTypeRegisterAndReact) {
  install_track_object_types(app_);
  reset_positional_sounds();
  init_effect_nodes();
  const std::string folder = "TRACKS/TRACK1";
  load_asset_group(folder, false);
  ASSERT_NO_THROW(load_worlds_cgm(store_, 0, folder));

  // Slots for cone, meter, fence, sign, tree, crowd, two windows, fog zone, group trigger, time
  // bonus and flag; sound sources for types 11 to 15, 17, 18 and 24.
  EXPECT_EQ(track_object_count, 12);
  EXPECT_EQ(positional_sound.proximity_source_count, 8);
  EXPECT_EQ(track_object_group_count, 24);
  std::array<int, test::game_data::track_object_type_count> per_type{};
  for (std::int16_t s = 0; s < track_object_count; ++s)
    ++per_type[static_cast<std::size_t>(track_objects[s].type())];
  for (const int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 22, 23})
    EXPECT_EQ(per_type[static_cast<std::size_t>(type)], 1) << type;
  EXPECT_EQ(track_objects[11].armed, 0) << "the flag animates from the start";

  // The finish banner is listed, and the last lap's notice gives its face the FINISH picture of
  // its own group; its posts keep theirs.
  ASSERT_EQ(game::finish_lines.count, 1u);
  const game::FinishLineEntry banner = game::finish_lines.entries[0];
  EXPECT_EQ(banner.part, -4);
  ASSERT_GE(banner.node, 0);
  const std::int32_t changes = game::object_tree.node(banner.node).change_count;
  const ObjectLoader& track = *get_object_loader(asset_handle_loader(banner.object));
  const auto finish = static_cast<std::uint16_t>(track.texture_loader().find_texture_index("FINISH"));
  const auto post = static_cast<std::uint16_t>(track.texture_loader().find_texture_index("POSTTEX"));
  game::show_finish_texture();
  EXPECT_EQ(game::finish_lines.count, 0u);
  EXPECT_EQ(game::object_tree.node(banner.node).change_count, changes + 1);
  const ObjectModel& model = *get_model_by_handle(banner.object);
  ASSERT_GT(model.parts[0].triangles.size(), 4u);
  for (std::size_t t = 0; t < model.parts[0].triangles.size(); ++t)
    EXPECT_EQ(model.parts[0].triangles[t].texture, t < 4 ? finish : post) << t;

  game::car_sim_records = {};
  game::car_race_records = {};
  game::car_sim_records[0].active = 1;
  game::car_sim_records[0].orientation.matrix = game::identity_matrix3;
  game::human_car_count = 1;
  for (std::int16_t s = 0; s < track_object_count; ++s) {
    const TrackObject& o = track_objects[static_cast<std::size_t>(s)];
    if (o.type() == 9 || o.type() == 16) continue;
    SCOPED_TRACE(o.type());
    game::car_race_records[0].world_position = o.position;
    update_car_track_objects(0);
    EXPECT_EQ(o.armed, 0);
  }
  const TrackObject* zone = nullptr;
  for (std::int16_t s = 0; s < track_object_count; ++s)
    if (track_objects[static_cast<std::size_t>(s)].type() == 9)
      zone = &track_objects[static_cast<std::size_t>(s)];
  ASSERT_NE(zone, nullptr);
  game::car_race_records[0].world_position = zone->position;
  update_car_track_objects(0);
  EXPECT_EQ(nearest_fog_zone, 9);

  game::car_sim_records = {};
  game::car_race_records = {};
  game::human_car_count = 0;
  game::race_time_budget = {};
  init_effect_nodes();
  clear_track_objects();
  unload_all_asset_groups(app_);
}

} // namespace
} // namespace tvl::cgm
