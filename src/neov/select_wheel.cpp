// The select wheel, its force-feedback detents, the car and transmission choices, the option
// buttons, paints, lamps, front-end clips and the options word.
#include "neov/select_requests.hpp"
#include "neov/select_wheel.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_calls.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/choice_stepper.hpp"
#include "game/game_clock.hpp"
#include "game/race_grouping.hpp"
#include "game/race_state.hpp"
#include "game/steering_model.hpp"
#include "neov/action_bits.hpp"
#include "neov/car_ticks.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_lobby.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_seams.hpp"
#include "neov/score_tables.hpp"
#include "neov/track_select.hpp"
#include "render/movie_clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace tvl::neov {

// Turns the steering wheel, or the steer keys, into a slot number and carries the player's choices
// from there to the race and the linked cabinets. set_choice_count_for_phase sets how many slots
// the entry phase has and which is current; update_wheel_detents then pushes or holds the wheel by
// that count. run_car_choice and run_transmission_choice act on the slot until it is confirmed,
// and update_select_buttons handles options, driving level and lamps. Choices are kept in several
// copies, in select_choices, select_state and link slot 0, so they should be changed through the
// setters here. animate_front_end_clips shows the matching pictures.
SelectWheel select_wheel{};
SelectChoices select_choices{};
// The current paint of each car by wheel slot, from 0 up to one less than the car's unlocked
// count.
std::array<std::uint8_t, 12> paint_counters{};
std::uint8_t car_chosen = 0;
std::uint8_t transmission_confirmed = 0;
// The clock reading of the last confirmation. A confirmation at the same reading is refused, so
// one press cannot settle two choices at once.
std::int32_t last_confirm_time = 0;
std::uint8_t level_shown = 0;
// -1 means no car has been shown yet, which keeps the first one from sounding like a change.
std::int16_t shown_car = -1;
std::int16_t shown_transmission = -1;
// The track whose choice word was last applied, or -1 when the guest settings stand.
std::int32_t remembered_choice_track = -1;
// 0 off, 1 or 2 on; 1 and 2 set different bits of the options word.
std::uint8_t drones_enabled = 1;
std::int32_t car_offset = 0;
// 0 means no announcement is due.
std::int32_t track_announcement_time = 0;
std::unique_ptr<MovieClip> track_clip;
std::unique_ptr<MovieClip> car_clip;
std::unique_ptr<MovieClip> link_join_clip;
const game::BootValues select_clips_boot_values{boot_resets(), track_clip, car_clip, link_join_clip};
TextureManager* front_end_texture_manager = nullptr;

namespace {

constexpr std::int32_t lamp_radio = game::lamp_fourth_button;
constexpr std::int32_t all_select_lamps =
    game::lamp_view_1 | game::lamp_view_2 | game::lamp_view_3 | game::lamp_start | lamp_radio;

// Sound calls by wheel slot; slots 6 to 11 repeat those of slots 0 to 5.
constexpr std::array<std::int32_t, 12> car_announcements = {55, 56, 57, 58, 59, 55, 55, 56, 57, 58, 59, 55};
// Sound calls by track number; track 7 shares the call of track 0.
constexpr std::array<std::int32_t, 8> track_announcements = {-41, -42, -43, -44, -45, -46, -47, -41};

struct ClipSegment {
  std::int32_t start;
  std::int32_t frames;
};
// Segments lie end to end in the clip. The first two are single frames, used for the transmission,
// and 2 to 8 belong to the track slots 0 to 6, so a segment is the slot plus 2.
constexpr std::array<ClipSegment, 9> track_clip_segments = {
    {{0, 1}, {1, 1}, {2, 100}, {102, 100}, {202, 100}, {302, 100}, {402, 100}, {502, 60}, {562, 60}}};

// Steering state between calls of steer_wheel_to_slot and update_wheel_detents.
float previous_force = 0.0f;
float previous_position = 0.0f;
// Calls in a row in which the wheel did not follow the force.
std::int32_t stall_count = 0;
std::int32_t previous_phase = -1;
std::int32_t phase_change_time = 0;
// 1 while the wheel is being driven to the expected slot, 0 once it just rests in whichever slot
// it is in.
std::uint8_t auto_steer = 0;
// The steer keys' choice and what it was stepped for (count and phase; -1 none yet).
game::ChoiceStepper key_stepper;
std::int32_t key_choice = 0;
std::int32_t key_choice_count = -1;
std::int32_t key_choice_phase = -1;
// The clips' frame timers.
std::int32_t turntable_counter = 0;
std::int32_t turntable_start = 0;
std::int32_t segment_counter = 0;
std::int32_t segment_start = 0;

// Subtracting unsigned keeps the difference right when the millisecond clock wraps past the
// largest 32-bit value.
std::int32_t since(std::int32_t then) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(game::now_ms()) -
                                   static_cast<std::uint32_t>(then));
}

