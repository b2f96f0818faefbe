// The newer game's car effects that last beyond a frame: the skid marks its cars' sliding wheels
// lay (shared with the older game) and the timed effect nodes, stepped once a frame and cleared
// when a race is left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl::neov {

// Per frame and wheel: the car's skid-mark bit for the wheel lays or ends its mark, dark as the
// wheel's tyre step left its levels for the viewed car.
void update_skid_mark(std::int32_t car, std::int32_t wheel, bool skidding);
// The skid marks of wheels 0..3 from the car's race-record flags.
void update_car_skid_marks(std::size_t car);
// Per frame: every effect node's callback, then the skid marks fade.
void run_effect_callbacks();
// Every effect node released and the skid marks gone: the race is left.
void clear_car_effects();
// Race set-up: the effect nodes free and the skid marks reset.
void reset_car_effects();

} // namespace tvl::neov
