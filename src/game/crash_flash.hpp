// The crash flash both games run in a car's first effect slot (set up by game::arm_crash_flash).
#pragma once

#include "game/car_effect_slot.hpp"

#include <cstdint>

namespace tvl::game {

// One call of the flash's callback at `now`: run 0 ends it and hides its object. Otherwise, once
// more than 40 ms have passed since the last frame, the next frame: `wreck` turns the car to its
// wreck at the seventh, `show_frame` gives the shown object frames 1 to 15, and the object hides
// after the sixteenth, ending the flash. An object index of 0 or less is no object.
void step_crash_flash(CarEffectSlot& slot, std::int32_t run, std::int32_t now,
                      void (*wreck)(std::int16_t car),
                      void (*show_frame)(std::int32_t object, std::int32_t frame));

} // namespace tvl::game
