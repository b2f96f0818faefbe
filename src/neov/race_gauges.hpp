// The race HUD's counters: the lifetime and trip odometers with their rolling digits, the spinning
// coin of the items found on the track, and the labelled count of the linked players' statistics.
// Positions on the 640 x 480 virtual screen, y up. Main thread only.
#pragma once

#include "assets/asset_handle.hpp"

#include <cstdint>
#include <string>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

// How an odometer's whole part splits into the digits that stand still and those that roll over
// with the last one (every '9' carrying into it).
struct OdometerDigits {
  std::string still;
  std::string rolling;
  // The digits the reading fills, the tenths included.
  std::int32_t width = 0;
};
OdometerDigits odometer_digits(std::int32_t whole, std::int32_t digits, bool tenths);

void draw_odometers(ScreenQuadSink& batcher);
void draw_odometer(ScreenQuadSink& batcher, float distance, std::int32_t base, float y, std::int32_t digits,
                   bool tenths);

// The coin's spin: each coin found within a second of the last adds to the speed, which then
// slows down uniformly.
struct CoinSpin {
  std::int64_t last_clock = 0;
  // Radians per ms.
  float speed = 0.0f;
  float angle = 0.0f;
  // Ms.
  float duration = 0.0f;
  std::int32_t last_count = 0;
  std::int64_t spin_start = 0;
  AssetHandle front = no_asset;
  AssetHandle back = no_asset;
  std::int64_t looked_up_at = 0;
};
extern CoinSpin coin_spin;
void step_coin_spin(std::int32_t count, std::int64_t clock);

void draw_coin_counter(ScreenQuadSink& batcher, std::int64_t clock);
void draw_spinning_coin(ScreenQuadSink& batcher, std::int32_t number, float x, float y, float size,
                        float angle, float shadow_offset, std::uint32_t alpha, bool layered);
void draw_labelled_number(ScreenQuadSink& batcher, std::int32_t number, float x, float y, float shadow_offset,
                          std::uint32_t colour);

} // namespace tvl::neov
