// The game camera: matrix and view, field of view, screen mapping and the camera modes.
#include "game/camera_control.hpp"
#include "game/boot_reset.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/camera_base.hpp"
#include "game/car_records.hpp"
#include "game/drone_paths.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "game/shared_math.hpp"
#include "render/view_state.hpp"

namespace tvl::game {

// Radians, as the width angle of a 4:3 picture; 0 means none has been set, and refresh_camera_fov
// then does nothing.
float stored_fov = 0.0f;
std::uint8_t camera_mode = camera_chase;
std::uint8_t last_chase_mode = camera_chase;
std::int32_t airborne_wheels = 0;
float airborne_level = 0.0f;
Vec3 camera_position{};
Matrix3 camera_orientation = identity_matrix3;
ChaseState chase;
Vec2 lateral_sway{};
float vertical_sway = 0.0f;
// Zeroed by update_camera_sway once used, so a lasting force has to be supplied again for each
// update.
Vec3 sway_force{};
float road_shake = 0.0f;
SwoopState swoop;
FlybyState flyby;
Vec3 trackside_point{};
CameraPathState camera_path;
// The last race's chase, sway, swoop, fly-by and path cameras (the view itself and its projection
// are the boots' own steps).
const BootValues camera_control_boot_values{
    shared_boot_resets(), camera_mode,   last_chase_mode, airborne_wheels, airborne_level, chase,
    lateral_sway,         vertical_sway, sway_force,      road_shake,      swoop,          flyby,
    trackside_point,      camera_path};

namespace {

// The window size the stored field of view was last applied for.
std::array<float, 2> applied_fov_size{};

// A zero vector comes back unchanged, so callers cannot count on unit length.
Vec3 normalise(Vec3 v) {
  const float l = length(v);
  return l > 0.0f ? v * (1.0f / l) : v;
}

Matrix3 from_rows(Vec3 r0, Vec3 r1, Vec3 r2) {
  return {r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z};
}

Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

CarRaceRecord& viewed_race() { return car_race_records[viewed_car % car_slot_count]; }
CarSimRecord& viewed_sim() { return car_sim_records[viewed_car % car_slot_count]; }

// The world point of a node of computer-car path 0: nodes are stored (a, b, c) and stand for
// (b, -c, a). A node outside the path's slots gives the origin.
Vec3 path_point(std::int32_t node) {
  if (node < 0 || node >= static_cast<std::int32_t>(drone_path_node_slots)) return {};
  const Vec3 p = drone_paths[0].nodes[static_cast<std::size_t>(node)].position;
  return {p.y, -p.z, p.x};
}

std::int32_t step_path(std::int32_t node, int steps) {
  for (int i = 0; i < steps; ++i) node = next_drone_path_node(node, 0);
  return node;
}

std::int32_t step_path_back(std::int32_t node, int steps) {
  for (int i = 0; i < steps; ++i) node = prev_drone_path_node(node, 0);
  return node;
}

// The camera holds on to its last place in proportion to nearness while the car is flagged so.
float follow_share() {
  // The sign test reads the top flag bit. At rest nearness is 1 and 0.6 of the old place is kept.
  return static_cast<std::int32_t>(viewed_sim().flags) < 0 ? 0.6f * chase.nearness : 0.0f;
}

void aim_camera_at_base() {
  camera_orientation = camera_basis_from_direction(camera_base_position - camera_position);
}

// Never fewer than one step, so a clock without statistics yet cannot divide by zero.
std::int16_t leg_steps(float arcade_frames) {
  return std::max<std::int16_t>(1, arcade_frames_to_display_frames(arcade_frames));
}

void apply_fov() {
  float h = 0.0f;
  float v = 0.0f;
  fov_angles(h, v, stored_fov);
  set_view_fov(h, v);
  applied_fov_size = screen_size;
}

} // namespace

// The axes go into rows 0 to 2 and the position into row 3. The set mark lets
// update_view_from_camera build a view from it.
void set_camera(Vec3 position, const Matrix3& orientation) {
  Matrix4& m = camera_matrix.matrix;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[r * 4 + c] = orientation[r * 3 + c];
    m[r * 4 + 3] = 0.0f;
  }
  m[12] = position.x;
  m[13] = position.y;
  m[14] = position.z;
  m[15] = 1.0f;
  camera_matrix.set = 1;
}

