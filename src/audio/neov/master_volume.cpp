// The newer game's master level as sound commands.
#include "audio/neov/master_volume.hpp"

namespace tvl::neov {

void send_master_volume(const AudioSettings&, std::optional<int>) {}

} // namespace tvl::neov
