// The float toolkit both games share: single-axis rotations, bases, quaternions, points and
// frames, colour packing.
#pragma once

#include "game/vec3.hpp"

#include <cstdint>
#include <span>

namespace tvl::game {

// Single-axis rotations of a 3 x 3 matrix or of the first three rows of a node matrix (rows of
// four floats); each does nothing when |angle| <= 0.001.
void rotate_matrix3_y(Matrix3& m, float angle);
void rotate_matrix3_x(Matrix3& m, float angle);
void rotate_matrix3_z(Matrix3& m, float angle);
void rotate_matrix4_y(std::span<float, 12> m, float angle);
void rotate_matrix4_x(std::span<float, 12> m, float angle);
void rotate_matrix4_z(std::span<float, 12> m, float angle);

// Row 2 the normalised direction, row 1 = row 2 x side, row 0 = row 1 x row 2, the side taken from
// the direction's horizontal part ((1, 0, 0) when that is 0.1 long or shorter).
void basis_from_forward(Matrix3& out, Vec3 direction);

// Stores (b, c, d, a).
void make_quaternion(Quaternion& out, float a, float b, float c, float d);
// The rotation matrix of q divided by its squared norm (the zero matrix for a zero quaternion).
void quaternion_to_matrix(const Quaternion& q, Matrix3& out);
// An unnormalised quaternion of the rotation matrix.
void matrix_to_quaternion(const Matrix3& m, Quaternion& out);
// Negates q when it lies nearer -p than p.
void quaternion_same_hemisphere(const Quaternion& p, Quaternion& q);
// from + (to - from) x elapsed / 750, not normalised.
void quaternion_step(const Quaternion& from, const Quaternion& to, float elapsed_ms, Quaternion& out);

// A + (B - A) x (value - lo) / (hi - lo); A when hi equals lo.
void interpolate_by_range(Vec3 a, Vec3 b, float lo, float hi, float value, Vec3& out);
// The point relative to origin expressed along the matrix's columns.
void to_local_frame(Vec3& out, Vec3 origin, const Matrix3& m, Vec3 point);
// Scales v to unit length in place and returns its former length; a vector whose squared length is
// not above 0 is left as it is (0 returned).
float normalise_vec3(Vec3& v);
// Squared distance from (x, y, z) to the car's published position, its Y axis flipped.
float squared_distance_to_car(std::size_t car, float z, float x, float y);
// e^x, or 0 below -50.
float exp_or_zero(float x);

// Red in bits 0-7 up to alpha in bits 24-31; each channel clamped to 0..1 and rounded.
void pack_rgba8(std::uint32_t& out, float r, float g, float b, float a);
void unpack_rgba8(std::uint32_t packed, float& r, float& g, float& b, float& a);

} // namespace tvl::game
