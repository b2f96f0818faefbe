// The newer game's track choice.
#include "neov/select_requests.hpp"
#include "neov/track_select.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_voice.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/game_clock.hpp"
#include "game/random_numbers.hpp"
#include "game/race_state.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_seams.hpp"
#include "neov/select_wheel.hpp"
#include "neov/track_progress.hpp"

#include <algorithm>
#include <cstring>

namespace tvl::neov {

// Runs the track choice one frame at a time. begin_track_select must come first: its fresh state
// marks the next update_track_select as the first frame, which resets the link, finish and
// options. Each frame until confirmation, choose_track takes the linked cabinets' agreed track or
// else the wheel's, and keep_choosing stores it as the current track and refreshes the solo flag,
// the same-track count and the prompts. confirm_choice then fixes the track. A solo race goes on
// to the car select in that same frame, while a linked one stays here.
TrackSelectState track_select{};
TrackPromptState track_prompts{};
const game::BootValues track_select_boot_values{boot_resets(), track_select, track_prompts};

namespace {

constexpr std::uint32_t gear_reverse_press_bit = 1u << static_cast<unsigned>(GameAction::gear_reverse);
constexpr std::uint32_t abort_press_bit = 1u << static_cast<unsigned>(GameAction::abort);
// A confirmation in the first moments of the screen is the press that left the attract mode.
constexpr std::int32_t select_settle_ms = 334;
// Within this time of a new agreement, neither the pedal, the abort button nor an expired
// countdown confirms the choice.
constexpr std::int32_t agreement_window_ms = 1000;
constexpr std::int32_t last_select_track = 6;
constexpr std::int32_t track_prompt_every_ms = 5000;
// The two "until" values are compared with the time left on the countdown: with 3000 ms or less
// remaining, no track name is spoken.
constexpr std::int32_t track_prompt_until_ms = 3000;
constexpr std::int32_t hint_every_ms = 7000;
constexpr std::int32_t hint_until_ms = 1000;

// Copying the bytes reads the 16-bit word at an odd offset too. The slot must exist and both bytes
// must lie inside its state.
std::uint16_t link_slot_word(std::size_t slot, std::size_t offset) {
  std::uint16_t value = 0;
  std::memcpy(&value, link_slots[slot].state.data() + offset, sizeof value);
  return value;
}

// A linked cabinet that takes part: present and not racing alone.
bool slot_takes_part(std::size_t slot) {
  return link_slots[slot].time_to_live != 0 && (link_slot_word(slot, link_state_flags) & option_solo) == 0;
}

bool slot_mode_is(std::size_t slot, std::uint16_t mode) {
  return link_slot_word(slot, link_state_game_mode) == mode;
}

std::int32_t slot_track_choice(std::size_t slot) { return link_slots[slot].state[link_state_track]; }

// The track every other cabinet that has chosen in its track select names: -1 when none has, -2
// when two differ.
std::int32_t chosen_tracks_agree() {
  std::int32_t common = -1;
  for (std::size_t slot = 1; slot < link_slots.size(); ++slot) {
    // The masked comparison asks two things at once: the chosen bit set and the solo bit clear.
    // Choices of 3 and 3 give 3, while 3 and 5 give -2 at once.
    if (link_slots[slot].time_to_live == 0 || !slot_mode_is(slot, mode_track_select) ||
        (link_slot_word(slot, link_state_flags) & (option_track_chosen | option_solo)) != option_track_chosen)
      continue;
    const std::int32_t t = slot_track_choice(slot);
    if (common >= 0 && t != common) return -2;
    common = t;
  }
  return common;
}

// A stamp of 0 means "never", so the wait counts as over. play_track_select_prompt keeps its clock
// at 1 or more so that its stamps are not taken for that.
bool elapsed_since(std::int32_t stamp, std::int32_t now, std::int32_t ms) {
  return stamp == 0 || now - stamp >= ms;
}

// A cabinet already in the car select counts as well, so one that confirmed earlier still keeps
// this race from turning solo.
bool other_cabinet_selecting() {
  for (std::size_t slot = 1; slot < link_slots.size(); ++slot)
    if (slot_takes_part(slot) &&
        (slot_mode_is(slot, mode_track_select) || slot_mode_is(slot, mode_car_select)))
      return true;
  return false;
}

void play_same_track_sounds() {
  // The lower bound comes before the cast, because a negative count would become a huge unsigned
  // one; the upper bound is the table's five sounds. A count of 3 plays 4128, 4127 and 4125 after
  // 0, 10 and 20 ms.
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(track_select.same_track_count, 0)),
                                       same_track_sounds.size());
  for (std::size_t k = 0; k < n; ++k)
    schedule_delayed_sound(same_track_sounds[k], static_cast<std::int32_t>(10 * k));
}

// The chosen track's progress is set up as soon as it is confirmed, on its locator and built-in
// lap length: no frame of the select reads a file, and the race's set-up takes the track's own
// progress file once it is in.
void set_up_chosen_track_progress(std::int32_t track) { set_up_track_progress(track, ProgressFile{}); }

