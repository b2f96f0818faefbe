// The random route marker.
#include "neov/route_markers.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/random_numbers.hpp"

#include <algorithm>

namespace tvl::neov {

// Draws a route marker at random from a neighbouring pair of table entries and returns the same
// one on later calls until cached is set back to -1.
RouteMarkers route_markers;
std::int32_t max_route_marker = 0;
const game::BootValues route_markers_boot_values{boot_resets(), route_markers, max_route_marker};

std::int32_t pick_random_route_marker() {
  RouteMarkers& m = route_markers;
  if (m.cached != -1) return m.cached;
  // Set before the draw, so a failed draw is remembered as 0 and not tried again.
  m.cached = 0;
  m.chosen_entry = 0;
  // Entry i pairs with entry i + 1, so only 0..count-2 start a pair, within the table.
  const auto count = std::min<std::int32_t>(m.count, static_cast<std::int32_t>(route_marker_capacity));
  if (count < 2) return m.cached;
  const auto i = static_cast<std::size_t>(game::random_uniform(static_cast<std::uint32_t>(count - 1)));
  const std::int32_t lo = m.marker[i];
  const std::int32_t hi = m.marker[i + 1];
  // The order test keeps hi - lo positive for the unsigned cast; entries 12 and 20 give a range of
  // 8.
  if (lo > 0 && lo < hi) {
    const auto c = lo + static_cast<std::int32_t>(game::random_uniform(static_cast<std::uint32_t>(hi - lo)));
    if (c >= 0 && c < max_route_marker) {
      m.cached = c;
      m.chosen_entry = static_cast<std::int32_t>(i);
    }
  }
  return m.cached;
}

} // namespace tvl::neov
