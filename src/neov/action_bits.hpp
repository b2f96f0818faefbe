// The action-word bits the newer game's screens test for pressed and held buttons.
#pragma once

#include "core/game_action.hpp"

#include <cstdint>

namespace tvl::neov {

inline constexpr std::uint32_t reverse_bit = action_bit(GameAction::gear_reverse);
inline constexpr std::uint32_t view1_bit = action_bit(GameAction::view1);
inline constexpr std::uint32_t view2_bit = action_bit(GameAction::view2);
inline constexpr std::uint32_t view3_bit = action_bit(GameAction::view3);
inline constexpr std::uint32_t abort_bit = action_bit(GameAction::abort);
inline constexpr std::uint32_t radio_bit = action_bit(GameAction::radio);
inline constexpr std::uint32_t start_bit = action_bit(GameAction::start);
inline constexpr std::uint32_t star_bit = action_bit(GameAction::keypad_star);

} // namespace tvl::neov