void reset_camera_view() { set_camera(Vec3{}, identity_matrix3); }

void reset_camera_state(bool keep) {
  if (!keep) {
    camera_base_position = {0.0f, 2.2f, 0.0f};
    camera_base_orientation = identity_matrix3;
  }
  lateral_sway = {};
  vertical_sway = 0.0f;
}

// Inverts the camera matrix by transposing its axes and projecting the negated position on them,
// which holds only while the axes are perpendicular unit vectors. A camera at (0, 0, 5) with
// identity axes gets the translation (0, 0, -5).
void build_view_matrix() {
  const Matrix4& c = camera_matrix.matrix;
  Matrix4& v = view_state.view_matrix;
  const Vec3 p{c[12], c[13], c[14]};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) v[i * 4 + j] = c[j * 4 + i];
    v[i * 4 + 3] = 0.0f;
    v[12 + i] = -dot(p, Vec3{c[i * 4], c[i * 4 + 1], c[i * 4 + 2]});
  }
  v[15] = 1.0f;
}

void update_view_from_camera() {
  if (camera_matrix.set) build_view_matrix();
}

// h fixes the vertical angle as for a 4:3 picture, and the horizontal angle then follows the
// window's shape. For h = 90 degrees the vertical angle is about 73.7; the horizontal one is 90 at
// 4:3 and about 106.3 at 1920 x 1080.
void fov_angles(float& horizontal, float& vertical, float h) {
  const float v = std::atan(std::tan(h * 0.5f) * 0.75f);
  const float width = screen_size[0];
  const float height = screen_size[1] > 0.0f ? screen_size[1] : 1.0f;
  horizontal = 2.0f * std::atan(std::tan(v) * width / height);
  vertical = 2.0f * v;
}

void set_camera_fov_degrees(float degrees) {
  stored_fov = degrees * 0.017453292f;
  apply_fov();
}

void refresh_camera_fov() {
  if (stored_fov == 0.0f || screen_size == applied_fov_size) return;
  // Without a usable size nothing is applied or recorded, so a later call with a real size still
  // takes effect.
  if (!(screen_size[0] > 0.0f) || !(screen_size[1] > 0.0f)) return;
  apply_fov();
}

// Rounds to the nearest whole frame, so a short time can give 0; leg_steps guards its divisions
// against that.
std::int16_t arcade_frames_to_display_frames(float n) {
  return static_cast<std::int16_t>(std::lround(n * display_frames_per_arcade_frame.load()));
}

ScreenPoint project_to_screen(Vec3 world) {
  const Matrix4& c = camera_matrix.matrix;
  const Vec3 v = world - Vec3{c[12], c[13], c[14]};
  ScreenPoint out;
  out.camera_space = {dot(v, Vec3{c[0], c[1], c[2]}), dot(v, Vec3{c[4], c[5], c[6]}),
                      dot(v, Vec3{c[8], c[9], c[10]})};
  // The floor of 3 avoids dividing by zero or a negative depth. Points behind the camera still get
  // coordinates, and only camera_space.z tells them apart.
  out.depth = std::max(3.0f, out.camera_space.z);
  // Clamped first, since converting a float outside the short's range is undefined.
  const auto to_short = [](float f) { return static_cast<std::int16_t>(std::clamp(f, -32768.0f, 32767.0f)); };
  out.x =
      to_short(out.camera_space.x / out.depth * view_state.projection_scale_x + view_state.half_screen_width);
  out.y = to_short(view_state.half_screen_height -
                   out.camera_space.y / out.depth * view_state.projection_scale_y);
  return out;
}

