// The nine actions that triggers and scene events run on dobs, and the coin
// pick-up.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

// (dob index, the car that caused it (0 = the local player's), the action
// item's parameter).
using DobAction = void (*)(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);

enum DobActionCode : std::uint16_t {
  dob_toggle = 0,
  dob_start = 1,
  dob_stop = 2,
  dob_reverse = 3,
  dob_open = 4,
  dob_close = 5,
  dob_bounce = 6,
  dob_sound = 7,
  dob_coin = 8,
};

void dob_action_toggle(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);
void dob_action_start(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);
void dob_action_stop(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);
void dob_action_reverse(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);
void dob_action_open(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);
void dob_action_close(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);
void dob_action_bounce(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);
void dob_action_sound(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);
void dob_action_coin(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter);

// Indexed by DobActionCode.
extern const std::array<DobAction, 9> dob_actions;

// The bounce parameter of strength 1.5.
inline constexpr std::int32_t default_bounce_parameter = 1001500;

// The continued fraction of tan: x = 2n - 1, and x - 0.030461745 /
// tan_fraction(n + 1) up to 24.
float tan_fraction(int n);
// Adds up to 2000 ms of the timed bonus to the countdown while the bonus mode
// is 1.
void coin_time_bonus();

} // namespace tvl::neov