// change_lamps takes one mask for both directions: lamps_on passes the lamps themselves and this
// passes their complement. The previous state it reports is not needed.
void lamps_off(std::int32_t lamps) {
  std::int32_t previous = 0;
  game::change_lamps(previous, ~lamps);
}

void lamps_on(std::int32_t lamps) {
  std::int32_t previous = 0;
  game::change_lamps(previous, lamps);
}

// A reference into this cabinet's slot state, so assigning to it changes the shared bytes
// directly.
std::uint8_t& link_byte(std::size_t offset) { return link_slots[0].state[offset]; }

// Copies the three option globals into the options word, select_choices and select_state. Call it
// after changing any of them, or the copies disagree. Other bits of the options word are left as
// they are.
void mirror_options() {
  std::uint16_t set = 0;
  std::uint16_t clear = option_catch_up | option_drones | option_drones_2;
  if (game::catch_up_enabled != 0) set |= option_catch_up;
  if (drones_enabled == 1) set |= option_drones;
  if (drones_enabled == 2) set |= option_drones_2;
  change_options_word(set, static_cast<std::uint16_t>(clear & ~set));
  // The cap at 3 keeps the level within bits 8 and 9; a 4 would spill into bit 10.
  const auto level = static_cast<std::uint16_t>(std::min<std::uint8_t>(game::force_level_option, 3) << 8);
  set_options_word(static_cast<std::uint16_t>((options_word() & ~0x300u) | level));
  select_choices.no_drones = drones_enabled == 0 ? 1 : 0;
  select_choices.no_catch_up = game::catch_up_enabled == 0 ? 1 : 0;
  select_choices.force_level = game::force_level_option;
  select_state.no_drones = select_choices.no_drones;
  // Despite its name this field receives the no-catch-up flag here.
  select_state.second_transmission_bit = select_choices.no_catch_up;
  select_state.option2 = game::force_level_option;
}

void set_driving_level(std::uint8_t level) {
  select_choices.driving_level = level;
  link_byte(link_state_driving_level) = level;
  select_state.handling = level;
}

void set_mirror_request(bool on) {
  select_choices.mirror_request = on ? 1 : 0;
  mirror_request = select_choices.mirror_request;
  std::uint32_t word = 0;
  // The word is read, changed and written back whole so that its other 31 bits survive; memcpy
  // makes the offset's alignment irrelevant.
  std::memcpy(&word, link_slots[0].state.data() + link_state_mirror_word, sizeof word);
  word = on ? word | 1u : word & ~1u;
  std::memcpy(link_slots[0].state.data() + link_state_mirror_word, &word, sizeof word);
}

// Whether the wheel should be pushed: the choice the player is expected to make.
std::int32_t expected_choice() {
  // Text entry rests on the last slot.
  if (entry_phase == phase_name || entry_phase == phase_phone)
    return std::max<std::int32_t>(select_wheel.choice_count - 1, 0);
  // A remembered profile still on show adds a slot to the sign-in choice, and the wheel then goes
  // to slot 1.
  if (entry_phase == phase_sign_in)
    return remembered_profile != nullptr && remembered_profile_fade(0) > 0.0f ? 1 : 0;
  if (!is_player_signed_in()) return 0;
  // Bits 21 to 24 hold the car and bit 11 the transmission slot of the last race on that track. A
  // word of 0x00600000 gives car 3 and transmission slot 0.
  const std::uint32_t word = profile_choice_word(select_choices.choice_word_track);
  if (entry_phase == phase_car) return static_cast<std::int32_t>((word >> 21) & 0xF);
  if (entry_phase == phase_transmission) return static_cast<std::int32_t>((word >> 11) & 1);
  return 0;
}

} // namespace