Matrix3 camera_basis_from_direction(Vec3 direction) {
  // A zero direction looks along +z, so the basis stays valid even when camera and target
  // coincide.
  const Vec3 n = length(direction) > 0.0f ? normalise(direction) : Vec3{0.0f, 0.0f, 1.0f};
  const float horizontal = std::sqrt(n.x * n.x + n.z * n.z);
  // The level side axis follows the heading however steep the look: a fixed axis for looks
  // within a few degrees of vertical would roll the picture over when the look tips past it. Only
  // a look with no heading at all takes the fixed axis.
  const Vec3 side = horizontal > 1e-4f ? Vec3{n.z, 0.0f, -n.x} * (1.0f / horizontal) : Vec3{1.0f, 0.0f, 0.0f};
  // The order of both cross products matters: for a look along +z they give (0, 1, 0) and (1, 0,
  // 0), the identity basis.
  const Vec3 r1 = cross(n, side);
  return from_rows(cross(r1, n), r1, n);
}

void set_chase_camera_defaults() {
  camera_mode = camera_chase;
  last_chase_mode = camera_chase;
  chase.distance = demo_race ? 30.0f : 16.0f;
  chase.height = demo_race ? 18.0f : 6.0f;
  chase.previous_g = 0.0f;
  chase.hold_start = 0;
  chase.view_button_time = 0;
  // Makes the next update_camera_chase take its direction without blending in the previous one.
  chase.just_set = true;
}

void enter_camera_swoop() {
  // Must come before the mode is set, because the defaults put it to chase. They also supply the
  // distance and height the swoop flies towards.
  set_chase_camera_defaults();
  camera_mode = camera_swoop;
  start_camera_swoop();
}

void start_camera_swoop() {
  const std::int32_t node = step_path(viewed_race().path_follower.node, 4);
  const Vec3 p = path_point(node) + Vec3{0.0f, 5.0f, 0.0f};
  swoop.position = p;
  camera_position = p;
  camera_orientation = camera_basis_from_direction(p - viewed_race().position);
  // -1 marks the first leg as not planned; update_camera_swoop plans it on its first call, from
  // the chase position at that moment.
  swoop.steps = -1;
  swoop.second_leg = false;
}

void start_camera_flyby() {
  flyby.node = step_path_back(viewed_race().path_follower.node, 20);
  // With no nearness the follow share is 0, so the first step goes straight to the path instead of
  // lagging at the old place.
  chase.nearness = 0.0f;
  flyby.steps = 0;
}

void place_trackside_camera() {
  const std::int32_t node = step_path(viewed_race().path_follower.node, 20);
  trackside_point = path_point(node) + Vec3{0.0f, 2.0f + random_float(18.0f), 0.0f};
}

// Offset from the car: a is the distance behind, negative for in front, and b the height. It
// blends an offset fixed to the car's axes with one trailing its movement, by ground speed, and
// leaves chase.nearness for follow_share. a must not be 0, as it is a divisor.
Vec3 chase_offset(float a, float b) {
  if (camera_mode == camera_chase_fixed) {
    chase.nearness = 0.0f;
    return {0.0f, std::fabs(b), -a};
  }
  const CarRaceRecord& car = viewed_race();
  const Matrix3& m = car.orientation;
  const Vec3 vel = car.velocity;
  const float d = std::sqrt(vel.x * vel.x + vel.z * vel.z);

  Vec3 c = multiply(m, Vec3{0.0f, b, -a});
  // Keeps the camera above the car when it is on its roof.
  c.y = std::fabs(c.y);
  Vec3 result = c;

  if (d > 1.0f) {
    Vec3 v = vel;
    if (a < 0.0f) v.y = -v.y;
    const float s = dot(v, matrix_column(m, 0));
    const float y = dot(v, matrix_column(m, 1));
    const float g = dot(v, matrix_column(m, 2));
    bool signed_forward = false;
    if (d < 20.0f) {
      chase.hold_start = 0;
    } else if (chase.hold_start != 0) {
      // Makes the jump test below see no difference, so a running hold is not restarted.
      chase.previous_g = g;
      signed_forward = true;
      if (static_cast<std::int32_t>(game::now_ms<std::uint32_t>()) - chase.hold_start >= 5001)
        chase.hold_start = 0;
    }
    // Normally the forward part loses its sign, so the camera stays behind a reversing car. After
    // a jump of more than 5 between calls it keeps the sign for about 5 seconds, and the camera
    // follows the real travel.
    float f = signed_forward ? g : std::fabs(g);
    if (std::fabs(g - chase.previous_g) > 5.0f) {
      chase.hold_start = static_cast<std::int32_t>(game::now_ms<std::uint32_t>());
      f = g;
    }
    chase.previous_g = g;

    const Vec3 w = multiply(m, Vec3{s, y, f});
    // Scales the reversed movement to length a. For a car on identity axes moving at 40 along +z,
    // with a = 16 and b = 6, k is 0.4, u is 16, e is 0 and the offset is (0, 6, -16).
    const float k = a / d;
    float hx = -w.x * k;
    float hz = -w.z * k;
    const float u = std::sqrt(hx * hx + hz * hz);
    const float e = k * -w.y;
    if (u > 0.001f) {
      // Keeps the height b square to the path: on a slope, part of it moves into the ground
      // direction.
      const float scale = (u - b * e / a) / u;
      hx *= scale;
      hz *= scale;
    }
    const Vec3 moving{hx, std::fabs(e + b * u / a), hz};
    if (d >= 80.0f)
      result = moving;
    else
      interpolate_by_range(c, moving, 1.0f, 80.0f, d, result);
  }
  // 1 at rest, 0.5 at 40 and 0 from 80 on.
  chase.nearness = d <= 80.0f ? 1.0f - d / 80.0f : 0.0f;
  return result;
}

