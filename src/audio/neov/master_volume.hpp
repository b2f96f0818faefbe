// The newer game's master level as sound commands: the level mode and the game or attract level.
#pragma once

#include <optional>

namespace tvl {
struct AudioSettings;
}

namespace tvl::neov {

// No value: re-sends the level of the current level mode; -1 selects the game level mode, -2 the
// attract one; any other value is sent, clamped to 0..255, as the current mode's level.
void send_master_volume(const AudioSettings& settings, std::optional<int> value = std::nullopt);

} // namespace tvl::neov