// Sets the globals first and then mirrors them, giving the same options as default_options.
void set_default_race_options() {
  drones_enabled = 1;
  game::catch_up_enabled = 1;
  game::force_level_option = 1;
  mirror_options();
}

std::uint16_t options_word() {
  std::uint16_t word = 0;
  std::memcpy(&word, link_slots[0].state.data() + link_state_options, sizeof word);
  return word;
}

void set_options_word(std::uint16_t word) {
  std::memcpy(link_slots[0].state.data() + link_state_options, &word, sizeof word);
}

// Clears before it sets, so a bit named in both masks ends up set.
void change_options_word(std::uint16_t set, std::uint16_t clear) {
  set_options_word(static_cast<std::uint16_t>((options_word() & ~clear) | set));
}

// Returns 0 for a guest or a track outside 0 to 7; callers read that as car 0, paint 0 and the
// first transmission slot.
std::uint32_t profile_choice_word(std::int32_t track) {
  if (!is_player_signed_in() || track < 0 || track > 7) return 0;
  return current_profile->last_race[static_cast<std::size_t>(track)];
}

// A signed-in player with a mileage of at least 100 gets an eleventh car.
std::int32_t selectable_car_count() {
  return is_player_signed_in() && current_profile->mileage >= 100 ? 11 : 10;
}

// Runs ahead of the code that reads select_wheel. Race and results modes use the letter count
// whatever the phase, and a phase the switch does not list keeps the previous count.
void set_choice_count_for_phase(std::uint32_t held) {
  // The letters of the current page plus two further slots.
  const std::int32_t letters = static_cast<std::int32_t>(letter_page_text().size()) + 2;
  std::int32_t count = select_wheel.choice_count;
  if (game::game_mode == mode_race || game::game_mode == mode_results) {
    count = letters;
  } else {
    switch (entry_phase) {
      case phase_track: count = 7; break;
      case phase_car: count = selectable_car_count(); break;
      case phase_transmission: count = 2; break;
      case phase_name: count = letters; break;
      case phase_phone: count = 12; break;
      case phase_sign_in:
        count = remembered_profile != nullptr && remembered_profile_fade(held) > 0.0f ? 3 : 2;
        break;
      default: break;
    }
  }
  select_wheel.choice_count = static_cast<std::uint8_t>(count);
  // A single slot leaves nothing to steer, so the wheel is not read.
  if (count == 1) {
    select_wheel.position = 1.5f;
    select_wheel.index = 0;
    return;
  }
  if (entry_phase == phase_track) {
    // The track the linked cabinets agreed on holds the wheel, its pointer and its clip.
    select_wheel.linked_track_choice = static_cast<std::int8_t>(linked_track_choice());
    if (select_wheel.linked_track_choice >= 0) {
      select_wheel.index = select_wheel.linked_track_choice;
      select_wheel.position = static_cast<float>(select_wheel.linked_track_choice) + 0.5f;
      return;
    }
  }
  // Keys have no position between slots, so the pointer sits at the slot's centre: choice 3 gives
  // 3.5. A real wheel gives its exact fraction.
  const std::int32_t choice = select_choice(count);
  select_wheel.position =
      game::steering_is_keys() ? static_cast<float>(choice) + 0.5f : game::wheel_fraction(count);
  select_wheel.index = static_cast<std::int8_t>(choice);
}

// Reads the slot from the wheel, or steps a stored choice by the keys. A new count or phase
// restarts the keys at the expected choice, standing in for the push a real wheel gets. Pass the
// same n throughout a phase, or the stored choice is lost.
std::int32_t select_choice(std::int32_t n) {
  if (!game::steering_is_keys()) return game::wheel_index(n);
  if (n != key_choice_count || entry_phase != key_choice_phase) {
    key_stepper.reset();
    key_choice = std::clamp(expected_choice(), 0, std::max(n - 1, 0));
    key_choice_count = n;
    key_choice_phase = entry_phase;
  }
  key_choice = game::step_choice(key_stepper, key_choice, n);
  return key_choice;
}