void update_camera_sway() {
  const CarRaceRecord& car = viewed_race();
  // Moves 15 percent of the way to the force per update: a steady force of 1 gives 0.15, then
  // 0.2775.
  lateral_sway =
      Vec2{0.85f * lateral_sway.x + 0.15f * sway_force.x, 0.85f * lateral_sway.y + 0.15f * sway_force.y};
  sway_force = {};
  // No input of the race record feeds the sway's upward term yet: it rests at zero.
  constexpr float sway_input = 0.0f;
  vertical_sway =
      0.35f * vertical_sway + 0.65f * std::max(-0.003f, -0.003f * sway_input) - 0.04f * road_shake;
  const Matrix3& m = car.orientation;
  const Vec3 d = matrix_column(m, 0) * -lateral_sway.y + matrix_column(m, 1) * (vertical_sway + 3.0f) +
                 matrix_column(m, 2) * -lateral_sway.x;
  // On an overturned car the 3 units along its up axis point down. Raising the base by 0.7 of that
  // leaves a drop of 0.9 instead of 3.
  if (airborne_level == 0.0f && d.y < 0.0f) camera_base_position.y += -0.7f * d.y;
  // Comes before the offset is added, so this placement of the body does not include the sway or
  // the 3 units.
  place_viewed_car_body();
  camera_base_position = camera_base_position + d;
}

