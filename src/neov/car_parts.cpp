// The newer game's car-part display.
#include "neov/car_parts.hpp"

#include "game/car_records.hpp"
#include "game/object_tree.hpp"

#include <algorithm>

namespace tvl::neov {

void set_chain_scale(std::int32_t first_node, std::int16_t car) {
  if (first_node < 1 || car < 0 || std::size_t(car) >= game::car_slot_count) return;
  const float speed = game::car_race_records[std::size_t(car)].speedometer;
  const float scale = std::clamp(0.019117648f * speed + 0.25f, 0.25f, 3.5f);
  game::ObjectTree& tree = game::object_tree;
  // A chain never holds more nodes than the tree; a damaged link cannot loop for ever.
  std::int32_t node = first_node;
  for (std::int32_t steps = 0; node >= 1 && node < tree.node_count() && steps < tree.node_count(); ++steps) {
    game::ObjectNode& n = tree.node(node);
    n.scale = {scale, scale, scale};
    n.flags |= game::node_scaled;
    node = n.next_sibling;
  }
}

} // namespace tvl::neov
