// The negotiation of a cabinet's number (0..15) on the link, which both games run on the
// simulation thread: a number no other cabinet claims is picked at random, then adopted unless
// another cabinet has claimed it meanwhile. Each game says where the other cabinets' claims are.
// The claims are written by link handlers in the frame step, which holds the simulation mutex
// as the step does: the mutex, not the busy flag, keeps them apart.
#pragma once

#include <cstdint>
#include <functional>

namespace tvl::game {

inline constexpr std::uint8_t no_cabinet_number = 255;

struct CabinetNumbers {
  std::uint8_t candidate = no_cabinet_number;
  std::uint8_t own_number = no_cabinet_number;
  std::uint8_t pending_pick = no_cabinet_number;
  std::uint32_t adopt_at = 0;
  // A check runs once more than 250 ms have passed since checked_at.
  std::uint32_t checked_at = 0;
  bool check_due = false;
  // Holds the step back while set; nothing between the threads depends on it.
  bool busy = false;
};

// The first check comes 1250 ms after the reset.
void reset_cabinet_numbers(CabinetNumbers& n, std::uint32_t now);

struct CabinetNumberRules {
  // Another present cabinet claims the number as its candidate.
  std::function<bool(std::uint8_t)> claimed_by_other;
  // The number (0..7) is held by some cabinet and may not be picked.
  std::function<bool(std::uint8_t)> held;
  // A pick is adopted on the check that makes it (else on a later check).
  bool adopt_at_once = false;
};

// One step; true when a check ran (the caller then announces its numbers).
bool step_cabinet_numbers(CabinetNumbers& n, std::uint32_t now, const CabinetNumberRules& rules);

} // namespace tvl::game