void update_camera_chase() {
  place_viewed_car_body();
  const CarRaceRecord& car = viewed_race();
  const Vec3 vel = car.velocity;
  const float speed = length(vel);
  const float k = speed > 100.0f ? 1.125f : 1.0f + 0.00125f * speed;
  // Share of the previous direction kept: 0.8 at rest, 0.5 at 70, 0.2 from 140, and 0 right after
  // the defaults are set.
  float r = 0.0f;
  if (chase.just_set)
    chase.just_set = false;
  else
    r = speed < 140.0f ? 0.8f - 0.6f * speed / 140.0f : 0.2f;

  const std::uint32_t now = game::now_ms<std::uint32_t>();
  const float dt = static_cast<float>(now - chase.last_clock);
  chase.last_clock = now;

  const bool airborne = airborne_wheels >= 3;
  // At 0 the camera trails the travel, at 1 the car's own back. Well off the ground it reaches 1
  // within a second; otherwise slow driving gets there in 0.1 s and faster driving returns to 0 in
  // a second.
  if (airborne && airborne_level > 0.5f)
    chase.direction_blend += dt / 1000.0f;
  else
    chase.direction_blend += speed < 30.0f ? dt / 100.0f : -dt / 1000.0f;
  // Also absorbs the large time step after a long pause.
  chase.direction_blend = std::clamp(chase.direction_blend, 0.0f, 1.0f);

  if (airborne) {
    // Time for a full change to the car's up axis: 1000 ms up to level 0.5, 550 ms at 1.0 and 100
    // ms from 1.5, with no jump between.
    if (airborne_level > 1.5f)
      chase.up_blend += dt / 100.0f;
    else if (airborne_level > 0.5f)
      chase.up_blend += dt / ((1.5f - airborne_level) * 900.0f + 100.0f);
    else
      chase.up_blend += dt / 1000.0f;
  } else {
    chase.up_blend -= dt / 1000.0f;
  }
  chase.up_blend = std::clamp(chase.up_blend, 0.0f, 1.0f);

  // Short results fall back to the car's own axes.
  const auto settle = [](Vec3 v, Vec3 fallback) { return length(v) < 0.1f ? fallback : normalise(v); };
  const Vec3 reversed_forward = matrix_column(car.orientation, 2) * -1.0f;
  const Vec3 car_up = matrix_column(car.orientation, 1);

  const Vec3 travel = speed < 1.0f ? reversed_forward : normalise(vel) * -1.0f;
  // Opposite directions can cancel out halfway through the blend; the fallback then keeps a valid
  // axis.
  Vec3 back = settle(lerp(travel, reversed_forward, chase.direction_blend), reversed_forward);
  if (r > 0.0f) back = settle(chase.back * r + back * (1.0f - r), reversed_forward);
  chase.back = back;

  Vec3 up = settle(lerp(Vec3{0.0f, 1.0f, 0.0f}, car_up, chase.up_blend), car_up);
  if (r > 0.0f) up = settle(chase.up * r + up * (1.0f - r), car_up);
  chase.up = up;

  // Fixes the camera's distance whatever the angle between back and up: 16 and 6 give about 17.09
  // before the speed factor.
  const float reach = std::sqrt(chase.distance * chase.distance + chase.height * chase.height) * k;
  const Vec3 offset = normalise(back * (chase.distance * k) + up * (chase.height * k)) * reach;
  camera_position = camera_base_position + offset;
  const Vec3 r2 = normalise(offset * -1.0f);
  const Vec3 side = cross(up, r2);
  const Vec3 r0 = length(side) < 0.001f ? Vec3{1.0f, 0.0f, 0.0f} : normalise(side);
  camera_orientation = from_rows(r0, cross(r2, r0), r2);
}

void update_camera_chase_smoothed() {
  place_viewed_car_body();
  chase.blend = 0.13f;
  const Vec3 o = chase_offset(30.0f, 8.0f);
  // Closes 13 percent of the gap per call, so the pace depends on the call rate.
  camera_position = camera_position * 0.87f + (camera_base_position + o) * 0.13f;
  aim_camera_at_base();
}

void update_camera_orbit() {
  // One turn in 6 seconds; at 1500 ms the offset is (0, 20, 30). Taking the remainder as an
  // integer keeps a large clock value from losing precision as a float.
  const float angle =
      static_cast<float>(millisecond_clock.load() % 6000) / 6000.0f * 2.0f * std::numbers::pi_v<float>;
  blend_camera_towards(Vec3{30.0f * std::cos(angle), 20.0f, 30.0f * std::sin(angle)});
}

// blend_camera_towards adds the base again, so the camera heads for a point fixed in the world.
void update_camera_trackside() { blend_camera_towards(trackside_point - camera_base_position); }

void update_camera_swoop() {
  const Vec3 p = swoop.position;
  const Vec3 t = camera_base_position + chase_offset(chase.distance, chase.height);
  if (swoop.steps == -1) {
    const std::int16_t n = leg_steps(30.0f);
    swoop.steps = n;
    // The first leg ends past and beside the chase position, by 4/n of the distance, and 30 above
    // it; the second leg brings the camera in.
    const float q = 4.0f / n;
    const float tz = (t.z - p.z) * q;
    const float vx = q * (t.x - p.x);
    const float vy = q * (t.y - p.y);
    swoop.delta = {(t.x + vx + tz - p.x) / n, (t.y + vy + 30.0f - p.y) / n, (t.z + tz - vx - p.z) / n};
  } else if (swoop.steps == 0 && !swoop.second_leg) {
    const std::int16_t n = leg_steps(10.0f);
    swoop.steps = n;
    // Planned from the chase position as it is now, since the car may have moved during the first
    // leg.
    swoop.delta = (t - p) * (1.0f / n);
    swoop.second_leg = true;
  } else if (swoop.steps == 0) {
    set_chase_camera_defaults();
    return;
  }
  --swoop.steps;
  swoop.position = swoop.position + swoop.delta;
  blend_camera_towards(swoop.position - camera_base_position);
}

