// The older game's road queries on generated road blocks: surface kinds, attributes, frames and
// offsets under a wheel, the contact force of a body corner, and a car driving on the road as it
// does on the plane stand-in.
#include "cgm/road_surface.hpp"

#include "cgm/road_wheel_cache.hpp"
#include "game/road_data.hpp"
#include "game/road_geometry.hpp"
#include "support/road_file_writer.hpp"
#include "support/car_physics_rig.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tvl::cgm {
namespace {

using game::CarSimRecord;
using game::Matrix3;
using game::Vec3;

void expect_vec(Vec3 v, Vec3 want, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, want.x, tolerance);
  EXPECT_NEAR(v.y, want.y, tolerance);
  EXPECT_NEAR(v.z, want.z, tolerance);
}

// Reads the block as the older game's road, which makes it current.
void load_block(const RoadBlock& b) {
  const test::RoadBytes bytes = test::road_block_bytes(b);
  std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  game::read_road_data(in, 1);
}

class RoadQueries : public ::testing::Test {
protected:
  ~RoadQueries() override {
    game::reset_node_pool();
    game::contact_coefficients.fill(game::default_contact_coefficients);
  }
  CarSimRecord& fresh_car() {
    car_ = CarSimRecord{};
    reset_wheel_road_cache(car_);
    car_.orientation.matrix = game::identity_matrix3;
    return car_;
  }
  struct Contact {
    Vec3 offset;
    std::int32_t kind = -1;
    Matrix3 frame{};
  };
  Contact contact(Vec3 point, std::size_t wheel = 0) {
    Contact c;
    road_contact(car_, point, c.offset, c.kind, c.frame, wheel);
    return c;
  }

  CarSimRecord car_{};
};

TEST_F(RoadQueries, WheelFindsThePolygonAndItsAttributes) {
  load_block(test::flat_road_block(2.0f)); // surface word 0x0342, attributes 7 and -3
  CarSimRecord& car = fresh_car();
  EXPECT_EQ(car.road_cursor[0], game::current_road_block->grid.data());
  const Contact c = contact({10.0f, -20.0f, 2.5f});
  EXPECT_EQ(c.kind, 2);
  expect_vec(c.offset, {110.0f, 80.0f, 0.5f});
  EXPECT_EQ(c.frame, game::identity_matrix3);
  EXPECT_EQ(car.surface_code[0], 4);
  EXPECT_EQ(car.time_scale_level[0], 3);
  EXPECT_EQ(car.road_words[0], 7);
  EXPECT_EQ(car.road_words[4], 0xFFFD);

  // Wheel 7 uses wheel 0's cache and attribute slots; wheel 2 its own.
  car.surface_code[0] = 0;
  contact({0.0f, 0.0f, 2.0f}, 7);
  EXPECT_EQ(car.surface_code[0], 4);
  contact({0.0f, 0.0f, 2.0f}, 2);
  EXPECT_EQ(car.road_words[2], 7);
  EXPECT_EQ(car.road_words[6], 0xFFFD);

  // A cache left from another road starts the search from the root.
  const RoadGridNode stale{};
  car.road_cursor[1] = &stale;
  EXPECT_EQ(contact({0.0f, 0.0f, 2.5f}, 1).kind, 2);
  EXPECT_EQ(car.road_cursor[1], game::current_road_block->grid.data());
}

