// When the cars of a newer-game race cross the finish: the final distance of the race along the
// track and each car's finish time. The split points, lap announcements and time extensions
// between start and finish join here with the rest of the split timing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl::neov {

// Main thread.
extern float final_distance;

// At race reset: no race ended, no final distance yet.
void reset_split_timing();
// Per frame in a race: car 0 and the computer cars driven here get their finish time (countdown
// ms) once their track distance passes the final distance.
void update_split_timing();
// The countdown time at which the car crossed the distance x, from its last two distance samples.
std::int32_t split_crossing_time(std::size_t car, float x);

} // namespace tvl::neov
