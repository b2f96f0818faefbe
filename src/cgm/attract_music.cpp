// The attract mode's music.
#include "cgm/attract_music.hpp"

#include "cgm/best_times_file.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"

namespace tvl::cgm {

// Steps attract_song through 0 to 6 and plays songs 8 to 14, so song 8 follows song 14; call
// 0x8000 goes out even when no song follows.
void play_next_attract_song() {
  play_sound_call(0x8000);
  if (attract_music_on != 1 || race_end_sound_at != 0) return;
  attract_song = static_cast<std::uint8_t>(attract_song >= 6 ? 0 : attract_song + 1);
  play_song(static_cast<std::uint16_t>(attract_song + 8));
}

} // namespace tvl::cgm
