// The shift-register generator.
#include "game/lfsr32.hpp"

#include <gtest/gtest.h>

namespace tvl::game {
namespace {

TEST(Lfsr32, StepsFromItsSeed) {
  Lfsr32 lfsr{123, 456};
  seed_lfsr(lfsr);
  EXPECT_EQ(step_lfsr(lfsr), 0xA3000000u);
  EXPECT_EQ(step_lfsr(lfsr), 0x51800000u);
  // An odd state shifts right, then has 0xA3000000 XORed in: 3 becomes 1, then 0xA3000001. An even
  // state would only shift.
  lfsr.state = 3;
  EXPECT_EQ(step_lfsr(lfsr), 0xA3000001u);
  seed_lfsr(effects_lfsr);
  EXPECT_FLOAT_EQ(lfsr_unit_random(), float(0xA3000000u * 0x1p-32));
}

} // namespace
} // namespace tvl::game
