// Computer cars: path hand-out at race set-up and the per-tick drive along the path.
#include "game/drone_control.hpp"
#include "game/boot_reset.hpp"

#include "core/app_globals.hpp"
#include "game/game_clock.hpp"
#include "game/game_entry.hpp"
#include "game/race_state.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvl::game {

// Drives the computer cars along paths made of linked nodes. setup_drone_paths lists the paths
// present, hands each computer car a preferred one and resets the followers. After that
// update_drone takes a car through fixed steps: find its path segment, perhaps change path at a
// junction, set a target speed, look ahead for a point to steer at, bend that around other cars,
// and turn the result into throttle, brake and steering. The followers carry the path state
// between steps and ticks, and one shared chooser passes the right to change path from car to car.
std::array<DronePathFollower, race_car_count> drone_followers{};
std::array<DroneControl, race_car_count> drone_controls{};
DronePathList drone_path_list{};
DroneBranchWeightTable drone_branch_weights{};
DroneChooser drone_chooser{};
RaceCarList human_car_list{};
RaceCarList drone_car_list{};
std::atomic<std::uint8_t> final_lap_notice = 0;
// The computer cars' paths, choices and controls of the last race.
const BootValues drone_control_boot_values{shared_boot_resets(), drone_followers,      drone_controls,
                                           drone_path_list,      drone_branch_weights, drone_chooser,
                                           human_car_list,       drone_car_list,       final_lap_notice};

namespace {

// Re-entry nodes asked for by the race frame, -1 none; taken by the car's next update.
std::array<std::atomic<std::int16_t>, race_car_count> reentry_nodes{{-1, -1, -1, -1, -1, -1, -1, -1}};

constexpr std::int16_t human_slot_kind = 2;
constexpr std::int16_t drone_slot_kind = 1;
constexpr std::int32_t sliding_regime = 40;

// Milliseconds from a 32-bit clock stamp to now, right across the stamp's wrap.
std::int32_t ms_since(std::int32_t stamp) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(game::now_ms()) -
                                   static_cast<std::uint32_t>(stamp));
}

std::size_t path_index(std::int32_t path) {
  return std::size_t(std::clamp(path, 0, std::int32_t(drone_path_count) - 1));
}

// Nodes come from the path file, whose reader bounds every node a walk can reach; a follower
// placed at an arbitrary node by a caller is still kept inside the slots.
const DronePathNode& path_node(std::int32_t path, std::int32_t node) {
  return drone_paths[path_index(path)]
      .nodes[std::size_t(std::clamp(node, 0, std::int32_t(drone_path_node_slots) - 1))];
}

std::int32_t next_node(std::int32_t node, std::int32_t path) {
  return next_drone_path_node(node, path_index(path));
}

float planar_length(float x, float y) { return std::sqrt(x * x + y * y); }

std::size_t car_slot(const CarSimRecord& car) {
  // Clamped to stay inside the arrays. update_drone turns away cars outside the race slots first,
  // so they do not end up sharing slot 0 or the last one.
  return std::size_t(std::clamp<std::int32_t>(car.car_index, 0, std::int32_t(race_car_count) - 1));
}

std::size_t weight_track() {
  return std::size_t(std::clamp(current_track, 0, std::int32_t(drone_weight_track_count) - 1));
}

bool is_steering_mode_bonus(std::int32_t mode) { return mode >= 2 && mode <= 4; }

// Passes the right to choose a branch on to the next computer car simulated here.
void move_chooser_on() {
  const std::int16_t count = drone_car_list.count;
  if (count <= 0) return;
  auto step = [count](std::int16_t p) { return std::int16_t(p + 1 >= count ? 0 : p + 1); };
  // Position -1 steps to 0. Cars not simulated here are passed over, since they would never use
  // their turn; if no car qualifies, the loop ends after one round where it began.
  std::int16_t p = step(drone_chooser.position < 0 ? std::int16_t(-1) : drone_chooser.position);
  for (std::int16_t k = 0; k < count; ++k) {
    const std::int16_t car = drone_car_list.cars[std::size_t(p)];
    if (car >= 0 && std::size_t(car) < car_slot_count && car_sim_records[std::size_t(car)].driven_here) break;
    p = step(p);
  }
  drone_chooser.position = p;
}