void update_camera_chase_fixed() {
  place_viewed_car_body();
  const float a = camera_mode == camera_chase_fixed_backwards ? -chase.distance : chase.distance;
  const Vec3 o = chase_offset(a, chase.height);
  // Read after chase_offset, which has just set the nearness it uses.
  const float s = follow_share();
  camera_position = camera_position * s + (camera_base_position + o) * (1.0f - s);
  aim_camera_at_base();
}

void update_camera_flyby() {
  if (flyby.steps == 0) {
    const std::int16_t n = leg_steps(2.0f);
    flyby.steps = n;
    // Each leg starts at the node itself, so rounding from the summed steps does not build up.
    flyby.position = path_point(flyby.node) + Vec3{0.0f, 10.0f, 0.0f};
    flyby.node = next_drone_path_node(flyby.node, 0);
    flyby.delta = (path_point(flyby.node) + Vec3{0.0f, 10.0f, 0.0f} - flyby.position) * (1.0f / n);
  }
  --flyby.steps;
  flyby.position = flyby.position + flyby.delta;
  blend_camera_towards(flyby.position - camera_base_position);
}

void blend_camera_towards(Vec3 offset) {
  place_viewed_car_body();
  const float s = follow_share();
  camera_position = camera_position * s + (camera_base_position + offset) * (1.0f - s);
  aim_camera_at_base();
}

void place_viewed_car_body() {
  const std::int32_t node = viewed_race().body_node;
  if (node < 0 || node >= object_tree.node_count()) return;
  object_tree.set_transform(node, &camera_base_position, &camera_base_orientation);
}

void place_other_car_bodies() {
  for (const std::size_t i : active_race_slots()) {
    const CarRaceRecord& car = car_race_records[i];
    if (i == viewed_car) continue;
    if (car.body_node < 0 || car.body_node >= object_tree.node_count()) continue;
    // The record keeps the car's axes in columns, while the tree is given them in rows.
    const Matrix3 turned = transpose(car.orientation);
    object_tree.set_transform(car.body_node, &car.position, &turned);
  }
}

void step_camera_path() {
  constexpr std::int16_t last_key = static_cast<std::int16_t>(camera_path_keys.size() - 1);
  CameraPathState& c = camera_path;
  if (c.restart) {
    c.restart = false;
    // At the last key both ends of the leg are the same, so the camera stays there.
    c.next_key = std::min<std::int16_t>(static_cast<std::int16_t>(c.current_key + 1), last_key);
    c.steps = leg_steps(20.0f);
    c.fraction = 1.0f / c.steps;
    c.progress = 0.0f;
  }
  // Held at -1 once the path has arrived, so a camera left on its key never counts round.
  if (c.steps >= 0) --c.steps;
  Vec3 position;
  Vec3 target;
  // With 20 steps, calls 1 to 20 take progress from 0.05 to 1 and call 21 settles on the key
  // itself. The path then waits there until restart is set.
  if (c.steps < 0) {
    c.current_key = std::clamp<std::int16_t>(c.next_key, 0, last_key);
    position = camera_path_keys[static_cast<std::size_t>(c.current_key)].position;
    target = camera_path_keys[static_cast<std::size_t>(c.current_key)].target;
  } else {
    c.progress += c.fraction;
    const CameraPathKey& from =
        camera_path_keys[static_cast<std::size_t>(std::clamp<std::int16_t>(c.current_key, 0, last_key))];
    const CameraPathKey& to =
        camera_path_keys[static_cast<std::size_t>(std::clamp<std::int16_t>(c.next_key, 0, last_key))];
    position = lerp(from.position, to.position, c.progress);
    target = lerp(from.target, to.target, c.progress);
  }
  set_camera(position, camera_basis_from_direction(target - position));
}

void reset_camera_path_keys() {
  camera_path.current_key = 0;
  camera_path.next_key = 0;
  // Unless restart is set, the next step counts down to -1 and settles on key 0.
  camera_path.steps = 0;
}

} // namespace tvl::game
