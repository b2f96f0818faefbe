// The track select: the linked cabinets' agreement and its window, the reverse gear's press, the
// confirmation's result and sounds, and the settling time before a confirmation is taken.
#include "neov/select_requests.hpp"
#include "neov/track_select.hpp"

#include "audio/neov/sound_call_fixture.hpp"
#include "core/game_action.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_seams.hpp"
#include "neov/select_wheel.hpp"
#include "neov/track_progress.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tvl::neov {
namespace {

constexpr std::uint32_t reverse_gear_bit = 1u << static_cast<unsigned>(GameAction::gear_reverse);

class TrackSelectTest : public tvl::test::SoundCallTest {
protected:
  void SetUp() override {
    tvl::test::SoundCallTest::SetUp();
    for (LinkSlot& s : link_slots) s = {};
    game::game_mode = mode_track_select;
    game::current_track = 0;
    game::set_countdown(31000);
    begin_track_select();
    sent();
  }
  void TearDown() override {
    for (LinkSlot& s : link_slots) s = {};
    game::game_mode = 0;
  }

  // Another cabinet on the link: present, in the mode, on the track, with the state flags.
  static void cabinet(std::size_t slot, std::uint16_t mode, std::uint8_t track, std::uint16_t flags = 0) {
    LinkSlot& s = link_slots[slot];
    s.time_to_live = 5000;
    std::memcpy(s.state.data() + link_state_game_mode, &mode, sizeof mode);
    std::memcpy(s.state.data() + link_state_flags, &flags, sizeof flags);
    s.state[link_state_track] = track;
  }
  // The sounds started since the last look, as the calls' board numbers.
  std::vector<int> started() {
    std::vector<int> out;
    for (const tvl::test::SentCommand& c : sent())
      if (c.words[0] < 0x5500 && c.words.size() == 5) out.push_back(c.words[0]);
    return out;
  }
  static bool has(const std::vector<int>& calls, int board_number) {
    return std::find(calls.begin(), calls.end(), board_number) != calls.end();
  }
};

TEST_F(TrackSelectTest, TheChoosingCabinetsLeadTheChoiceWhileTheyAgree) {
  cabinet(1, mode_track_select, 4);
  cabinet(2, mode_track_select, 4);
  cabinet(3, mode_track_select, 1, option_solo);
  cabinet(4, mode_car_select, 2);
  advance(20000);
  EXPECT_EQ(linked_track_choice(), 4) << "the solo cabinet and the one past its choice do not count";
  EXPECT_EQ(game::countdown_remaining(), 31000) << "the first agreement restarts the countdown";
  EXPECT_TRUE(agreement_window_open());
  game::current_track = 4;
  EXPECT_EQ(count_same_track(), 2);
  advance(1000);
  EXPECT_FALSE(agreement_window_open()) << "open for a second";

  cabinet(2, mode_track_select, 5);
  EXPECT_EQ(linked_track_choice(), -1);
  EXPECT_FALSE(agreement_window_open());
  cabinet(2, mode_track_select, 9);
  cabinet(1, mode_track_select, 9);
  EXPECT_EQ(linked_track_choice(), -1) << "no track beyond the seventh";

  // The reverse gear's press sounds once and leaves the choice to this cabinet's wheel.
  cabinet(1, mode_track_select, 2);
  cabinet(2, mode_track_select, 2);
  EXPECT_EQ(choose_track(0), 2);
  sent();
  const std::int32_t own = choose_track(reverse_gear_bit);
  EXPECT_GE(own, 0);
  EXPECT_LE(own, 6);
  EXPECT_EQ(linked_track_choice(), -1);
  EXPECT_EQ(started().size(), 1u);
  choose_track(reverse_gear_bit);
  EXPECT_TRUE(started().empty()) << "once per track select";
}

TEST_F(TrackSelectTest, TheConfirmationCountsTheCabinetsOnTheSameTrack) {
  game::current_track = 3;
  struct Case {
    const char* name;
    std::int32_t chose_same, chose_other, still_choosing, previous, result;
  };
  constexpr Case cases[] = {
      {"alone", 0, 0, 0, 0, 2},
      {"alone again", 0, 0, 0, 2, 2},
      {"one still choosing", 1, 0, 1, 0, 0},
      {"still choosing after", 1, 0, 1, 2, 1},
      {"with another", 1, 1, 0, 0, 3},
      {"alone on its track", 0, 2, 0, 0, 2},
      {"all seven", 7, 0, 0, 0, 4},
      {"all seven again", 7, 0, 0, 4, 4},
      {"a result stays", 2, 0, 0, 3, 3},
  };
  for (const Case& c : cases) {
    for (LinkSlot& s : link_slots) s = {};
    std::size_t slot = 1;
    for (std::int32_t k = 0; k < c.chose_same; ++k) cabinet(slot++, mode_car_select, 3, option_track_chosen);
    for (std::int32_t k = 0; k < c.chose_other; ++k)
      cabinet(slot++, mode_track_select, 5, option_track_chosen);
    for (std::int32_t k = 0; k < c.still_choosing && slot < 8; ++k) cabinet(slot++, mode_track_select, 3);
    EXPECT_EQ(confirm_track_choice(c.previous), c.result) << c.name;
  }
}

TEST_F(TrackSelectTest, TheStartingPressIsNotTakenAsTheChoiceAndAloneTheRaceIsUnlinked) {
  // What the last race left: a cheat, no computer cars, its slots and finish times, its track's
  // progress.
  progress_track = -1;
  cheat_used = 1;
  drones_enabled = 0;
  race_slot_table[3] = {5, driver_local_drone};
  link_cabinet.set_state_u32(0, link_state_finish_times, 1234u << 3);
  FrontEndInput in;
  in.accelerator = true;
  update_track_select(in);
  EXPECT_EQ(cheat_used, 0);
  EXPECT_EQ(drones_enabled, 1);
  EXPECT_EQ(race_slot_table[3].driver, driver_empty);
  EXPECT_EQ(link_cabinet.state_u32(0, link_state_finish_times), 0xFFFFFFFFu);
  EXPECT_EQ(game::game_mode, mode_track_select) << "the pedal that left the attract mode";
  EXPECT_EQ(track_select.chosen, 0);
  advance(100);
  in.accelerator = false;
  update_track_select(in);
  advance(300);
  in.accelerator = true;
  update_track_select(in);
  EXPECT_EQ(game::game_mode, mode_car_select);
  EXPECT_EQ(track_select.chosen, 1);
  EXPECT_EQ(track_select.join_result, 2) << "alone on its track";
  EXPECT_EQ(select_state.track, game::current_track);
  EXPECT_EQ(progress_track, game::current_track) << "the chosen track's progress is set up";
  EXPECT_NE(link_cabinet.state_flags(0) & race_flag_unlinked, 0);
  EXPECT_NE(options_word() & option_track_chosen, 0);

  // A requested track is taken at once.
  game::game_mode = mode_track_select;
  begin_track_select();
  request_track(5);
  update_track_select(FrontEndInput{});
  EXPECT_EQ(game::game_mode, mode_car_select);
  EXPECT_EQ(select_state.track, 5);
  EXPECT_EQ(progress_track, 5);
}

TEST_F(TrackSelectTest, TheJoinPromptNamesTheTrackTheOthersChoseAndOtherwiseTakesTheHintsInTurn) {
  track_prompts = {};
  const auto spoken = [this] {
    // The lead-in (board sound 89) starts now, the name once the lead-in has been heard.
    std::vector<int> calls = started();
    advance(1100);
    run_sound_frame();
    for (int c : started()) calls.push_back(c);
    return calls;
  };
  cabinet(1, mode_track_select, 5, option_track_chosen);
  cabinet(2, mode_track_select, 5, option_track_chosen);
  cabinet(3, mode_track_select, 2);                                    // still choosing
  cabinet(4, mode_track_select, 1, option_track_chosen | option_solo); // racing alone
  play_track_select_prompt();
  EXPECT_EQ(spoken(), (std::vector<int>{89, 114})) << "track 5's name";
  advance(2000);
  play_track_select_prompt();
  EXPECT_TRUE(spoken().empty()) << "at most every 5 s";
  advance(2000);
  play_track_select_prompt();
  EXPECT_EQ(spoken(), (std::vector<int>{89, 114}));

  // A disagreement silences the name and forgets when it was spoken: it comes again at once.
  cabinet(2, mode_track_select, 0, option_track_chosen);
  play_track_select_prompt();
  EXPECT_TRUE(spoken().empty());
  EXPECT_EQ(track_prompts.track_prompt_time, 0);
  cabinet(2, mode_track_select, 5, option_track_chosen);
  play_track_select_prompt();
  EXPECT_EQ(spoken(), (std::vector<int>{89, 114}));
  advance(5000);
  game::set_countdown(3000);
  play_track_select_prompt();
  EXPECT_TRUE(spoken().empty()) << "not in the last 3 s";

  // Without a chosen track the hints come in turn, 7 s apart, only outside the track select
  // and while more than a second remains; their sounds are not known, so nothing is heard.
  for (LinkSlot& s : link_slots) s = {};
  game::set_countdown(31000);
  advance(10000);
  play_track_select_prompt();
  EXPECT_EQ(track_prompts.hint, -1) << "none in the track select";
  game::game_mode = mode_attract;
  play_track_select_prompt();
  const std::int32_t first = track_prompts.hint;
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 5);
  advance(6999);
  play_track_select_prompt();
  EXPECT_EQ(track_prompts.hint, first);
  advance(1);
  play_track_select_prompt();
  EXPECT_EQ(track_prompts.hint, (first + 1) % 5);
  advance(7000);
  game::set_countdown(1000);
  play_track_select_prompt();
  EXPECT_EQ(track_prompts.hint, (first + 1) % 5) << "not in the last second";
  EXPECT_TRUE(spoken().empty());
}

TEST_F(TrackSelectTest, ANewSelectAssignsTheRaceSlotsAfreshRatherThanKeepingTheLastRaces) {
  link_cabinet.assignment_latched = true;
  link_slots[0].state[link_state_slot_mask] = 0xFF;
  link_cabinet.set_state_u32(0, link_state_assignment, 0x76543218u);
  update_track_select(FrontEndInput{});
  EXPECT_FALSE(link_cabinet.assignment_latched);
  EXPECT_EQ(link_slots[0].state[link_state_slot_mask], 0);
  EXPECT_EQ(link_cabinet.state_u32(0, link_state_assignment), 0u);
}

} // namespace
} // namespace tvl::neov