// Pulls toward the centre of the present slot, with no force at the centre itself. With n = 7 and
// x = 3.25 the force is 0.25 * 64 / 1.75, about 9.1. From n = 2 upward it stays within 64 either
// way; n must not be 0.
void hold_wheel_in_slot(std::int32_t n) {
  const float x = game::wheel_fraction(n);
  game::set_wheel_force((0.5f - (x - std::floor(x))) * 64.0f / (static_cast<float>(n) * 0.25f));
}

// Pushes toward the centre of slot a and returns true when the wheel has arrived or is not
// following. It compares with the force and position of the previous call, so it is meant to be
// called once per frame.
bool steer_wheel_to_slot(std::int32_t a, std::int32_t n) {
  const float x = game::wheel_fraction(n);
  const float force =
      std::clamp((static_cast<float>(a) + 0.5f - x) * 64.0f / (static_cast<float>(n) * 0.25f), -64.0f, 64.0f);
  game::set_wheel_force(force);
  // A positive force should raise x, so the product is clearly negative when the wheel follows:
  // force 32 and a move of 0.01 give -0.32. Eleven calls in a row without that end the push, so a
  // wheel the player holds, or one without a motor, is not fought.
  if (previous_force * (previous_position - x) >= -0.1f) {
    if (stall_count++ > 9) return true;
  } else {
    stall_count = 0;
  }
  // The wheel must be in the slot and have moved less than 0.1 since the last call, so swinging
  // through the slot does not count as arriving.
  if (static_cast<std::int32_t>(x) == a && std::fabs(previous_position - x) < 0.1f) return true;
  previous_force = force;
  previous_position = x;
  return false;
}

// Picks the wheel's force for this frame. A new phase drives the wheel to the expected slot once,
// after which the player turns it freely between detents.
void update_wheel_detents(std::uint32_t) {
  const std::int32_t target = expected_choice();
  if (entry_phase != previous_phase) {
    phase_change_time = game::now_ms();
    // A signed-in player's wheel is not driven when the phase changes in these two modes.
    auto_steer =
        (game::game_mode == mode_track_select || game::game_mode == 5) && is_player_signed_in() ? 0 : 1;
  }
  const std::int32_t n = select_wheel.choice_count;
  if (n >= 2) {
    if (entry_phase == phase_track && select_wheel.linked_track_choice >= 0) {
      // The agreed track is enforced on each call, so the result and the time limit do not matter
      // here.
      steer_wheel_to_slot(select_wheel.linked_track_choice, n);
    } else if (auto_steer != 0) {
      // After three seconds the push gives up, even if the wheel never arrived.
      if (steer_wheel_to_slot(target, n) || since(phase_change_time) >= 3001) auto_steer = 0;
    } else {
      hold_wheel_in_slot(n);
    }
  }
  // Updated last, because the test above needs the phase of the previous call.
  previous_phase = entry_phase;
}

// Shows the car under the wheel until it is confirmed by the accelerator, the abort button, the
// end of the countdown or a pending request. A call either confirms or updates the display, not
// both.
void run_car_choice(const FrontEndInput& in) {
  const std::int32_t c = select_choice(selectable_car_count());
  // Only looked at here; run_transmission_choice takes the request and uses its value.
  const bool requested = transmission_request_pending();
  if (game::now_ms() != last_confirm_time &&
      (in.accelerator || (in.pressed & abort_bit) != 0 || game::countdown_expired() || requested)) {
    car_chosen = 1;
    last_confirm_time = game::now_ms();
    lamps_off(all_select_lamps);
    game::set_countdown(10000);
    // select_choices.car includes car_offset and was stored by an earlier call, whereas paints and
    // sounds go by the plain wheel slot c.
    game::chosen_car = static_cast<std::int16_t>(select_choices.car);
    select_choices.paint = paint_counters[static_cast<std::size_t>(std::clamp(c, 0, 11))];
    // The race keeps the wheel's car and its paint as the track's choice word, where the next
    // select of the track starts from them.
    select_state.option4 = static_cast<std::uint8_t>(std::clamp(c, 0, 15));
    select_state.option3 = select_choices.paint;
    play_sound_call(car_announcements[static_cast<std::size_t>(std::clamp(c, 0, 11))]);
    return;
  }
  if (c != shown_car && shown_car != -1) play_sound_call(54);
  shown_car = static_cast<std::int16_t>(c);
  select_choices.car = static_cast<std::uint8_t>(c + car_offset);
  link_byte(link_state_car_choice) = select_choices.car;
  link_byte(link_state_paint) = paint_counters[static_cast<std::size_t>(std::clamp(c, 0, 11))];
  if ((in.pressed & (view1_bit | view2_bit)) != 0) play_sound_call(29);
  cycle_paint_on_view1(in.held, in.pressed);
  // The track's name waits a little over a second after the noted time and is then played once.
  if (track_announcement_time != 0 && since(track_announcement_time) >= 1001) {
    play_sound_call(track_announcements[static_cast<std::size_t>(std::clamp(game::current_track, 0, 7))]);
    track_announcement_time = 0;
  }
}