TEST_F(RoadQueries, NoSurfaceWhereNothingQualifies) {
  // Two polygons over the same square: a kind-5 one at z = 1 listed first, a kind-2 one at z = 2.
  RoadBlock b = test::flat_road_block(2.0f);
  RoadPolygon high = test::level_polygon(0x0005, test::add_rect_outline(b, {-4000, -4000, 40}, 8000, 8000));
  b.polygons.push_back(high);
  b.cell_words = {0, 2, 1, 0};
  // Quadrant 2 (x and y below -1) is an empty cell.
  b.grid[0].child[2] = 0;
  load_block(b);
  fresh_car();
  struct Case {
    const char* what;
    Vec3 point;
  };
  for (const Case c :
       {Case{"kind 5 above a kind-2 polygon", {10.0f, 10.0f, 2.5f}},
        Case{"3 units below every polygon", {10.0f, 10.0f, 5.0f}},
        Case{"outside the outline", {150.0f, 10.0f, 2.5f}}, Case{"empty cell", {-10.0f, -10.0f, 2.5f}}}) {
    SCOPED_TRACE(c.what);
    car_.surface_code[0] = 9;
    car_.road_words = {5, 5, 5, 5, 5, 5, 5, 5};
    const Contact got = contact(c.point);
    EXPECT_EQ(got.kind, 1);
    expect_vec(got.offset, {c.point.x, c.point.y, c.point.z - 200.0f});
    EXPECT_EQ(got.frame, game::identity_matrix3);
    EXPECT_EQ(car_.surface_code[0], 1);
    EXPECT_EQ(car_.time_scale_level[0], 0);
    EXPECT_EQ(car_.road_words[0], 0);
    EXPECT_EQ(car_.road_words[4], 0);
  }
  // 3 units (120 road units) below the kind-5 polygon it no longer counts, and the kind-2 polygon
  // 2 units up is found; at 119 the kind-5 one still hides it.
  EXPECT_EQ(contact({10.0f, 10.0f, 4.0f}).kind, 2);
  EXPECT_EQ(contact({10.0f, 10.0f, 3.99f}).kind, 1);
}

TEST_F(RoadQueries, EqualDepthsKeepTheEarlierPolygon) {
  RoadBlock b = test::flat_road_block(0.0f, 0x0003);
  b.polygons.push_back(test::level_polygon(0x0004, b.polygons[0].outline));
  b.cell_words = {0, 2, 1, 0};
  load_block(b);
  fresh_car();
  EXPECT_EQ(contact({1.0f, 1.0f, 0.5f}).kind, 4);
}

