// Cheats: the enabled codes of the settings applied at race set-up, which cheat is active, the
// scrambled display names, the notice, codes typed in a race unlocking cheats in the settings
// (kept through a save) and marking the race for the race over step.
#include "neov/cheats.hpp"

#include "core/config.hpp"
#include "game/car_dynamics.hpp"
#include "neov/car_types.hpp"
#include "neov/race_keypad.hpp"
#include "race_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tvl::neov {
namespace {

// Gives each test a race with no effect on, no mark, no notice and one cabinet, plus settings of
// its own in a temporary directory.
class CheatsTest : public tvl::test::RaceTest {
protected:
  void SetUp() override {
    tvl::test::RaceTest::SetUp();
    reset_cheat_flags();
    cheat_used = 0;
    cheat_notice = {};
    linked_cabinets = 1;
    cabinet_id = 0;
  }
  void TearDown() override {
    reset_cheat_flags();
    cheat_used = 0;
    // Looking up a name leaves it readable in the shared table, so it is scrambled back for the
    // next test.
    rescramble_cheat_names();
    set_car_type(0, 0);
    tvl::test::RaceTest::TearDown();
  }

  // Must stay declared before config_: members are built in this order and destroyed in reverse,
  // so the directory exists for as long as the settings that use its path.
  tvl::test::TempDir dir_;
  Config config_{dir_.path() / "tarnvale.toml", true};
};

TEST_F(CheatsTest, EnabledCheatsSetTheirEffectsAndMarkTheRaceButTheNoResetCheatAlone) {
  config_.neov_gameplay.set_enabled_cheats({cheat_code_no_auto_reset});
  apply_enabled_cheats(config_);
  EXPECT_TRUE(no_auto_reset_cheat_active());
  EXPECT_EQ(cheat_used, 0) << "the race still counts";

  config_.neov_gameplay.set_enabled_cheats(
      {cheat_code_crash_immunity, cheat_code_physics_effect, cheat_code_hold_race_timer});
  apply_enabled_cheats(config_);
  EXPECT_TRUE(game::crash_immunity && game::physics_effect && game::hold_race_timer);
  // The mark was still 0 after the no-reset cheat, so it comes from these three.
  EXPECT_EQ(cheat_used, 1);
  for (const std::int32_t code :
       {cheat_code_crash_immunity, cheat_code_physics_effect, cheat_code_hold_race_timer})
    EXPECT_TRUE(is_cheat_active(code)) << code;
  reset_cheat_flags();
  EXPECT_FALSE(is_cheat_active(cheat_code_crash_immunity));
  EXPECT_FALSE(is_cheat_active(12345));
  EXPECT_FALSE(is_cheat_active_by_index(10));
}

TEST_F(CheatsTest, TheEarliestEnabledCarCheatWinsAndCarZeroTakesItsClass) {
  EXPECT_FALSE(enabled_car_cheat(config_).found);
  // Class 9 is listed first yet class 5 is found, so the order of this list does not decide. The
  // timer cheat is no car cheat and is passed over.
  config_.neov_gameplay.set_enabled_cheats(
      {cheat_code_class_9, cheat_code_class_5, cheat_code_hold_race_timer});
  const CarCheat cheat = enabled_car_cheat(config_);
  ASSERT_TRUE(cheat.found);
  EXPECT_EQ(cheat.car_class, 5);
  // The lookup only reports a class; setting it is a separate step. Class 9 stays enabled in the
  // settings but reads as inactive, because a car cheat's state follows the class car zero has.
  set_car_type(0, cheat.car_class);
  EXPECT_TRUE(is_cheat_active(cheat_code_class_5));
  EXPECT_FALSE(is_cheat_active(cheat_code_class_9));
}

TEST_F(CheatsTest, NamesUnscrambleOnceOnDemandAndScrambleBack) {
  // A copy, because the lookup on the next line changes the table's own slot.
  const CheatNameSlot stored = cheat_names[7];
  const std::string_view plain = cheat_name(7);
  EXPECT_FALSE(plain.empty());
  EXPECT_EQ(std::search(stored.text.begin(), stored.text.end(), plain.begin(), plain.end()),
            stored.text.end())
      << "the name is not stored readable";
  EXPECT_EQ(cheat_name(7), plain) << "a second look does not scramble it again";
  EXPECT_EQ(cheat_name_by_code(cheat_code_crash_immunity), plain);
  const auto before = cheat_names;
  EXPECT_EQ(cheat_name_by_code(99), "");
  EXPECT_EQ(cheat_names[0].text, before[0].text) << "an unknown code unscrambles nothing";
  rescramble_cheat_names();
  EXPECT_EQ(cheat_names[7].text, stored.text);
  EXPECT_EQ(cheat_names[7].scrambled, 1);
  // Scrambling twice must change nothing: a slot already flagged as scrambled has to be left
  // alone.
  rescramble_cheat_names();
  EXPECT_EQ(cheat_names[7].text, stored.text);
}

TEST_F(CheatsTest, RaceCodesUnlockInTheSettingsShowTheirNoticeAndTheRaceRecordsNoTime) {
  handle_race_keypad_code(static_cast<std::uint32_t>(cheat_code_hold_race_timer));
  EXPECT_TRUE(game::hold_race_timer);
  EXPECT_TRUE(cheat_notice.armed);
  EXPECT_EQ(cheat_notice.kind, 2) << "newly unlocked";
  EXPECT_EQ(cheat_notice.text, cheat_name(9));
  EXPECT_TRUE(config_.neov_gameplay.is_cheat_unlocked(cheat_code_hold_race_timer));
  // The same code again switches the effect off, but takes back neither the unlock nor the race's
  // mark, as the checks below show.
  handle_race_keypad_code(static_cast<std::uint32_t>(cheat_code_hold_race_timer));
  EXPECT_EQ(cheat_notice.kind, 0) << "switched off";
  clear_cheat_notice();
  EXPECT_FALSE(cheat_notice.armed);

  // The unlock is kept in the settings file.
  config_.save();
  // A second Config on the same path, so the answer comes from the saved file and not from what
  // config_ holds in memory.
  Config reread{dir_.path() / "tarnvale.toml", true};
  EXPECT_TRUE(reread.neov_gameplay.is_cheat_unlocked(cheat_code_hold_race_timer));

  // The race the code was typed in is marked for the race over step, which then keeps no time.
  EXPECT_EQ(cheat_used, 1);
}

} // namespace
} // namespace tvl::neov
