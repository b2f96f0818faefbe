// The newer game's reading of how the player drives: for now the shifter-move check that the
// car controls and the driver analysis share.
#pragma once

namespace tvl::neov {

// True when the shifter's selected gear differs from the one seen at the previous call and the
// countdown has run at least 1000 ms. Every call remembers the gear, so the main thread's driver
// analysis and the simulation thread's car controls share one last gear.
bool gear_changed();

} // namespace tvl::neov
