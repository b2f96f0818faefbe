// The ground query the car physics asks and its plane stand-in.
#include "game/surface_query.hpp"

#include <cmath>

namespace tvl::game {

// Answers the physics' ground queries with a flat plane: wheels get a fixed contact frame and a
// depth, corners a force in the car's body axes. Normals point down, so a positive depth means
// below the surface.
const SurfaceQuery* surface_query = nullptr;

namespace {

constexpr float corner_spring = 200000.0f;
constexpr float corner_damping = 20000.0f;

// A frame whose third column is n and whose first column follows world x as closely as it can.
ContactFrame frame_for_normal(Vec3 n) {
  Vec3 x = Vec3{1.0f, 0.0f, 0.0f} - n * n.x;
  const float length = std::sqrt(dot(x, x));
  // When n lies along world x the projection vanishes and cannot be normalised; world y is then
  // perpendicular to n.
  x = length > 1e-6f ? x * (1.0f / length) : Vec3{0.0f, 1.0f, 0.0f};
  const Vec3 y = cross(n, x);
  ContactFrame frame;
  frame.matrix = {x.x, y.x, n.x, x.y, y.y, n.y, x.z, y.z, n.z};
  frame.refresh_fixed_point();
  return frame;
}

// Multiplies by the transpose, which undoes a rotation matrix.
Vec3 body_from_world(const Matrix3& m, Vec3 v) {
  return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
          m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

} // namespace

PlaneSurface::PlaneSurface(Vec3 point, Vec3 normal, std::int32_t kind)
    : point_(point), normal_(normal), frame_(frame_for_normal(normal)), kind_(kind) {}

PlaneSurface PlaneSurface::level(float z, std::int32_t kind) {
  return PlaneSurface({0.0f, 0.0f, z}, {0.0f, 0.0f, 1.0f}, kind);
}

PlaneSurface PlaneSurface::banked(float z, float bank, std::int32_t kind) {
  return PlaneSurface({0.0f, 0.0f, z}, {0.0f, std::sin(bank), std::cos(bank)}, kind);
}

WheelGround PlaneSurface::wheel(CarSimRecord&, std::size_t, Vec3 hub) const {
  WheelGround ground;
  ground.frame = frame_;
  ground.kind = kind_;
  ground.code = static_cast<std::int16_t>(kind_);
  ground.depth = dot(hub - point_, normal_);
  return ground;
}

CornerGround PlaneSurface::corner(CarSimRecord& car, std::size_t, Vec3 point, Vec3 point_velocity) const {
  CornerGround ground;
  ground.depth = dot(point - point_, normal_);
  if (ground.depth <= 0.0f) return ground;
  ground.kind = kind_;
  const float push = -(ground.depth * corner_spring + dot(point_velocity, normal_) * corner_damping);
  // The push may only act upward, against the downward normal. At rest 0.1 deep it is -20000;
  // leaving at speed 2 the damper would turn it into a pull of 20000, which fmin cuts to 0.
  ground.force = body_from_world(car.orientation.matrix, normal_ * std::fmin(push, 0.0f));
  return ground;
}

} // namespace tvl::game