void confirm_choice(std::int32_t track) {
  play_same_track_sounds();
  // The first argument's bits are set and the second's cleared. Solo is cleared here and set again
  // below only for a solo race.
  change_options_word(0, option_solo);
  track_select.prompt_time = game::now_ms();
  if (track_select.solo != 0) {
    link_cabinet.set_unlinked_race();
    change_options_word(option_solo, 0);
  }
  // The last result goes back in as the previous one. When a lone cabinet is confirmed a second
  // time, the stored 2 comes straight back and its sound does not repeat.
  track_select.join_result = confirm_track_choice(track_select.join_result);
  set_up_chosen_track_progress(track);
  track_select.chosen = 1;
  track_select.sent_track = track;
  select_state.track = static_cast<std::int8_t>(track);
  select_state.track_chosen = 1;
  game::current_track = track;
  // The chosen bit is what confirm_track_choice looks for in a linked cabinet's flags; a cabinet
  // without it counts as still choosing.
  change_options_word(option_track_chosen, option_choosing_track);
  track_announcement_time = game::now_ms();
}

void keep_choosing(const FrontEndInput& in) {
  const std::int32_t track = choose_track(in.pressed);
  const std::uint8_t solo = (in.held & gear_reverse_press_bit) != 0 ? 1 : 0;
  // The comparison must precede the two stores below, which overwrite the last frame's choice.
  if (track != track_select.sent_track || solo != track_select.solo) play_sound_call(choice_changed_sound);
  track_select.sent_track = track;
  track_select.solo = solo;
  game::current_track = track;
  game::solo_race = solo;
  change_options_word(solo != 0 ? option_solo : 0, solo != 0 ? 0 : option_solo);
  // Counted after the current track is stored, since the count compares against it. confirm_choice
  // later plays its sounds from this number.
  track_select.same_track_count = count_same_track();
  play_track_select_prompt();
}

} // namespace

void begin_track_select() {
  // This puts sent_track back to -1, which triggers the first-frame set-up. track_prompts is left
  // alone, so the hints continue their turn.
  track_select = {};
  track_select.entry_time = game::now_ms();
}

std::int32_t linked_track_choice() {
  if (game::game_mode != mode_track_select || track_select.reverse_sound_played != 0) return -1;
  std::int32_t agreed = -1;
  bool any = false;
  for (std::size_t slot = 1; slot < link_slots.size(); ++slot) {
    if (!slot_takes_part(slot) || !slot_mode_is(slot, mode_track_select)) continue;
    const std::int32_t t = slot_track_choice(slot);
    // The first cabinet only supplies the value; comparing starts with the second. Choices of 2, 2
    // and 4 end in -1 at the third.
    if (t > last_select_track || (any && t != agreed)) {
      agreed = -1;
      any = true;
      break;
    }
    agreed = t;
    any = true;
  }
  if (agreed < 0) {
    // Clearing the stamp makes the next agreement a new one, with its own countdown restart and
    // window.
    track_select.agreement_time = 0;
    return -1;
  }
  if (track_select.agreement_time == 0) {
    game::restart_countdown();
    // At least 1, because 0 stands for no agreement.
    track_select.agreement_time = std::max(game::now_ms(), 1);
  }
  return agreed;
}

bool agreement_window_open() {
  return track_select.agreement_time != 0 &&
         game::now_ms() - track_select.agreement_time < agreement_window_ms;
}

std::int32_t choose_track(std::uint32_t pressed) {
  if ((pressed & gear_reverse_press_bit) != 0) {
    // The first frame can call choose_track twice with the same press; the flag keeps the sound to
    // one.
    if (track_select.reverse_sound_played == 0) play_sound_call(reverse_pressed_sound);
    track_select.reverse_sound_played = 1;
    game::restart_countdown();
  }
  // Asked after the press is handled, so the frame that presses reverse already follows the wheel.
  const std::int32_t linked = linked_track_choice();
  if (linked >= 0) return linked;
  return std::clamp(select_choice(last_select_track + 1), 0, last_select_track);
}

std::int32_t count_same_track() {
  std::int32_t n = 0;
  for (std::size_t slot = 1; slot < link_slots.size(); ++slot)
    if (slot_takes_part(slot) && slot_mode_is(slot, mode_track_select) &&
        slot_track_choice(slot) == game::current_track)
      ++n;
  return n;
}

