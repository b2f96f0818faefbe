// The shared car-to-car contacts.
#include "game/car_collisions.hpp"

#include "game/car_dynamics.hpp"
#include "game/race_state.hpp"

#include <cmath>

namespace tvl::game {

namespace {

// Turns overlaps between car boxes into a force on the one car being updated; the other car is
// only read. collide_with_other_cars drops pairs that are not solid or too far apart, tests
// corners both ways and hands hits to resolve_car_contact. That builds a force from the relative
// velocity, or leaves deep overlaps to separate_overlapping_cars. The result lands in
// collision_force, and apply_collision_damage grades it into the car's flags.
constexpr float contact_stiffness = 4000.0f;
constexpr float minimum_push = 8000.0f;
constexpr float separation_force = 100000.0f;
constexpr float max_contact_speed_squared = 90000.0f;
// First bit of each damage zone's 2-bit counter: four corners, then the roof.
constexpr std::array<unsigned, 5> zone_shift{28, 30, 24, 26, 22};

// q in the axes of the car at `origin` with orientation m.
Vec3 in_car_axes(const Matrix3& m, Vec3 origin, Vec3 q) { return to_body(m, q - origin); }

bool fast(const CarSimRecord& car) { return dot(car.velocity, car.velocity) > max_contact_speed_squared; }

} // namespace

// Corners 0 and 2 give the x limits and corners 0 and 1 the y limits, so body_corner must keep
// that order. A point exactly on a limit counts as inside.
bool corner_in_box(const CarSimRecord& box_car, Vec3 p) {
  const auto& c = box_car.body_corner;
  return p.x >= c[2].x && p.x <= c[0].x && p.y >= c[1].y && p.y <= c[0].y && p.z >= -5.0f && p.z <= 1.0f;
}

void apply_collision_damage(CarSimRecord& car) {
  const Vec3 f = car.collision_force;
  const float s = dot(f, f);
  // The thresholds are squared forces: 155000 and up is level 2, 40000 and up level 1. The 100000
  // of a separation therefore scores level 1.
  const unsigned level = s >= 2.4025e10f ? 2u : s >= 1.6e9f ? 1u : 0u;
  if (level == 0) return;
  const float ax = std::fabs(f.x), ay = std::fabs(f.y), az = std::fabs(f.z);
  const std::size_t zone = az > ax && az > ay ? 4 : (f.y > 0.0f ? 1 : 0) + (f.x > 0.0f ? 2 : 0);
  const unsigned shift = zone_shift[zone];
  const unsigned current = (car.flags >> shift) & 3u;
  // A zone's counter only rises here; a lighter hit later leaves it as it was.
  if (current < level) car.flags = (car.flags & ~(3u << shift)) | (level << shift);
}

void separate_overlapping_cars(CarSimRecord& updated, const CarSimRecord& other, CarPair& pair) {
  Vec3 direction = pair.offset;
  const float d2 = dot(direction, direction);
  if (d2 < 0.0001f) {
    // Centres less than 0.01 apart give no usable direction, so the car numbers pick the side: the
    // higher number goes towards positive y.
    direction = {0.0f, updated.car_number > other.car_number ? 1.0f : -1.0f, 0.0f};
  } else {
    direction = direction * (1.0f / std::sqrt(d2));
  }
  pair.offset = direction;
  updated.collision_force = to_body(updated.render_orientation, direction * separation_force);
}

void resolve_car_contact(CarSimRecord& updated, const CarSimRecord& corner, const CarSimRecord& box,
                         CarPair& pair, Vec3 p, CarRules rules) {
  const bool newer = rules == CarRules::newer;
  const Matrix3& xm = box.render_orientation;
  const auto& bc = box.body_corner;
  const Vec3 c = in_car_axes(xm, box.render_position, corner.render_position);
  const bool inside_x = bc[2].x < c.x && c.x < bc[0].x;
  const bool inside_y = bc[1].y < c.y && c.y < bc[0].y;
  if (inside_x && inside_y) {
    separate_overlapping_cars(updated, &updated == &corner ? box : corner, pair);
    apply_collision_damage(updated);
    return;
  }
  // The snapshot velocities already include each car's time scale and are zero while a car is
  // being reset.
  const Vec3 vr = corner.link_snapshot.world_velocity - box.link_snapshot.world_velocity;
  float fx = 0.0f;
  if (!inside_x) {
    fx = contact_stiffness * dot(vr, matrix_column(xm, 0));
    // The force is first built as the push on the box car, so a corner on its positive x side must
    // push it towards negative x by at least minimum_push.
    if (p.x > 0.0f && fx > -minimum_push) fx = -minimum_push;
    if (p.x < 0.0f && fx < minimum_push) fx = minimum_push;
  }
  float fy = 0.0f;
  if (!inside_y) {
    fy = contact_stiffness * dot(vr, matrix_column(xm, 1));
    if (newer) {
      fy = p.y > 0.0f ? std::fmin(fy, -minimum_push) : std::fmax(fy, minimum_push);
      if (inside_x) {
        const float q = p.y > 0.0f ? p.y - bc[2].y : p.y - bc[1].y;
        // Grows with the square of q and keeps its sign: q = -1 gives -20000, while q = -0.5 gives
        // -5000 and the 8000 minimum still wins.
        const float squeeze = q * std::fabs(q) * 20000.0f;
        fy = p.y > 0.0f ? std::fmin(fy, squeeze) : std::fmax(fy, squeeze);
      }
    } else if (p.y > 0.0f && fy > -minimum_push) {
      fy = -minimum_push;
    } else if (p.y < 0.0f && fy < minimum_push) {
      fy = minimum_push;
    }
  }
  const float fz = contact_stiffness * dot(vr, matrix_column(xm, 2));
  Vec3 force{fx, fy, fz};
  // The corner car gets the opposite force, turned from the box's axes through world axes into its
  // own.
  if (&updated != &box) {
    const Vec3 world = multiply(xm, force) * -1.0f;
    force = to_body(updated.render_orientation, world);
  }
  updated.collision_force = newer ? updated.collision_force + force : force;
  apply_collision_damage(updated);
}

void collide_with_other_cars(CarSimRecord& a, CarRules rules) {
  const bool newer = rules == CarRules::newer;
  if (newer && (game_mode == 12 || game_mode == 14)) return;
  if (a.solid == 0) return;
  if (!newer && fast(a)) return;
  for (const std::size_t slot : active_race_slots()) {
    CarSimRecord& b = car_sim_records[slot];
    if (&b == &a || b.solid == 0 || (!newer && fast(b))) continue;
    CarPair pair{a.render_position - b.render_position};
    const float reach = a.bounding_radius + b.bounding_radius;
    if (dot(pair.offset, pair.offset) > reach * reach) continue;
    // Own corners in the other box first, then the other car's corners in ours.
    for (int pass = 0; pass < 2; ++pass) {
      const CarSimRecord& corner_car = pass == 0 ? a : b;
      const CarSimRecord& box_car = pass == 0 ? b : a;
      for (std::size_t k = 0; k < 4; ++k) {
        const Vec3 world =
            corner_car.render_position + multiply(corner_car.render_orientation, corner_car.body_corner[k]);
        const Vec3 p = in_car_axes(box_car.render_orientation, box_car.render_position, world);
        if (!corner_in_box(box_car, p)) continue;
        resolve_car_contact(a, corner_car, box_car, pair, p, rules);
        // The older rules take only the first contact found; the newer ones add up every corner
        // that hits.
        if (!newer) return;
      }
    }
  }
}

} // namespace tvl::game
