// The front end's phases frame by frame without the program: its start, the sign-in choice, the
// countdown's extensions, the name entry's way back to phone entry, and leaving the select modes.
// With no input manager the wheel is the steer keys, which start on the choice the wheel would be
// pushed to.
#include "audio/neov/sound_voice.hpp"
#include "input/force_feedback.hpp"
#include "game/game_clock.hpp"
#include "game/race_grouping.hpp"
#include "game/steering_model.hpp"
#include "game/race_state.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/race_finish.hpp"
#include "neov/select_wheel.hpp"
#include "records_fixture.hpp"

#include <cstring>
#include <type_traits>

namespace tvl::neov {
namespace {

class FrontEndFlow : public test::RecordsTest {
protected:
  FrontEndFlow() {
    game::millisecond_clock = 100000;
    saved_slots_ = link_slots;
    saved_linked_ = linked_cabinets;
    game::game_mode = mode_track_select;
    game::current_track = -1;
    init_front_end(nullptr, nullptr);
  }
  ~FrontEndFlow() override {
    sign_out_player();
    // The choices write this cabinet's link slot, which the race code reads.
    link_slots = saved_slots_;
    linked_cabinets = saved_linked_;
    game::game_mode = mode_attract;
    entry_phase = phase_none;
    front_end_active = 0;
  }
  // One display frame later.
  void frame(const FrontEndInput& in = {}) {
    game::millisecond_clock += 16;
    run_entry_overlay(in);
  }
  void accelerate() {
    FrontEndInput in;
    in.accelerator = true;
    frame(in);
  }
  std::remove_reference_t<decltype(link_slots)> saved_slots_;
  std::remove_reference_t<decltype(linked_cabinets)> saved_linked_;

