// The constant car models, tyre blocks, engine torque tables and collision boxes of both games.
#include "game/car_model.hpp"

namespace tvl::game {

// Supplies the constant car data of both games, built in layers: base_model fills what the models
// share, then cgm_model or neov_model sets the values that differ. Fields that neither layer sets
// keep the defaults of CarModel. The models point to the two tyre blocks here rather than copying
// them. Their rpm_step is the column spacing of the torque tables, so a change to one needs a
// matching change to the other.
const TyreParams front_tyre_params{1.0f, 4080.0f, 200.0f, 16000.0f, 2.6f, 0.1f};
const TyreParams rear_tyre_params{1.0f, 4080.0f, 200.0f, 32000.0f, 2.8f, 0.1f};

namespace {

// What every model of both games shares; each game and model then changes its own values.
constexpr CarModel base_model() {
  CarModel m;
  // In slugs: times the gravity of 32.2 this is a weight of about 3525 lb.
  m.mass = 109.472046f;
  m.inertia = {1000.0f, 1527.0f, 1636.0f};
  // Body z points down, so a negative rate turns a positive compression into an upward force.
  m.spring_rate = {-3600.0f, -3600.0f, -4200.0f, -4200.0f};
  m.anti_roll_rate = {-1000.0f, -1000.0f};
  m.bump_damping = {-880.0f, -880.0f, -1100.0f, -1100.0f};
  m.rebound_damping = {-480.0f, -480.0f, -550.0f, -550.0f};
  m.steering_ratio = 16.0f;
  m.steering_force_lever = 4.0f;
  m.ffb_damping_full = 16;
  m.ffb_spring_fast = 32;
  m.ffb_spring_slow = 256;
  m.drag_coefficient = 0.0087f;
  m.rolling_drag = 75.0f;
  m.front_tyre = &front_tyre_params;
  m.rear_tyre = &rear_tyre_params;
  // Measured from the centre of mass with z down: the wheelbase is 7.85 ft, the track 5.5 ft, and
  // the front hubs sit 0.05 ft lower than the rear ones.
  m.wheel_offset = {Vec3{3.925f, 2.75f, 0.8f}, Vec3{3.925f, -2.75f, 0.8f}, Vec3{-3.925f, 2.75f, 0.75f},
                    Vec3{-3.925f, -2.75f, 0.75f}};
  m.engine_inertia = 0.4f;
  m.final_drive = 3.3f;
  m.rear_axle_locked = 1;
  m.load_split_drive = 1;
  m.gear_count = 4;
  return m;
}

constexpr CarModel cgm_model(std::array<float, 4> torque_factors, float gear2, float gear3, float gear4) {
  CarModel m = base_model();
  m.brake_value = 1.0f;
  m.clutch_capacity = 600.0f;
  m.gear_torque_factor = torque_factors;
  // The index is gear + 1, so reverse is entry 0 and neutral entry 1. With the final drive of 3.3,
  // first gear gives 10.23 overall.
  m.gear_ratios = {-3.1f, 0.0f, 3.1f, gear2, gear3, gear4};
  m.rpm_step = 1150;
  // In radians per second: 6325 rpm up and 4100 rpm down.
  m.shift_up_speed = 662.352478f;
  m.shift_down_speed = 429.350983f;
  return m;
}

constexpr CarModel neov_model() {
  CarModel m = base_model();
  m.rules = CarRules::newer;
  m.brake_value = 0.3f;
  m.clutch_capacity = 1000.0f;
  m.gear_ratios = {-3.1f, 0.0f, 3.1f, 1.75f, 1.25f, 1.0f};
  m.rpm_step = 1100;
  m.shift_up_speed = 1047.19751f;
  m.shift_down_speed = 628.318542f;
  return m;
}

} // namespace

} // namespace tvl::game

