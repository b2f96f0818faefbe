// The effect-node pool: a free list and an active list threaded through one fixed array.
#include "game/effect_nodes.hpp"

namespace tvl::game {

// Nodes go from the free list to a caller, then onto the active list to be run, and back when
// returned. Both lists share the next pointer, so a node sits on one at a time.
EffectNodePool effect_nodes;

void init_effect_nodes() {
  EffectNodePool& p = effect_nodes;
  p.free_list = nullptr;
  p.active_list = nullptr;
  // Counting down from 99 leaves nodes[0] at the head, so it is acquired first.
  for (std::size_t i = effect_node_count; i-- > 0;) {
    p.nodes[i] = EffectNode{};
    p.nodes[i].next = p.free_list;
    p.free_list = &p.nodes[i];
  }
}

EffectNode* acquire_effect_node() {
  EffectNodePool& p = effect_nodes;
  EffectNode* node = p.free_list;
  if (node == nullptr) return nullptr;
  // Must precede the reset below, which clears next.
  p.free_list = node->next;
  *node = EffectNode{};
  return node;
}

void activate_effect_node(EffectNode& node) {
  node.next = effect_nodes.active_list;
  effect_nodes.active_list = &node;
}

void return_effect_node(EffectNode& node) {
  EffectNodePool& p = effect_nodes;
  // link addresses the pointer leading to each node, so unlinking the head needs no special case.
  for (EffectNode** link = &p.active_list; *link != nullptr; link = &(*link)->next) {
    if (*link == &node) {
      *link = node.next;
      break;
    }
  }
  node.callback = nullptr;
  node.step_count = 0;
  node.render_object = -1;
  node.next = p.free_list;
  p.free_list = &node;
}

void run_effect_nodes() {
  // A node activated by a callback lands at the front, behind this walk, and first runs on the
  // next call.
  for (EffectNode* node = effect_nodes.active_list; node != nullptr;) {
    // Read before the call: the callback may release its node.
    EffectNode* next = node->next;
    if (node->callback != nullptr) node->callback(*node, 1);
    node = next;
  }
}

std::size_t active_effect_node_count() {
  std::size_t n = 0;
  for (const EffectNode* node = effect_nodes.active_list; node != nullptr; node = node->next) ++n;
  return n;
}

} // namespace tvl::game