// Slot 0 is automatic, reported as 1; the other slot gives 0.
std::int32_t compute_transmission_choice() { return select_wheel.index == 0 ? 1 : 0; }

std::int32_t run_transmission_choice(const FrontEndInput& in) {
  // The join starts on the call after the confirmation, and later results repeat the confirmed
  // choice.
  if (transmission_confirmed != 0) {
    begin_link_join();
    return select_state.automatic;
  }
  const std::optional<bool> request = take_transmission_request();
  if (game::now_ms() != last_confirm_time &&
      (in.accelerator || (in.pressed & abort_bit) != 0 || game::countdown_expired() || request)) {
    // A request's own value wins over the wheel's slot.
    const std::int32_t choice = request ? (*request ? 1 : 0) : compute_transmission_choice();
    select_state.automatic = static_cast<std::uint8_t>(choice);
    select_state.car_option = static_cast<std::uint16_t>(choice);
    automatic_transmission_option = static_cast<std::uint8_t>(choice);
    select_state.transmission_chosen = 1;
    transmission_confirmed = 1;
    last_confirm_time = game::now_ms();
    // Releases the wheel from its last detent force.
    game::set_wheel_force(0.0f);
    lamps_off(all_select_lamps);
    play_sound_call(choice == 1 ? 60 : 61);
    mirror_options();
    change_options_word(option_transmission_confirmed, 0);
    return choice;
  }
  const std::int32_t choice = compute_transmission_choice();
  if (choice != shown_transmission && shown_transmission != -1) play_sound_call(23);
  shown_transmission = static_cast<std::int16_t>(choice);
  return choice;
}

// The lamp is lit while its button is up and dark while it is held.
void lamp_follows_button(std::int32_t lamp, std::uint32_t held, std::uint32_t button) {
  if ((held & button) != 0) {
    lamps_off(lamp);
  } else {
    lamps_on(lamp);
  }
}

