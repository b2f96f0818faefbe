// Requests the select screens answer on their next frame, by which tests and the shell drive the
// newer game's front end without a hand on the controls: a player starts in the attract mode, then
// confirms a track, then a transmission. Main thread only.
#pragma once

#include <cstdint>
#include <optional>

namespace tvl::neov {

void request_player_start();
void request_track(std::int32_t track);
void request_transmission(bool automatic);

// A pending player start, taken by the attract mode.
bool take_player_start_request();
// A pending track request, taken by the track select.
std::optional<std::int32_t> take_track_request();
// A pending track request also settles the sign-in choice as a game without an account; a
// pending transmission request confirms the car and then the transmission.
bool sign_in_skip_requested();
bool transmission_request_pending();
std::optional<bool> take_transmission_request();

} // namespace tvl::neov
