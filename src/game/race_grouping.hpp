// Grouping of the field around the human players once per displayed frame: each computer car's
// branch-weight row, preferred path, accompanied human, speed factor and time-scale factor, and
// the reset of the humans' catch-up factors.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::game {

// 1 while catch-up runs; set by the race set-ups of attract and linked races and by the link
// layer, read by the frame step (main thread).
extern std::uint8_t catch_up_enabled;
// Each car's crowd mark of the last grouping (main thread).
extern std::array<std::int32_t, 8> drone_crowd_marks;

// Per frame, both games: rows, paths, targets and the computer cars' two factors.
void assign_drone_targets();
// catch_up_factor 1.0 for car 0 and every car driven here.
void reset_catchup_factors();
// va at x = a, vb at x = b, linear between and held outside; the mean when a and b nearly agree.
double interpolate_clamped(double a, double b, double va, double vb, double x);

} // namespace tvl::game
