// Car reset and set-up from the constant car models.
#include "game/car_setup.hpp"

#include "game/game_entry.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

namespace {

// Fills a car's simulation record from a constant car model and stands the car at its reset point.
// reset_car_dynamics runs the whole chain for an older model: it clears the motion state, copies
// and derives the model values, sets the step inputs, places the car and clears its contact state.
// The derived values build on each other inside the record, so the weight and wheel geometry must
// be in place before the steering constants, and the wheel and corner offsets before their world
// points. The two rule sets share this path and part only at the weight, body box, brakes and
// torque tables.
constexpr float gravity = 32.2f;

bool newer_model(const CarModel& model) { return model.rules == CarRules::newer; }

// The newer game scales the mass of the weight by the car's own factor.
float weight_of(const CarSimRecord& car, const CarModel& model) {
  return newer_model(model) ? model.mass * car.mass_factor * gravity : model.mass * gravity;
}

// The older table is indexed by car_choice, not by the car_model that selects the CarModel, so the
// two fields must agree for the box to suit the car. A car_choice of 14 reads row 11.
const CarBox& box_of(const CarSimRecord& car, const CarModel& model) {
  if (newer_model(model)) return neov::car_box;
  // car_choice holds four bits but the table has twelve rows: a bad choice takes the nearest row.
  return cgm::car_boxes[static_cast<std::size_t>(std::clamp<int>(car.car_choice, 0, 11))];
}

} // namespace

void init_car_tyre_curves(CarSimRecord& car, const CarModel& model) {
  const double weight = weight_of(car, model);
  const double wheelbase = model.wheel_offset[0].x - model.wheel_offset[2].x;
  for (std::size_t w = 0; w < 4; ++w) {
    const bool front = w < 2;
    const TyreParams& tyre = front ? *model.front_tyre : *model.rear_tyre;
    // A wheel carries the share of the weight set by the other axle's distance from the centre.
    const float other_x = model.wheel_offset[front ? w + 2 : w - 2].x;
    // The rear x is negative, so the front case flips its sign to keep the load positive. The 0.5
    // splits an axle's load between its two wheels. With axles at 4 and -5, each front wheel
    // carries 5 / 9 * 0.5, about 0.28 of the weight, and each rear wheel about 0.22.
    const float load = static_cast<float>((front ? -other_x : other_x) * weight / wheelbase * 0.5);
    const float stiffness = tyre.cornering_stiffness;
    const float mu = tyre.friction;
    WheelState& wheel = car.wheel[w];
    wheel.inv_inertia = tyre.wheel_inv_inertia;
    wheel.static_load = load;
    // The slip at which the cubic d*s - a*s*s + b*s*s*s, made from the constants below, levels out
    // at the friction limit. With mu 1 and k 10 this is 0.3, and the cubic gives 3 - 3 + 1 = 1
    // there, with zero slope.
    wheel.slide_slope = 3.0f * mu * load / stiffness;
    const float k = stiffness / load;
    wheel.curve_d = k;
    wheel.curve_a = k * k / (3.0f * mu);
    wheel.curve_b = k * k * k / (27.0f * mu * mu);
    // Twice a and three times b are the factors of the cubic's derivative, d - a2*s + b3*s*s.
    wheel.curve_a2 = 2.0f * wheel.curve_a;
    wheel.curve_b3 = 3.0f * wheel.curve_b;
    const double g = 2.08 / (mu * 0.5);
    wheel.grip_k = static_cast<float>(g);
    wheel.grip_k2 = static_cast<float>(g * g / 3.4);
    wheel.grip_k3 = static_cast<float>(g * g * g / 46.3);
    wheel.curve_spare = 18181.818f;
    wheel.lateral_state = 0.0f;
    // The speed of a wheel rolling without slip, so velocity must already be in the record when
    // this runs.
    wheel.wheel_speed = car.velocity.x / tyre.radius;
    // The record keeps a pointer into the model's tyre block, so that block must outlive the car's
    // use of it.
    car.tyre_params[w] = &tyre;
  }
}

// Reads steering_ratio, steering_force_lever, wheel_offset, wheelbase and weight from the record,
// so all five must be filled first and the divisors must not be zero.
void init_car_steering(CarSimRecord& car) {
  // 540 degrees at the steering wheel, divided by the ratio and turned into radians: a ratio of 15
  // gives 36 degrees, about 0.628.
  car.max_steer_angle = static_cast<float>(540.0f / car.steering_ratio * 0.017453292519943295);
  // Negative, because the rear axle lies behind the centre. Times the weight it is minus the front
  // axle's load, so a positive lever gives a negative force scale.
  const float rear_share = car.wheel_offset[2].x / car.wheelbase;
  car.steering_force_scale = car.steering_force_lever * car.steering_ratio / (rear_share * car.weight);
  // The steering ratio cancels out here, as the scale above already carries it as a factor.
  car.ffb_gain = static_cast<float>(car.steering_force_scale * 614.4 / car.steering_ratio);
}

