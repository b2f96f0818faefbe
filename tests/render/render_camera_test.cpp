// Camera, projection and view-state maths against worked values.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/app_globals.hpp"
#include "render/render_camera.hpp"
#include "render/view_state.hpp"

namespace tvl {
namespace {

// Checks how the view state and the render camera derive angles, scales and matrices from a screen
// size, a field of view and the game's camera matrix. Each parameter row pairs a screen size with
// its expected angle, tangent and scales. The functions under test read and write globals such as
// game::screen_size, view_state and active_game, so a test sets the ones it depends on before the
// call.
struct ResetCase {
  float width;
  float height;
  float horizontal_fov;
  float tan_half_horizontal;
  float scale_x;
  float scale_y;
};

class ViewResetTest : public testing::TestWithParam<ResetCase> {};

TEST_P(ViewResetTest, HorizontalAngleFollowsAspect) {
  const ResetCase c = GetParam();
  game::screen_size = {c.width, c.height};
  // Spoiled on purpose: the reset has to bring back the identity matrix and an ambient level of
  // 0.5.
  view_state.view_matrix[3] = 5.0f;
  view_state.ambient_level = 0.1f;
  reset_view_projection();

  // The vertical angle is fixed and the horizontal one follows the aspect. At 640x480 the tangent
  // is 0.31066 * 4 / 3 = 0.414214, the tangent of 22.5 degrees, so the full angle is 45 degrees or
  // 0.785398.
  EXPECT_NEAR(view_state.horizontal_fov, c.horizontal_fov, 1e-6);
  EXPECT_NEAR(view_state.tan_half_horizontal_fov, c.tan_half_horizontal, 1e-6);
  // Looser than the tangent's own check, because inverting multiplies the rounding error of the
  // table value by 1 / tan squared, about 5.8 at 4:3.
  EXPECT_NEAR(view_state.inv_tan_half_horizontal_fov, 1.0f / c.tan_half_horizontal, 1e-5);
  EXPECT_NEAR(view_state.cos_half_horizontal_fov, std::cos(c.horizontal_fov * 0.5f), 1e-6);
  // A scale is half the screen size over the half-angle tangent: 320 / 0.414214 = 772.548. Both
  // axes agree because the pixels are square.
  EXPECT_NEAR(view_state.projection_scale_x, c.scale_x, 2e-3);
  EXPECT_NEAR(view_state.projection_scale_y, c.scale_y, 2e-3);
  EXPECT_FLOAT_EQ(view_state.vertical_fov, 0.60241574f);
  EXPECT_FLOAT_EQ(view_state.tan_half_vertical_fov, 0.31066021f);
  EXPECT_FLOAT_EQ(view_state.inv_tan_half_vertical_fov, 3.2189510f);
  EXPECT_FLOAT_EQ(view_state.cos_half_vertical_fov, 0.95497882f);
  EXPECT_FLOAT_EQ(view_state.half_screen_width, c.width * 0.5f);
  EXPECT_FLOAT_EQ(view_state.half_screen_height, c.height * 0.5f);
  EXPECT_EQ(view_state.near_plane, 1.0f);
  EXPECT_EQ(view_state.far_plane, 16776960.0f);
  EXPECT_EQ(view_state.view_matrix, identity_matrix);
  EXPECT_EQ(view_state.ambient_level, 0.5f);
}

// Two 4:3 and two 16:9 sizes: the angle is the same within a pair and only the scales grow with
// the resolution.
INSTANTIATE_TEST_SUITE_P(ScreenSizes, ViewResetTest,
                         testing::Values(ResetCase{640, 480, 0.785398f, 0.414214f, 772.548f, 772.548f},
                                         ResetCase{1024, 768, 0.785398f, 0.414214f, 1236.077f, 1236.077f},
                                         ResetCase{1280, 720, 1.009191f, 0.552285f, 1158.822f, 1158.822f},
                                         ResetCase{1920, 1080, 1.009191f, 0.552285f, 1738.233f, 1738.233f}),
                         [](const testing::TestParamInfo<ResetCase>& info) {
                           // Test names may not contain a dot, which to_string would print for a
                           // float, so the sizes are cast to int.
                           return std::to_string(static_cast<int>(info.param.width)) + "x" +
                                  std::to_string(static_cast<int>(info.param.height));
                         });

TEST(ViewState, SetFovDerivesTangentsCosinesAndScales) {
  game::screen_size = {800.0f, 600.0f};
  reset_view_projection();
  // Values other than the reset's 1.0 and 0.5, so that a set_view_fov which restored the defaults
  // would be noticed.
  view_state.near_plane = 2.0f;
  view_state.ambient_level = 0.3f;
  set_view_fov(1.2f, 0.9f);

  EXPECT_FLOAT_EQ(view_state.horizontal_fov, 1.2f);
  EXPECT_FLOAT_EQ(view_state.vertical_fov, 0.9f);
  EXPECT_NEAR(view_state.tan_half_horizontal_fov, std::tan(0.6), 1e-6);
  EXPECT_NEAR(view_state.tan_half_vertical_fov, std::tan(0.45), 1e-6);
  EXPECT_NEAR(view_state.cos_half_vertical_fov, std::cos(0.45), 1e-6);
  EXPECT_NEAR(view_state.inv_tan_half_vertical_fov, 1.0 / std::tan(0.45), 1e-5);
  // The two angles need not match the screen's aspect, so the scales may differ: about 584.7
  // across and 621.0 down here.
  EXPECT_NEAR(view_state.projection_scale_x, 400.0 / std::tan(0.6), 1e-3);
  EXPECT_NEAR(view_state.projection_scale_y, 300.0 / std::tan(0.45), 1e-3);
  // Planes and ambient stay as they were.
  EXPECT_EQ(view_state.near_plane, 2.0f);
  EXPECT_EQ(view_state.ambient_level, 0.3f);
}

TEST(ViewState, ClearColourIgnoresAlphaAndDimAmbient) {
  // Red is the lowest byte: 0x40 is 64, 0x80 is 128 for green and 0xFF is 255 for blue. The second
  // call changes just the top byte.
  set_clear_color(0x00FF8040u);
  EXPECT_FLOAT_EQ(clear_color.red, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(clear_color.green, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(clear_color.blue, 1.0f);
  set_clear_color(0xFFFF8040u);
  EXPECT_FLOAT_EQ(clear_color.red, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(clear_color.blue, 1.0f);

  set_dim_ambient_light();
  EXPECT_EQ(view_state.ambient_level, 0.3f);
}

TEST(RenderCamera, PerspectiveMatchesWorkedValues) {
  RenderCamera camera(2.0f);
  const float near_plane = 1.0f;
  const float far_plane = 16776960.0f;
  camera.set_perspective(0.6024157f, 4.0f / 3.0f, near_plane, far_plane);
  const Matrix4& p = camera.projection;
  EXPECT_NEAR(p[5], 3.218951f, 1e-5);
  // The vertical scale 3.218951 divided by the aspect 4 / 3.
  EXPECT_NEAR(p[0], 2.414214f, 1e-5);
  EXPECT_FLOAT_EQ(p[10], far_plane / (far_plane - near_plane));
  EXPECT_EQ(p[11], 1.0f);
  EXPECT_FLOAT_EQ(p[14], -(near_plane * far_plane) / (far_plane - near_plane));
  // The eleven elements not checked above.
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) {
    EXPECT_EQ(p[i], 0.0f) << i;
  }

  // Row vector (0, 0, z, 1) x P: depth 0 at the near plane and 1 at the far plane, w = z.
  const auto depth = [&](double z) { return (z * p[10] + p[14]) / z; };
  // The far plane is so distant that depth is close to 1 - 1 / z: half the range is used up by z =
  // 2.
  EXPECT_NEAR(depth(near_plane), 0.0, 1e-6);
  EXPECT_NEAR(depth(far_plane), 1.0, 1e-6);
}

TEST(RenderCamera, DrawDistanceScale) {
  RenderCamera camera(2.0f);
  EXPECT_EQ(camera.draw_distance_scale, 2.0f);
  EXPECT_EQ(camera.inv_draw_distance_scale, 0.5f);
  // Powers of two have exact inverses, so these can be compared without a tolerance. The setter
  // must refresh both stored inverses.
  EXPECT_EQ(camera.inv_draw_distance_scale_sq, 0.25f);
  camera.set_draw_distance_scale(4.0f);
  EXPECT_EQ(camera.inv_draw_distance_scale, 0.25f);
  EXPECT_EQ(camera.inv_draw_distance_scale_sq, 0.0625f);
  EXPECT_EQ(camera.projection, identity_matrix);
  EXPECT_EQ(camera.view, identity_matrix);
  EXPECT_EQ(camera.camera, identity_matrix);
  EXPECT_EQ(camera.heading_cos, 0.0f);
  EXPECT_EQ(camera.heading_neg_sin, 0.0f);
}

TEST(RenderCamera, HeadingOnlyWrittenWhileOlderGameRuns) {
  RenderCamera camera(1.0f);
  // Forward axis (row 2) turned 30 degrees: (sin 30, 0, cos 30).
  const float s = 0.5f;
  const float c = std::sqrt(3.0f) * 0.5f;
  // Rows are the axes and the last row is the position, so -s is element 2 and s is element 8.
  game::camera_matrix.matrix = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 10, 20, 30, 1};
  view_state.view_matrix = identity_matrix;
  view_state.view_matrix[12] = 7.0f;

  active_game = 1;
  camera.update_from_game();
  EXPECT_NEAR(camera.heading_cos, c, 1e-6);
  EXPECT_NEAR(camera.heading_neg_sin, -s, 1e-6);
  EXPECT_EQ(camera.camera, game::camera_matrix.matrix);
  // The 7 comes from view_state; a view worked out from the camera matrix would not carry it, as
  // that matrix has 10 there.
  EXPECT_EQ(camera.view[12], 7.0f);

  // The newer game keeps the heading last written by the older one.
  game::camera_matrix.matrix = identity_matrix;
  // An identity camera would give a heading of 1 and 0, so the old values show that nothing was
  // written, while the camera matrix itself is still copied.
  active_game = 2;
  camera.update_from_game();
  EXPECT_NEAR(camera.heading_cos, c, 1e-6);
  EXPECT_NEAR(camera.heading_neg_sin, -s, 1e-6);
  EXPECT_EQ(camera.camera, identity_matrix);
  // Put back because later tests in the process share this global.
  active_game = 0;
}

} // namespace
} // namespace tvl