TEST_F(RoadQueries, CornerForceFromThePolygonPlane) {
  load_block(test::flat_road_block(0.0f));
  CarSimRecord& car = fresh_car();
  game::contact_coefficients[0] = {100.0f, 1000.0f, 2.0f};
  struct Case {
    float z;
    Vec3 velocity;
    std::int32_t kind;
    Vec3 force;
  };
  const Vec3 untouched{1.0f, 2.0f, 3.0f};
  for (const Case c :
       {Case{0.5f, {3.0f, 4.0f, 1.0f}, 2, {-67.5f, -90.0f, -1500.0f}},
        // -0.24 is -9 road units: close enough for the fixed push of A x -0.25.
        Case{-0.24f, {0.0f, 0.0f, 0.0f}, 2, {0.0f, 0.0f, -25.0f}},
        // -0.25 is -10 road units: too far above.
        Case{-0.25f, {0.0f, 0.0f, 0.0f}, 6, untouched}, Case{-1.0f, {0.0f, 0.0f, 0.0f}, 6, untouched}}) {
    SCOPED_TRACE(c.z);
    car.corner_force[3] = untouched;
    Matrix3 frame{};
    EXPECT_EQ(wheel_contact_force(car, {5.0f, 5.0f, c.z}, c.velocity, frame, 3), c.kind);
    expect_vec(car.corner_force[3], c.force, 1e-3f);
    if (c.kind != 6) {
      EXPECT_EQ(frame, game::identity_matrix3);
    }
  }

  // A kind-5 polygon is soft to the force query: 2 x 1000 x (1 + 1) x -0.5 at depth 0.5.
  load_block(test::flat_road_block(0.0f, 0x0005));
  fresh_car();
  Matrix3 frame{};
  EXPECT_EQ(wheel_contact_force(car_, {5.0f, 5.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, frame, 0), 5);
  expect_vec(car_.corner_force[0], {0.0f, 0.0f, -2000.0f});

  // A banked polygon pushes along its own fixed-point plane, not the sections' surface.
  load_block(test::banked_road_block());
  fresh_car();
  EXPECT_EQ(wheel_contact_force(car_, {10.0f, 5.0f, -2.5f}, {}, frame, 1), 3);
  const Matrix3 fixed{
      1.0f, 0.0f, 0.0f, 0.0f, 13107.0f / 16384, 9830.0f / 16384, 0.0f, -9830.0f / 16384, 13107.0f / 16384};
  EXPECT_EQ(frame, fixed);
}

TEST_F(RoadQueries, ACarDrivesOnTheRoadAsOnThePlane) {
  const auto drive = [] {
    test::CarPhysicsRig rig(false, game::PlaneSurface::level(2.0f, 2));
    CarSimRecord& car = rig.place(0, {0.0f, 0.0f, 1.25f}, 0.3f, 40.0f);
    car.accelerator = 0.5f;
    for (int i = 0; i < 400; ++i) rig.tick();
    return car;
  };
  // Without road data the older game drives on the stand-in plane at z = 2; once a block is
  // current, on the road: a level one at z = 2 whose surface word gives kind and code 2 as the
  // plane does.
  const CarSimRecord plane = drive();
  load_block(test::grid_road_block(8000, 4, 80, 0x0022));
  const CarSimRecord road = drive();
  EXPECT_EQ(road.surface_kind, (std::array<std::int32_t, 4>{2, 2, 2, 2}));
  expect_vec(road.position, plane.position, 1e-4f);
  expect_vec(road.velocity, plane.velocity, 1e-4f);
  EXPECT_EQ(road.orientation.matrix, plane.orientation.matrix);
  // The car moved well across cells, and each wheel's cache followed it into the grid.
  EXPECT_GT(road.position.x, 30.0f);
  for (const RoadGridNode* node : road.road_cursor) EXPECT_TRUE(game::current_road_block->owns(node));
  // Off the road's edge the wheels find nothing and fall.
  game::current_road_block->grid[0] = {-1, 0, 0, 0, 0, {0, 0, 0, 0}};
  const CarSimRecord lost = drive();
  EXPECT_GT(lost.position.z, 3.0f);
}

// Any single damaged byte either gets the file refused or leaves a road every query can walk:
// the load-time checks cover each index the queries follow (ASan and UBSan watch the queries).
TEST_F(RoadQueries, DamagedBytesAreRefusedOrSafeToQuery) {
  for (const RoadBlock& b : {test::banked_road_block(), test::grid_road_block(4000, 2, 40)}) {
    const test::RoadBytes good = test::road_block_bytes(b);
    std::size_t loaded = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
      for (const std::uint8_t flip : {std::uint8_t(0xFF), std::uint8_t(0x80), std::uint8_t(0x01)}) {
        test::RoadBytes bytes = good;
        bytes[at] ^= flip;
        std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
        try {
          game::read_road_data(in, 1);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Invalid road data file");
          EXPECT_EQ(game::current_road_block, nullptr);
          continue;
        }
        ++loaded;
        CarSimRecord& car = fresh_car();
        for (float x = -110.0f; x <= 110.0f; x += 27.5f) {
          for (float y = -110.0f; y <= 110.0f; y += 27.5f) {
            const Contact c = contact({x, y, 1.5f}, std::size_t(x > 0) + 2 * std::size_t(y > 0));
            EXPECT_TRUE(c.kind >= 0 && c.kind <= 15);
            Matrix3 frame{};
            wheel_contact_force(car, {x, y, 1.5f}, {1.0f, 2.0f, 3.0f}, frame, 0);
          }
        }
      }
    }
    // Most damage lands in values, not indexes: those files still load.
    EXPECT_GT(loaded, good.size());
  }
}

} // namespace
} // namespace tvl::cgm