bool holds_choice(const CarSimRecord& car) {
  const std::int16_t p = drone_chooser.position;
  // Before the first choice the position is -1 and whichever car asks first may choose; that
  // choice sets the rotation going.
  if (p < 0) return true;
  return p < drone_car_list.count && drone_car_list.cars[std::size_t(p)] == car.car_index;
}

// Scores the listed paths at junction j and switches to the best when it is another path.
void choose_at_junction(const CarSimRecord& car, DronePathFollower& f, std::int32_t junction) {
  const Vec3 v = car.world_velocity;
  const float q = v.x * v.x + v.y * v.y;
  // Below a planar speed of 50 the velocity is not used as a heading; the root of 1 also avoids
  // dividing by zero at a standstill.
  const bool slow = q < 2500.0f;
  const float root = slow ? 1.0f : std::sqrt(q);
  const float hx = v.x / root, hy = v.y / root;
  const float s2 = q + v.z * v.z;
  const std::size_t row = std::size_t(
      std::clamp<std::int32_t>(car_race_records[car_slot(car)].weight_row, 0, drone_weight_row_count - 1));
  const DroneBranchWeights& w = drone_branch_weights[weight_track()][row];
  const float rx = car.render_position.x, ry = car.render_position.y;
  const std::int32_t current_mode = path_node(f.path, f.node).steering_mode;

  float best = 0.0f;
  std::int32_t best_path = -1, best_node = -1;
  for (std::int16_t li = 0; li < drone_path_list.count; ++li) {
    const std::int32_t h = drone_path_list.paths[std::size_t(li)];
    // A path can be joined here only if its node at the junction's number names a branch, which is
    // the node to enter by.
    const std::int32_t i = path_node(h, junction).branch;
    if (i == -1) continue;
    const Vec3 a = path_node(h, i).position;
    const Vec3 b = path_node(h, next_node(i, h)).position;
    const float abx = b.x - a.x, aby = b.y - a.y;
    const float ab = planar_length(abx, aby);
    float score = 0.0f;
    const float arx = a.x - rx, ary = a.y - ry;
    // Closeness scores only within 20 of the entry node and under 10 from its segment's line: 4
    // off the line earns 0.6 of w[0]. The length test guards the division.
    if (arx * arx + ary * ary < 400.0f && ab > 0.01f) {
      const float d = std::fabs(abx * (ry - a.y) - aby * (rx - a.x)) / ab;
      if (d < 10.0f) score = w[0] * (1.0f - 0.1f * d);
    }
    const float node_speed = path_node(h, i).target_speed;
    // Compares squared speeds, so a difference of 36.67 earns half of w[2].
    const float e = std::fabs(s2 - node_speed * node_speed);
    if (e < 73.335f) score += w[2] * (1.0f - e / 73.335f);
    if (h == f.preferred_path) score += w[3];
    if (h == f.path && is_steering_mode_bonus(current_mode)) score += w[5];
    if (slow) {
      score += w[1];
    } else {
      const float agree = ab > 0.0f ? (hx * abx + hy * aby) / ab : 0.0f;
      // Heading along the branch earns all of w[1], crossing it at a right angle half, and the
      // opposite way nothing.
      score += w[1] * 0.5f * (1.0f + agree);
    }
    score += w[4] * float(drone_paths[path_index(h)].header.rating) / 10.0f;
    // Strictly greater, so a path scoring 0 is not taken and the first listed wins a tie.
    if (score > best) {
      best = score;
      best_path = h;
      best_node = i;
    }
  }
  // Winning with its present path leaves the car's node alone. A real change also restarts the
  // step time, so the car does not count as stalled on the new path.
  if (best_path >= 0 && best_path != f.path) {
    f.node = best_node;
    f.path = std::int16_t(best_path);
    f.last_step = game::now_ms();
    f.pending_node = -1;
  }
}

