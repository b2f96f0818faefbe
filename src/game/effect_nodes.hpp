// The pool of timed effect nodes both games' race code draws from (smoke puffs, track-object
// animations): one callback per active node per frame, no allocation during a race.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::game {

struct EffectNode;
// Called with run 1 every frame and run 0 to ask the callback to release its node.
using EffectCallback = void (*)(EffectNode& node, std::int32_t run);

struct EffectNode {
  EffectNode* next = nullptr;
  std::int32_t step_count = -1;
  std::int32_t start_time = 0;
  std::int16_t car_index = 0;
  // Object-tree index, -1 none.
  std::int32_t render_object = -1;
  std::int32_t parameter = 0;
  EffectCallback callback = nullptr;
};

inline constexpr std::size_t effect_node_count = 100;

struct EffectNodePool {
  std::array<EffectNode, effect_node_count> nodes{};
  EffectNode* free_list = nullptr;
  // Newest first.
  EffectNode* active_list = nullptr;
};

// Main thread only: the race frame acquires, steps and releases nodes.
extern EffectNodePool effect_nodes;

// Every node free (object -1), the active list empty.
void init_effect_nodes();
// A cleared node off the free list, or nullptr when all 100 are taken (the caller skips its
// effect).
EffectNode* acquire_effect_node();
// Pushes the node on the front of the active list.
void activate_effect_node(EffectNode& node);
// Unlinks the node from the active list (if listed) and returns it to the free list with its
// callback, count and object cleared; the caller has dealt with the object.
void return_effect_node(EffectNode& node);
// Calls every active node's callback with run 1; a callback may release its own node.
void run_effect_nodes();
std::size_t active_effect_node_count();

} // namespace tvl::game
