// Skid marks and effect nodes of the newer game's cars.
#include "neov/car_effects.hpp"

#include "game/car_records.hpp"
#include "game/effect_nodes.hpp"
#include "game/skid_marks.hpp"
#include "neov/impact_sounds.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tvl::neov {

namespace {

// Skid-mark bits of wheels 0..3 in the race-record flags, as the tyre step sets them.
constexpr std::array<std::uint32_t, 4> skid_mark_bits{1u << 2, 1u << 1, 1u << 10, 1u << 9};

} // namespace

void update_skid_mark(std::int32_t car, std::int32_t wheel, bool skidding) {
  if (car < 0 || car >= 8 || wheel < 0 || wheel > 3) return;
  // The tyre step keeps two levels per wheel kind, and kind k is wheel k.
  const auto& light = tyre_sound_states[static_cast<std::size_t>(car)].light;
  const auto w = static_cast<std::size_t>(wheel);
  game::update_skid_mark(car, wheel, skidding, std::max(light[2 * w], light[2 * w + 1]));
}

void update_car_skid_marks(std::size_t car) {
  if (car >= game::race_car_count) return;
  const std::uint32_t flags = game::car_race_records[car].flags;
  for (std::int32_t w = 0; w < 4; ++w)
    update_skid_mark(static_cast<std::int32_t>(car), w,
                     (flags & skid_mark_bits[static_cast<std::size_t>(w)]) != 0);
}

void run_effect_callbacks() {
  game::run_effect_nodes();
  game::fade_skid_marks();
}

void clear_car_effects() {
  while (game::EffectNode* node = game::effect_nodes.active_list) {
    if (node->callback != nullptr) node->callback(*node, 0);
    // A callback that left its node listed still gives it back.
    if (game::effect_nodes.active_list == node) game::return_effect_node(*node);
  }
  game::reset_skid_marks();
}

void reset_car_effects() {
  game::init_effect_nodes();
  game::reset_skid_marks();
}

} // namespace tvl::neov