namespace tvl::cgm {

const std::array<game::CarModel, 4> car_models{
    game::cgm_model({1.8f, 1.8f, 1.8f, 1.3f}, 1.78f, 1.29f, 0.99f),
    game::cgm_model({1.803f, 1.806f, 1.825f, 1.3f}, 1.78f, 1.28f, 0.98f),
    game::cgm_model({1.805f, 1.812f, 1.85f, 1.3f}, 1.77f, 1.27f, 0.97f),
    game::cgm_model({1.81f, 1.85f, 1.9f, 1.3f}, 1.75f, 1.25f, 0.95f),
};

// The peak of 300 lb ft is in the last row at column 4, which is 4 x 1150 = 4600 rpm. From column
// 9, 10350 rpm, every row is negative, so the engine is held back even at full accelerator.
const game::EngineTorqueTable engine_torque_table{{
    {75, -10, -30, -50, -70, -80, -80, -80, -80, -80, -80, -80},
    {75, 100, 1, -12, -29, -41, -49, -60, -71, -76, -78, -80},
    {75, 150, 32, 26, 12, -2, -18, -40, -62, -71, -76, -80},
    {75, 150, 63, 63, 53, 37, 13, -20, -53, -67, -73, -80},
    {75, 150, 94, 101, 94, 76, 44, 0, -44, -62, -71, -80},
    {75, 175, 126, 139, 136, 114, 76, 20, -36, -58, -69, -80},
    {75, 175, 157, 177, 177, 153, 107, 40, -27, -53, -67, -80},
    {75, 175, 188, 214, 218, 192, 138, 60, -18, -49, -64, -80},
    {75, 177, 219, 252, 259, 231, 169, 80, -9, -44, -62, -80},
    {75, 200, 250, 290, 300, 270, 200, 100, 0, -40, -60, -80},
}};

// The peak is 150, half that of the first table, and the last three rows are equal, so pressing
// further than row 7 adds nothing.
const game::EngineTorqueTable second_torque_table{{
    {75, -10, -30, -30, -40, -40, -40, -40, -40, -40, -40, -40},
    {75, 100, 1, -12, -29, -41, -40, -40, -40, -40, -40, -40},
    {75, 150, 60, 26, 12, -2, -18, -40, -40, -40, -40, -40},
    {75, 150, 94, 63, 53, 37, 13, -10, -40, -40, -40, -40},
    {75, 150, 94, 101, 94, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 94, 101, 94, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 94, 101, 150, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 150, 150, 150, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 150, 150, 150, 76, 44, 0, -40, -40, -40, -40},
    {75, 150, 150, 150, 150, 76, 44, 0, -40, -40, -40, -40},
}};

const std::array<game::CarBox, 12> car_boxes{{
    {5.75f, 6.5f, 3.0f, 2.0f},
    {6.29f, 6.58f, 2.9f, 2.0f},
    {6.05f, 6.65f, 2.9f, 2.0f},
    {6.25f, 5.75f, 3.0f, 2.0f},
    {6.44f, 6.64f, 3.0f, 2.0f},
    {6.25f, 6.75f, 3.0f, 2.0f},
    {5.75f, 6.0f, 3.0f, 2.0f},
    {6.7f, 6.97f, 2.8f, 2.0f},
    {6.25f, 6.0f, 3.0f, 2.0f},
    {6.75f, 7.0f, 3.0f, 2.0f},
    {6.5f, 6.5f, 3.0f, 2.0f},
    {6.25f, 5.5f, 3.0f, 2.0f},
}};

} // namespace tvl::cgm

namespace tvl::neov {

const game::CarModel car_model = game::neov_model();

// With an rpm_step of 1100 the peak of 637 lb ft is at column 8, 8800 rpm. Column 10, 11000 rpm,
// is negative in every row, and the last column gives -1280 whatever the accelerator.
const game::EngineTorqueTable engine_torque_table{{
    {48, 48, -172, -215, -268, -336, -419, -524, -655, -819, -1024, -1280},
    {53, 53, 54, 57, 61, -336, -419, -524, -655, -819, -1024, -1280},
    {59, 60, 61, 64, 69, 74, 74, 74, 80, 42, -1024, -1280},
    {68, 69, 70, 73, 79, 85, 85, 85, 91, 49, -15, -1280},
    {79, 80, 82, 85, 92, 99, 99, 99, 106, 57, -17, -1280},
    {95, 96, 98, 102, 110, 119, 119, 119, 127, 68, -20, -1280},
    {119, 120, 122, 128, 138, 149, 149, 149, 159, 85, -26, -1280},
    {158, 160, 163, 170, 184, 198, 198, 198, 212, 113, -34, -1280},
    {238, 240, 245, 255, 276, 298, 298, 298, 318, 170, -51, -1280},
    {475, 480, 490, 510, 552, 595, 595, 595, 637, 340, -102, -1280},
}};

const game::CarBox car_box{6.2f, 5.9f, 3.0f, 2.0f};

} // namespace tvl::neov
