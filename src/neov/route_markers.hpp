// The newer game's random route marker, drawn for a car's respawn and kept until the race code
// clears it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::neov {

inline constexpr std::size_t route_marker_capacity = 20;

struct RouteMarkers {
  std::array<std::int16_t, route_marker_capacity> marker{};
  std::int16_t count = 0;
  // -1 none drawn yet.
  std::int32_t cached = -1;
  std::int32_t chosen_entry = 0;
};
// Main thread: written by the race set-up, read by the respawn code.
extern RouteMarkers route_markers;
// Marker indices at or above this are not on the route; the race set-up sets it to the route's
// marker count (0 until then, so no marker is drawn).
extern std::int32_t max_route_marker;

// A marker between two neighbouring entries of the table, cached until cleared; 0 when none can
// be drawn.
std::int32_t pick_random_route_marker();

} // namespace tvl::neov
