// The older game's effect-node steps.
#include "cgm/object_callbacks.hpp"

#include "cgm/car_effects.hpp"
#include "cgm/track_fog.hpp"
#include "game/object_tree.hpp"
#include "game/skid_marks.hpp"

namespace tvl::cgm {

// Runs the effect-node pool for this game: nodes are set up, their callbacks run each frame, and a
// release empties the node's render object before the node goes back.
void init_effect_nodes() { game::init_effect_nodes(); }

void release_effect_node(game::EffectNode& node) {
  const std::int32_t object = node.render_object;
  if (object >= 0 && object < game::object_tree.node_count()) {
    game::ObjectNode& n = game::object_tree.node(object);
    // The change is counted only if there was a model to clear.
    if (n.model != no_asset) {
      n.model = no_asset;
      ++n.change_count;
    }
    game::object_tree.hide_branch(object, 1);
  }
  game::return_effect_node(node);
}

void run_object_callbacks() {
  game::run_effect_nodes();
  game::fade_skid_marks();
  update_fog();
}

void clear_object_callbacks() {
  // Takes the list's head afresh each turn, since callbacks and releases unlink nodes while the
  // loop runs.
  while (game::EffectNode* node = game::effect_nodes.active_list) {
    if (node->callback != nullptr) node->callback(*node, 0);
    // A callback that left its node listed still gives it back.
    if (game::effect_nodes.active_list == node) release_effect_node(*node);
  }
  game::reset_skid_marks();
}

} // namespace tvl::cgm
