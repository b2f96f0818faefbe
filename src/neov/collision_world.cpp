// The newer game's collision world: the object pool, the world query and the per-wheel queries.
#include "neov/collision_world.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

using game::Matrix3;
using game::Vec3;

CollisionObjectPool collision_objects;
std::int32_t collision_slot_count = 0;
std::array<std::array<std::int32_t, 4>, game::race_car_count> wheel_collision_slots = [] {
  std::array<std::array<std::int32_t, 4>, game::race_car_count> slots{};
  for (auto& car : slots) car.fill(-1);
  return slots;
}();

namespace {

constexpr float query_margin = 3.0f;
constexpr float rise_limit = 3.0f;
constexpr std::uint16_t box_face_surface = 5;
constexpr float unbounded_extent = 1e7f;

Vec3 column(const Matrix3& m, int c) { return {m[c], m[3 + c], m[6 + c]}; }

void set_column(Matrix3& m, int c, Vec3 v) {
  m[c] = v.x;
  m[3 + c] = v.y;
  m[6 + c] = v.z;
}

} // namespace

void reset_world_object_pool() {
  CollisionObjectPool& pool = collision_objects;
  pool.objects.fill(CollisionObject{});
  CollisionObject* previous = nullptr;
  for (CollisionObject& object : pool.objects) {
    object.previous = previous;
    if (previous != nullptr) previous->next = &object;
    previous = &object;
  }
  pool.free_head = &pool.objects.front();
  pool.active_head = nullptr;
  collision_slot_count = 0;
  for (auto& car : wheel_collision_slots) car.fill(-1);
}

CollisionObject* take_collision_object() {
  CollisionObjectPool& pool = collision_objects;
  CollisionObject* object = pool.free_head;
  if (object == nullptr) return nullptr;
  pool.free_head = object->next;
  if (pool.free_head != nullptr) pool.free_head->previous = nullptr;
  object->previous = nullptr;
  object->next = pool.active_head;
  if (pool.active_head != nullptr) pool.active_head->previous = object;
  pool.active_head = object;
  return object;
}

void register_collision_object(const BoxVolume* box, void* filter_data, CollisionFilter filter,
                               void* surface_data, SurfaceCallback surface, void* velocity_data,
                               VelocityCallback velocity) {
  if (box != nullptr && (box->flags & BoxVolume::scaled) &&
      (box->scale.x == 0.0f || box->scale.y == 0.0f || box->scale.z == 0.0f)) {
    return;
  }
  CollisionObject* object = take_collision_object();
  if (object == nullptr) return;
  object->box.init(nullptr, BoxVolume::car_convention);
  if (box != nullptr) object->box = *box;
  object->filter_data = filter_data;
  object->filter = filter;
  object->surface_data = surface_data;
  object->surface = surface;
  object->velocity_data = velocity_data;
  object->velocity = velocity;
  object->cache.fill(nullptr);
  object->active = filter == nullptr ? 1 : 0;
  object->default_surface = SurfaceRecord{0, 0, box_face_surface, {0, 0}};
  if (filter == nullptr && box == nullptr) {
    object->box.flags |= BoxVolume::identity_axes;
    object->box.half_extents = {unbounded_extent, unbounded_extent, unbounded_extent};
  }
}

std::int32_t take_collision_slot() {
  if (collision_slot_count >= static_cast<std::int32_t>(collision_slot_capacity)) return -1;
  return collision_slot_count++;
}

void set_collision_objects_active(std::int32_t car) {
  for (CollisionObject* o = collision_objects.active_head; o != nullptr; o = o->next) {
    o->active = o->filter == nullptr || o->filter(car, o->filter_data, o->box) ? 1 : 0;
  }
}

void clear_collision_slot(std::int32_t slot) {
  if (slot < 0 || slot >= static_cast<std::int32_t>(collision_slot_capacity)) return;
  for (CollisionObject* o = collision_objects.active_head; o != nullptr; o = o->next) {
    o->cache[static_cast<std::size_t>(slot)] = nullptr;
  }
}

bool query_world_surface(Vec3 point, std::int32_t slot, Vec3& contact, Matrix3& frame, Vec3& surface_velocity,
                         SurfaceRecord& record) {
  const bool cached = slot >= 0 && slot < static_cast<std::int32_t>(collision_slot_capacity);
  float best_depth = no_surface_depth;
  const CollisionObject* chosen = nullptr;
  Matrix3 best_frame{};
  SurfaceRecord best_record{};
  for (CollisionObject* o = collision_objects.active_head; o != nullptr; o = o->next) {
    if (o->active != 1) continue;
    Vec3 local;
    Vec3 normal;
    float depth = 0.0f;
    if (!o->box.surface_at(query_margin, point, &local, &normal, &depth)) continue;
    Matrix3 object_frame{};
    SurfaceRecord object_record = record;
    if (o->surface != nullptr) {
      GridCache* cache = cached ? &o->cache[static_cast<std::size_t>(slot)] : nullptr;
      if (!o->surface(o->surface_data, cache, rise_limit, local, object_frame, depth, object_record))
        continue;
      // Boxes other than plain unscaled ones give the frame in their own axes.
      if ((o->box.flags & (BoxVolume::identity_axes | BoxVolume::scaled)) != BoxVolume::identity_axes) {
        for (int c = 0; c < 3; ++c) set_column(object_frame, c, o->box.to_world(column(object_frame, c)));
      }
    } else {
      set_column(object_frame, 2, normal);
      object_record = o->default_surface;
    }
    if (depth > best_depth) {
      best_depth = depth;
      chosen = o;
      best_frame = object_frame;
      best_record = object_record;
    }
  }
  if (chosen == nullptr) return false;
  surface_velocity = {};
  if (chosen->velocity != nullptr) chosen->velocity(chosen->velocity_data, point, surface_velocity);
  contact = {0.0f, 0.0f, best_depth};
  frame = best_frame;
  record = best_record;
  return true;
}

} // namespace tvl::neov
