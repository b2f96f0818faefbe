// The newer game's oriented box: collision objects, dynamic-object triggers and sound zones test
// points against it, in one of three axis conventions.
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstdint>

namespace tvl::neov {

// A 48-byte placement as the files store it: three rows, then the position.
struct BoxTransform {
  game::Matrix3 rows{};
  game::Vec3 position{};
};
static_assert(sizeof(BoxTransform) == 48);

struct BoxVolume {
  // Bit 0: the axes are the identity. Bit 1: the box is scaled; the scale applies only while bit 2
  // is clear (a box that takes its scale from a scaled object sets bit 2).
  static constexpr std::uint32_t identity_axes = 0x1;
  static constexpr std::uint32_t scaled = 0x2;
  static constexpr std::uint32_t scale_not_applied = 0x4;

  // Axis conventions of `tag`.
  static constexpr std::int32_t world_convention = 0;
  // World x, y, z become z, x, -y: the collision world's.
  static constexpr std::int32_t car_convention = 1;
  // The dobs.rom file's: the world's with y and z swapped.
  static constexpr std::int32_t file_convention = 2;

  // Unit axis rows in world space.
  std::array<game::Vec3, 3> axes{};
  game::Vec3 centre{};
  game::Vec3 half_extents{};
  // Subtracted from the local coordinates before the extent test.
  game::Vec3 offset{};
  game::Vec3 scale{1.0f, 1.0f, 1.0f};
  game::Vec3 inverse_scale{1.0f, 1.0f, 1.0f};
  std::uint32_t flags = identity_axes;
  std::int32_t tag = 0;

  // Everything cleared; then the transform's rows and position, normalised, or the identity at
  // the origin without one.
  void init(const BoxTransform* transform, std::int32_t convention);
  // Scales the axis rows to unit length, folding their lengths into the box scale.
  void normalise();
  // Sets the scale (and its inverse) and the scaled bit when any component differs from 1.
  void set_scale(game::Vec3 s);
  bool axes_are_identity() const;
  bool scale_applies() const { return (flags & (scaled | scale_not_applied)) == scaled; }

  bool contains_point(game::Vec3 point) const;
  // The box test with a margin around every face. With a normal or depth wanted it also finds the
  // nearest face: the normal points into the box, the depth is positive inside past the face and
  // negative in the margin band; false when no face qualifies.
  bool surface_at(float margin, game::Vec3 point, game::Vec3* local, game::Vec3* normal, float* depth) const;
  // A vector of the box's local space in world space.
  game::Vec3 to_world(game::Vec3 local) const;

  // This box expressed in convention 0 or 1, written to `out`; other tags or targets copy as is.
  void convert(BoxVolume& out, std::int32_t convention) const;
  void to_convention0();
};

} // namespace tvl::neov