  static PlayerProfile* new_player(const char* phone, const char* name) {
    PlayerProfile* p = create_player_profile();
    std::memcpy(p->phone.data(), phone, std::strlen(phone));
    std::memcpy(p->name.data(), name, std::strlen(name));
    return p;
  }
};

TEST_F(FrontEndFlow, EachStartBeginsSignedOutWithTheDefaultChoicesWhateverTheLastPlayerLeft) {
  PlayerProfile* p = new_player("5550100000", "TESTER");
  // The player's choice word of the track steps every car's paint twice.
  p->last_race[2] = 2u << 12;
  frame();
  accelerate();
  ASSERT_EQ(entry_phase, phase_track);
  game::current_track = 2;
  frame();
  ASSERT_TRUE(is_player_signed_in());

  init_front_end(nullptr, nullptr);
  remembered_profile = nullptr;
  EXPECT_FALSE(is_player_signed_in());
  EXPECT_EQ(entry_phase, phase_sign_in);
  EXPECT_EQ(select_choices.transmission, 1);
  EXPECT_EQ(select_choices.force_level, 1);
  EXPECT_EQ(paint_counters[4], 1);
  // A guest's track select does not undo the start's paint with the last player's choice word.
  frame();
  accelerate();
  ASSERT_EQ(entry_phase, phase_track);
  frame();
  EXPECT_FALSE(is_player_signed_in());
  EXPECT_EQ(paint_counters[4], 1);
}

TEST_F(FrontEndFlow, TheSignInChoiceOffersTheRememberedPlayerAndAnyViewButtonPlaysAsGuest) {
  constexpr std::uint32_t view2 = 1u << 6;
  PlayerProfile* p = new_player("5550100001", "DRIVER");
  struct Case {
    bool remembered;
    std::uint32_t pressed;
    bool accelerator;
    bool expired;
    bool signed_in;
  };
  // The keys start on choice 1 (the remembered player) when one is offered, else on choice 0.
  // The time running out plays as guest whatever the choice.
  const Case cases[] = {{false, 0, true, false, false},
                        {true, 0, true, false, true},
                        {true, view2, false, false, false},
                        {true, 0, false, true, false}};
  for (const Case& c : cases) {
    init_front_end(nullptr, nullptr);
    remembered_profile = c.remembered ? p : nullptr;
    // Remembered from a race just run.
    if (c.remembered) stamp_profile_activity_time();
    game::set_countdown(31000);
    frame();
    EXPECT_EQ(select_wheel.choice_count, c.remembered ? 3 : 2);
    FrontEndInput in;
    in.pressed = c.pressed;
    in.accelerator = c.accelerator;
    if (c.expired) game::millisecond_clock += 31000;
    frame(in);
    EXPECT_EQ(entry_phase, phase_track) << c.remembered << " " << c.pressed << " " << c.expired;
    EXPECT_EQ(is_player_signed_in(), c.signed_in) << c.remembered << " " << c.pressed << " " << c.expired;
  }
}

TEST_F(FrontEndFlow, TheRememberedPlayerIsOfferedForAMinuteAfterTheRaceUnlessTheSettingKeepsIt) {
  constexpr std::uint32_t star = 1u << 29;
  struct Case {
    std::uint8_t remember_setting;
    std::uint32_t attract_ms;
    std::uint8_t choices;
  };
  // Only the settings' remembered login keeps the offer past a minute of attract mode.
  const Case cases[] = {{0, 30000, 3}, {0, 61000, 2}, {1, 61000, 3}};
  for (const Case& c : cases) {
    config.neov_gameplay.remember_last_player_profile = c.remember_setting;
    config.neov_gameplay.last_player_profile_pin.fill(0);
    init_front_end(nullptr, nullptr);
    PlayerProfile* p = new_player("5550100002", "RACER");
    config.neov_gameplay.remember_profile_phone("5550100002");
    ASSERT_EQ(remembered_profile, p);
    // The race's recorded result arms the memory; the attract mode follows.
    game::game_mode = mode_attract;
    stamp_profile_activity_time();
    game::millisecond_clock += c.attract_ms;
    // The start refreshes the memory, then the front end starts.
    refresh_profile_activity_time();
    game::game_mode = mode_track_select;
    init_front_end(nullptr, nullptr);
    game::set_countdown(31000);
    frame();
    EXPECT_EQ(select_wheel.choice_count, c.choices) << int(c.remember_setting) << " " << c.attract_ms;
    // Holding '*' forgets the remembered player, the settings' login with it.
    FrontEndInput in;
    in.held = star;
    frame(in);
    frame();
    EXPECT_EQ(select_wheel.choice_count, 2) << int(c.remember_setting) << " " << c.attract_ms;
    EXPECT_EQ(config.neov_gameplay.last_player_profile_pin[0], 0);
  }
}

TEST_F(FrontEndFlow, TheSignInLoopFadesOutAndEveryGameStartsItAfresh) {
  reset_voices_and_emitters();
  set_sign_in_sound(true);
  ASSERT_NE(sign_in_sound.handle, 0);
  // The sound layer fades the loop out from 4 s and drops it after 7 s.
  game::millisecond_clock += 7001;
  run_sound_frame();
  EXPECT_EQ(sign_in_sound.handle, 0);
  set_sign_in_sound(true);
  EXPECT_NE(sign_in_sound.handle, 0) << "the next front end's loop";
  // Leaving the game mid-select: the next game's sound reset leaves no stale handle behind, so
  // its front end starts the loop again.
  reset_voices_and_emitters();
  EXPECT_EQ(sign_in_sound.handle, 0);
  set_sign_in_sound(true);
  EXPECT_NE(sign_in_sound.handle, 0);
  set_sign_in_sound(false);
}

TEST_F(FrontEndFlow, TheTrackTheLinkedCabinetsAgreeOnHoldsTheWheel) {
  // A clock of its own: the agreed track may be confirmed, and a confirm time left behind must
  // not meet another test's clock.
  game::millisecond_clock = 900000;
  init_front_end(nullptr, nullptr);
  game::set_countdown(31000);
  frame();
  accelerate();
  ASSERT_EQ(entry_phase, phase_track);
  const auto choosing = [](std::size_t slot, std::uint8_t track) {
    LinkSlot& s = link_slots[slot];
    s.time_to_live = 5000;
    const std::uint16_t mode = mode_track_select, flags = 0;
    std::memcpy(s.state.data() + link_state_game_mode, &mode, sizeof mode);
    std::memcpy(s.state.data() + link_state_flags, &flags, sizeof flags);
    s.state[link_state_track] = track;
  };
  choosing(1, 3);
  choosing(2, 3);
  frame();
  EXPECT_EQ(select_wheel.linked_track_choice, 3);
  EXPECT_EQ(select_wheel.index, 3);
  EXPECT_FLOAT_EQ(select_wheel.position, 3.5f);
  // Once they disagree the wheel is the player's again.
  choosing(2, 5);
  frame();
  EXPECT_EQ(select_wheel.linked_track_choice, -1);
}

TEST_F(FrontEndFlow, TheCountdownGrowsOnlyNearItsEndAndEarlyInTheFrontEnd) {
  struct Case {
    std::int32_t since_start;
    std::int32_t remaining;
    std::int32_t added;
    std::int32_t expected;
  };
  const Case cases[] = {
      {1000, 14000, 5000, 19000},   {1000, 14001, 5000, 14001},  {1000, 10000, 85000, 89999},
      {120000, 2000, 15000, 17000}, {120016, 2000, 15000, 2000},
  };
  for (const Case& c : cases) {
    entry_state.front_end_start_time =
        static_cast<std::int32_t>(game::millisecond_clock.load()) - c.since_start;
    game::set_countdown_remaining(c.remaining);
    extend_entry_countdown(c.added);
    EXPECT_EQ(game::countdown_remaining(), c.expected) << c.since_start << " " << c.remaining;
  }
}

TEST_F(FrontEndFlow, StarOnAnEmptyNameGoesBackToPhoneEntryThreeTimesAndDropsTheFreshAccount) {
  constexpr std::uint32_t star = 1u << 29;
  FrontEndInput in;
  in.pressed = star;
  for (int k = 0; k < 4; ++k) {
    PlayerProfile* fresh = create_player_profile();
    std::memcpy(fresh->phone.data(), "2125550123", 10);
    begin_name_entry();
    ASSERT_EQ(entry_phase, phase_name);
    frame(in);
    if (k < 3) {
      EXPECT_EQ(entry_phase, phase_phone) << k;
      EXPECT_EQ(find_player_by_phone(make_phone_key("2125550123")), nullptr) << "no mileage: deleted";
    } else {
      EXPECT_EQ(entry_phase, phase_name) << "no restarts left";
    }
  }
  // Finishing with the name still empty stores "." and goes back with 30 s.
  game::set_countdown(1);
  game::millisecond_clock += 20;
  frame();
  EXPECT_EQ(entry_phase, phase_track);
  EXPECT_EQ(current_profile->name_text(), ".");
  EXPECT_EQ(game::countdown_remaining(), 29999);
}

TEST_F(FrontEndFlow, LeavingTheSelectModesEndsPhoneEntryAtOnce) {
  frame();
  begin_phone_entry();
  ASSERT_EQ(entry_phase, phase_phone);
  game::game_mode = mode_race;
  frame();
  EXPECT_EQ(entry_phase, phase_none);
  EXPECT_EQ(front_end_active, 0);
}

} // namespace
} // namespace tvl::neov

