// The dob runtime: motion steps, transforms, end sounds and the
// moving-collision hooks.
#include "neov/dob_instance.hpp"

#include "audio/neov/sound_emitter.hpp"
#include "game/axis_rotation.hpp"
#include "game/car_records.hpp"
#include "game/object_tree.hpp"
#include "neov/dob_scene.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

namespace {

// Moves dynamic objects by changing their box, which is the master copy of position and
// orientation. A motion callback measures the ticks since last_tick and updates the box or the
// flipbook frame, and apply_transform then copies the box to the spawned object. For spin, follow
// and bounce, a last_tick of 0 marks the first step, which sets up without moving. The collision
// hooks use the same box and run the motion themselves before they test it.
void show_object(std::int32_t index, bool show) { game::object_tree.set_visible(index, show ? 1 : 0); }

// World convention (x, y, z) to the collision world's (z, x, -y), and back.
game::Vec3 to_car_convention(game::Vec3 v) { return {v.z, v.x, -v.y}; }
// World (1, 2, 3) becomes (3, 1, -2) for the cars, and this turns it back into (1, 2, 3).
game::Vec3 from_car_convention(game::Vec3 v) { return {v.y, -v.z, v.x}; }

} // namespace

// There is a single link per instance, so a dob must not be pushed while it is in another list:
// that list would lose its tail.
void DobInstanceList::push_front(DobInstance& dob) {
  dob.list_next = head;
  head = &dob;
}

// A stopped dob with a motion is still placed, so changes made to its box elsewhere reach the
// object. The link is read after the callback, so a motion must not relink its dob.
void DobInstanceList::animate() {
  for_each([](DobInstance& dob) {
    dob.run_motion();
    if (dob.motion != nullptr) dob.apply_transform();
  });
}

void DobInstance::update() {
  // Calls the motion directly because run_motion refuses a stopped dob.
  if (!running && motion) motion(*this);
  apply_transform();
}

void DobInstance::apply_transform() {
  if (object < 0) return;
  const game::Matrix3 rows{box.axes[0].x, box.axes[0].y, box.axes[0].z, box.axes[1].x, box.axes[1].y,
                           box.axes[1].z, box.axes[2].x, box.axes[2].y, box.axes[2].z};
  game::object_tree.set_transform(object, &box.centre, &rows);
}

void DobInstance::run_motion() {
  if (running == 1 && motion) motion(*this);
}

// Null for flipbook, bounce and motionless dobs; callers use that as the test for whether the
// profile applies.
DobMotion* DobInstance::motion_profile() {
  return motion == dob_spin_motion || motion == dob_follow_motion ? &profile : nullptr;
}

float DobInstance::advance_motion(std::uint32_t ticks) {
  if (!motion_profile()) return 0.0f;
  const DobMotion::Step step = profile.advance(ticks, once, running);
  // A long step can end several passes at once, and each one adds its own emitter.
  for (std::uint32_t i = 0; i < step.passes_ended; ++i) play_end_sound();
  return step.value;
}

void DobInstance::play_end_sound() {
  if (end_sound == no_dob_sound) return;
  add_sound_emitter(emitter_fixed, 0.5f, 1.0f, std::uint32_t(end_sound), 64, 25.0f, 500.0f, this,
                    dob_sound_position);
}

void dob_spin_motion(DobInstance& dob) {
  const std::uint32_t now = dob_now();
  const std::uint32_t elapsed = dob.last_tick == 0 ? 0 : now - dob.last_tick;
  dob.last_tick = now;
  const float angle = dob.advance_motion(elapsed);
  // The rows are turned in place, so only the change since the last step may be applied: from 1.00
  // to 1.25 the box turns by 0.25.
  const float delta = angle - dob.last_angle;
  dob.last_angle = angle;
  auto& rows = dob.box.axes;
  switch (dob.spin_axis) {
    case 0: game::turn_rows(delta, rows[1], rows[2]); break;
    // The rows go in as 0 and 2, the reverse of the cyclic order 2, 0, so the sign flips to keep
    // the same sense of turning as the other axes.
    case 1: game::turn_rows(-delta, rows[0], rows[2]); break;
    default: game::turn_rows(delta, rows[0], rows[1]); break;
  }
}

void dob_follow_motion(DobInstance& dob) {
  const std::uint32_t now = dob_now();
  const game::Vec3 axis = dob.box.axes[dob.follow_axis < 3 ? dob.follow_axis : 0];
  std::uint32_t elapsed = 0;
  if (dob.last_tick == 0) {
    const bool back =
        dob.profile.state == DobMotion::backward || dob.profile.state == DobMotion::accelerate_back;
    // A dob that begins on its way back stands at the far end, so the start lies one distance
    // behind it: a centre at 10 along the axis with distance 4 gives 6.
    dob.start_point = back ? dob.box.centre - axis * dob.profile.distance : dob.box.centre;
  } else {
    elapsed = now - dob.last_tick;
  }
  dob.last_tick = now;
  const float value = dob.advance_motion(elapsed);
  // Computed afresh from the start point, so rounding errors do not add up over many steps.
  dob.box.centre = dob.start_point + axis * value;
}

