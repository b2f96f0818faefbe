// The older game's race camera: the view chosen by the view buttons (at random in a demo race)
// with their lamps, then the camera placed for that view relative to the viewed car: the in-car
// eye point, the bump of compressed wheels and the shared camera modes.
#pragma once

#include <cstdint>

namespace tvl {
class InputManager;
}

namespace tvl::cgm {

// Main thread.
// When a demo race may change its view next (ms).
extern std::int32_t demo_camera_next;
// When view 3 went down (ms, 0 not held) and whether it went down this frame.
extern std::int32_t view3_held_since;
extern std::uint8_t view3_newly_held;

void select_camera_mode(const InputManager& input);
void update_camera();

} // namespace tvl::cgm
