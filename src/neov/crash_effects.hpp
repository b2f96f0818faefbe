// What a crash of the newer game sets off: the explosion, rotating through four calls, the
// player's crash sound and a burning loop that follows the car until its reset; and the crash
// flash, a flipbook on the car's flash object while its body turns to the wreck.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::game {
struct CarEffectSlot;
}

namespace tvl::neov {

// Main thread, under the simulation mutex (the sound emitters are the game thread's state).
// Per car the handle of its burning loop, 0 none.
extern std::array<std::int32_t, 8> burning_loop_handles;
// Which of the four explosion calls sounds next (0..3).
extern std::uint8_t explosion_index;

// Starts (on) or stops (off) the car's crash sounds.
void set_crash_sounds(std::size_t car, bool on);
// The loop emitter's position: the car's (its race record is the owner); 0 (stop) while the car
// is being reset.
std::uint32_t burning_loop_position(const void* race_record, float* position);
// Arms the flash in the car's first effect slot and shows its flash object.
void start_crash_flash(std::int32_t car);
void step_crash_flash(game::CarEffectSlot& slot, std::int32_t run);
// A race starts with no loop playing and the first explosion call next.
void reset_crash_effects();

} // namespace tvl::neov
