// The older game's race set-up of the computer cars' paths, followers and controls.
#pragma once

namespace tvl::cgm {

// Mirrors the paths once on a mirrored track.
void setup_drone_paths();

} // namespace tvl::cgm
