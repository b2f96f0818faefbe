// The newer game's collision world: the object pool, the world query and the per-wheel queries.
#include "neov/collision_world.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/road_data.hpp"
#include "game/road_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

using game::Matrix3;
using game::Vec3;

CollisionObjectPool collision_objects;
std::int32_t collision_slot_count = 0;
// Filled with -1 because 0 is a valid slot; until the track is set up, every wheel therefore
// queries without a cache.
std::array<std::array<std::int32_t, 4>, game::race_car_count> wheel_collision_slots = [] {
  std::array<std::array<std::int32_t, 4>, game::race_car_count> slots{};
  for (auto& car : slots) car.fill(-1);
  return slots;
}();
const CollisionWorldSurface collision_world_surface;

namespace {

constexpr float query_margin = 3.0f;
constexpr float rise_limit = 3.0f;
// Read as a surface word this is kind 5 with both attributes 0.
constexpr std::uint16_t box_face_surface = 5;
constexpr float unbounded_extent = 1e7f;

// Matrix3 is stored row by row, so column c sits at elements c, 3 + c and 6 + c.
void set_column(Matrix3& m, int c, Vec3 v) {
  m[c] = v.x;
  m[3 + c] = v.y;
  m[6 + c] = v.z;
}

} // namespace

// Threads the whole array into one doubly linked free list. Pointers to objects taken earlier must
// not be used afterwards, since the same storage is handed out again.
void reset_world_object_pool() {
  CollisionObjectPool& pool = collision_objects;
  // Besides dropping old callbacks and cached nodes, this nulls the links, which is what ends the
  // list at the last object.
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

// No collision object of an earlier session outlives the boot.
const game::BootReset collision_world_boot_reset{boot_resets(), reset_world_object_pool};

// Pops the free list's head and pushes it onto the active list, both in constant time. The
// object's other fields are left as they were, so the caller has to fill them.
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
  // Checked before an object is taken, so a refused box uses up no place in the pool. The scale
  // counts only when the scaled flag is set.
  if (box != nullptr && (box->flags & BoxVolume::scaled) &&
      (box->scale.x == 0.0f || box->scale.y == 0.0f || box->scale.z == 0.0f)) {
    return;
  }
  CollisionObject* object = take_collision_object();
  if (object == nullptr) return;
  // With a filter but no box, this initial box stays in place; the filter receives it by reference
  // and can change it for each car.
  object->box.init(nullptr, BoxVolume::car_convention);
  if (box != nullptr) object->box = *box;
  object->filter_data = filter_data;
  object->filter = filter;
  object->surface_data = surface_data;
  object->surface = surface;
  object->velocity_data = velocity_data;
  object->velocity = velocity;
  object->cache.fill(nullptr);
  // Objects without a filter take part at once. Filtered ones stay out until
  // set_collision_objects_active has run for a car.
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

// The active flag is one per object, not one per car. This must therefore run for a car before
// that car's queries, or they use the choice made for the previous car.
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

// Walks the active list and keeps the candidate with the greatest depth, that is, the surface
// lying highest over the point. When nothing is found it returns false and leaves all four outputs
// untouched, so callers must supply their own defaults.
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
    // Each object works on its own copy, which passes the caller's skip_no_contact on and keeps an
    // object that loses the comparison from altering the caller's record.
    SurfaceRecord object_record = record;
    if (o->surface != nullptr) {
      GridCache* cache = cached ? &o->cache[static_cast<std::size_t>(slot)] : nullptr;
      if (!o->surface(o->surface_data, cache, rise_limit, local, object_frame, depth, object_record))
        continue;
      // Boxes other than plain unscaled ones give the frame in their own axes.
      if ((o->box.flags & (BoxVolume::identity_axes | BoxVolume::scaled)) != BoxVolume::identity_axes) {
        for (int c = 0; c < 3; ++c)
          set_column(object_frame, c, o->box.to_world(game::matrix_column(object_frame, c)));
      }
    } else {
      // A box face sets only the depth axis; the two tangent columns stay zero.
      set_column(object_frame, 2, normal);
      object_record = o->default_surface;
    }
    // The strict comparison keeps the first object found on a tie, which is the one registered
    // last, as new objects go to the list's head. A depth of -10000 or less is never chosen.
    if (depth > best_depth) {
      best_depth = depth;
      chosen = o;
      best_frame = object_frame;
      best_record = object_record;
    }
  }
  if (chosen == nullptr) return false;
  surface_velocity = {};
  // Only the winning object is asked for its velocity, and it gets the world point, not the box's
  // local one.
  if (chosen->velocity != nullptr) chosen->velocity(chosen->velocity_data, point, surface_velocity);
  contact = {0.0f, 0.0f, best_depth};
  frame = best_frame;
  record = best_record;
  return true;
}

