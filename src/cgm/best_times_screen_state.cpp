// The best-times table and name-entry wheel that the best-times screens read.
#include "cgm/best_times_table.hpp"
#include "cgm/name_entry_wheel.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"

namespace tvl::cgm {

BestTimesTable best_times_table{};
NameEntryWheel name_entry_wheel{};
const game::BootValues best_times_table_boot_values{boot_resets(), best_times_table, name_entry_wheel};

} // namespace tvl::cgm