void init_car_dynamics(CarSimRecord& car, const CarModel& model) {
  const bool newer = newer_model(model);
  car.mass = model.mass;
  car.inv_mass = 1.0f / model.mass;
  // Only the weight carries the newer game's mass_factor, which must be set beforehand; mass and
  // inv_mass keep the model's plain mass.
  car.weight = weight_of(car, model);
  // The newer rules store brake_value as it is; the older ones turn the same model field into
  // per-wheel capacities further down.
  if (newer) car.front_brake_share = model.brake_value;
  car.inertia = model.inertia;
  car.inv_inertia = {1.0f / model.inertia.x, 1.0f / model.inertia.y, 1.0f / model.inertia.z};
  car.drag_coefficient = model.drag_coefficient;
  car.rolling_drag = model.rolling_drag;

  const CarBox& box = box_of(car, model);
  // Gravity acts along +z, so -height puts all four corners on the upper side of the box. They run
  // front before rear, as the wheels do.
  car.body_corner = {
      Vec3{box.front, box.half_width, -box.height}, Vec3{box.front, -box.half_width, -box.height},
      Vec3{-box.rear, box.half_width, -box.height}, Vec3{-box.rear, -box.half_width, -box.height}};
  // The longer end sets the radius, so a sphere about the car's origin holds both ends of the box.
  // Height 3, reach 12 and half width 4 give 13.
  const float reach = std::max(box.front, box.rear);
  car.bounding_radius = std::sqrt(box.height * box.height + reach * reach + box.half_width * box.half_width);

  car.wheel_offset = model.wheel_offset;
  car.wheelbase = model.wheel_offset[0].x - model.wheel_offset[2].x;
  init_car_tyre_curves(car, model);
  car.spring_rate = model.spring_rate;
  car.bump_damping = model.bump_damping;
  car.rebound_damping = model.rebound_damping;
  car.anti_roll_rate = model.anti_roll_rate;
  // Only the residuals are cleared here; update_car_body_frame sets the bases from the position.
  for (AccumulatorPair& pair : car.position_accumulator) pair.residual = 0.0f;

  if (!newer) {
    // Full brake torque per wheel: front wheels by the front tyre's grip, rear wheels by the rear
    // tyre's scaled by the brake share (a share of 1 leaves the rear wheels unbraked).
    const double share = model.brake_value;
    const double front = double{model.front_tyre->friction} * model.mass * 32.2 * 1.1 * 0.5;
    // A share of 0.6 gives the rear wheels 0.4 / 0.6, about 0.67 of their full grip torque. The
    // share is a divisor, so it must not be 0.
    const double rear =
        (1.0 - share) * (double{model.rear_tyre->friction} * model.mass * 32.2 * 1.1 * 0.5) / share;
    car.brake_capacity = {static_cast<float>(front), static_cast<float>(front), static_cast<float>(rear),
                          static_cast<float>(rear)};
  }

  car.inv_engine_inertia = 1.0f / model.engine_inertia;
  car.final_drive = model.final_drive;
  // Two rear wheels turning together have twice the inertia of one, hence half the inverse. It
  // reads what init_car_tyre_curves stored, so that call must come first.
  car.driveline_inv_inertia = car.wheel[2].inv_inertia * 0.5f;
  car.rear_axle_locked = model.rear_axle_locked;
  car.load_split_drive = model.load_split_drive;
  car.gear_torque_factor = model.gear_torque_factor;
  car.gear_ratios = model.gear_ratios;
  car.torque_table = newer ? &neov::engine_torque_table : &cgm::engine_torque_table;
  // Under the newer rules both pointers lead to the same table.
  car.second_table = newer ? &neov::engine_torque_table : &cgm::second_torque_table;
  car.rpm_step = model.rpm_step;
  car.gear_count = model.gear_count;
  car.shift_up_speed = model.shift_up_speed;
  car.shift_down_speed = model.shift_down_speed;
  car.steering_ratio = model.steering_ratio;
  car.steering_force_lever = model.steering_force_lever;
  car.ffb_damping_full = model.ffb_damping_full;
  car.ffb_spring_slow = model.ffb_spring_slow;
  car.ffb_spring_fast = model.ffb_spring_fast;
  // Must follow the ratio, lever, weight and wheel geometry set above, since it reads them from
  // the record and not from the model.
  init_car_steering(car);
  car.clutch_capacity = model.clutch_capacity;
  car.gravity_force = {0.0f, 0.0f, car.weight};

  car.gear = 0;
  car.selected_gear = 0;
  car.gear_input = 0;
  car.automatic = 1;
  car.inv_dt = 0.0f;
  car.step = 0.0f;
  car.clutch = 0.0f;
  car.brake = 0.0f;
  car.engine_torque = 0.0f;
  car.drive_torque = 0.0f;
  car.drive_inv_inertia = 0.0f;
  car.clutch_torque = 0.0f;
  car.clutch_input_speed = 0.0f;
  car.gear_ratio = 0.0f;
  car.total_ratio = 0.0f;
  car.rear_wheel_speed = 0.0f;
  car.drag_force = {};
  car.tyre_force = {};
}

