// The generated data set of the older game read by the game's own loaders: every model group,
// every track's road, paths and world, the audio ROMs, and a car driven by its physics round a
// whole lap of the road.
#include "assets/asset_test_fixture.hpp"
#include "audio/cgm/audio_rom_image.hpp"
#include "cgm/road_surface.hpp"
#include "cgm/road_wheel_cache.hpp"
#include "cgm/world_objects.hpp"
#include "core/asset_manifest.hpp"
#include "game/drone_paths.hpp"
#include "game/object_tree.hpp"
#include "game/road_data.hpp"
#include "game/world_data.hpp"
#include "support/path_driver.hpp"
#include "support/game_data.hpp"
#include "support/game_data/race_objects.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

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
    config_->asset_folder = data_->path();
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

TEST_F(CgmGeneratedData, EveryModelGroupLoads) {
  // Every folder of the manifest that holds a model group.
  std::vector<std::string> folders;
  for (const ManifestEntry& entry : build_cgm_manifest())
    if (entry.path.ends_with("/objects.rom")) folders.push_back(entry.path.substr(0, entry.path.size() - 12));
  ASSERT_GT(folders.size(), 100u);
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    EXPECT_NO_THROW(load_asset_group(folder, false));
    unload_all_asset_groups(app_);
  }
}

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
      int on_road = 0, nodes = 0;
      for (const game::DronePath& path : game::drone_paths) {
        if (path.header.present == 0) continue;
        for (int i = 0; i < path.header.node_count; ++i) {
          game::Vec3 offset{};
          std::int32_t kind = 0;
          game::Matrix3 frame{};
          road_contact(car, path.nodes[static_cast<std::size_t>(i)].position, offset, kind, frame, 0);
          on_road += kind == 2 && std::fabs(offset.z) < 0.05f ? 1 : 0;
          ++nodes;
        }
      }
      EXPECT_GT(nodes, 0);
      EXPECT_EQ(on_road, nodes);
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
  for (const char* part : {"TEMP",   "FRAME1", "WHEEL0", "WBLUR0",  "BRAKES1", "D0_WD1", "D0_WF1", "D0_WP1",
                           "D0_WB1", "H0_L",   "H0_R",   "H1_L",    "H1_R",    "H2_L",   "H2_R",   "D0_FR1",
                           "D1_FR1", "D2_FR1", "D0_FL1", "D1_FL1",  "D2_FL1",  "D0_RR1", "D1_RR1", "D2_RR1",
                           "D0_RL1", "D1_RL1", "D2_RL1", "D0_TOP1", "D1_TOP1", "D2_TOP1"})
    objects.emplace_back(part);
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

// A car steered toward path 0 a few nodes ahead at a steady 45 ft/s drives a whole lap with all
// four wheels on the road surface.
TEST_F(CgmGeneratedData, ACarDrivesALapOnTheRoad) {
  test::CarPhysicsRig rig(false);
  load_track("TRACKS/TRACK1", false);
  game::surface_query = &road_surface;
  game::CarSimRecord& car = test::place_on_path(rig, game::drone_paths[0]);
  reset_wheel_road_cache(car);
  const test::LapDrive lap = test::drive_lap(rig, car, game::drone_paths[0], 45.0f, 2);
  EXPECT_GE(lap.travelled, 2.0f * std::numbers::pi_v<float>);
  EXPECT_EQ(lap.off_road_ticks, 0);
  EXPECT_EQ(car.crashed, 0);
}

} // namespace
} // namespace tvl::cgm