// Loads the remembered settings when the player or track changes, then reads the buttons. Holding
// the radio button turns the view buttons into option switches; otherwise they serve the phase.
void update_select_buttons(const FrontEndInput& in) {
  const std::int32_t track = game::current_track;
  if (is_player_signed_in()) {
    if (track != remembered_choice_track) {
      // The car and transmission the wheel is pushed to come from the same track's word.
      select_choices.choice_word_track = static_cast<std::int8_t>(track);
      apply_select_flags(profile_choice_word(track));
      remembered_choice_track = track;
    }
  } else if (remembered_choice_track != -1) {
    // Returns to the settings of an empty word once after a sign-out; the -1 below stops it from
    // repeating and wiping a guest's own changes.
    apply_select_flags(0);
    remembered_choice_track = -1;
  }
  const bool text_phase = is_keypad_entry_phase();
  if ((in.held & radio_bit) == 0 || text_phase) {
    switch (entry_phase) {
      case phase_track:
      case 1:
        lamps_off(game::lamp_view_2 | game::lamp_view_3 | lamp_radio);
        lamp_follows_button(game::lamp_view_1, in.held, view1_bit);
        if (entry_recently_active()) lamp_follows_button(game::lamp_view_2, in.held, view2_bit);
        // The mirror request lasts just as long as the button is held.
        set_mirror_request((in.held & view1_bit) != 0);
        break;
      case phase_car:
        lamps_off(game::lamp_view_2 | lamp_radio);
        lamp_follows_button(game::lamp_view_1, in.held, view1_bit);
        lamp_follows_button(game::lamp_view_3, in.held, view3_bit);
        break;
      case phase_transmission:
        lamps_off(game::lamp_view_1 | game::lamp_view_2 | game::lamp_view_3 | lamp_radio);
        lamp_follows_button(game::lamp_view_3, in.held, view3_bit);
        break;
      case phase_name:
        lamps_off(game::lamp_view_1 | game::lamp_view_2 | game::lamp_view_3);
        lamp_follows_button(lamp_radio, in.held, radio_bit);
        break;
      default: lamps_off(game::lamp_view_1 | game::lamp_view_2 | game::lamp_view_3 | lamp_radio); break;
    }
    // While waiting for the link, the level can be changed only with the clutch more than half
    // down.
    const bool level_phase = entry_phase == phase_car || entry_phase == phase_transmission ||
                             (entry_phase == phase_link_wait && in.clutch > 0.5f);
    if (level_phase && (in.pressed & view3_bit) != 0 &&
        (in.held & (view1_bit | view2_bit | radio_bit)) == 0) {
      level_shown = 1;
      // Goes 0, 1, 2 and back to 0. The new level also selects the sound, calls 4121 to 4123.
      set_driving_level(static_cast<std::uint8_t>((select_choices.driving_level + 1) % 3));
      play_sound_call(4121 + select_choices.driving_level);
    }
  } else {
    // Outside the car select and the link wait the radio button has no options to switch. The
    // return also skips the start lamp's blinking.
    if (game::game_mode != mode_car_select && entry_phase != phase_link_wait) {
      lamps_off(game::lamp_view_1 | game::lamp_view_2 | game::lamp_view_3 | lamp_radio);
      return;
    }
    lamps_on(lamp_radio);
    game::blink_button_lamp(game::lamp_view_1, view1_bit);
    game::blink_button_lamp(game::lamp_view_2, view2_bit);
    game::blink_button_lamp(game::lamp_view_3, view3_bit);
    // A value of 2 is switched to 0 like any other on state, and switching on gives 1.
    if ((in.pressed & view2_bit) != 0) drones_enabled = drones_enabled == 0 ? 1 : 0;
    if ((in.pressed & view3_bit) != 0)
      game::force_level_option = static_cast<std::uint8_t>((game::force_level_option + 1) % 3);
    if ((in.pressed & view1_bit) != 0) game::catch_up_enabled = game::catch_up_enabled == 0 ? 1 : 0;
    mirror_options();
  }
  game::blink_button_lamp(game::lamp_start, start_bit);
}

// Unpacks a track's choice word: driving level in bits 0 to 2, drones off in bit 9, catch-up off
// in bit 10, paint in bits 12 to 14 and force level in bits 25 and 26. For example 0x02003001
// means level 1, paint 3, force 1, with drones and catch-up on.
void apply_select_flags(std::uint32_t word) {
  if (game::game_mode == mode_track_select || entry_phase == phase_car) {
    // advance_paints counts on from the present value, so the counters must start at 0 for the
    // word's paint to come out.
    paint_counters.fill(0);
    advance_paints(static_cast<std::int32_t>((word >> 12) & 7));
    level_shown = (word & 7) != 0 ? 1 : 0;
    set_driving_level(static_cast<std::uint8_t>(std::min<std::uint32_t>(word & 7, 2)));
  }
  // During the car phase, options already moved away from their defaults are kept: drones or
  // catch-up switched off, or a force level other than 1. Values still at the default take the
  // word's setting.
  if (!(entry_phase == phase_car && drones_enabled == 0)) drones_enabled = (word & 0x200) == 0 ? 1 : 0;
  if (entry_phase != phase_car || game::catch_up_enabled != 0)
    game::catch_up_enabled = (word & 0x400) == 0 ? 1 : 0;
  if (entry_phase != phase_car || game::force_level_option == 1)
    game::force_level_option = static_cast<std::uint8_t>(std::min<std::uint32_t>((word >> 25) & 3, 2));
  mirror_options();
}