void reset_car_step_values(CarSimRecord& car) {
  car.steering_input = 0;
  car.clutch_input = 0;
  // init_car_dynamics leaves gear_input at 0, so this has to run after it for the 1 to last.
  car.gear_input = 1;
}

void place_car_at_reset_point(CarSimRecord& car) {
  // The orientation comes first because reset_offset is given in the car's own axes and is turned
  // by it before being added to the position.
  car.orientation.matrix = car.reset_orientation;
  car.orientation.refresh_fixed_point();
  car.position = car.reset_position + multiply(car.orientation.matrix, car.reset_offset);
  update_car_body_frame(car);
}

void update_car_body_frame(CarSimRecord& car) {
  const Matrix3& m = car.orientation.matrix;
  set_accumulator_bases(car.position, car.position_accumulator);
  car.link_snapshot.position = car.position;
  car.suspension_travel = {};
  car.suspension_compression = {};
  car.surface_code.fill(6);
  car.surface_kind.fill(6);
  car.time_scale_level = {};
  car.road_words = {};
  // Each offset is turned into world axes, then moved by the car's position, so wheel_offset and
  // body_corner must be filled before this runs.
  for (std::size_t w = 0; w < 4; ++w) {
    car.wheel_world_position[w] = car.position + multiply(m, car.wheel_offset[w]);
    car.corner_world_position[w] = car.position + multiply(m, car.body_corner[w]);
  }
  // The cars meet each other at their drawn poses, which only the next display frame would move:
  // a car put on the grid or back on the road is met where it now stands, not where it was last
  // drawn (a whole field at the world's origin, pushed apart by every tick before a slow frame).
  car.render_position = car.position;
  car.render_orientation = m;
  car.render_velocity = car.velocity;
}

void clear_car_contact_forces(CarSimRecord& car) {
  car.corner_force_max = {};
  car.corner_force_min = {};
  car.collision_force = {};
  car.collision_force_max = {};
  car.collision_force_min = {};
  car.corner_force = {};
}

void clear_car_contact_state(CarSimRecord& car) {
  clear_car_contact_forces(car);
  game_entry(older_game_id).reset_road_wheel_cache(car);
}

void reset_car_orientation(CarSimRecord& car) { car.orientation.reset_identity(); }

void clear_car_dynamics(CarSimRecord& car) {
  car.wheel_torque = {0.0f, 0.0f, 50.0f, 50.0f};
  car.dt = 0.0025f;
  car.sim_time = 0.0f;
  car.shift_lockout_until = 0.0f;
  car.bump_level = 0;
  car.bump_level_heard = 0;
  car.engine_speed = 0.0f;
  car.force_sum = {};
  car.torque_sum = {};
  car.linear_accel = {};
  car.angular_accel = {};
  car.angular_velocity = {};
  reset_car_orientation(car);
  // Negative models become 0 and larger ones wrap rather than stop at 3: 5 becomes 1 and 4 becomes
  // 0.
  car.car_model = car.car_model <= 0 ? std::int16_t{0} : static_cast<std::int16_t>(car.car_model & 3);
}

void reset_car_dynamics(CarSimRecord& car) {
  // Comes first because it brings car_model into 0..3, which the table index on the next step
  // relies on.
  clear_car_dynamics(car);
  init_car_dynamics(car, cgm::car_models[static_cast<std::size_t>(car.car_model)]);
  reset_car_step_values(car);
  place_car_at_reset_point(car);
  clear_car_contact_state(car);
  car.crashed = 0;
  car.crash_force_filtered = 0.0f;
  car.idle_state = 3;
  game_entry(older_game_id).stop_car_sounds(car.car_index);
}

} // namespace tvl::game
