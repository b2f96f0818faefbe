// The collision world: the pool and its limits, the world query over box faces, surface callbacks,
// filters and moving surfaces, against values worked by hand.
#include "neov/collision_world.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

using game::Matrix3;
using game::Vec3;

class CollisionWorldTest : public ::testing::Test {
protected:
  void SetUp() override { reset_world_object_pool(); }
  void TearDown() override { reset_world_object_pool(); }
};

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

} // namespace
} // namespace tvl::neov
