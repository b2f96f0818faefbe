// The attract mode's music: its songs play one after the other, each from the start.
#pragma once

namespace tvl::cgm {

// Stops every sound and, while attract music is on and no race-end sound waits, plays the next
// of the seven attract songs.
void play_next_attract_song();

} // namespace tvl::cgm