// Moves the paint of all twelve cars on by n, each wrapping at its own unlocked count. With two
// paints unlocked, three steps from 0 give 1, 0, 1.
void advance_paints(std::int32_t n) {
  for (std::size_t k = 0; k < paint_counters.size(); ++k) {
    // At least one paint counts as unlocked, so the counter wraps to 0 instead of reaching a
    // locked paint.
    const auto unlocked = static_cast<std::uint8_t>(
        std::max<std::int32_t>(profile_unlock_level(true, static_cast<std::int32_t>(k)), 1));
    for (std::int32_t i = 0; i < n; ++i) {
      paint_counters[k] = static_cast<std::uint8_t>(paint_counters[k] + 1);
      if (paint_counters[k] >= unlocked) paint_counters[k] = 0;
    }
  }
  // Written even for n = 0, so the shared paint also follows a counter that was just cleared.
  link_byte(link_state_paint) = paint_counters[std::min<std::size_t>(link_byte(link_state_car_choice), 11)];
}

// With the radio button held, view 1 switches catch-up instead, so it must not change the paint as
// well.
void cycle_paint_on_view1(std::uint32_t held, std::uint32_t pressed) {
  if ((pressed & view1_bit) != 0 && (held & (view3_bit | radio_bit)) == 0) advance_paints(1);
}

// Clearing the select timer's flag lets the next set_select_timer(true) start a full countdown.
// The restart also stamps last_confirm_time, so the press that settled the track cannot confirm
// the car at the same clock reading.
void enter_car_select_mode() {
  game::game_mode = mode_car_select;
  game::set_countdown(31000);
  set_select_timer(false);
  restart_select_timer(true);
}

namespace {
std::uint8_t select_confirm_flag = 0;
}

// Stands this far down because it names select_confirm_flag, which must be declared first. A new
// variable of this file that has to reset at boot belongs in this list; the clips have their own
// list above.
const game::BootValues select_wheel_boot_values{boot_resets(),
                                                select_wheel,
                                                select_choices,
                                                paint_counters,
                                                car_chosen,
                                                transmission_confirmed,
                                                last_confirm_time,
                                                level_shown,
                                                shown_car,
                                                shown_transmission,
                                                remembered_choice_track,
                                                drones_enabled,
                                                car_offset,
                                                track_announcement_time,
                                                front_end_texture_manager,
                                                previous_force,
                                                previous_position,
                                                stall_count,
                                                previous_phase,
                                                phase_change_time,
                                                auto_steer,
                                                key_stepper,
                                                key_choice,
                                                key_choice_count,
                                                key_choice_phase,
                                                turntable_counter,
                                                turntable_start,
                                                segment_counter,
                                                segment_start,
                                                select_confirm_flag};

// Repeated calls with true leave a running countdown alone; only the change from off to on sets it
// to 31 seconds.
void set_select_timer(bool on) {
  if (!on) {
    select_confirm_flag = 0;
    return;
  }
  if (select_confirm_flag == 0) game::set_countdown(31000);
  select_confirm_flag = 1;
}

void restart_select_timer(bool) {
  game::set_countdown(31000);
  last_confirm_time = game::now_ms();
  play_sound_call(-10);
}

// Enters the link wait with a ten-second countdown. The clip is optional: if loading it throws, it
// is dropped and the join goes on without it.
void begin_link_join() {
  if (front_end_texture_manager != nullptr) {
    try {
      set_movie_clip(*front_end_texture_manager, 18, link_join_clip);
      link_join_clip->show();
      // The clip's group is the wait's own: the race load lets both go (release_link_wait_textures),
      // so the next start's wait plays its clip afresh.
      link_wait_textures_loaded = 1;
    } catch (const std::exception&) {
      destroy_movie_clip(link_join_clip);
    }
  }
  game::set_countdown(10000);
  game::game_mode = mode_link_join;
  link_cabinet.restart_lamp_chase();
  lobby_holders.cached = false;
  clear_new_record_flags();
}

