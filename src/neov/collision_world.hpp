// The newer game's collision world: a pool of collision objects (an oriented box with a road
// surface or a flat box face, an optional per-car filter and a moving-surface velocity), the
// ground queries of each wheel and collision-box corner, and the track's collision set-up.
#pragma once

#include "game/car_records.hpp"
#include "game/surface_query.hpp"
#include "game/vec3.hpp"
#include "neov/box_volume.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl {
struct RoadGridNode;
}

namespace tvl::neov {

inline constexpr std::size_t collision_object_capacity = 2048;
// One per wheel of the eight race cars.
inline constexpr std::size_t collision_slot_capacity = 32;
// Below this depth (or without any surface) a wheel or corner reports no contact.
inline constexpr float no_surface_depth = -10000.0f;

// What a surface says about the point, and what the query asks of it.
struct SurfaceRecord {
  // Input: 1 makes the road surface ignore polygons of the no-contact kind.
  std::uint8_t skip_no_contact = 0;
  std::uint8_t unused = 0;
  // As a road polygon's: bits 0-3 kind, 4-7 and 8-11 two attributes, bit 12 banked.
  std::uint16_t surface_word = 0;
  std::array<std::int16_t, 2> attributes{};
};
static_assert(sizeof(SurfaceRecord) == 8);

// The wheel's cached grid node of this object's surface, or null for a query without a cache.
using GridCache = const RoadGridNode*;

// Whether the object takes part in the queries of the car.
using CollisionFilter = bool (*)(std::int32_t car, void* data, BoxVolume& box);
// The surface under a point of the box's local space: the frame's columns are the two tangents
// and the depth axis; depth is positive below the surface.
using SurfaceCallback = bool (*)(void* data, GridCache* cache, float rise_limit, game::Vec3 local,
                                 game::Matrix3& frame, float& depth, SurfaceRecord& record);
using VelocityCallback = void (*)(void* data, game::Vec3 world_point, game::Vec3& velocity);

struct CollisionObject {
  CollisionObject* previous = nullptr;
  CollisionObject* next = nullptr;
  // 1 when the object takes part in the queries of the car being processed.
  std::uint8_t active = 0;
  BoxVolume box{};
  void* filter_data = nullptr;
  CollisionFilter filter = nullptr;
  // The RoadBlock of road objects.
  void* surface_data = nullptr;
  std::array<GridCache, collision_slot_capacity> cache{};
  SurfaceCallback surface = nullptr;
  void* velocity_data = nullptr;
  VelocityCallback velocity = nullptr;
  // What a box face reports.
  SurfaceRecord default_surface{};
};

// The pool and its two lists; new active objects go to the head of the active list.
struct CollisionObjectPool {
  std::array<CollisionObject, collision_object_capacity> objects{};
  CollisionObject* free_head = nullptr;
  CollisionObject* active_head = nullptr;
};

// Collision-world globals: built during the newer game's race load (the simulation tick is
// stopped), read and their caches written by the simulation thread during the race.
extern CollisionObjectPool collision_objects;
extern std::int32_t collision_slot_count;
// Each race car's wheel cache slots (slot 4 x car + wheel once the track is set up), -1 none.
extern std::array<std::array<std::int32_t, 4>, game::race_car_count> wheel_collision_slots;

// Every object free in array order, no active object, no cache slot handed out.
void reset_world_object_pool();
// The next free object linked at the head of the active list; null when all are in use.
CollisionObject* take_collision_object();
// Registers an object; a full pool registers nothing. Without filter and box the box is unbounded.
// A box whose scale has a zero axis is refused: nothing could lie inside it.
void register_collision_object(const BoxVolume* box, void* filter_data, CollisionFilter filter,
                               void* surface_data, SurfaceCallback surface, void* velocity_data,
                               VelocityCallback velocity);
// 0 to 31, or -1 once all are taken.
std::int32_t take_collision_slot();
// Runs each active object's filter for the car (objects without one take part).
void set_collision_objects_active(std::int32_t car);
// Forgets the slot's cached grid node in every object (a reset car starts from the root).
void clear_collision_slot(std::int32_t slot);

// The highest surface at the world point among the active objects whose box holds it. contact is
// (0, 0, depth); slot -1 queries without a cache.
bool query_world_surface(game::Vec3 point, std::int32_t slot, game::Vec3& contact, game::Matrix3& frame,
                         game::Vec3& surface_velocity, SurfaceRecord& record);

// The road-block surface (data: the RoadBlock) in road units of the box's local space.
bool road_surface_query(void* data, GridCache* cache, float rise_limit, game::Vec3 local,
                        game::Matrix3& frame, float& depth, SurfaceRecord& record);

// The ground under one wheel hub: writes the wheel's surface attributes and surface velocity into
// the car record. Without any surface: kind 1 and a contact 24000 units below the point.
void wheel_surface_contact(game::CarSimRecord& car, std::size_t wheel, bool include_no_contact,
                           game::Vec3 point, game::Vec3& contact, std::int32_t& kind, game::Matrix3& frame);
// The contact force of one collision-box corner, stored as its corner force (body axes); returns
// the surface kind, 6 without contact.
std::int32_t wheel_contact_force(game::CarSimRecord& car, game::Vec3 point, game::Vec3 point_velocity,
                                 game::Matrix3& frame, std::size_t corner);

// After the track's world and dynamic objects are loaded: the unclaimed road blocks become
// unbounded road objects, the first block with a section range becomes current, the 32 wheel slots
// are handed out and the cars' ground queries go to this world.
void setup_track_collision();

// The car physics' view of the collision world.
class CollisionWorldSurface final : public game::SurfaceQuery {
public:
  game::WheelGround wheel(game::CarSimRecord& car, std::size_t wheel, game::Vec3 hub) const override;
  game::CornerGround corner(game::CarSimRecord& car, std::size_t corner, game::Vec3 point,
                            game::Vec3 point_velocity) const override;

private:
  // Per car slot, what its last corner queries reported and whether its wheel queries count the
  // no-contact kind: the physics asks the four corners before the wheels, on the simulation thread.
  mutable std::array<std::array<std::int32_t, 4>, game::car_slot_count> corner_kinds_{};
  mutable std::array<bool, game::car_slot_count> include_no_contact_{};
};

extern const CollisionWorldSurface collision_world_surface;

} // namespace tvl::neov
