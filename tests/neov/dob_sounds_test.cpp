// Dob sound names: lookups ignoring case and the rotating PMETER calls.
#include "neov/dob_sounds.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

TEST(DobSounds, NamesMapToCallsAndPmeterRotates) {
  reset_dob_sound_rotation();
  EXPECT_EQ(dob_sound_index("lava"), 0);
  EXPECT_EQ(dob_sound_index("BuSh"), 22);
  EXPECT_EQ(dob_sound_index("BUSHES"), -1);
  EXPECT_EQ(dob_sound_call(dob_sound_index("TramCarBell")), 2048);
  EXPECT_EQ(dob_sound_call(23), -1);
  EXPECT_EQ(dob_sound_call(-1), -1);
  const int pmeter = dob_sound_index("pMeTeR");
  ASSERT_EQ(pmeter, 19);
  const SoundCall expected[] = {13, 48, 49, 50, 13, 48};
  for (SoundCall call : expected) EXPECT_EQ(dob_sound_call(pmeter), call);
}

} // namespace
} // namespace tvl::neov
