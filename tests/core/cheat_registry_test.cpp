// The cheat table and the clean-up of the settings' code sets.
#include "core/cheat_registry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tvl::neov {
namespace {

TEST(CheatRegistry, RemovesUnknownCodesOnly) {
  CheatCodeSet codes{40218653, -1203957716, 15302948, 1, 0, -1, 12345678};
  remove_unknown_cheat_codes(codes);
  EXPECT_EQ(codes, (CheatCodeSet{40218653, -1203957716, 15302948}));
  CheatCodeSet empty;
  remove_unknown_cheat_codes(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(CheatRegistry, TableRowsAreConsistent) {
  for (std::size_t row = 0; row < cheat_count; ++row) {
    const CheatEntry& e = cheat_table[row];
    EXPECT_TRUE(is_known_cheat_code(e.code));
    EXPECT_EQ(e.car_class, row < 6 ? static_cast<std::uint8_t>(row + 4) : 255);
    // The digit count is that of the code as the keypad types it (unsigned 32 bits).
    EXPECT_EQ(std::to_string(static_cast<std::uint32_t>(e.code)).size(), e.digits);
  }
}

} // namespace
} // namespace tvl::neov