// A start of 0 makes step_clip_counter take the current time on its next call.
void reset_front_end_clip_timers() {
  turntable_counter = 0;
  turntable_start = 0;
  segment_counter = 0;
  segment_start = 0;
}

namespace {

// Steps a 33 ms-per-frame counter; true when it advanced.
bool step_clip_counter(std::int32_t& counter, std::int32_t& start, std::int32_t frames) {
  // Keeps the pace of step_prompt_animation, at most one frame per call. At full pace 180 frames
  // take under six seconds, so the ten-second limit mainly catches a pause.
  if (start == 0 || since(start) >= 10001) start = game::now_ms();
  if (since(start) <= counter * 33 - 8) return false;
  // Testing for at least the length matters when the wheel moves to a shorter segment: a counter
  // of 80 from a 100-frame track goes back to 0 in a 60-frame one.
  if (++counter >= frames) {
    counter = 0;
    start = game::now_ms();
  }
  return true;
}

// The car turntable's first movie, which shows the first six car pictures from code 88; the
// others follow it.
constexpr std::int32_t turntable_first_movie = 7;
constexpr std::int32_t turntable_first_code = 88;

// The clip is paused before it is advanced, so the picture comes from the frame given here and the
// counters above set the speed.
void show_clip_frame(MovieClip& clip, std::int32_t frame) {
  clip.paused = 1;
  clip.current_frame = frame;
  clip.advance(game::now_ms());
}

} // namespace

// Shows the turntable in the car phase and the track clip otherwise. Text entry clears both
// timers, so the pictures start from the beginning afterwards.
void animate_front_end_clips() {
  if (is_keypad_entry_phase()) {
    reset_front_end_clip_timers();
    return;
  }
  if (entry_phase != phase_car) {
    turntable_counter = 0;
    turntable_start = 0;
  }
  if (entry_phase == phase_car) {
    if (!car_clip) return;
    // Before a car has been shown, shown_car is -1 and counts as car 0.
    const std::int32_t car = std::clamp<std::int32_t>(shown_car, 0, 11);
    const std::int32_t code = select_item_sprite(car, paint_counters[static_cast<std::size_t>(car)]);
    // Returns before any loading when no new frame is due.
    if (!step_clip_counter(turntable_counter, turntable_start, 180)) return;
    // Six cars or paints turn in each movie, 180 frames apiece.
    const std::int32_t movie = turntable_first_movie + (code - turntable_first_code) / 6;
    // The code is tested as well as the movie, because division rounds toward zero: code 85 would
    // otherwise pass as the first movie and give a negative frame.
    if (code < turntable_first_code || static_cast<std::size_t>(movie) >= movie_clip_rows.size()) return;
    // Loads only when the car or paint lies in another movie than the one present.
    if (car_clip->row != movie_clip_rows[static_cast<std::size_t>(movie)] &&
        front_end_texture_manager != nullptr) {
      try {
        set_movie_clip(*front_end_texture_manager, movie, car_clip);
        car_clip->show();
      } catch (const std::exception&) {
        destroy_movie_clip(car_clip);
        return;
      }
    }
    // Code 95 is 7 past the first, so it lies in the second movie from frame 180. The counter is
    // kept when the car changes, so the next car continues at the same point of its turn.
    show_clip_frame(*car_clip, ((code - turntable_first_code) % 6) * 180 + turntable_counter);
    return;
  }
  if (!track_clip) return;
  if (entry_phase == phase_transmission) {
    // Each transmission choice is a single still, so no timer is involved.
    show_clip_frame(*track_clip, track_clip_segments[select_choices.transmission == 0 ? 1 : 0].start);
    return;
  }
  std::size_t segment = 0;
  // Slot 3 gives segment 5, which starts at frame 302; slots from 6 up share the last segment.
  // Other phases stay on segment 0, a single frame.
  if (entry_phase == phase_track)
    segment = select_wheel.index >= 6 ? 8 : static_cast<std::size_t>(select_wheel.index + 2);
  const ClipSegment& s = track_clip_segments[segment];
  if (step_clip_counter(segment_counter, segment_start, s.frames))
    show_clip_frame(*track_clip, s.start + segment_counter);
}

} // namespace tvl::neov
