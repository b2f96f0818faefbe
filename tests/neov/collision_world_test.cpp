// The collision world: the pool and its limits, the world query over box faces, surface callbacks,
// filters and moving surfaces, against values worked by hand.
#include "neov/collision_world.hpp"

#include "game/road_data.hpp"
#include "support/road_file_writer.hpp"
#include "game/road_geometry.hpp"
#include "support/car_physics_rig.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tvl::neov {
namespace {

using game::Matrix3;
using game::Vec3;

class CollisionWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    reset_world_object_pool();
    game::reset_node_pool();
  }
  void TearDown() override {
    reset_world_object_pool();
    game::reset_node_pool();
    game::contact_coefficients.fill(game::default_contact_coefficients);
    game::surface_query = nullptr;
  }
};

void expect_vec(Vec3 v, Vec3 want, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, want.x, tolerance);
  EXPECT_NEAR(v.y, want.y, tolerance);
  EXPECT_NEAR(v.z, want.z, tolerance);
}

// Reads the blocks as the newer game's roaddat.rom (every block kept, the last one first in the
// loaded list).
void load_blocks(const std::vector<RoadBlock>& blocks) {
  tvl::test::RoadBytes bytes;
  for (const RoadBlock& b : blocks) {
    const tvl::test::RoadBytes one = tvl::test::road_block_bytes(b);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  game::read_road_data(in, 2);
}

game::CarSimRecord car_in_slot(std::int16_t slot) {
  game::CarSimRecord car{};
  car.car_index = slot;
  car.orientation.matrix = game::identity_matrix3;
  return car;
}

BoxVolume box_at(Vec3 centre, Vec3 half_extents) {
  BoxVolume box;
  box.init(nullptr, BoxVolume::car_convention);
  box.centre = centre;
  box.half_extents = half_extents;
  return box;
}

std::size_t active_count() {
  std::size_t n = 0;
  for (const CollisionObject* o = collision_objects.active_head; o != nullptr; o = o->next) ++n;
  return n;
}

// A surface at local height `data` (a float) with a fixed frame and record.
bool level_surface(void* data, GridCache* cache, float, Vec3 local, Matrix3& frame, float& depth,
                   SurfaceRecord& record) {
  if (cache != nullptr) *cache = reinterpret_cast<const RoadGridNode*>(data);
  frame = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  depth = local.z - *static_cast<const float*>(data);
  record.surface_word = 0x0212;
  record.attributes = {7, -8};
  return true;
}

void belt_velocity(void*, Vec3 point, Vec3& velocity) { velocity = {point.x, 2.0f, 0.0f}; }

bool only_car_3(std::int32_t car, void*, BoxVolume&) { return car == 3; }

TEST_F(CollisionWorldTest, PoolAndSlotsStopAtTheirLimits) {
  const BoxVolume box = box_at({}, {1.0f, 1.0f, 1.0f});
  for (std::size_t i = 0; i < collision_object_capacity; ++i) {
    register_collision_object(&box, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(active_count(), collision_object_capacity);
  EXPECT_EQ(take_collision_object(), nullptr);
  register_collision_object(&box, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(active_count(), collision_object_capacity);
  // The newest object heads the active list.
  EXPECT_EQ(collision_objects.active_head, &collision_objects.objects.back());

  for (std::int32_t i = 0; i < 32; ++i) EXPECT_EQ(take_collision_slot(), i);
  EXPECT_EQ(take_collision_slot(), -1);
  reset_world_object_pool();
  EXPECT_EQ(active_count(), 0u);
  EXPECT_EQ(take_collision_slot(), 0);
}

TEST_F(CollisionWorldTest, BoxFacesGiveTheSoftDefaultSurface) {
  // A solid box whose top (car convention: -z is up) is at z = -1.
  const BoxVolume box = box_at({0.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 1.0f});
  register_collision_object(&box, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  Vec3 contact;
  Matrix3 frame;
  Vec3 velocity{9.0f, 9.0f, 9.0f};
  SurfaceRecord record;
  ASSERT_TRUE(query_world_surface({0.0f, 0.0f, -1.5f}, -1, contact, frame, velocity, record));
  // Half a unit above the -z face, in the margin band.
  EXPECT_FLOAT_EQ(contact.z, -0.5f);
  EXPECT_EQ(frame, (Matrix3{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(velocity, Vec3{});
  EXPECT_EQ(record.surface_word, 5);
  EXPECT_FALSE(query_world_surface({0.0f, 0.0f, -4.5f}, -1, contact, frame, velocity, record));
}

TEST_F(CollisionWorldTest, HighestSurfaceWinsAndTiesGoToTheLaterObject) {
  static float low = 2.0f;
  static float high = 1.0f;
  static float same = 1.0f;
  register_collision_object(nullptr, nullptr, nullptr, &low, level_surface, nullptr, nullptr);
  register_collision_object(nullptr, nullptr, nullptr, &high, level_surface, nullptr, belt_velocity);
  Vec3 contact;
  Matrix3 frame;
  Vec3 velocity;
  SurfaceRecord record;
  // At z = 0 the surfaces at 2 and 1 give depths -2 and -1: the higher (deeper) one wins.
  ASSERT_TRUE(query_world_surface({4.0f, 0.0f, 0.0f}, 5, contact, frame, velocity, record));
  EXPECT_FLOAT_EQ(contact.z, -1.0f);
  EXPECT_EQ(velocity, (Vec3{4.0f, 2.0f, 0.0f}));
  EXPECT_EQ(record.surface_word, 0x0212);
  // Both objects cached the slot.
  EXPECT_EQ(collision_objects.active_head->cache[5], reinterpret_cast<const RoadGridNode*>(&high));
  clear_collision_slot(5);
  EXPECT_EQ(collision_objects.active_head->cache[5], nullptr);

  // Same depth as the winner but registered later: it comes first in the list and wins.
  register_collision_object(nullptr, nullptr, nullptr, &same, level_surface, nullptr, nullptr);
  ASSERT_TRUE(query_world_surface({4.0f, 0.0f, 0.0f}, -1, contact, frame, velocity, record));
  EXPECT_EQ(velocity, Vec3{});
}

TEST_F(CollisionWorldTest, FiltersDecidePerCar) {
  const BoxVolume box = box_at({}, {5.0f, 5.0f, 1.0f});
  register_collision_object(&box, nullptr, only_car_3, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(collision_objects.active_head->active, 0);
  Vec3 contact;
  Matrix3 frame;
  Vec3 velocity;
  SurfaceRecord record;
  set_collision_objects_active(2);
  EXPECT_FALSE(query_world_surface({0.0f, 0.0f, -1.5f}, -1, contact, frame, velocity, record));
  set_collision_objects_active(3);
  EXPECT_TRUE(query_world_surface({0.0f, 0.0f, -1.5f}, -1, contact, frame, velocity, record));
}

TEST_F(CollisionWorldTest, TurnedBoxTurnsTheSurfaceFrameIntoTheWorld) {
  // Local x is world y, local y is world -x.
  BoxTransform t{{0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 0.0f}};
  BoxVolume box;
  box.init(&t, BoxVolume::car_convention);
  box.half_extents = {4.0f, 4.0f, 4.0f};
  static float height = 0.0f;
  register_collision_object(&box, nullptr, nullptr, &height, level_surface, nullptr, nullptr);
  Vec3 contact;
  Matrix3 frame;
  Vec3 velocity;
  SurfaceRecord record;
  ASSERT_TRUE(query_world_surface({10.0f, 1.0f, 0.5f}, -1, contact, frame, velocity, record));
  EXPECT_FLOAT_EQ(contact.z, 0.5f);
  // Columns: local x -> (0, 1, 0), local y -> (-1, 0, 0), local z -> (0, 0, 1).
  EXPECT_EQ(frame, (Matrix3{0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(CollisionWorldTest, DegenerateBoxIsRefused) {
  BoxTransform t{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {}};
  BoxVolume box;
  box.init(&t, BoxVolume::car_convention);
  register_collision_object(&box, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(active_count(), 0u);
}

TEST_F(CollisionWorldTest, TrackSetUpRegistersUnclaimedBlocksAndHandsOutWheelSlots) {
  RoadBlock spare = tvl::test::flat_road_block(0.0f);
  tvl::test::set_block_name(spare, "SPARE");
  spare.header.first_section = 2;
  spare.header.last_section = 1;
  load_blocks({tvl::test::flat_road_block(2.0f), tvl::test::banked_road_block(), spare});
  // A dynamic object claims the flat block: it is registered by that object, not by the track.
  ASSERT_NE(game::find_road_block("FLAT"), nullptr);
  setup_track_collision();
  EXPECT_EQ(active_count(), 2u);
  // The list runs from the last block read; SPARE has no section range, BANK is next.
  ASSERT_NE(game::current_road_block, nullptr);
  EXPECT_EQ(std::string_view(game::current_road_block->header.name.data()), "BANK");
  EXPECT_EQ(game::current_road_block->section_range.last, 1);
  EXPECT_EQ(game::surface_query, &collision_world_surface);
  EXPECT_EQ(wheel_collision_slots[0][0], 0);
  EXPECT_EQ(wheel_collision_slots[7][3], 31);
  EXPECT_EQ(take_collision_slot(), -1);
}

TEST_F(CollisionWorldTest, WheelsOnFlatAndBankedRoad) {
  load_blocks({tvl::test::flat_road_block(2.0f), tvl::test::banked_road_block()});
  setup_track_collision();
  game::CarSimRecord car = car_in_slot(2);
  Vec3 contact;
  std::int32_t kind = 0;
  Matrix3 frame{};

  // Only the flat road (surface word 0x0342, attributes 7 and -3) lies under x < 0; the wheel is
  // 1.5 above it.
  wheel_surface_contact(car, 1, false, {-20.0f, 1.0f, 0.5f}, contact, kind, frame);
  EXPECT_EQ(kind, 2);
  EXPECT_FLOAT_EQ(contact.z, -1.5f);
  EXPECT_EQ(frame, game::identity_matrix3);
  EXPECT_EQ(car.surface_code[1], 4);
  EXPECT_EQ(car.time_scale_level[1], 3);
  EXPECT_EQ(car.road_words[1], 7);
  EXPECT_EQ(car.road_words[5], std::uint16_t(-3));
  EXPECT_EQ(car.surface_velocity[1], Vec3{});
  // The wheel's cache slot of the flat block's object moved into its grid.
  const std::int32_t slot = wheel_collision_slots[2][1];
  EXPECT_EQ(slot, 9);
  const RoadBlock* flat = game::find_road_block("FLAT");
  bool cached = false;
  for (const CollisionObject* o = collision_objects.active_head; o != nullptr; o = o->next) {
    if (o->surface_data == flat) cached = flat->owns(o->cache[std::size_t(slot)]);
  }
  EXPECT_TRUE(cached);

  // Over the banked stretch, lateral position 4 at x = 10: the surface point is (10, 3.2, -2.4),
  // the frame's columns are (1, 0, 0), (0, 0.8, -0.6) and (0, 0.6, 0.8), and (10, 4, -2) lies 0.8
  // below the surface, 0.4 across it. The flat road at z = 2 lies lower, so the bank wins.
  wheel_surface_contact(car, 3, false, {10.0f, 4.0f, -2.0f}, contact, kind, frame);
  EXPECT_EQ(kind, 3);
  expect_vec(contact, {0.0f, 0.0f, 0.8f});
  const Matrix3 bank{1.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.6f, 0.0f, -0.6f, 0.8f};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(frame[i], bank[i], 1e-5f) << i;
  EXPECT_EQ(car.surface_code[3], 2);
  EXPECT_EQ(car.time_scale_level[3], 2);

  // Nowhere near a surface: kind 1, attributes 1, 0, 0, 0, a contact 24000 below the point.
  wheel_surface_contact(car, 0, false, {150.0f, 4.0f, -30.0f}, contact, kind, frame);
  EXPECT_EQ(kind, 1);
  expect_vec(contact, {150.0f, 4.0f, -24030.0f});
  EXPECT_EQ(frame, game::identity_matrix3);
  EXPECT_EQ(car.surface_code[0], 1);
  EXPECT_EQ(car.road_words[0], 0);
  // A car outside the race slots queries without a cache.
  game::CarSimRecord ghost = car_in_slot(9);
  wheel_surface_contact(ghost, 0, false, {-20.0f, 1.0f, 0.5f}, contact, kind, frame);
  EXPECT_EQ(kind, 2);
}

TEST_F(CollisionWorldTest, NoContactPolygonsCountOnlyWhenAsked) {
  // A kind-2 road at z = 0 and, 1 higher in the same cell, a kind-5 polygon.
  RoadBlock b = tvl::test::flat_road_block(0.0f, 0x0002);
  b.polygons.push_back(
      tvl::test::level_polygon(0x0005, tvl::test::add_rect_outline(b, {-4000, -4000, -40}, 8000, 8000)));
  b.cell_words = {0, 2, 0, 1};
  load_blocks({b});
  setup_track_collision();
  game::CarSimRecord car = car_in_slot(0);
  Vec3 contact;
  std::int32_t kind = 0;
  Matrix3 frame{};
  wheel_surface_contact(car, 0, false, {1.0f, 1.0f, 0.5f}, contact, kind, frame);
  EXPECT_EQ(kind, 2);
  EXPECT_FLOAT_EQ(contact.z, 0.5f);
  wheel_surface_contact(car, 0, true, {1.0f, 1.0f, 0.5f}, contact, kind, frame);
  EXPECT_EQ(kind, 5);
  EXPECT_FLOAT_EQ(contact.z, 1.5f);
}

TEST_F(CollisionWorldTest, WheelsCountNoContactPolygonsWhileOnlyACornerTouches) {
  // A kind-2 road at z = 0 and, 1 higher over x < 0 only, a kind-5 polygon.
  RoadBlock b = tvl::test::flat_road_block(0.0f, 0x0002);
  b.polygons.push_back(
      tvl::test::level_polygon(0x0005, tvl::test::add_rect_outline(b, {-4000, -4000, -40}, 4000, 8000)));
  b.cell_words = {0, 2, 0, 1};
  load_blocks({b});
  setup_track_collision();
  game::CarSimRecord car = car_in_slot(1);
  const auto wheel_kind_after_corners = [&car](std::array<std::int32_t, 4> previous_wheel_kinds) {
    car.surface_kind = previous_wheel_kinds;
    // One corner presses into the kind-2 road at x = 10, the others are in the air.
    for (std::size_t k = 0; k < 4; ++k) {
      const Vec3 corner = k == 0 ? Vec3{10.0f, 0.0f, 0.1f} : Vec3{10.0f, 0.0f, -10.0f};
      collision_world_surface.corner(car, k, corner, {});
    }
    return collision_world_surface.wheel(car, 0, {-10.0f, 0.0f, 0.5f}).kind;
  };
  // All wheels were off the road: the kind-5 polygon above the road counts.
  EXPECT_EQ(wheel_kind_after_corners({6, 5, 6, 6}), 5);
  // A wheel was on the road: it is passed over.
  EXPECT_EQ(wheel_kind_after_corners({6, 2, 6, 6}), 2);
}

TEST_F(CollisionWorldTest, CornerForcesAgainstRoadAndMovingBox) {
  load_blocks({tvl::test::flat_road_block(0.0f)});
  setup_track_collision();
  game::CarSimRecord car = car_in_slot(0);
  game::contact_coefficients[0] = {100.0f, 1000.0f, 2.0f};
  Matrix3 frame{};
  // Friction (100 x 0.75 x -1.5) along (3, 4) / 5 and the spring 2 x (-2 - 1) x 1000 x 0.25.
  EXPECT_EQ(wheel_contact_force(car, {5.0f, 5.0f, 0.5f}, {3.0f, 4.0f, 1.0f}, frame, 3), 2);
  expect_vec(car.corner_force[3], {-67.5f, -90.0f, -1500.0f}, 1e-3f);
  car.corner_force[2] = {1.0f, 2.0f, 3.0f};
  EXPECT_EQ(wheel_contact_force(car, {5.0f, 5.0f, -0.25f}, {}, frame, 2), 6);
  EXPECT_EQ(car.corner_force[2], (Vec3{1.0f, 2.0f, 3.0f}));

  // A lift box 1 high whose top (z = -1) moves down at 1: the corner half a unit inside it moving
  // down at 3 presses at 2. Box faces are soft: 2 x 1000 x (2 + 1) x -0.5 along the face normal.
  reset_world_object_pool();
  const BoxVolume lift = box_at({}, {5.0f, 5.0f, 1.0f});
  const auto lift_speed = [](void*, Vec3, Vec3& v) { v = {0.0f, 0.0f, 1.0f}; };
  register_collision_object(&lift, nullptr, nullptr, nullptr, nullptr, nullptr, lift_speed);
  EXPECT_EQ(wheel_contact_force(car, {1.0f, 1.0f, -0.5f}, {0.0f, 0.0f, 3.0f}, frame, 0), 5);
  expect_vec(car.corner_force[0], {0.0f, 0.0f, -3000.0f}, 1e-3f);
}

TEST_F(CollisionWorldTest, ACarDrivesOnTheCollisionWorldAsOnThePlane) {
  const auto drive = [](bool on_road) {
    tvl::test::CarPhysicsRig rig(true, game::PlaneSurface::level(2.0f, 2));
    if (on_road) game::surface_query = &collision_world_surface;
    game::CarSimRecord& car = rig.place(0, {0.0f, 0.0f, 1.25f}, 0.3f, 40.0f);
    car.accelerator = 0.5f;
    for (int i = 0; i < 400; ++i) rig.tick();
    return car;
  };
  // A level road at z = 2 whose surface word gives kind and code 2, as the plane does.
  load_blocks({tvl::test::grid_road_block(8000, 4, 80, 0x0022)});
  setup_track_collision();
  const game::CarSimRecord plane = drive(false);
  const game::CarSimRecord road = drive(true);
  EXPECT_EQ(road.surface_kind, (std::array<std::int32_t, 4>{2, 2, 2, 2}));
  expect_vec(road.position, plane.position, 1e-4f);
  expect_vec(road.velocity, plane.velocity, 1e-4f);
  EXPECT_EQ(road.orientation.matrix, plane.orientation.matrix);
  EXPECT_GT(road.position.x, 30.0f);
}

} // namespace
} // namespace tvl::neov
