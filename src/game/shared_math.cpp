// The float toolkit both games share.
#include "game/shared_math.hpp"

#include "game/car_records.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

namespace {

// Turns rows a and b of a matrix whose rows are `stride` floats apart:
// b := c b + s a, a := c a - s b (old b).
void rotate_row_pair(float* m, std::size_t stride, std::size_t a, std::size_t b, float angle) {
  // Small turns are dropped, not saved up: repeated steps of 0.001 leave the matrix unchanged.
  if (std::fabs(angle) <= 0.001f) return;
  const float s = std::sin(angle), c = std::cos(angle);
  for (std::size_t k = 0; k < 3; ++k) {
    // Both old values are read first because each new row needs the two. A quarter turn of a = (1,
    // 0, 0), b = (0, 1, 0) gives b = (1, 0, 0), a = (0, -1, 0).
    const float ra = m[a * stride + k];
    const float rb = m[b * stride + k];
    m[b * stride + k] = c * rb + s * ra;
    m[a * stride + k] = c * ra - s * rb;
  }
}

// v must be nonzero, since its length is the divisor; normalise_vec3 accepts zero.
Vec3 normalised(Vec3 v) {
  const float length = std::sqrt(dot(v, v));
  return v * (1.0f / length);
}

} // namespace

void rotate_matrix3_y(Matrix3& m, float angle) { rotate_row_pair(m.data(), 3, 0, 2, angle); }
void rotate_matrix3_x(Matrix3& m, float angle) { rotate_row_pair(m.data(), 3, 1, 2, angle); }
void rotate_matrix3_z(Matrix3& m, float angle) { rotate_row_pair(m.data(), 3, 0, 1, angle); }
// The stride of four passes over each row's fourth float, which keeps its value.
void rotate_matrix4_y(std::span<float, 12> m, float angle) { rotate_row_pair(m.data(), 4, 0, 2, angle); }
void rotate_matrix4_x(std::span<float, 12> m, float angle) { rotate_row_pair(m.data(), 4, 1, 2, angle); }
void rotate_matrix4_z(std::span<float, 12> m, float angle) { rotate_row_pair(m.data(), 4, 0, 1, angle); }

void basis_from_forward(Matrix3& out, Vec3 direction) {
  const Vec3 n = normalised(direction);
  const float horizontal = std::sqrt(n.x * n.x + n.z * n.z);
  // Near the vertical the horizontal part is too short to divide by, so a fixed side stands in. It
  // need not be perpendicular to n, which is why right is recomputed from up and n. Direction (0,
  // 0, 1) gives the identity.
  const Vec3 side = horizontal > 0.1f ? Vec3{n.z, 0.0f, -n.x} * (1.0f / horizontal) : Vec3{1.0f, 0.0f, 0.0f};
  const Vec3 up = cross(n, side);
  const Vec3 right = cross(up, n);
  out = {right.x, right.y, right.z, up.x, up.y, up.z, n.x, n.y, n.z};
}

// The first argument lands in element 3, while quaternion_to_matrix takes element 0 as the scalar
// part.
void make_quaternion(Quaternion& out, float a, float b, float c, float d) { out = {b, c, d, a}; }

void quaternion_to_matrix(const Quaternion& q, Matrix3& out) {
  const float q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  const float n = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
  if (n == 0.0f) {
    out = {};
    return;
  }
  // Entries are quadratic in q, so dividing by the squared norm cancels its scale without a square
  // root: (2, 0, 0, 0) gives the identity.
  const float s = 1.0f / n;
  out = {(q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3) * s,
         2.0f * (q1 * q2 - q0 * q3) * s,
         2.0f * (q1 * q3 + q0 * q2) * s,
         2.0f * (q1 * q2 + q0 * q3) * s,
         (q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3) * s,
         2.0f * (q2 * q3 - q0 * q1) * s,
         2.0f * (q1 * q3 - q0 * q2) * s,
         2.0f * (q2 * q3 + q0 * q1) * s,
         (q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3) * s};
}

