// The per-wheel road-grid cache. Until road data is loaded there is no grid, so the cache is
// emptied and the next road query starts from the root.
#include "cgm/road_wheel_cache.hpp"

#include "game/car_records.hpp"

namespace tvl::cgm {

void reset_wheel_road_cache(game::CarSimRecord& car) { car.road_cursor.fill(nullptr); }

} // namespace tvl::cgm
