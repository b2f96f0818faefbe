// The older game's track objects: cones, meters, fences, windows, trees, signs, crowds, flags,
// time bonuses, fog zones and sound sources that worlds.rom objects register through 25 creation
// hooks; each frame the cars near a group are tested against it, and a hit plays its reaction on
// every linked cabinet alike.
#pragma once

#include "assets/object_file_record.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/effect_nodes.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::cgm {

inline constexpr std::size_t track_object_capacity = 300;
inline constexpr std::size_t track_object_group_capacity = 30;
inline constexpr std::size_t track_object_type_count = 25;
inline constexpr std::uint16_t object_notice_code = 160;

using TrackObjectHitHandler = void (*)(std::int16_t slot, std::int32_t car);

struct TrackObject {
  std::int16_t next = -1;
  // The creating world object's handler record: a the group, b the parameter, c the type.
  ObjectHandlerRecord record{};
  bool has_record = false;
  std::int32_t render_object = -1;
  // Game axes: (node z, node x, -node y).
  game::Vec3 position{};
  game::Matrix3 orientation{};
  game::Vec3 velocity{};
  game::Vec3 spin{};
  std::int16_t parameter = -1;
  // Index into the race's shared objects, -1 none.
  std::int16_t model = -1;
  float hit_radius = 0.0f;
  TrackObjectHitHandler on_hit = nullptr;
  game::EffectCallback animation = nullptr;
  std::uint8_t armed = 0;
  std::uint16_t first_model = 0xFFFF;
  std::uint16_t frame_count = 0;

  std::int16_t group() const { return static_cast<std::int16_t>(record.a); }
  std::int16_t type() const { return static_cast<std::int16_t>(record.c); }
};

struct TrackObjectGroup {
  std::int16_t object_count = 0;
  float radius = 0.0f;
  // The viewed car's squared distance from the centre (fog zones only).
  float viewed_distance_sq = 9999999.0f;
  game::Vec3 centre{};
  game::Vec3 box_min{};
  game::Vec3 box_max{};
  std::int16_t first = -1;
  std::int16_t last = -1;
};

// Main thread: filled by the hooks during the race data load, stepped by the race frame.
extern std::array<TrackObject, track_object_capacity> track_objects;
extern std::int16_t track_object_count;
extern std::array<TrackObjectGroup, track_object_group_capacity> track_object_groups;
extern std::int16_t track_object_group_count;
// The fog-zone group that contains the viewed car, -1 none.
extern std::int16_t nearest_fog_zone;
// 1 while an explorer race runs (time bonuses play their sound and give no time); race set-up.
extern std::uint8_t explorer_race;

extern const std::array<ObjectHandlerFn, track_object_type_count> track_object_hooks;

// Installs the 25 hooks as the scene's object handlers (unloading the scene's asset groups with
// them) and clears every slot, the groups and the nearest fog zone.
void install_track_object_types(ApplicationFrameState& app);
// The slots, groups and fog zone cleared without touching the asset groups.
void clear_track_objects();
// The next slot filled from the node and linked into its group, -1 when all 300 are in use; a
// group of 30 or more uses the slot but links it nowhere.
std::int16_t register_track_object(const ObjectHandlerRecord& record, AssetHandle model, std::int32_t node);
// The per-frame test of one car against every group in use.
void update_car_track_objects(std::int32_t car);
// A hit announced to the linked cabinets; every cabinet, this one included, reacts on arrival.
void send_link_notice(std::uint16_t subject, std::int32_t car);
void handle_object_notice(std::uint16_t code, std::uint16_t subject, std::int32_t car);
void trigger_track_object(std::int16_t slot, std::int32_t car);
// The flags that wave from their creation start again: the race initialisation empties the
// effect-node pool after the world's hooks have started them.
void restart_looping_track_objects();
// Every registered slot's node gets its current model's handle once the race's models resolved.
void refresh_track_object_models();
bool car_near_point(std::int32_t car, game::Vec3 point, float radius);
bool object_touches_car(std::int16_t slot, std::int32_t car);
// The direction word (512 to a turn) of the object's bearing from the car.
std::uint16_t object_bearing_word(std::int32_t car, game::Vec3 point);
void play_object_hit_sound(std::int16_t slot, std::int32_t car);
// Sets the node's model to shared object `model`, counting a change when the handle differs.
void set_node_shared_model(std::int32_t node, std::int16_t model);

} // namespace tvl::cgm