// Clears what the steering remembers of the previous tick in the plain, slow and wide cases.
void forget_steering(CarSimRecord& car) {
  // With the first two entries at 0, the next full pass of steer_drone_around_cars steers straight
  // for one tick. Entries 3 to 5 stay, as they hold the offset modes 3 and 4 steer by.
  auto& m = drone_controls[car_slot(car)].steering_memory;
  m[0] = m[1] = m[2] = 0.0f;
  car.no_human_near = 0;
}

} // namespace

void request_drone_reentry(std::uint16_t car, std::int16_t node) {
  // A second request before the car's update replaces the first.
  if (car < race_car_count) reentry_nodes[car].store(node);
}

std::int16_t take_drone_reentry(std::uint16_t car) {
  // Reading and clearing are one atomic step, so a request stored meanwhile is not wiped and none
  // is taken twice.
  return car < race_car_count ? reentry_nodes[car].exchange(-1) : std::int16_t(-1);
}

bool solo_race_without_drones() { return drone_car_list.count == 0 && human_car_count <= 1; }

void init_drone_branch_weights() {
  // With only w[3] set, a car's preferred path scores 1 and the others 0, so junctions lead each
  // car back to its preferred path.
  for (auto& track : drone_branch_weights)
    for (auto& row : track) row = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

void list_cars_by_position(RaceCarList& all, RaceCarList& humans, RaceCarList& drones) {
  all = {};
  humans = {};
  drones = {};
  // A grid may leave holes: the racing slots are looked up by their place, whichever they are. A
  // place nobody holds (two cars sharing one) takes the last racing slot.
  const std::size_t count = std::min<std::size_t>(car_count, race_car_count);
  const RaceSlotList cars = active_race_slots();
  // Without any racing slot this falls back to slot 0.
  const std::size_t last = cars.size() > 0 ? cars.slots[cars.size() - 1] : 0;
  for (std::size_t position = 0; position < count; ++position) {
    const auto holder = std::find_if(cars.begin(), cars.end(), [position](std::size_t slot) {
      return car_race_records[slot].race_position == position;
    });
    const std::size_t slot = holder != cars.end() ? *holder : last;
    const CarSimRecord& car = car_sim_records[slot];
    all.cars[std::size_t(all.count++)] = car.car_index;
    RaceCarList& kind = car.slot_kind == human_slot_kind ? humans : drones;
    kind.cars[std::size_t(kind.count++)] = car.car_index;
  }
}

void assign_drone_paths(std::span<const std::int16_t> cars) {
  const std::int16_t count = drone_path_list.count;
  std::int16_t cursor = 0;
  for (const std::int16_t car : cars) {
    if (car < 0 || std::size_t(car) >= race_car_count) continue;
    DronePathFollower& f = drone_followers[std::size_t(car)];
    if (count <= 0) {
      // With no path present, the list's first entry is used as it stands.
      f.preferred_path = drone_path_list.paths[0];
      continue;
    }
    // The rating tested is that of the path handed out, so a gap in the path numbers cannot
    // hand out a poorly rated path.
    std::int16_t steps = 0;
    // Passes over paths rated 5 or lower, for one round at most. If all are rated that low, the
    // cursor comes back to where it began and that path is handed out.
    while (drone_paths[path_index(drone_path_list.paths[std::size_t(cursor)])].header.rating <= 5 &&
           steps < count) {
      cursor = std::int16_t(cursor + 1 >= count ? 0 : cursor + 1);
      ++steps;
    }
    if (steps == 8) cursor = 0;
    f.preferred_path = drone_path_list.paths[std::size_t(cursor)];
    // The next car starts from the following path, which spreads the cars over the list.
    cursor = std::int16_t(cursor + 1 >= count ? 0 : cursor + 1);
  }
}

void setup_drone_paths(bool mirrored) {
  drone_path_list = {};
  for (std::size_t p = 0; p < drone_path_count; ++p) {
    DronePath& path = drone_paths[p];
    if (path.header.present == 0) continue;
    drone_path_list.paths[std::size_t(drone_path_list.count++)] = std::int16_t(p);
    if (!mirrored) continue;
    // Mirroring negates y in the shared path data itself, so it must be done once per load: a
    // second mirrored call on the same data would undo it.
    const std::int32_t n = std::clamp<std::int32_t>(path.header.node_count, 0, drone_path_node_slots);
    for (std::int32_t k = 0; k < n; ++k)
      path.nodes[std::size_t(k)].position.y = -path.nodes[std::size_t(k)].position.y;
  }
  init_drone_branch_weights();
  RaceCarList all, humans, drones;
  list_cars_by_position(all, humans, drones);
  // Needs the path list filled above, and must come before the loop below, which copies
  // preferred_path into path.
  assign_drone_paths(drones.view());
  drone_controls = {};
  const std::int32_t now = game::now_ms();
  for (std::size_t i = 0; i < race_car_count; ++i) {
    DronePathFollower& f = drone_followers[i];
    f.node = 0;
    f.along = 0.0f;
    f.lateral = 0.0f;
    f.last_step = now;
    f.pending_node = -1;
    // Cars that are not computer cars follow path 0.
    f.path = car_sim_records[i].slot_kind == drone_slot_kind ? f.preferred_path : std::int16_t(0);
  }
  // The first choice comes at least 501 ms after set-up and is open to whichever car asks first.
  drone_chooser = {now, -1};
  for (auto& n : reentry_nodes) n.store(-1);
}

void locate_on_drone_path(Vec3 point, DronePathFollower& f) {
  const std::int32_t next = next_node(f.node, f.path);
  const Vec3 a = path_node(f.path, f.node).position;
  const Vec3 b = path_node(f.path, next).position;
  const Vec3 c = path_node(f.path, next_node(next, f.path)).position;
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = planar_length(dx, dy);
  f.segment_length = length;
  // Too short to give a direction, so the division below is skipped. For coincident nodes along
  // equals the length, 0, which makes advance_drone_node step on.
  if (length <= 0.01f) {
    f.along = 0.0f;
    f.lateral = 0.0f;
    f.turn = 0.0f;
    return;
  }
  const float ux = dx / length, uy = dy / length;
  const float ox = point.x - a.x, oy = point.y - a.y;
  // For a segment from (0, 0) to (10, 0), the point (4, 3) gives along 4 and lateral 3. A
  // following node at (20, 5) gives turn 5, its distance from this segment's line.
  f.along = ox * ux + oy * uy;
  f.lateral = ux * oy - uy * ox;
  f.turn = ux * (c.y - b.y) - uy * (c.x - b.x);
}

void choose_drone_branch(CarSimRecord& car, DronePathFollower& f, bool may_choose) {
  if (f.pending_node >= 0) {
    const std::int32_t k = f.pending_node;
    // The re-entry node is numbered on path 0, and its branch gives the matching node on the car's
    // own path. Without one the car moves to path 0 at that same number.
    std::int32_t n = path_node(f.path, k).branch;
    if (n == -1) {
      f.path = 0;
      n = k;
    }
    f.node = n;
    f.last_step = game::now_ms();
    f.pending_node = -1;
  }
  if (may_choose && ms_since(drone_chooser.last_choice_ms) >= 501 && holds_choice(car)) {
    // The turn passes on before the junction is looked at, so a car with no junction at its node
    // still uses up its turn.
    move_chooser_on();
    drone_chooser.last_choice_ms = game::now_ms();
    const std::int32_t junction = path_node(f.path, f.node).link;
    if (junction != -1) choose_at_junction(car, f, junction);
  }
  // Comes last so that along, lateral and segment_length belong to the node and path just chosen.
  locate_on_drone_path(car.position, f);
}

void advance_drone_node(CarSimRecord& car, DronePathFollower& f) {
  const std::int16_t requested = take_drone_reentry(std::uint16_t(car_slot(car)));
  if (requested >= 0) f.pending_node = requested;
  choose_drone_branch(car, f, true);
  // At most one node is passed per call. The second call may not choose, so a car makes one
  // junction choice per tick at most.
  if (f.along >= f.segment_length) {
    f.node = next_node(f.node, f.path);
    f.last_step = game::now_ms();
    choose_drone_branch(car, f, false);
  } else if (f.along < 0.0f) {
    // Stepping back does not renew last_step, so a car driving the wrong way runs into
    // update_drone's stall test.
    f.node = prev_drone_path_node(f.node, path_index(f.path));
    choose_drone_branch(car, f, false);
  }
}

void update_drone_target_speed(DronePathFollower& f) {
  const float t = f.segment_length > 0.0f ? std::clamp(f.along / f.segment_length, 0.0f, 1.0f) : 0.0f;
  const float s0 = path_node(f.path, f.node).target_speed;
  const float s1 = path_node(f.path, next_node(f.node, f.path)).target_speed;
  const float blend = s0 + (s1 - s0) * t;
  const float l = std::fabs(f.lateral);
  // The loss grows with the square of the offset: 0.95 at 40 and 0.8 at 80, where it meets the
  // fixed value.
  const float factor = l < 0.1f ? 1.0f : l > 80.0f ? 0.8f : 1.0f - 3.125e-5f * l * l;
  f.target_speed = std::max(28.0f, blend * factor);
}

void update_drone_look_ahead(DronePathFollower& f) {
  constexpr float reach = 80.0f;
  // The part of the reach left beyond this segment. With along 30 and length 50, 60 is left; two
  // further segments of 40 bring it to 20 and then -20, so the target lies (-20 + 40) / 40 = 0.5
  // along the second.
  float r = f.along + reach - f.segment_length;
  Vec3 from{}, to{};
  float fraction = 0.0f;
  if (r > 0.0f) {
    std::int32_t n = next_node(f.node, f.path);
    float d = 0.0f;
    // A path of coincident nodes never uses up the reach; the walk stops after one round.
    for (std::size_t steps = 0; steps < drone_path_node_slots; ++steps) {
      const std::int32_t m = next_node(n, f.path);
      from = path_node(f.path, n).position;
      to = path_node(f.path, m).position;
      const Vec3 s = to - from;
      d = std::sqrt(dot(s, s));
      r -= d;
      if (r <= 0.0f) break;
      n = m;
    }
    // Adding d back gives the reach that was left on entering this segment.
    fraction = d < 1e-5f ? 1.0f : (r + d) / d;
  } else {
    from = path_node(f.path, f.node).position;
    to = path_node(f.path, next_node(f.node, f.path)).position;
    fraction = f.segment_length < 1e-5f ? 1.0f : (f.along + reach) / f.segment_length;
  }
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  f.steer_target = from + (to - from) * fraction;
}

void steer_drone_around_cars(CarSimRecord& car, DronePathFollower& f) {
  const Matrix3& m = car.orientation.matrix;
  const Vec3 forward = matrix_column(m, 0), side = matrix_column(m, 1), up = matrix_column(m, 2);
  const Vec3 offset = f.steer_target - car.position;
  // From here on the target is in the car's own axes: forward, side and up.
  // update_drone_look_ahead therefore has to write a fresh world position each tick before this
  // runs.
  float e = dot(offset, forward), j = dot(offset, side), u = dot(offset, up);
  const DronePathNode& node = path_node(f.path, f.node);

  // Nearly at rest, the car is sent straight ahead with a high target speed until it moves.
  if (car.inv_dt == 0.0f || car.speed < 0.1f) {
    f.target_speed = 100.0f;
    f.steer_target = {e, 0.0f, u};
    forget_steering(car);
    return;
  }
  // Under half the node's speed the car accelerates hard and takes only a fifth of the side
  // offset.
  if (car.speed < 0.5f * node.target_speed) {
    f.target_speed = 1.5f * node.target_speed;
    f.steer_target = {e, 0.2f * j, u};
    forget_steering(car);
    return;
  }
  // The target is more than about 27 degrees to the side, or behind: steer at it in full, without
  // smoothing or dodging.
  if (std::fabs(2.0f * j) > e) {
    f.steer_target = {e, j, u};
    forget_steering(car);
    return;
  }

  const float length = std::sqrt(e * e + j * j + u * u);
  // Scales the offset to the distance covered in this tick: at speed 60 with dt 0.05 its length
  // becomes 3.
  const float k = length > 0.0f ? car.speed * car.dt / length : 0.0f;
  e *= k;
  j *= k;
  u *= k;

  float least = 1.0f;
  car.no_human_near = 1;
  for (const std::size_t o : active_race_slots()) {
    const CarSimRecord& other = car_sim_records[o];
    if (&other == &car) continue;
    const Vec3 d = other.position - car.position;
    const float fo = dot(d, forward), so = dot(d, side);
    // Skips cars more than 300 away, measured in the car's own forward and side axes.
    if (fo * fo + so * so > 90000.0f) continue;
    if (other.slot_kind == human_slot_kind && std::fabs(fo) < 200.0f && std::fabs(so) < 60.0f)
      car.no_human_near = 0;
    if (fo < 0.0f || std::fabs(so) > 8.0f) continue;
    // Only cars ahead and within 8 to the side get here. One 20 ahead weighs 0.9, one 60 ahead 1 -
    // 40 / 800 = 0.95, so crowd is 0.1 at most.
    const float w = fo < 20.0f ? 0.9f : fo < 100.0f ? float(1.0 - (100.0 - fo) / 800.0000000000002) : 1.0f;
    least = std::min(least, w);
  }
  const float crowd = 1.0f - least;

  float dodge = j;
  // When the target is nearly straight ahead, traffic pushes the side offset against its sign: 0.3
  // with crowd 0.1 becomes -0.5.
  if (std::fabs(e) > 4.0f * std::fabs(j)) dodge = j < 0.0f ? j + 8.0f * crowd : j - 8.0f * crowd;

  auto& memory = drone_controls[car_slot(car)].steering_memory;
  const float previous_side = memory[1];
  const float held_side = memory[4];
  float v = 0.0f;
  // The first pass after forget_steering has no previous side to blend with, so v stays 0 and only
  // the speed is eased.
  if (memory[0] == 0.0f && previous_side == 0.0f) {
    f.target_speed *= 1.0f - 0.3f * crowd;
  } else {
    switch (node.steering_mode) {
      case 1:
        f.target_speed *= 1.0f - 0.1f * crowd;
        v = 0.15f * j + 0.85f * previous_side;
        break;
      case 2:
        f.target_speed *= 1.0f - 0.3f * crowd;
        v = j;
        break;
      case 3:
      // Steers by the change since the held offset, not by the offset itself.
      case 4: v = j - held_side; break;
      case 5: v = 0.4f * dodge; break;
      default: v = 0.5f * dodge + 0.5f * previous_side; break;
    }
  }
  f.steer_target = {e, v, u};
  memory[0] = e;
  memory[1] = v;
  memory[2] = u;
  // Mode 3 leaves these as the last full pass in another mode wrote them; that is the offset it
  // measures from.
  if (node.steering_mode != 3) {
    memory[3] = e;
    memory[4] = j;
    memory[5] = u;
  }
}

float drone_drive_speed(const CarSimRecord& car, const DronePathFollower& f) {
  const float s = f.target_speed;
  const float raw = car.drone_speed_factor * s;
  // The car's factor counts only if the scaled speed reaches 100. A target of 120 with factor 0.9
  // gives 108, but with 0.8 the result is 100, not 96; a target of 90 with 1.05 stays 90.
  float drive = raw < 100.0f ? std::min(s, 100.0f) : raw;
  if (current_track == 0 && final_lap_notice != 0) drive *= 0.9f;
  return drive;
}

void drive_drone_throttle(CarSimRecord& car, float drive_speed) {
  DroneControl& c = drone_controls[car_slot(car)];
  const bool sliding =
      (car.wheel[0].regime & 0xFF) == sliding_regime || (car.wheel[1].regime & 0xFF) == sliding_regime;
  float throttle = 0.0f;
  if (sliding) {
    // While either of the first two wheels slides, both pedals are released, and the throttle
    // builds up from 0 afterwards.
    c.throttle_accumulator = 0;
    c.brake = 0;
  } else {
    const Vec3 v = car.world_velocity;
    // Aims 5 per cent above the drive speed; being too fast counts half as much as being too slow.
    float e = 1.05f * drive_speed - std::sqrt(dot(v, v));
    if (e < 0.0f) e *= 0.5f;
    // Bounded before the conversion so a wild speed cannot overflow the integer.
    const double sum = std::clamp(double(c.throttle_accumulator) + 750.0 * double(e), -1e9, 1e9);
    // NaN passes through the clamp unchanged and would be undefined to convert, so it counts as 0.
    const auto a = static_cast<std::int32_t>(std::isnan(sum) ? 0.0 : sum);
    if (a < -3000) {
      // Brakes by a quarter of what lies beyond -3000, added to the brake already on: from an
      // empty accumulator, e = -8 gives -6000 and 750 more brake.
      c.brake = std::clamp(c.brake + (-3000 - a) / 4, 0, 4096);
      c.throttle_accumulator = 0;
    } else if (a > 4096) {
      c.throttle_accumulator = 4096;
      c.brake = 0;
      throttle = 1.0f;
    } else {
      // Between -3000 and 0 the car coasts with neither pedal. From 0, e = 1 adds 750, a throttle
      // of about 0.18.
      c.throttle_accumulator = std::max(a, 0);
      c.brake = 0;
      throttle = float(c.throttle_accumulator) / 4096.0f;
    }
  }
  car.brake_input = std::int16_t(c.brake);
  car.accelerator = throttle;
}

void steer_drone(CarSimRecord& car, Vec3 steer_target) {
  DronePathFollower& f = drone_followers[car_slot(car)];
  steer_target.y *= 1.8f;
  f.steer_target.y = steer_target.y;
  // The angle is measured from the side axis, so straight ahead is half of pi and gives steering
  // near 0; the limits 0 and pi give 4096 and -4096.
  const float angle = std::clamp(std::atan2(steer_target.x, steer_target.y), 0.0f, std::numbers::pi_v<float>);
  const auto steering = static_cast<std::int32_t>(4096.0f - 2607.6f * angle);
  DroneControl& c = drone_controls[car_slot(car)];
  c.steering = steering;
  car.steering_input = std::int16_t(steering);
}

void update_drone(CarSimRecord& car) {
  // Only the eight race slots have followers.
  if (car.car_index < 0 || std::size_t(car.car_index) >= race_car_count) return;
  DronePathFollower& f = drone_followers[car_slot(car)];
  advance_drone_node(car, f);
  update_drone_target_speed(f);
  update_drone_look_ahead(f);
  // Has to come before the throttle step, because it also changes target_speed.
  steer_drone_around_cars(car, f);
  drive_drone_throttle(car, drone_drive_speed(car, f));
  steer_drone(car, f.steer_target);
  // No forward node step for over a second counts as stalled, except on the first nodes, where
  // cars may still be waiting to start.
  const bool stalled = f.node > 10 && ms_since(f.last_step) > 1000;
  car.off_path = (stalled || std::fabs(f.along) > 100.0f || std::fabs(f.lateral) > 100.0f) ? 1 : 0;
}

void place_car_on_drone_path(std::uint16_t car, std::int32_t node) {
  if (car >= race_car_count) return;
  const DronePathHeader& main = drone_paths[0].header;
  // Numbers past the main path's last node are brought back by its start offset.
  if (node > main.last_node) node -= main.start_offset;
  node = std::clamp(node, 0, std::int32_t(drone_path_node_slots) - 1);
  DronePathFollower& f = drone_followers[car];
  // The caller's node is numbered on the main path; a car whose own path has no branch there is
  // moved to path 0.
  const std::int32_t own = path_node(f.path, node).branch;
  if (own == -1) {
    f.path = 0;
    f.node = node;
  } else {
    f.node = own;
  }
  const std::int32_t now = game::now_ms();
  f.along = 20.0f;
  f.lateral = 0.0f;
  f.last_step = now;
  f.pending_node = -1;
  CarRaceRecord& race = car_race_records[car];
  const std::int32_t previous = race.path_follower.node;
  // The race record keeps the main path's number, while the follower above may hold its own
  // path's.
  race.path_follower.node = node;
  race.path_follower.along = 20.0f;
  race.path_follower.lateral = 0.0f;
  // A fall of more than 100 nodes is taken as passing the start of a lap: from 950 to 10 counts,
  // from 950 to 900 does not.
  if (active_game.load() == newer_game_id && node + 100 < previous) ++race.lap;
}

} // namespace tvl::game
