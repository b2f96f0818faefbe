// The runtime record of one dynamic object ("dob") and the motions that drive
// it: spin, follow, flipbook and bounce.
#pragma once

#include "audio/neov/sound_calls.hpp"
#include "game/vec3.hpp"
#include "neov/box_volume.hpp"
#include "neov/dob_motion.hpp"

#include <cstdint>

namespace tvl::neov {

// No end sound.
inline constexpr SoundCall no_dob_sound = -20;
inline constexpr std::size_t dob_trigger_name_length = 20;

// One frame object of a flipbook, in a list.
struct DobFlipbookFrame {
  DobFlipbookFrame* next = nullptr;
  std::int32_t object = -1;
};

struct DobFlipbook {
  std::int32_t ticks_per_frame = 0;
  std::uint8_t loop = 0;
  std::uint32_t next_change = 0;
  DobFlipbookFrame* current = nullptr;
  DobFlipbookFrame* first = nullptr;
};

struct DobBounce {
  // World units per millisecond.
  game::Vec3 velocity{};
  // Radians per millisecond about the box's axes 0, 1 and 2.
  game::Vec3 tumble{};
  float start_height = 0.0f;
  std::uint32_t start_tick = 0;
};

enum DobTriggerShape : std::int32_t { dob_trigger_box = 0, dob_trigger_sphere = 1, dob_trigger_point = 2 };
enum DobTriggerKind : std::int32_t {
  dob_trigger_plain = 0,
  dob_trigger_bounce = 1,
  dob_trigger_progress = 2
};

struct DobInstance;
using DobMotionCallback = void (*)(DobInstance& dob);

struct DobInstance {
  // The instance table's active list.
  DobInstance* active_next = nullptr;
  // The one dob list (animated, moving collision, a car's) the instance is in.
  DobInstance* list_next = nullptr;
  // NUL-terminated; set by "name" or made up for dobs with actions.
  char trigger_name[dob_trigger_name_length + 1] = {};
  // 1 while the motion runs.
  std::uint8_t running = 0;
  // 1: the motion stops at the end of its next pass.
  std::uint8_t once = 0;
  // 0: the next step is the first.
  std::uint32_t last_tick = 0;
  // The spawned object-tree node, -1 none.
  std::int32_t object = -1;
  // Convention 0: axes and centre follow the object, half extents and offset
  // give the volume.
  BoxVolume box{};
  float trigger_radius_squared = 0.0f;
  std::int32_t trigger_shape = dob_trigger_box;
  // 0 none, else the "collision" token's value.
  std::int32_t collision = 0;
  std::int32_t trigger_kind = dob_trigger_plain;
  DobMotionCallback motion = nullptr;
  DobMotion profile{};
  DobFlipbook flipbook{};
  DobBounce bounce{};
  float last_angle = 0.0f;
  // 0 while a collectable item is hidden for the race: it can be neither seen nor collected.
  std::uint8_t active = 1;
  game::Vec3 start_point{};
  // 0 the first axis, 1 the second, 2 the third.
  std::uint8_t spin_axis = 0;
  std::uint8_t follow_axis = 0;
  SoundCall end_sound = no_dob_sound;

  // A free instance linked into the active list (building the scene pools when
  // they were never built), or null when all are taken.
  static DobInstance* acquire();
  // The instance's index in neov::dob_instances (the dob index of its actions).
  std::int16_t index() const;

  // A stopped dob's first motion step (it only sets up the motion), then
  // apply_transform.
  void update();
  // The box's axes and centre into the spawned object's orientation and
  // position.
  void apply_transform();
  void run_motion();
  DobMotion* motion_profile();
  // Advances the spin or follow profile and plays the end sound of each pass
  // that ends.
  float advance_motion(std::uint32_t ticks);
  void play_end_sound();
};

// An intrusive list through DobInstance::list_next, new instances at the head.
struct DobInstanceList {
  DobInstance* head = nullptr;

  void push_front(DobInstance& dob);
  void clear() { head = nullptr; }
  template <typename Fn>
  void for_each(Fn&& fn) {
    for (DobInstance* d = head; d; d = d->list_next) fn(*d);
  }
  // Runs each running instance's motion and places its object where the motion left it.
  void animate();
};

void dob_spin_motion(DobInstance& dob);
void dob_follow_motion(DobInstance& dob);
void step_dob_flipbook(DobInstance& dob);
void step_dob_bounce(DobInstance& dob);

// The position callback of dob sound emitters: the box centre, always audible.
std::uint32_t dob_sound_position(const void* owner, float* position);
// Whether a moving collision dob takes part for the car; writes its box into
// `box` in the collision world's convention when it does.
bool dob_collision_filter(std::int32_t car, void* dob, BoxVolume& box);
// The surface velocity a moving collision dob gives at a point (collision-world
// convention, feet per second).
void dob_surface_velocity(void* dob, game::Vec3 world_point, game::Vec3& velocity);

} // namespace tvl::neov
