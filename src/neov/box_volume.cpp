// The oriented box test, its set-up from a placement and its axis conventions.
#include "neov/box_volume.hpp"

#include "game/shared_math.hpp"

#include <cmath>

namespace tvl::neov {

using game::Vec3;

namespace {

// Tests points against an oriented box, finds the nearest face and depth on request, and
// re-expresses a box in other axis conventions. init builds the box from a placement and leaves it
// to normalise to make the axis rows unit length and move their lengths into the scale. The flags
// then tell surface_at and to_world whether rotation or scaling can be skipped. init clears
// half_extents and offset, so a caller sets them afterwards, in the box's own unscaled units.
constexpr float unit_tolerance = 1e-5f;
// Stands for no candidate face: a real distance has to be below it, and surface_at returns false
// when it is still there at the end.
constexpr float no_face = 1e8f;

float& at(Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
float at(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

Vec3 times(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// A zero scale gets a zero inverse instead of infinity; surface_at turns such a box away before
// using the inverse.
float inverse_of(float s) { return s == 0.0f ? 0.0f : 1.0f / s; }

// new[i] = sign[i] x old[from[i]].
struct SignedPermutation {
  std::array<int, 3> from;
  std::array<float, 3> sign;
};

// Null means that convert leaves the box as it is, either because the conventions match or because
// no table leads to the target. For example, world (1, 2, 3) becomes (3, 1, -2) in the car
// convention, and car_to_world brings it back.
const SignedPermutation* permutation_for(std::int32_t source, std::int32_t target) {
  static constexpr SignedPermutation world_to_car{{2, 0, 1}, {1.0f, 1.0f, -1.0f}};
  static constexpr SignedPermutation car_to_world{{1, 2, 0}, {1.0f, -1.0f, 1.0f}};
  static constexpr SignedPermutation file_to_world{{0, 2, 1}, {1.0f, 1.0f, 1.0f}};
  static constexpr SignedPermutation file_to_car{{2, 1, 0}, {1.0f, -1.0f, 1.0f}};
  if (source == target) return nullptr;
  if (target == BoxVolume::world_convention) {
    if (source == BoxVolume::car_convention) return &car_to_world;
    if (source == BoxVolume::file_convention) return &file_to_world;
  } else if (target == BoxVolume::car_convention) {
    if (source == BoxVolume::world_convention) return &world_to_car;
    if (source == BoxVolume::file_convention) return &file_to_car;
  }
  return nullptr;
}

// Half extents and scales are moved without signs because they are sizes: a negative half extent
// would make surface_at refuse points that lie inside.
Vec3 permuted(const SignedPermutation& p, Vec3 v, bool with_signs) {
  Vec3 out;
  for (int i = 0; i < 3; ++i) at(out, i) = at(v, p.from[i]) * (with_signs ? p.sign[i] : 1.0f);
  return out;
}

} // namespace

void BoxVolume::init(const BoxTransform* transform, std::int32_t convention) {
  *this = BoxVolume{};
  tag = convention;
  // The default flags already hold identity_axes and the scale is 1, so this box needs no
  // normalise.
  if (transform == nullptr) {
    axes = {Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}};
    return;
  }
  const game::Matrix3& r = transform->rows;
  axes = {Vec3{r[0], r[1], r[2]}, Vec3{r[3], r[4], r[5]}, Vec3{r[6], r[7], r[8]}};
  centre = transform->position;
  // With the scaled bit clear, normalise takes the row lengths as the whole scale; it sets the
  // identity bit itself if the rows call for it.
  flags = 0;
  normalise();
}

void BoxVolume::normalise() {
  const bool was_scaled = (flags & scaled) != 0;
  Vec3 lengths;
  bool unit = true;
  for (int i = 0; i < 3; ++i) {
    float length = game::normalise_vec3(axes[i]);
    // The old scale is multiplied in so that normalising twice loses nothing: unit rows with a
    // scale of 2 still give 2.
    if (was_scaled) length *= at(scale, i);
    // Rounding noise is snapped to exactly 1, because the unit tests here and in set_scale compare
    // exactly.
    if (std::fabs(length - 1.0f) <= unit_tolerance) length = 1.0f;
    unit = unit && length == 1.0f;
    at(lengths, i) = length;
  }
  if (unit) {
    flags &= ~scaled;
    scale = inverse_scale = {1.0f, 1.0f, 1.0f};
  } else {
    set_scale(lengths);
  }
  // Checked after the rows are unit length, so a placement that only scales still counts as having
  // identity axes.
  flags = axes_are_identity() ? flags | identity_axes : flags & ~identity_axes;
}

void BoxVolume::set_scale(Vec3 s) {
  scale = s;
  inverse_scale = {inverse_of(s.x), inverse_of(s.y), inverse_of(s.z)};
  const bool unit = s.x == 1.0f && s.y == 1.0f && s.z == 1.0f;
  flags = unit ? flags & ~scaled : flags | scaled;
}

bool BoxVolume::axes_are_identity() const {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const float expected = row == col ? 1.0f : 0.0f;
      // Written as a negated comparison so that a NaN component makes the axes count as not
      // identity.
      if (!(std::fabs(at(axes[row], col) - expected) <= unit_tolerance)) return false;
    }
  }
  return true;
}

bool BoxVolume::contains_point(Vec3 point) const {
  // With no outputs asked for, surface_at stops right after the extent test and skips the face
  // search.
  return surface_at(0.0f, point, nullptr, nullptr, nullptr);
}

bool BoxVolume::surface_at(float margin, Vec3 point, Vec3* local, Vec3* normal, float* depth) const {
  const Vec3 d = point - centre;
  Vec3 l = (flags & identity_axes) ? d : Vec3{dot(axes[0], d), dot(axes[1], d), dot(axes[2], d)};
  Vec3 m{margin, margin, margin};
  const bool scaling = scale_applies();
  if (scaling) {
    // A zero-length axis flattens the box to nothing along it; nothing lies inside such a box.
    if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) return false;
    l = times(l, inverse_scale);
    // The margin is given in world lengths, so it is divided by the scale as the point is: a
    // margin of 1 at scale 2 is 0.5 here.
    m = times(m, inverse_scale);
  }
  // Handed out before the offset is taken off, and written even when the extent test below fails.
  if (local != nullptr) *local = l;
  l = l - offset;
  for (int i = 0; i < 3; ++i) {
    const float reach = at(half_extents, i) + at(m, i);
    // Written so that a NaN coordinate counts as outside.
    if (!(at(l, i) >= -reach && at(l, i) <= reach)) return false;
  }
  if (normal == nullptr && depth == nullptr) return true;