std::int32_t confirm_track_choice(std::int32_t previous) {
  bool waiting = false;
  std::int32_t same = 0;
  for (std::size_t slot = 1; slot < link_slots.size(); ++slot) {
    if (!slot_takes_part(slot) ||
        !(slot_mode_is(slot, mode_track_select) || slot_mode_is(slot, mode_car_select)))
      continue;
    if ((link_slot_word(slot, link_state_flags) & option_track_chosen) == 0) {
      waiting = true;
    } else if (slot_track_choice(slot) == game::current_track) {
      ++same;
    }
  }
  // While a cabinet is still choosing, any earlier result shrinks to 1, and a previous 1 later
  // mutes the sounds for results 2 and 3.
  if (waiting) return previous != 0 ? 1 : 0;
  // Tested before the earlier result is kept, so a 2 or 3 can still rise to 4.
  if (same == 7 && previous != 4) {
    play_sound_call(all_on_same_track_sound);
    return 4;
  }
  if (previous > 1) return previous;
  if (same > 0) {
    if (previous != 1) play_sound_call(-20);
    return 3;
  }
  if (previous != 1) play_sound_call(choice_alone_sound);
  return 2;
}

void play_track_select_prompt() {
  const std::int32_t now = std::max(game::now_ms(), 1);
  const std::int32_t track = chosen_tracks_agree();
  if (track == -2) {
    // With the stamp cleared, the next agreed name need not wait out the 5 seconds.
    track_prompts.track_prompt_time = 0;
    return;
  }
  const std::int32_t remaining = game::countdown_remaining();
  if (track >= 0) {
    if (remaining > track_prompt_until_ms &&
        elapsed_since(track_prompts.track_prompt_time, now, track_prompt_every_ms) &&
        track <= last_select_track) {
      play_sound_call(track_name_prompts[static_cast<std::size_t>(track)]);
      track_prompts.track_prompt_time = now;
      // A spoken name also holds back the hints, which need 7 seconds since this stamp.
      track_select.prompt_time = now;
    }
    return;
  }
  if (game::game_mode == mode_track_select || remaining <= hint_until_ms ||
      !elapsed_since(track_select.prompt_time, now, hint_every_ms))
    return;
  constexpr auto hints = static_cast<std::int32_t>(track_select_hint_prompts.size());
  // After the first, the index steps by one and wraps from 4 to 0.
  track_prompts.hint = track_prompts.hint < 0 ? static_cast<std::int32_t>(game::random_uniform(hints))
                                              : (track_prompts.hint + 1) % hints;
  if (const auto call = track_select_hint_prompts[static_cast<std::size_t>(track_prompts.hint)])
    play_sound_call(*call);
  track_select.prompt_time = now;
}

void update_track_select(const FrontEndInput& in) {
  const std::optional<std::int32_t> request = take_track_request();
  if (track_select.sent_track == -1) {
    // A new choice starts from a fresh link and finish, the default options and no cheat marked.
    link_cabinet.reset_link_state();
    reset_finish_order();
    link_cabinet.reset_link_session();
    cheat_used = 0;
    // The race flags start over as the track is chosen: nothing of the last race's link, its
    // transmission or its options stays.
    set_options_word(option_catch_up | option_drones | option_choosing_track);
    set_default_race_options();
    track_select.solo = (in.held & gear_reverse_press_bit) != 0 ? 1 : 0;
    game::solo_race = track_select.solo;
    linked_cabinets = 1;
    // choose_track returns no negative track, so this ends the -1 state and the set-up runs once
    // per begin_track_select.
    track_select.sent_track = choose_track(in.pressed);
    game::current_track = track_select.sent_track;
  }
  if (track_select.chosen == 0) {
    const bool confirm = in.accelerator || (in.pressed & abort_press_bit) != 0 || game::countdown_expired() ||
                         request.has_value();
    // A request skips every wait. Otherwise the settling time, the agreement window and a
    // confirming input must all agree: after entry at 1000 ms, a pedal at 1200 is ignored and one
    // at 1334 counts.
    if (!request && (game::now_ms() - track_select.entry_time < select_settle_ms || agreement_window_open() ||
                     !confirm)) {
      keep_choosing(in);
      return;
    }
    // The clamp holds a request to the known tracks: 9 becomes 6.
    confirm_choice(std::clamp(request.value_or(track_select.sent_track), 0, last_select_track));
    // Nobody else is choosing: the race is this cabinet's alone, confirmed as such.
    if (track_select.solo == 0 && !other_cabinet_selecting()) {
      // Solo must be set before the second confirmation, which reads it to unlink the race and set
      // the solo option.
      track_select.solo = 1;
      game::solo_race = 1;
      confirm_choice(track_select.sent_track);
    }
  }
  if (track_select.solo != 0) {
    link_cabinet.set_unlinked_race();
    enter_car_select_mode();
    return;
  }
  // A linked race waits for its cabinets: the reverse gear with the pedal or abort goes on alone.
  std::int32_t previous = 0;
  game::change_lamps(previous, ~0x100);
  if ((in.held & gear_reverse_press_bit) != 0 && (in.accelerator || (in.pressed & abort_press_bit) != 0)) {
    std::int32_t lamps = 0;
    game::change_lamps(lamps, ~0x1E0);
    enter_car_select_mode();
  }
}

} // namespace tvl::neov
