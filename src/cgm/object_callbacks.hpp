// The older game's use of the effect-node pool: its release hides the node's object, and the race
// frame ends with the nodes' callbacks, the skid-mark fade and the fog update.
#pragma once

#include "game/effect_nodes.hpp"

namespace tvl::cgm {

// At race initialisation.
void init_effect_nodes();
// Clears the object's model (counting a change), hides its branch and returns the node.
void release_effect_node(game::EffectNode& node);
// Per frame: every active node's callback, the skid-mark fade, then the fog.
void run_object_callbacks();
// At race end: every active node released, then the skid marks reset.
void clear_object_callbacks();

} // namespace tvl::cgm
