// The newer game's link wait (game mode 16): after the transmission is confirmed the cabinet waits
// for the cabinets racing with it, keeps the select screens' buttons and sign-in alive, and starts
// the race load once the race slots are assigned. Main thread only, once per frame.
#pragma once

namespace tvl::game {
class Runtime;
}

namespace tvl::neov {

void run_link_join(game::Runtime& app);

} // namespace tvl::neov
