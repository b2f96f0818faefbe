// The best-times table and name-entry wheel that the best-times screens read.
#include "cgm/best_times_table.hpp"
#include "cgm/name_entry_wheel.hpp"

namespace tvl::cgm {

BestTimesTable best_times_table{};
NameEntryWheel name_entry_wheel{};

} // namespace tvl::cgm