namespace tvl::neov {
namespace {

constexpr std::uint32_t view1 = 1u << 5, view2 = 1u << 6, view3 = 1u << 7, radio = 1u << 9;

TEST_F(FrontEndFlow, TheWheelIsPushedTowardsItsTargetAndHeldInTheMiddleOfItsChoice) {
  // Choice 0 of 2, near its left edge: pushed right towards choice 1, held right into its middle.
  game::steering_position = -1800;
  EXPECT_FALSE(steer_wheel_to_slot(1, 2));
  EXPECT_GT(force_feedback_level.load(), 0.4f);
  hold_wheel_in_slot(2);
  EXPECT_GT(force_feedback_level.load(), 0.4f);
  // Near the right edge of choice 0: held back left.
  game::steering_position = -100;
  hold_wheel_in_slot(2);
  EXPECT_LT(force_feedback_level.load(), -0.4f);
  // In the middle of the target and still: the push is done.
  game::steering_position = 942;
  bool done = false;
  for (int k = 0; k < 3 && !done; ++k) done = steer_wheel_to_slot(1, 2);
  EXPECT_TRUE(done);
  EXPECT_NEAR(force_feedback_level.load(), 0.0f, 0.01f);
}

TEST_F(FrontEndFlow, RadioHeldInCarSelectTogglesDronesStepsTheForceAndTogglesCatchUpInOneFrame) {
  frame();
  accelerate();
  game::game_mode = mode_car_select;
  drones_enabled = 1;
  game::force_level_option = 1;
  game::catch_up_enabled = 1;
  const std::uint8_t paint = paint_counters[3];
  FrontEndInput in;
  in.held = radio;
  in.pressed = view1 | view2 | view3;
  frame(in);
  ASSERT_EQ(entry_phase, phase_car);
  EXPECT_EQ(drones_enabled, 0);
  EXPECT_EQ(game::force_level_option, 2);
  EXPECT_EQ(game::catch_up_enabled, 0);
  EXPECT_EQ(paint_counters[3], paint) << "view 1 under the radio button is not a paint step";
  const std::uint16_t word = options_word();
  EXPECT_EQ(word & (option_drones | option_catch_up), 0);
  EXPECT_EQ((word >> 8) & 3, 2);
}

TEST_F(FrontEndFlow, TheLinkedWaitCyclesTheDrivingLevelOnlyWithTheClutchDown) {
  game::game_mode = mode_link_join;
  entry_phase = phase_link_wait;
  FrontEndInput in;
  in.pressed = view3;
  in.clutch = 0.4f;
  update_select_buttons(in);
  EXPECT_EQ(select_choices.driving_level, 0);
  in.clutch = 0.6f;
  update_select_buttons(in);
  EXPECT_EQ(select_choices.driving_level, 1);
  // With another view button held it is not a level step.
  in.held = view1;
  update_select_buttons(in);
  EXPECT_EQ(select_choices.driving_level, 1);
}

TEST_F(FrontEndFlow, TheRaceKeepsTheChoicesASignedInPlayerMadeForTheTracksNextSelect) {
  PlayerProfile* p = new_player("5550100003", "KEEPER");
  // Car 4 with two paint steps, manual, heavy wheel force, no catch-up and no computer cars: the
  // wheel starts on each stored choice, so confirming every screen makes them again.
  constexpr std::uint32_t choices =
      (4u << 21) | (2u << 25) | (2u << 12) | (1u << 11) | (1u << 10) | (1u << 9);
  constexpr std::uint32_t choice_bits = (0x3Fu << 9) | (0x3Fu << 21);
  p->last_race[2] = choices;
  ASSERT_TRUE(is_player_signed_in());
  // Time left on the select screens, so only the pedal confirms.
  game::set_countdown(31000);
  // The track select shows the third track.
  entry_phase = phase_track;
  game::current_track = 2;
  update_select_buttons({});
  game::game_mode = mode_car_select;
  frame();
  ASSERT_EQ(entry_phase, phase_car);
  accelerate();
  ASSERT_EQ(car_chosen, 1);
  frame();
  ASSERT_EQ(entry_phase, phase_transmission);
  accelerate();
  ASSERT_EQ(transmission_confirmed, 1);
  EXPECT_EQ(select_choices.transmission, 0);
  // The race stores its descriptor as the track's choice word.
  EXPECT_EQ(race_descriptor() & choice_bits, choices);
}

TEST_F(FrontEndFlow, AConfirmInTheSameMillisecondAsTheLastDoesNotConfirmAgain) {
  frame();
  accelerate();
  game::game_mode = mode_car_select;
  frame();
  ASSERT_EQ(entry_phase, phase_car);
  FrontEndInput in;
  in.pressed = 1u << 8; // abort
  run_entry_overlay(in);
  ASSERT_EQ(car_chosen, 1);
  run_entry_overlay({});
  ASSERT_EQ(entry_phase, phase_transmission);
  // The same clock millisecond: the transmission is not taken.
  run_entry_overlay(in);
  EXPECT_EQ(transmission_confirmed, 0);
  frame(in);
  EXPECT_EQ(transmission_confirmed, 1);
}

TEST_F(FrontEndFlow, OnlyAnotherCabinetChoosingACarOrWaitingCanBeJoinedFromTheAttractMode) {
  game::game_mode = mode_attract;
  const auto set_slot = [](std::size_t slot, std::uint16_t mode, std::uint16_t options) {
    link_slots[slot].time_to_live = 100;
    std::memcpy(link_slots[slot].state.data() + link_state_game_mode, &mode, 2);
    std::memcpy(link_slots[slot].state.data() + link_state_options, &options, 2);
  };
  // This cabinet choosing its car does not count.
  set_slot(0, mode_car_select, 0);
  EXPECT_FALSE(linked_cabinet_joinable());
  // A cabinet racing alone does not either.
  set_slot(2, mode_link_join, option_solo);
  EXPECT_FALSE(linked_cabinet_joinable());
  set_slot(3, mode_track_select, 0);
  EXPECT_FALSE(linked_cabinet_joinable());
  set_slot(5, mode_link_join, 0);
  EXPECT_TRUE(linked_cabinet_joinable());
  link_slots[5].state[link_state_no_live] = 1;
  EXPECT_FALSE(linked_cabinet_joinable());
}

} // namespace
} // namespace tvl::neov