  // A face of axis i is a candidate only while the point lies within the box on the other two.
  const auto others_within = [&](int i) {
    const auto within = [&](int k) { return std::fabs(at(l, k)) <= at(half_extents, k); };
    return within((i + 1) % 3) && within((i + 2) % 3);
  };
  float best = no_face;
  int face_axis = -1;
  bool positive_face = false;
  if (others_within(0)) {
    const float reach = half_extents.x + m.x;
    const float a = l.x + reach;
    float b = reach - l.x;
    if (!(b > 0.0f && b < no_face)) b = no_face;
    if (a > 0.0f && a < b) {
      best = a;
      positive_face = false;
    } else {
      best = b;
      positive_face = true;
    }
    face_axis = 0;
  }
  // A later face has to be strictly nearer, so ties keep the earlier one: in the middle of a cube
  // the positive x face wins.
  for (int i = 1; i < 3; ++i) {
    if (!others_within(i)) continue;
    const float reach = at(half_extents, i) + at(m, i);
    const float to_positive = reach - at(l, i);
    if (to_positive > 0.0f && to_positive < best) {
      best = to_positive;
      face_axis = i;
      positive_face = true;
    }
    const float to_negative = reach + at(l, i);
    if (to_negative > 0.0f && to_negative < best) {
      best = to_negative;
      face_axis = i;
      positive_face = false;
    }
  }
  if (best == no_face) return false;

  if (normal != nullptr) {
    *normal = positive_face ? axes[face_axis] * -1.0f : axes[face_axis];
  }
  if (depth != nullptr) {
    const float h = at(half_extents, face_axis);
    const float c = at(l, face_axis);
    // Measured from the face itself, not from the margin, and capped at the margin. With half
    // extent 2 and margin 0.5, a point at 1.8 gives 0.2, one at 2.3 gives -0.3 and one at 0.5
    // gives 0.5.
    float inside = positive_face ? h - c : c + h;
    inside = std::fmin(inside, at(m, face_axis));
    *depth = scaling ? inside * at(scale, face_axis) : inside;
  }
  return true;
}

// Scales first, while the components still lie along the box's axes, then sums the rows. The
// centre is not added, so the result is a direction or distance, not a position.
Vec3 BoxVolume::to_world(Vec3 v) const {
  if (scale_applies()) v = times(v, scale);
  if (flags & identity_axes) return v;
  return axes[0] * v.x + axes[1] * v.y + axes[2] * v.z;
}

void BoxVolume::convert(BoxVolume& out, std::int32_t convention) const {
  const SignedPermutation* p = permutation_for(tag, convention);
  out = *this;
  if (p == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Rows and columns are both permuted, since the box's own axes are renamed along with the
      // world's; the extents, offset and scale below follow the same order to stay matched to
      // their rows.
      at(out.axes[i], j) = p->sign[i] * p->sign[j] * at(axes[p->from[i]], p->from[j]);
    }
  }
  out.centre = permuted(*p, centre, true);
  out.offset = permuted(*p, offset, true);
  out.half_extents = permuted(*p, half_extents, false);
  out.scale = permuted(*p, scale, false);
  out.inverse_scale = permuted(*p, inverse_scale, false);
  out.tag = convention;
}

void BoxVolume::to_convention0() {
  if (tag == world_convention) return;
  // convert reads the axes while it writes out, so converting in place needs this copy as the
  // source.
  const BoxVolume source = *this;
  source.convert(*this, world_convention);
}

} // namespace tvl::neov
