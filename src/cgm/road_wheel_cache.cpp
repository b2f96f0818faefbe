// The per-wheel road-grid cache: each wheel's search starts from the cell it reached last.
#include "cgm/road_wheel_cache.hpp"

#include "game/car_records.hpp"
#include "game/road_data.hpp"

namespace tvl::cgm {

void reset_wheel_road_cache(game::CarSimRecord& car) {
  const RoadBlock* block = game::current_road_block;
  // Without a grid the cache stays empty and the next query starts from the root.
  const RoadGridNode* root = block != nullptr && !block->grid.empty() ? block->grid.data() : nullptr;
  car.road_cursor.fill(root);
}

} // namespace tvl::cgm
