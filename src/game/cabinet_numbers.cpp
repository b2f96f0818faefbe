// The cabinet number negotiation both games share.
#include "game/cabinet_numbers.hpp"

#include "game/random_numbers.hpp"

#include <algorithm>
#include <array>

namespace tvl::game {

void reset_cabinet_numbers(CabinetNumbers& n, std::uint32_t now) {
  n = {};
  n.checked_at = now + 1000;
}

bool step_cabinet_numbers(CabinetNumbers& n, std::uint32_t now, const CabinetNumberRules& rules) {
  // The signed difference stays right when the clock wraps, and is negative while a reset's
  // checked_at still lies ahead.
  if (!n.check_due && static_cast<std::int32_t>(now - n.checked_at) > 250) n.check_due = true;
  if (n.busy || !n.check_due) return false;
  if (n.candidate != no_cabinet_number) {
    if (!rules.claimed_by_other(n.candidate)) {
      n.check_due = false;
      n.checked_at = now;
      return true;
    }
    n.candidate = no_cabinet_number;
    n.pending_pick = no_cabinet_number;
  }
  if (n.pending_pick == no_cabinet_number) {
    std::array<std::uint8_t, 16> free{};
    std::size_t count = 0;
    // Numbers 8 to 15 are not asked about, so at least eight are free.
    for (std::uint8_t k = 0; k < 16; ++k)
      if (k >= 8 || !rules.held(k)) free[count++] = k;
    if (count != 0) {
      const auto at = static_cast<std::size_t>(random_float(static_cast<float>(count)));
      // The limit covers a random value equal to count.
      n.pending_pick = free[std::min(at, count - 1)];
      n.adopt_at = now;
    }
  }
  // 0 on the check that makes the pick, so without adopt_at_once adoption falls to a later check.
  const auto waited = static_cast<std::int32_t>(now - n.adopt_at);
  if (n.pending_pick != no_cabinet_number && (rules.adopt_at_once ? waited >= 0 : waited > 0)) {
    n.busy = false;
    // A pick claimed meanwhile is dropped, and the next check draws a new one.
    if (!rules.claimed_by_other(n.pending_pick)) n.candidate = n.pending_pick;
    n.pending_pick = no_cabinet_number;
  }
  n.check_due = false;
  n.checked_at = now;
  return true;
}

} // namespace tvl::game