// Finds the grid cell under the point, starting from the slot's cached node where possible, then
// picks a polygon in that cell and measures depth and frame against it. The record is written only
// when a polygon was found.
bool road_surface_query(void* data, GridCache* cache, float rise_limit, Vec3 local, Matrix3& frame,
                        float& depth, SurfaceRecord& record) {
  const RoadBlock& block = *static_cast<const RoadBlock*>(data);
  // The root node is the grid's first element, so an empty grid must be turned away before the
  // search reads it.
  if (block.grid.empty()) return false;
  const game::RoadPoint p = game::road_point_single(local);
  // A cached node of another block (the slot served a different track) starts from the root.
  const RoadGridNode* start = cache != nullptr && block.owns(*cache) ? *cache : block.grid.data();
  int quadrant = 0;
  const RoadGridNode* cell = game::locate_grid_cell(block.grid, start, p.x, p.y, quadrant);
  // Stored even if no polygon is chosen below, so the next query of this slot still starts near
  // the point.
  if (cache != nullptr) *cache = cell;
  // The limit arrives in world units, but the polygon choice works in whole road units.
  const std::int32_t limit = game::truncate_to_int32(rise_limit * road_units_per_world_unit);
  const game::RoadPolygonChoice choice =
      game::choose_road_polygon(block, *cell, quadrant, p, limit, record.skip_no_contact != 0);
  if (choice.polygon == nullptr) return false;
  Vec3 offset;
  game::road_polygon_surface(block, *choice.polygon, local, offset, frame);
  depth = offset.z;
  record.surface_word = choice.polygon->surface;
  record.attributes = {choice.polygon->attribute3, choice.polygon->attribute4};
  return true;
}

namespace {

// A negative car index becomes a huge unsigned value and fails the range check, so it yields -1
// like any other car or wheel outside the table.
std::int32_t wheel_slot_of(const game::CarSimRecord& car, std::size_t wheel) {
  const auto c = static_cast<std::size_t>(car.car_index);
  return c < wheel_collision_slots.size() && wheel < 4 ? wheel_collision_slots[c][wheel] : -1;
}

struct WheelQuery {
  game::WheelGround ground;
  Vec3 contact;
  Matrix3 frame;
};

// Runs the world query for one wheel and splits the surface word into its fields. Both
// wheel_surface_contact and the physics' wheel call go through here, so they share the same result
// when there is no surface.
WheelQuery query_wheel(const game::CarSimRecord& car, std::size_t wheel, bool include_no_contact,
                       Vec3 point) {
  WheelQuery q;
  SurfaceRecord record;
  record.skip_no_contact = include_no_contact ? 0 : 1;
  game::WheelGround& g = q.ground;
  if (query_world_surface(point, wheel_slot_of(car, wheel), q.contact, q.frame, g.surface_velocity, record)) {
    // The word 0x0325, for example, gives kind 5, code 2 and time scale level 3.
    g.kind = record.surface_word & road_kind_mask;
    g.code = static_cast<std::int16_t>((record.surface_word >> 4) & 0xF);
    g.time_scale_level = static_cast<std::uint16_t>((record.surface_word >> 8) & 0xF);
    g.road_word = static_cast<std::uint16_t>(record.attributes[0]);
    g.route_word = static_cast<std::uint16_t>(record.attributes[1]);
  } else {
    g.kind = 1;
    g.code = 1;
    g.time_scale_level = 0;
    g.road_word = 0;
    g.route_word = 0;
    g.surface_velocity = {};
    // Depth is taken from this z below: a hub at height 10 reports -23990, far under
    // no_surface_depth.
    q.contact = {point.x, point.y, point.z - 24000.0f};
    q.frame = game::identity_matrix3;
  }
  g.depth = q.contact.z;
  g.frame.matrix = q.frame;
  // The fixed-point form is derived from the matrix, so it has to be refreshed after the matrix is
  // assigned.
  g.frame.refresh_fixed_point();
  return q;
}

const game::ContactCoefficients& coefficients_of(const game::CarSimRecord& car) {
  const auto i = static_cast<std::size_t>(car.car_index);
  return game::contact_coefficients[i < game::contact_coefficients.size() ? i : 0];
}

// The corner's force, kind and depth; 6 and nothing written without contact.
game::CornerGround corner_contact(game::CarSimRecord& car, Vec3 point, Vec3 point_velocity, Matrix3& frame,
                                  std::size_t corner) {
  game::CornerGround ground;
  Vec3 contact;
  Vec3 surface_velocity;
  // skip_no_contact keeps its default of 0, so corners, unlike wheels, also find polygons of the
  // no-contact kind.
  SurfaceRecord record;
  if (!query_world_surface(point, wheel_slot_of(car, corner), contact, frame, surface_velocity, record)) {
    return ground;
  }
  const float depth = contact.z;
  // Depth is positive below the surface, so a corner up to a quarter unit above it still counts:
  // -0.1 is contact, -0.25 is not. The negated form also sends NaN down the no-contact path.
  if (!(depth > -0.25f)) return ground;
  const std::int32_t kind = record.surface_word & road_kind_mask;
  // The force depends on the corner's velocity relative to the surface, so a corner moving along
  // with a moving object has no relative speed.
  ground.force =
      game::surface_contact_force(coefficients_of(car), frame, depth, point_velocity - surface_velocity,
                                  kind == road_kind_no_contact, car.orientation.matrix);
  ground.kind = kind;
  ground.depth = depth;
  if (corner < car.corner_force.size()) car.corner_force[corner] = ground.force;
  return ground;
}

} // namespace

