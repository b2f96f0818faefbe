// The select screens' pending requests.
#include "neov/select_requests.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

namespace tvl::neov {

namespace {

// Holds one pending request of each kind until a select screen takes it. The request functions
// fill a slot, a later request replacing an earlier one, and the take functions return the slot
// and empty it, so a request is answered once.
bool start_requested = false;
std::optional<std::int32_t> track_requested;
std::optional<bool> transmission_requested;
const game::BootValues select_requests_boot_values{boot_resets(), start_requested, track_requested,
                                                   transmission_requested};

} // namespace

void request_player_start() { start_requested = true; }
void request_track(std::int32_t track) { track_requested = track; }
void request_transmission(bool automatic) { transmission_requested = automatic; }

bool take_player_start_request() {
  const bool requested = start_requested;
  start_requested = false;
  return requested;
}

std::optional<std::int32_t> take_track_request() {
  std::optional<std::int32_t> request = track_requested;
  track_requested.reset();
  return request;
}

// Peeks without clearing, so the track stays for take_track_request.
bool sign_in_skip_requested() { return track_requested.has_value(); }
// The car choice peeks here and leaves the request for the transmission choice to take.
bool transmission_request_pending() { return transmission_requested.has_value(); }

std::optional<bool> take_transmission_request() {
  std::optional<bool> request = transmission_requested;
  transmission_requested.reset();
  return request;
}

} // namespace tvl::neov
