// The camera's view of the viewed car.
#include "game/camera_base.hpp"

namespace tvl::game {

Vec3 camera_base_position{};
Matrix3 camera_base_orientation = identity_matrix3;

} // namespace tvl::game
