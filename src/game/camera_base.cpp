// The camera's view of the viewed car.
#include "game/camera_base.hpp"
#include "game/boot_reset.hpp"

namespace tvl::game {

Vec3 camera_base_position{};
Matrix3 camera_base_orientation = identity_matrix3;
const BootValues camera_base_boot_values{shared_boot_resets(), camera_base_position, camera_base_orientation};

} // namespace tvl::game
