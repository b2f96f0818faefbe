// The game camera: view matrix, field of view, screen mapping, basis and the camera modes.
#include <gtest/gtest.h>

#include <cmath>

#include "game/camera_base.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/drone_paths.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "render/view_state.hpp"

namespace tvl::game {
namespace {

// Radians in one degree: multiply by it to get radians, divide by it to read an angle back in
// degrees.
constexpr float degrees = 0.017453292f;

void expect_vec(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The length is the divisor, so v must not be the zero vector.
Vec3 unit(Vec3 v) { return v * (1.0f / std::sqrt(dot(v, v))); }

// The camera code works on global state, so it is put back both before and after each test. State
// outside restore(), such as object_tree, camera_path and road_shake, has to be reset by the test
// that uses it.
class CameraControlTest : public ::testing::Test {
protected:
  void SetUp() override { restore(); }
  void TearDown() override { restore(); }
  static void restore() {
    screen_size = {640.0f, 480.0f};
    camera_matrix = {};
    view_state = {};
    car_race_records = {};
    car_sim_records = {};
    viewed_car = 0;
    demo_race = 0;
    chase = {};
    swoop = {};
    camera_mode = camera_chase;
    camera_position = {};
    camera_orientation = identity_matrix3;
    camera_base_position = {};
    camera_base_orientation = identity_matrix3;
    display_frames_per_arcade_frame = 1.0;
    millisecond_clock = 65536;
  }
};

TEST_F(CameraControlTest, ViewIsTheInverseOfTheCamera) {
  set_camera(Vec3{1, 2, 3}, identity_matrix3);
  update_view_from_camera();
  const Matrix4& v = view_state.view_matrix;
  // With no rotation the inverse is just the negated position, held in elements 12 to 14.
  EXPECT_EQ((std::array<float, 4>{v[12], v[13], v[14], v[15]}), (std::array<float, 4>{-1, -2, -3, 1}));

  // A camera turned a quarter about y at (5, 0, 0): the world origin lies 5 units to its side.
  set_camera(Vec3{5, 0, 0}, Matrix3{0, 0, -1, 0, 1, 0, 1, 0, 0});
  build_view_matrix();
  // v and w refer to the same global matrix, so the checks on v have to come before the second
  // build.
  const Matrix4& w = view_state.view_matrix;
  const float origin[3] = {w[12], w[13], w[14]};
  EXPECT_FLOAT_EQ(origin[0], 0.0f);
  // View z of the origin is minus the camera position along its forward row: -(5, 0, 0) . (1, 0,
  // 0) = -5.
  EXPECT_FLOAT_EQ(origin[2], -5.0f);
  // The camera's forward axis (+x in the world) maps to view z.
  EXPECT_FLOAT_EQ(1 * w[2] + 0 * w[6] + 0 * w[10], 1.0f);
}

TEST_F(CameraControlTest, FieldOfViewFollowsTheWindow) {
  float h = 0.0f;
  float v = 0.0f;
  fov_angles(h, v, 90.0f * degrees);
  EXPECT_NEAR(h / degrees, 90.0f, 1e-3f);
  // At 4:3 the vertical angle is 2 * atan(tan(45 deg) * 480 / 640) = 73.74 degrees.
  EXPECT_NEAR(v / degrees, 73.7398f, 1e-3f);
  screen_size = {1280.0f, 720.0f};
  fov_angles(h, v, 90.0f * degrees);
  // A wider window keeps the vertical angle and opens the horizontal one: 2 * atan(0.75 * 1280 /
  // 720) is about 106 degrees.
  EXPECT_NEAR(v / degrees, 73.7398f, 1e-3f);
  EXPECT_GT(h / degrees, 100.0f);

  set_camera_fov_degrees(90.0f);
  EXPECT_NEAR(view_state.horizontal_fov, h, 1e-6f);
  // A size change re-applies the stored angle; an unchanged or empty size does not.
  screen_size = {640.0f, 480.0f};
  // Zero serves as a marker: it is overwritten only if the refresh really applies the angle again.
  view_state.horizontal_fov = 0.0f;
  refresh_camera_fov();
  EXPECT_NEAR(view_state.horizontal_fov / degrees, 90.0f, 1e-3f);
  view_state.horizontal_fov = 0.0f;
  refresh_camera_fov();
  EXPECT_EQ(view_state.horizontal_fov, 0.0f);
  screen_size = {0.0f, 480.0f};
  refresh_camera_fov();
  EXPECT_EQ(view_state.horizontal_fov, 0.0f);
}

TEST_F(CameraControlTest, ProjectionUsesAMinimumDepthOfThree) {
  set_view_fov(90.0f * degrees, 73.7398f * degrees);
  set_camera(Vec3{0, 0, 0}, identity_matrix3);
  // The point lies at depth 1, so the division uses 3 instead, and the returned depth is 3 too.
  const ScreenPoint near = project_to_screen(Vec3{1, 1, 1});
  EXPECT_EQ(near.depth, 3.0f);
  EXPECT_EQ(near.x, static_cast<std::int16_t>(1.0f / 3.0f * view_state.projection_scale_x + 320.0f));
  // Screen y grows downwards, so the projected height is subtracted from the centre line at 240.
  EXPECT_EQ(near.y, static_cast<std::int16_t>(240.0f - 1.0f / 3.0f * view_state.projection_scale_y));
  const ScreenPoint far_side = project_to_screen(Vec3{1e9f, 0, 3});
  // The projected x is far beyond 16 bits and must stop at the largest value rather than wrap.
  EXPECT_EQ(far_side.x, 32767);
}

TEST_F(CameraControlTest, BasisFromDirection) {
  // The direction need not have unit length: (0, 0, 5) still gives the identity.
  const Matrix3 ahead = camera_basis_from_direction(Vec3{0, 0, 5});
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(ahead[i], identity_matrix3[i], 1e-6f) << i;
  // Straight up has no horizontal part to take a side axis from; world x is expected in its place.
  const Matrix3 up = camera_basis_from_direction(Vec3{0, 1, 0});
  expect_vec(matrix_row(up, 0), {1, 0, 0});
  expect_vec(matrix_row(up, 2), {0, 1, 0});
  const Matrix3 slant = camera_basis_from_direction(Vec3{1, -1, 1});
  EXPECT_NEAR(slant[1], 0.0f, 1e-6f); // the side axis stays level
  EXPECT_NEAR(dot(matrix_row(slant, 0), matrix_row(slant, 1)), 0.0f, 1e-6f);
}

TEST_F(CameraControlTest, ALookSteeplyUpOrDownKeepsTheCameraUprightAndTurnsSmoothly) {
  // A camera passing over the car it aims at (the flyby, a camera high above) looks nearly
  // straight down, from every side in turn: its up axis keeps pointing up and turns with the
  // heading, never rolling over from one frame to the next.
  for (const float heading : {0.0f, 0.5f, 1.6f, 3.1f, 3.3f, 4.7f, 6.0f}) {
    // Starts at zero for each heading, so the first tilt, 0.3, only records a side axis and is not
    // compared.
    Vec3 previous_side{};
    for (const float tilt : {0.3f, 0.15f, 0.11f, 0.09f, 0.05f, 0.01f, 0.001f}) {
      for (const float vertical : {-1.0f, 1.0f}) {
        // The heading turns from +z towards +x; a smaller tilt brings the direction closer to
        // vertical.
        const Vec3 d{tilt * std::sin(heading), vertical, tilt * std::cos(heading)};
        const Matrix3 m = camera_basis_from_direction(d);
        const Vec3 side = matrix_row(m, 0), up = matrix_row(m, 1);
        EXPECT_GT(up.y, 0.0f) << "heading " << heading << " tilt " << tilt << " vertical " << vertical;
        EXPECT_NEAR(dot(side, up), 0.0f, 1e-5f);
        EXPECT_NEAR(length(side), 1.0f, 1e-5f);
        // Only the downward looks are chained together, so the upward ones in between do not
        // disturb the comparison. A dot product above 0.99 allows a turn of about 8 degrees
        // between tilts.
        if (vertical < 0.0f) {
          if (tilt < 0.3f)
            EXPECT_GT(dot(side, previous_side), 0.99f) << "heading " << heading << " tilt " << tilt;
          previous_side = side;
        }
      }
    }
  }
}

TEST_F(CameraControlTest, ChaseFactorsBySpeed) {
  set_chase_camera_defaults();
  EXPECT_EQ(chase.distance, 16.0f);
  CarRaceRecord& car = car_race_records[0];
  car.orientation = identity_matrix3;
  // factor scales both the distance and the height of the camera; smoothing is the share of the
  // old back direction that is kept. It falls in a straight line from 0.8 at rest to 0.2 at speed
  // 140 and stays there: at 100 it is 0.8 - 0.6 * 100 / 140, about 0.37.
  struct Case {
    float speed;
    float factor;
    float smoothing;
  };
  // The first update after the defaults does not smooth at all.
  const Case cases[] = {{0, 1.0f, 0.0f},
                        {0, 1.0f, 0.8f},
                        {100, 1.125f, 0.8f - 0.6f * 100 / 140},
                        {120, 1.125f, 0.8f - 0.6f * 120 / 140},
                        {140, 1.125f, 0.2f},
                        {300, 1.125f, 0.2f}};
  for (const Case& c : cases) {
    car.velocity = {0, 0, c.speed};
    // The last back direction points sideways; the new one straight behind the car.
    chase.back = {1, 0, 0};
    chase.up = {0, 1, 0};
    chase.direction_blend = 1.0f;
    chase.up_blend = 0.0f;
    // Set to the present clock so that no time has passed when the update runs.
    chase.last_clock = static_cast<std::uint32_t>(millisecond_clock.load());
    update_camera_chase();
    // The old direction (1, 0, 0) and the new one (0, 0, -1) are mixed by weight and made unit
    // length again: smoothing 0.2 gives about (0.243, 0, -0.970).
    const Vec3 back = unit(Vec3{c.smoothing, 0, -(1.0f - c.smoothing)});
    // The offset is 16 back and 6 up, times the factor. Its length is sqrt(292), about 17.09, at
    // rest and 19.22 at factor 1.125.
    const Vec3 expected = unit(back * (16.0f * c.factor) + Vec3{0, 6.0f * c.factor, 0}) *
                          (std::sqrt(16.0f * 16.0f + 6.0f * 6.0f) * c.factor);
    expect_vec(camera_position, expected, 1e-3f);
    // The update clears the flag set with the defaults, which is why only the first case has
    // smoothing 0.
    EXPECT_FALSE(chase.just_set);
  }
  // The camera looks at the car.
  expect_vec(matrix_row(camera_orientation, 2), unit(camera_position * -1.0f));
  EXPECT_NEAR(matrix_row(camera_orientation, 0).y, 0.0f, 1e-6f);

  // A demo race raises the default height from 6 to 18.
  demo_race = 1;
  set_chase_camera_defaults();
  EXPECT_EQ(chase.height, 18.0f);
}

TEST_F(CameraControlTest, SwoopLegsAndHandOver) {
  // At two display frames per arcade frame, the 60 and 20 updates expected below span 30 and 10
  // arcade frames.
  display_frames_per_arcade_frame = 2.0;
  enter_camera_swoop();
  EXPECT_EQ(camera_mode, camera_swoop);
  int first = 0;
  // The limit of 1000 ends the loop with a failed check if the leg never finishes.
  while (!swoop.second_leg && first < 1000) {
    update_camera_swoop();
    ++first;
  }
  // The update that starts the second leg also makes its first step.
  EXPECT_EQ(first - 1, 60);
  // Starts at 1 because the last update of the loop above already made a step of this leg.
  int second = 1;
  while (camera_mode == camera_swoop && second < 1000) {
    update_camera_swoop();
    ++second;
  }
  // The update that hands over to the chase camera is counted as well, hence the minus one.
  EXPECT_EQ(second - 1, 20);
  EXPECT_EQ(camera_mode, camera_chase);
}

TEST_F(CameraControlTest, CarBodiesAndPathKeys) {
  object_tree.reset();
  const std::int32_t viewed = object_tree.create_node_identity(no_asset, -1, 0);
  const std::int32_t other = object_tree.create_node_identity(no_asset, -1, 0);
  const std::int32_t idle = object_tree.create_node_identity(no_asset, -1, 0);
  car_race_records[0].body_node = viewed;
  car_race_records[1].body_node = other;
  car_race_records[2].body_node = idle;
  // The third car stays inactive, so its body node must keep the matrix it was created with.
  car_sim_records[0].active = car_sim_records[1].active = 1;
  car_race_records[1].position = {7, 8, 9};
  // This rotation differs from its transpose, so the check below can tell the two apart: the
  // node's first row (0, 0, 1) is elements 0, 3 and 6 of the record.
  car_race_records[1].orientation = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  camera_base_position = {1, 2, 3};
  place_viewed_car_body();
  place_other_car_bodies();
  // The viewed car's body takes its place from camera_base_position, not from its race record,
  // whose position is still zero.
  EXPECT_EQ(object_tree.node(viewed).matrix[13], 2.0f);
  const Matrix4& m = object_tree.node(other).matrix;
  EXPECT_EQ((std::array<float, 4>{m[0], m[1], m[2], m[14]}), (std::array<float, 4>{0, 0, 1, 9}));
  EXPECT_EQ(object_tree.node(idle).matrix[15], 1.0f);
  EXPECT_EQ(object_tree.node(idle).matrix[12], 0.0f);

  display_frames_per_arcade_frame = 1.0;
  camera_path = {};
  step_camera_path();
  EXPECT_EQ(camera_matrix.matrix[12], 14.14f);
  camera_path.restart = true;
  for (int i = 0; i < 10; ++i) step_camera_path();
  // Ten steps after a restart the path is halfway between the first two keys: (14.14 - 37.87) / 2
  // = -11.865.
  EXPECT_NEAR(camera_matrix.matrix[12], (14.14f + -37.87f) / 2, 1e-3f);
  for (int i = 0; i < 11; ++i) step_camera_path();
  EXPECT_EQ(camera_path.current_key, 1);
  EXPECT_EQ(camera_matrix.matrix[12], -37.87f);
}

TEST_F(CameraControlTest, TheSwayCameraFollowsTheViewedCarsForcesAndRoadShake) {
  // The extremes are clamped to 100000 in their direction, scaled and summed, then start again.
  CarSimRecord& sim = car_sim_records[0];
  // The limit applies to each component: x is cut from 250000 to 100000 while y keeps its 1000.
  sim.corner_force_max = {250000.0f, 1000.0f, 0.0f};
  sim.corner_force_min = {-20000.0f, -300000.0f, 0.0f};
  sim.collision_force_max = {5000.0f, 0.0f, 0.0f};
  sim.collision_force_min = {0.0f, -1000.0f, 0.0f};
  // Must run before the sway update, which uses the force published here: x is 85000 * 2e-5 = 1.7
  // and y is -100000 * 2e-5 = -2.0.
  publish_car_state(0);
  expect_vec(sway_force,
             Vec3{(100000.0f - 20000.0f + 5000.0f) * 2e-5f, (1000.0f - 100000.0f - 1000.0f) * 2e-5f, 0.0f});
  expect_vec(sim.corner_force_max, {});
  expect_vec(sim.collision_force_min, {});

  car_race_records[0].orientation = identity_matrix3;
  lateral_sway = {0.2f, -0.4f};
  vertical_sway = 0.5f;
  road_shake = 2.0f;
  camera_base_position = {};
  // The old sway keeps 0.85 of its value and the new force adds 0.15 of its own: x = 0.17 + 0.255
  // = 0.425, y = -0.34 - 0.3 = -0.64.
  const Vec2 lateral{0.85f * 0.2f + 0.15f * 1.7f, 0.85f * -0.4f + 0.15f * -2.0f};
  // Road shake pushes against the vertical sway: 0.175 - 0.08 = 0.095.
  const float vertical = 0.35f * 0.5f - 0.04f * 2.0f;
  update_camera_sway();
  EXPECT_NEAR(lateral_sway.x, lateral.x, 1e-5f);
  EXPECT_NEAR(lateral_sway.y, lateral.y, 1e-5f);
  EXPECT_NEAR(vertical_sway, vertical, 1e-5f);
  // The update uses up the force, so one published force is not applied twice.
  expect_vec(sway_force, {});
  // The car's side, up and forward axes carry the sway; the view sits 3 up.
  expect_vec(camera_base_position, Vec3{-lateral.y, vertical + 3.0f, -lateral.x});
  // The fixture does not restore this value, so it is cleared here for the tests that follow.
  road_shake = 0.0f;
}

TEST_F(CameraControlTest, RenderStateResetGivesTheDefaultView) {
  // Moves the camera away first, so that the identity matrix below can only come from the reset.
  set_camera(Vec3{4, 4, 4}, identity_matrix3);
  reset_render_state();
  // After the reset the node count stands at full capacity although there is no root.
  EXPECT_EQ(object_tree.node_count(), ObjectTree::capacity);
  EXPECT_EQ(object_tree.root, -1);
  EXPECT_EQ(camera_matrix.matrix, identity_matrix);
  EXPECT_EQ(camera_matrix.set, 1);
  // The horizontal angle equals the stored 45 degrees because the fixture's window is 4:3; a wider
  // one would give more.
  EXPECT_NEAR(view_state.horizontal_fov, 45.0f * degrees, 1e-5f);
  EXPECT_NEAR(stored_fov, 45.0f * degrees, 1e-6f);
  EXPECT_EQ(clear_color.red, 0.0f);
}

} // namespace
} // namespace tvl::game