namespace tvl::neov {
namespace {

TEST_F(FrontEndFlow, TheTransmissionChoiceIsPushedTowardsTheTracksStoredOneForAtMostThreeSeconds) {
  PlayerProfile* p = new_player("5550100002", "PUSH");
  // Manual stored for the third track only.
  p->last_race[2] = 1u << 11;
  game::game_mode = mode_track_select;
  entry_phase = phase_track;
  game::current_track = 2;
  update_select_buttons({});
  EXPECT_EQ(select_choices.choice_word_track, 2);

  game::game_mode = mode_car_select;
  select_wheel.choice_count = 2;
  entry_phase = phase_car;
  update_wheel_detents(0);
  entry_phase = phase_transmission;
  // The wheel rests in the middle of automatic: pushed right, towards manual.
  game::steering_position = -942;
  update_wheel_detents(0);
  EXPECT_GT(force_feedback_level.load(), 0.4f);
  // Three seconds on, it is only held where it rests.
  game::millisecond_clock += 3001;
  update_wheel_detents(0);
  hold_wheel_in_slot(2);
  const float held = force_feedback_level.load();
  update_wheel_detents(0);
  EXPECT_EQ(force_feedback_level.load(), held);
  EXPECT_NEAR(held, 0.0f, 0.01f);
}

} // namespace
} // namespace tvl::neov
