// The older game's catch-up: the human cars behind the leading human run a little faster.
#pragma once

#include <array>

namespace tvl::cgm {

// Boost w and gap scale C per track 0 to 7.
struct CatchupRow {
  float boost = 0.0f;
  float gap_scale = 0.0f;
};
extern const std::array<CatchupRow, 8> catchup_table;

// Per frame while catch-up is on (main thread, simulation mutex held).
void update_catchup_factors();

} // namespace tvl::cgm