void wheel_surface_contact(game::CarSimRecord& car, std::size_t wheel, bool include_no_contact, Vec3 point,
                           Vec3& contact, std::int32_t& kind, Matrix3& frame) {
  const WheelQuery q = query_wheel(car, wheel, include_no_contact, point);
  contact = q.contact;
  kind = q.ground.kind;
  frame = q.frame;
  // The three outputs are filled for any wheel number, but the car's arrays are written only for
  // wheels 0 to 3. Wheel 2 stores its road word at index 2 and its route word at index 6.
  if (wheel >= 4) return;
  car.surface_velocity[wheel] = q.ground.surface_velocity;
  car.surface_code[wheel] = q.ground.code;
  car.time_scale_level[wheel] = q.ground.time_scale_level;
  car.road_words[wheel] = q.ground.road_word;
  car.road_words[wheel + 4] = q.ground.route_word;
}

std::int32_t wheel_contact_force(game::CarSimRecord& car, Vec3 point, Vec3 point_velocity, Matrix3& frame,
                                 std::size_t corner) {
  return corner_contact(car, point, point_velocity, frame, corner).kind;
}

// Expects a freshly reset pool: objects and slots are added to what is already there, and a second
// run without a reset would find all 32 slots taken and give every wheel -1.
void setup_track_collision() {
  for (RoadBlock* block = game::loaded_road_blocks; block != nullptr; block = block->next) {
    if (block->claims == 0) {
      // With neither filter nor box, the block is active for every car and has no bounds, so its
      // own grid search decides whether a point lies on it.
      register_collision_object(nullptr, nullptr, nullptr, block, road_surface_query, nullptr, nullptr);
    }
  }
  for (RoadBlock* block = game::loaded_road_blocks; block != nullptr; block = block->next) {
    // A last section below the first marks a block without a range, so such blocks are passed
    // over. The search stops at the first match.
    if (block->header.last_section >= block->header.first_section) {
      game::current_road_block = block;
      block->section_range = {block->header.first_section, block->header.last_section,
                              block->header.wrap_section};
      break;
    }
  }
  for (std::size_t car = 0; car < game::race_car_count; ++car) {
    // Slots are handed out in order, so car 3's wheel 2 gets slot 14.
    for (std::size_t wheel = 0; wheel < 4; ++wheel) wheel_collision_slots[car][wheel] = take_collision_slot();
  }
  // From here on the physics' ground queries reach the objects registered above.
  game::surface_query = &collision_world_surface;
}

game::WheelGround CollisionWorldSurface::wheel(game::CarSimRecord& car, std::size_t wheel, Vec3 hub) const {
  const auto c =
      static_cast<std::size_t>(car.car_index) < game::car_slot_count ? std::size_t(car.car_index) : 0;
  // Decided at wheel 0 and reused for wheels 1 to 3, so wheel 0 must be asked first. It reads the
  // kinds stored by the last corner queries, which therefore have to come before the wheels.
  if (wheel == 0) {
    // Kind-5 polygons count only while the wheels were all off the road and a corner touches
    // something solid: the car is caught on a kerb or lies on its side.
    const auto soft_or_none = [](std::int32_t k) { return k == 5 || k == 6; };
    include_no_contact_[c] = std::all_of(car.surface_kind.begin(), car.surface_kind.end(), soft_or_none) &&
                             !std::all_of(corner_kinds_[c].begin(), corner_kinds_[c].end(), soft_or_none);
  }
  return query_wheel(car, wheel, include_no_contact_[c], hub).ground;
}

game::CornerGround CollisionWorldSurface::corner(game::CarSimRecord& car, std::size_t corner, Vec3 point,
                                                 Vec3 point_velocity) const {
  Matrix3 frame{};
  const game::CornerGround ground = corner_contact(car, point, point_velocity, frame, corner);
  const auto c =
      static_cast<std::size_t>(car.car_index) < game::car_slot_count ? std::size_t(car.car_index) : 0;
  // Remembered for the next wheel 0 query. The frame is needed only to compute the force and is
  // dropped here.
  if (corner < 4) corner_kinds_[c][corner] = ground.kind;
  return ground;
}

} // namespace tvl::neov