// The result is the quaternion times four times one of its components. The branches pick that
// component so that the sum starting with 1.0f is at least 1 for a rotation matrix and the result
// cannot vanish. The identity gives (4, 0, 0, 0).
void matrix_to_quaternion(const Matrix3& m, Quaternion& out) {
  const float m00 = m[0], m01 = m[1], m02 = m[2];
  const float m10 = m[3], m11 = m[4], m12 = m[5];
  const float m20 = m[6], m21 = m[7], m22 = m[8];
  if (m00 >= 0.0f) {
    if (m11 + m22 >= 0.0f) {
      out = {1.0f + m00 + m11 + m22, m21 - m12, m02 - m20, m10 - m01};
    } else {
      out = {m21 - m12, 1.0f + m00 - m11 - m22, m10 + m01, m02 + m20};
    }
  } else if (m11 - m22 >= 0.0f) {
    out = {m02 - m20, m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12};
  } else {
    out = {m10 - m01, m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22};
  }
}

void quaternion_same_hemisphere(const Quaternion& p, Quaternion& q) {
  float along = 0.0f, against = 0.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    along += std::fabs(p[i] + q[i]);
    against += std::fabs(p[i] - q[i]);
  }
  // q and -q are the same rotation, so the flip changes only which way a later blend goes. A tie
  // leaves q alone.
  if (against > along) {
    for (float& c : q) c = -c;
  }
}

void quaternion_step(const Quaternion& from, const Quaternion& to, float elapsed_ms, Quaternion& out) {
  // elapsed_ms is not clamped: 375 gives the midpoint, 750 gives to, and more overshoots.
  for (std::size_t i = 0; i < 4; ++i) out[i] = from[i] + (to[i] - from[i]) * elapsed_ms / 750.0f;
}

void interpolate_by_range(Vec3 a, Vec3 b, float lo, float hi, float value, Vec3& out) {
  const float t = hi == lo ? 0.0f : (value - lo) / (hi - lo);
  out = a + (b - a) * t;
}

void to_local_frame(Vec3& out, Vec3 origin, const Matrix3& m, Vec3 point) {
  const Vec3 d = point - origin;
  // This multiplies by the transpose, which undoes a rotation m.
  out = {d.x * m[0] + d.y * m[3] + d.z * m[6], d.x * m[1] + d.y * m[4] + d.z * m[7],
         d.x * m[2] + d.y * m[5] + d.z * m[8]};
}

float normalise_vec3(Vec3& v) {
  const float squared = dot(v, v);
  // The negated test also catches NaN.
  if (!(squared > 0.0f)) return 0.0f;
  const float length = std::sqrt(squared);
  v = v * (1.0f / length);
  return length;
}

float squared_distance_to_car(std::size_t car, float z, float x, float y) {
  const Vec3 c = car_race_records.at(car).position;
  // The flip means a car at y = 5 matches a point at y = -5.
  const float dx = c.x - x, dy = -c.y - y, dz = c.z - z;
  return dx * dx + dy * dy + dz * dz;
}

float exp_or_zero(float x) { return x < -50.0f ? 0.0f : std::exp(x); }

void pack_rgba8(std::uint32_t& out, float r, float g, float b, float a) {
  const auto channel = [](float v) {
    // lround takes halves away from zero, so 0.5 becomes 127.5 and then 128.
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  out = channel(r) | channel(g) << 8 | channel(b) << 16 | channel(a) << 24;
}

void unpack_rgba8(std::uint32_t packed, float& r, float& g, float& b, float& a) {
  // This is 1/255 rounded; the rounding in pack_rgba8 restores the same byte.
  constexpr float scale = 0.003921569f;
  r = static_cast<float>(packed & 0xFF) * scale;
  g = static_cast<float>(packed >> 8 & 0xFF) * scale;
  b = static_cast<float>(packed >> 16 & 0xFF) * scale;
  a = static_cast<float>(packed >> 24 & 0xFF) * scale;
}

} // namespace tvl::game
