// The newer game's ten cheat codes.
#include "core/cheat_registry.hpp"

namespace tvl::neov {

const std::array<CheatEntry, cheat_count> cheat_table = {{
    {40218653, 4, 8},
    {31095102, 5, 8},
    {2091346, 6, 7},
    {638917, 7, 6},
    {7130452, 8, 7},
    {4061529, 9, 7},
    {-1203957716, 255, 10},
    {208146593, 255, 9},
    {190485, 255, 6},
    {15302948, 255, 8},
}};

} // namespace tvl::neov