void step_dob_flipbook(DobInstance& dob) {
  DobFlipbook& book = dob.flipbook;
  if (!book.first) return;
  const std::uint32_t now = dob_now();
  const std::uint32_t frame_ticks = std::uint32_t(std::max(book.ticks_per_frame, 0));
  if (!book.current) {
    book.current = book.first;
    show_object(book.current->object, true);
    book.next_change = now + frame_ticks;
  }
  // The signed difference keeps the comparison right when the 32-bit tick count wraps.
  if (std::int32_t(book.next_change - now) < 0) {
    DobFlipbookFrame* next = book.current->next;
    if (!next) {
      if (book.loop) {
        next = book.first;
      } else {
        // Without looping, the last frame stays visible and the dob stops.
        next = book.current;
        dob.running = 0;
      }
    }
    if (next != book.current) {
      show_object(book.current->object, false);
      show_object(next->object, true);
      book.current = next;
    }
    book.next_change += frame_ticks;
    // At most one frame changes per step. With 100 ticks per frame and a change due at 1000, a
    // step at 1030 sets the next to 1100; a step at 1350 finds 1100 already past and restarts the
    // rhythm at 1450.
    if (std::int32_t(book.next_change - now) < 0) book.next_change = now + frame_ticks;
  }
  // If the clock has dropped back, the stored change could lie far ahead and freeze the book; this
  // limits the wait to one frame.
  if (std::int32_t(book.next_change - (now + frame_ticks)) > 0) book.next_change = now + frame_ticks;
  dob.last_tick = now;
}

void step_dob_bounce(DobInstance& dob) {
  if (dob.running != 1) return;
  DobBounce& b = dob.bounce;
  const std::uint32_t now = dob_now();
  float dt = 0.0f;
  // The first step only records where and when the bounce began; dt stays 0, so the dob does not
  // move yet.
  if (dob.last_tick == 0) {
    b.start_height = dob.box.centre.y;
    b.start_tick = now;
  } else {
    dt = float(now - dob.last_tick) * 0.01f;
  }
  dob.last_tick = now;
  b.velocity.y -= 3.2e-5f * dt;
  dob.box.centre = dob.box.centre + b.velocity * dt;
  game::rotate_by_angles(b.tumble.x * dt, b.tumble.y * dt, b.tumble.z * dt, dob.box.axes);

  const std::uint32_t since = now - b.start_tick;
  if (dob.object < 0 || since < 10000) return;
  // The fade begins 10000 ticks after the start and lasts 200000 more. At 110000 ticks fade is
  // 1000, half way, and the value set is 127.
  const float fade = float(since - 10000) * 0.01f;
  if (fade >= 2000.0f) {
    game::object_tree.set_translucency(dob.object, 0);
    dob.running = 0;
    // Lets a later bounce begin with a first step again.
    dob.last_tick = 0;
    show_object(dob.object, false);
  } else {
    game::object_tree.set_translucency(dob.object, std::int32_t(255.0f - fade * 5e-4f * 255.0f));
  }
}

std::uint32_t dob_sound_position(const void* owner, float* position) {
  const auto* dob = static_cast<const DobInstance*>(owner);
  position[0] = dob->box.centre.x;
  position[1] = dob->box.centre.y;
  position[2] = dob->box.centre.z;
  return 1;
}

bool dob_collision_filter(std::int32_t car, void* data, BoxVolume& box) {
  auto* dob = static_cast<DobInstance*>(data);
  if (dob->active == 0) return false;
  // Brings the box up to this tick before it is tested. Asking again for another car in the same
  // tick finds no time elapsed, so the dob does not move twice.
  dob->run_motion();
  if (car < 0 || std::size_t(car) >= game::car_sim_records.size()) return false;
  const game::CarSimRecord& record = game::car_sim_records[std::size_t(car)];
  // A car that is not solid still meets dobs whose collision value is 1.
  if (!record.solid && dob->collision != 1) return false;
  const game::Vec3 p = record.position;
  const game::Vec3 c = dob->box.centre;
  // Pairs the car's axes with the world's: car y with x, car z with minus y, car x with z. Both
  // sides are squared, so a distance of 6 fails against a stored 25.
  const float d2 = (p.y - c.x) * (p.y - c.x) + (p.z + c.y) * (p.z + c.y) + (p.x - c.z) * (p.x - c.z);
  if (d2 > dob->trigger_radius_squared) return false;
  dob->box.convert(box, BoxVolume::car_convention);
  return true;
}

void dob_surface_velocity(void* data, game::Vec3 world_point, game::Vec3& velocity) {
  const auto* dob = static_cast<const DobInstance*>(data);
  velocity = {};
  if (!dob->running || !(dob->motion == dob_spin_motion || dob->motion == dob_follow_motion)) return;
  // The profile's rate is per tick; this makes it per second.
  const float rate = dob->profile.rate() * float(dob_ticks_per_second);
  game::Vec3 world{};
  if (dob->motion == dob_follow_motion) {
    world = dob->box.axes[dob->follow_axis < 3 ? dob->follow_axis : 0] * rate;
  } else {
    // The rows turn so that a point fixed on the object moves about -row[axis].
    const game::Vec3 omega = dob->box.axes[dob->spin_axis < 3 ? dob->spin_axis : 0] * -rate;
    // The arm from the centre must be taken in world axes, like omega: omega (0, 2, 0) and arm (1,
    // 0, 0) give (0, 0, -2), which leaves as (-2, 0, 0) for the cars.
    world = game::cross(omega, from_car_convention(world_point) - dob->box.centre);
  }
  velocity = to_car_convention(world);
}

} // namespace tvl::neov
