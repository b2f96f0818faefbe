// Look-ups over the newer game's cheat table.
#include "core/cheat_registry.hpp"

namespace tvl::neov {

bool is_known_cheat_code(std::int32_t code) {
  for (const auto& entry : cheat_table) {
    if (entry.code == code) return true;
  }
  return false;
}

void remove_unknown_cheat_codes(CheatCodeSet& codes) {
  if (codes.empty()) return;
  std::erase_if(codes, [](std::int32_t code) { return !is_known_cheat_code(code); });
}

} // namespace tvl::neov
