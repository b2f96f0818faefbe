// The lead jingle of the place display: once per taking of the lead, not again within three
// seconds, stopped once those have passed.
#include "audio/neov/sound_call_fixture.hpp"
#include "neov/race_hud.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tvl::neov {
namespace {

class LeaderSound : public tvl::test::SoundCallTest {
protected:
  bool started_jingle() {
    const auto commands = sent();
    return std::any_of(commands.begin(), commands.end(),
                       // Sound 21 goes out as the board's sound number 22.
                       [](const tvl::test::SentCommand& c) { return !c.words.empty() && c.words[0] == 22; });
  }
};

TEST_F(LeaderSound, PlaysOncePerLeadAndNotAgainWithinThreeSeconds) {
  reset_race_hud();
  sent();
  update_leader_sound(true, 1);
  EXPECT_TRUE(started_jingle());
  advance(1000);
  update_leader_sound(true, 2);
  update_leader_sound(true, 1);
  EXPECT_FALSE(started_jingle()) << "retaken within three seconds";
  advance(2500);
  update_leader_sound(true, 2);
  EXPECT_FALSE(sent().empty()) << "the jingle is stopped";
  update_leader_sound(true, 1);
  EXPECT_TRUE(started_jingle());
  // With the option off nothing sounds.
  reset_race_hud();
  sent();
  update_leader_sound(false, 1);
  EXPECT_TRUE(sent().empty());
}

} // namespace
} // namespace tvl::neov
