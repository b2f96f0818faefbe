// The entry overlay's phases, timers, keypad sign-in and text entry.
#include "neov/entry_phases.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/runtime.hpp"
#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_voice.hpp"
#include "core/config.hpp"
#include "core/game_action.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "input/input_manager.hpp"
#include "neov/action_bits.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/game_modes.hpp"
#include "neov/keypad.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/select_requests.hpp"
#include "neov/select_wheel.hpp"
#include "neov/track_select.hpp"
#include "render/movie_clip.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tvl::neov {

// Read and rewritten each frame by run_entry_overlay. is_keypad_entry_phase tests it as a range,
// so the numeric order of the phase values matters: a new phase placed between phase_name and 8
// would count as keypad entry.
std::int32_t entry_phase = phase_none;
EntryState entry_state{};
std::uint8_t front_end_active = 0;
// The wheel index is used directly as an index into the current page, and the page's length is the
// erase position. Changing a page's length therefore moves its erase and finish positions: the
// digit page has digits at 0 to 9, erase at 10 and finish from 11.
const std::array<std::string_view, 3> letter_pages = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ_",
                                                      "#.:;/\\@!?*+-=%\"$~'&<^>_()", "0123456789"};

namespace {

constexpr std::int32_t typing_countdown_ms = 89999;
constexpr std::int32_t after_entry_countdown_ms = 29999;
constexpr std::int32_t max_countdown_ms = 89999;
constexpr std::int32_t sign_in_sound_call = 2112;

// Accelerator travel x 4096 that fires, and below which it re-arms.
constexpr float accelerator_fire_level = 2731.0f / 4096.0f;
constexpr float accelerator_rearm_level = 273.0f / 4096.0f;
// False from the moment the accelerator fires until it falls below the re-arm level, so one press
// gives one choice however long it is held.
bool accelerator_armed = true;

// -1 until a track from 0 to 7 has been seen in track select; remember_track_choice turns that -1
// into track 0 when a later mode needs one.
std::int8_t remembered_track = -1;

// A game left in the middle of its select screens starts the next one from the beginning.
const game::BootValues entry_phases_boot_values{boot_resets(),    entry_phase,       entry_state,
                                                front_end_active, accelerator_armed, remembered_track};

// Subtracting as unsigned keeps the result right when the millisecond clock wraps: from 0x7FFFFFFF
// to 0x80000001 gives 2.
std::int32_t since(std::int32_t then) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(game::now_ms()) -
                                   static_cast<std::uint32_t>(then));
}

// A range test, so it depends on the numeric order of the mode constants.
bool in_select_modes() { return game::game_mode >= mode_track_select && game::game_mode <= mode_car_select; }

// Returns size when there is no terminator, so a completely filled buffer is never read past its
// end.
std::size_t text_length(const char* text, std::size_t size) {
  return static_cast<std::size_t>(std::find(text, text + size, '\0') - text);
}

// The view points into the profile itself, so it follows later edits of the name and must not
// outlive the profile.
std::string_view name_of(const PlayerProfile& p) { return {p.name.data(), text_length(p.name.data(), 13)}; }

// A name that stands for none: "." or "@#&%".
bool placeholder_name(const PlayerProfile& p) {
  const std::string_view name = name_of(p);
  return name == "." || name == "@#&%";
}

void show_name(const PlayerProfile& p) { std::memcpy(shown_player_name(), p.name.data(), 13); }

// Does nothing without settings. The lock is held for the whole update because the settings object
// is shared.
void remember_phone(const PhoneKey& phone) {
  Config* config = Config::instance();
  if (config == nullptr) return;
  std::lock_guard lock(config->mutex());
  config->neov_gameplay.remember_profile_phone(std::string_view(phone.data(), text_length(phone.data(), 11)));
}

// Leaves the name untouched when the phone has no preset. Otherwise the whole name is zeroed first
// and at most 12 characters are copied, so the 13th byte stays a terminator and nothing of a
// longer old name remains.
void give_preset_name(PlayerProfile& p) {
  const std::string_view preset = preset_name_for_phone(p.phone.data(), text_length(p.phone.data(), 11));
  if (preset.empty()) return;
  p.name.fill(0);
  std::copy_n(preset.begin(), std::min<std::size_t>(preset.size(), 12), p.name.begin());
  show_name(p);
}

// The preset nicknames: per-character and per-length folding constants and the keys of the
// phone numbers that have one.
constexpr std::array<std::uint64_t, 10> fold_character_constants = {
    0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull,
    0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull, 0x94D049BB133111EBull, 0xBF58476D1CE4E5B9ull,
    0x2545F4914F6CDD1Dull, 0x5851F42D4C957F2Dull};
// Indexed by length. Entries 0 and 1 only keep the index aligned, since fold_phone applies this
// table from length 2 upwards.
constexpr std::array<std::uint64_t, 11> fold_length_constants = {0,
                                                                 0,
                                                                 0x0F0F0F0F0F0F0F0Full,
                                                                 0x3C3C3C3C3C3C3C3Cull,
                                                                 0x5A5A5A5A5A5A5A5Aull,
                                                                 0x6969696969696969ull,
                                                                 0x7E7E7E7E7E7E7E7Eull,
                                                                 0x1234567812345678ull,
                                                                 0x2468ACE02468ACE0ull,
                                                                 0x0123456789ABCDEFull,
                                                                 0x0FEDCBA987654321ull};

// Packs the length at bit 57 and each character, less 43, at bit 4 * i + 1, mixing in a constant
// after each one. For "55" the length gives 2 << 57 and each '5' (53) becomes 10, shifted by 1 and
// then by 5. The cut to 10 characters keeps both table indexes in range.
constexpr std::uint64_t fold_phone(std::string_view text) {
  const std::size_t length = std::min<std::size_t>(text.size(), 10);
  std::uint64_t key = static_cast<std::uint64_t>(length) << 57;
  for (std::size_t i = 0; i < length; ++i) {
    const auto value = static_cast<std::int8_t>(static_cast<unsigned char>(text[i]) - 43);
    // Digits become 5 to 14 and fit in four bits; a character below 43 is negative and its sign
    // extension sets all higher bits. The OR works on a key already mixed with the earlier
    // constants, so the order of OR and XOR is part of the result.
    key |= static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) << (4 * i + 1);
    key ^= fold_character_constants[i];
  }
  if (length >= 2) key ^= fold_length_constants[length];
  return key;
}

struct PresetName {
  std::uint64_t key;
  std::string_view name;
};
// The keys are folded at compile time with the same function the lookup uses, so a change to
// fold_phone or its constants keeps both sides matching.
constexpr std::array<PresetName, 2> preset_names = {
    {{fold_phone("5550199999"), "ACE"}, {fold_phone("5550188888"), "ROOKIE"}}};

} // namespace

// Has a side effect: it uses up the accelerator's press, so a second call in the same frame would
// no longer report it. Without an input manager the default input is returned and the armed state
// is left alone.
FrontEndInput read_front_end_input() {
  FrontEndInput in;
  const InputManager* input = game_input.load();
  if (input == nullptr) return in;
  in.pressed = input->actions_pressed.load();
  in.held = input->actions_held.load();
  in.clutch = input->clutch.load();
  const float accelerator = input->accelerator.load();
  // Two levels keep a pedal trembling near one threshold from firing repeatedly. Travel of 0.70
  // fires once (the level is about 0.667), easing to 0.30 and pressing again does nothing, and
  // only a drop below about 0.067 re-arms.
  if (accelerator_armed && accelerator > accelerator_fire_level) {
    in.accelerator = true;
    accelerator_armed = false;
  } else if (accelerator < accelerator_rearm_level) {
    accelerator_armed = true;
  }
  return in;
}

// The clamp guards the array index, so a stored page outside 0 to 2 shows the nearest page.
std::string_view letter_page_text() {
  return letter_pages[static_cast<std::size_t>(std::clamp<int>(entry_state.letter_page, 0, 2))];
}

float remembered_profile_fade(std::uint32_t held) {
  Config* config = Config::instance();
  if (config == nullptr) {
    // Without settings nothing is remembered across boots; the activity timer alone decides.
    GameplaySettings none;
    none.remember_last_player_profile = 0;
    return remembered_profile_fade(none, held);
  }
  // The settings are passed by reference, so the lock has to last until the fade has been worked
  // out.
  std::lock_guard lock(config->mutex());
  return remembered_profile_fade(config->neov_gameplay, held);
}

void run_entry_overlay(game::Runtime&) { run_entry_overlay(read_front_end_input()); }

// One frame of the overlay. The track, letter mode and wheel range are settled first, because the
// phase handlers read the wheel index; then the phase is derived from the mode and its handler
// runs. Some paths return early and skip the shared button, statistics and clip work at the end.
void run_entry_overlay(const FrontEndInput& in) {
  if ((in.pressed & reverse_bit) != 0) extend_entry_countdown(15000);
  remember_track_choice();
  update_letter_mode();
  set_choice_count_for_phase(in.held);
  update_wheel_detents(in.held);
  // View 2 means a name change for a signed-in player and phone entry for anyone else. The latter
  // needs the track phase and none of the other view buttons or radio held.
  if ((in.held & radio_bit) == 0 && (in.pressed & view2_bit) != 0 && entry_recently_active()) {
    if (is_player_signed_in()) {
      begin_name_entry();
    } else if (game::game_mode == mode_track_select && entry_phase == phase_track &&
               (in.held & (view1_bit | view3_bit | radio_bit)) == 0 && !is_keypad_entry_phase()) {
      begin_phone_entry();
    }
  }
  // Polled here because the sign-in phase returns from the switch below and never reaches the
  // login call at the end.
  if (entry_phase == phase_sign_in) handle_keypad_login(in);
  if (!in_select_modes()) {
    front_end_active = 0;
    entry_phase = phase_none;
    destroy_front_end_clips();
    return;
  }
  // The phases listed here persist until a handler leaves them. Every other phase is worked out
  // again from the game mode each frame, so assigning one elsewhere lasts only until this point of
  // the next frame.
  if (entry_phase != 1 && entry_phase != phase_name && entry_phase != phase_phone && entry_phase != 8 &&
      entry_phase != phase_sign_in) {
    entry_phase = entry_phase_for_mode();
    if (entry_phase == phase_link_wait) destroy_front_end_clips();
    if (track_clip && entry_phase == phase_transmission) track_clip->show();
    if (track_clip && entry_phase == phase_car) track_clip->hide();
  }
  switch (entry_phase) {
    case phase_track:
      handle_sign_out_key(in.pressed);
      update_track_select(in);
      break;
    case phase_car: run_car_choice(in); break;
    case phase_transmission: {
      const std::int32_t choice = run_transmission_choice(in);
      select_choices.transmission = static_cast<std::uint16_t>(choice);
      if (choice == 0) {
        change_options_word(option_manual, 0);
      } else {
        change_options_word(0, option_manual);
      }
      // Switches within this frame; otherwise the transmission phase would last until the next
      // frame derives the phase from the mode.
      if (game::game_mode == mode_link_join) {
        entry_phase = phase_link_wait;
        destroy_front_end_clips();
      }
      break;
    }
    case phase_name:
    case phase_phone:
      // No track is selected while the player types. remember_track_choice ignores negative
      // values, so the track chosen before typing is kept.
      if (game::game_mode == mode_track_select || game::game_mode == 5) game::current_track = -1;
      // True means text entry has ended and chosen a new phase, whose first full frame is the next
      // one.
      if (handle_text_entry(in)) return;
      break;
    case phase_sign_in: handle_sign_in_choice(in); return;
    default: break;
  }
  update_select_buttons(in);
  load_profile_track_stats();
  animate_front_end_clips();
  // Text entry takes its own keys from the keypad; polling for a login there as well would compete
  // for them.
  if (!is_keypad_entry_phase()) handle_keypad_login(in);
}

// A saved phase of 0 or 1 is returned once and then cleared, so typing ends where it began and the
// next call goes by the mode again. Calling this just to look at the phase would lose the saved
// one.
std::int32_t entry_phase_for_mode() {
  if (entry_state.saved_phase == 0 || entry_state.saved_phase == 1) {
    const std::int32_t saved = entry_state.saved_phase;
    entry_state.saved_phase = -1;
    return saved;
  }
  switch (game::game_mode) {
    case mode_track_select:
    case 5: return phase_track;
    case mode_link_join: return phase_link_wait;
    case mode_car_select: return car_chosen != 0 ? phase_transmission : phase_car;
    default: return phase_none;
  }
}

bool is_keypad_entry_phase() { return entry_phase >= phase_name && entry_phase <= 8; }

bool entry_recently_active() { return since(entry_state.front_end_start_time) < 60000; }

// Helps only a countdown that is running low, and only in the first two minutes. With 10000 ms
// left, a 5000 ms extension gives 15000; further keys then add nothing until 14000 or less
// remains, so steady typing cannot pile up time.
void extend_entry_countdown(std::int32_t ms) {
  if (since(entry_state.front_end_start_time) > 120000) return;
  const std::int32_t remaining = game::countdown_remaining();
  if (remaining > 14000) return;
  game::set_countdown_remaining(std::min(remaining + ms, max_countdown_ms));
}

// The phase is saved before it is overwritten, so entry_phase_for_mode can return to it. Signing
// out affects the current profile, so a caller that still needs the typed number must copy it
// first, as handle_keypad_login does.
void begin_phone_entry() {
  entry_state.saved_phase = entry_phase;
  entry_phase = phase_phone;
  keypad_set_letter_mode(false);
  game::set_countdown(typing_countdown_ms);
  entry_state.letter_page = 0;
  sign_out_player();
}

void begin_name_entry() {
  if (!is_player_signed_in()) return;
  // Taken before any sign-out, so that handle_text_entry can later check that the full number
  // belongs to this same player.
  entry_state.name_change_player = player_index_of(current_profile);
  entry_state.name_change_request = 1;
  // Only a sign-in by whole number or a new profile may edit the name at once. Otherwise the
  // request stays set through phone entry and is honoured there once the full number is given.
  const SignInMethod method = sign_in_method();
  if (method == SignInMethod::ExactPhone || method == SignInMethod::NewProfile) {
    entry_state.saved_phase = entry_phase;
    entry_phase = phase_name;
    keypad_set_letter_mode(true);
    game::set_countdown(typing_countdown_ms);
    entry_state.letter_page = 0;
    entry_state.name_change_request = 0;
  } else {
    // A partial number or the remembered player: the whole number first.
    begin_phone_entry();
  }
}

// Accepts characters from the keypad and from the wheel with the accelerator. On the wheel,
// positions below the page's length are characters, the length itself erases and anything above
// finishes: on the 27-character letter page, 0 is 'A', 27 erases and 28 finishes. Returns true
// when the caller should end the frame.
bool handle_text_entry(const FrontEndInput& in) {
  const bool name_entry = entry_phase == phase_name;
  if (!name_entry) {
    entry_state.letter_page = 2;
  } else if ((in.pressed & (view1_bit | view3_bit | radio_bit)) != 0) {
    entry_state.letter_page = static_cast<std::int8_t>((entry_state.letter_page + 1) % 3);
  }
  keypad_set_edit_field(name_entry ? edit_field_name : edit_field_phone);
  const char key = keypad_next_key();
  if (key != 0) {
    extend_entry_countdown(5000);
    // '#' finishes and '*' is never text; a phone number takes digits only, a name also takes
    // letters.
    if (key != '#' && key != '*' && ((key >= '0' && key <= '9') || name_entry)) keypad_append_char(key);
  }
  if ((in.pressed & star_bit) != 0) {
    // Star on an empty name goes back to the phone number, a limited number of times. A profile
    // without mileage is deleted first, while current_profile still points to it, so an abandoned
    // new entry does not stay in the table.
    if (name_entry && current_profile->name[0] == '\0' && entry_state.name_restarts_left > 0) {
      if (current_profile->mileage == 0) delete_player_profile(player_index_of(current_profile));
      begin_phone_entry();
      --entry_state.name_restarts_left;
    }
    keypad_clear_field();
  }
  // A copy, taken after this frame's key was added, because signing in or creating a profile below
  // can change the current profile.
  const PhoneKey phone = current_profile->phone;
  bool end_frame = false;
  const bool expired = game::countdown_expired();
  const bool abort = (in.pressed & abort_bit) != 0;
  // The phase is tested again because star may just have moved from name to phone entry; from here
  // on entry_phase decides, not name_entry.
  if ((entry_phase == phase_name || entry_phase == phase_phone) &&
      (in.accelerator || abort || key == '#' || expired)) {
    const std::string_view page = letter_page_text();
    const auto length = static_cast<std::int32_t>(page.size());
    // An expired countdown, '#' or abort finishes wherever the wheel stands, so a character under
    // the wheel is not added by accident.
    const bool finish = expired || key == '#' || select_wheel.index > length || abort;
    if (!finish) {
      if (select_wheel.index == length) {
        play_sound_call(29);
        keypad_backspace();
        extend_entry_countdown(5000);
      } else if (select_wheel.index >= 0) {
        const char c = page[static_cast<std::size_t>(select_wheel.index)];
        if (entry_phase == phase_phone && select_wheel.index <= 9) {
          keypad_push_history(c);
        } else {
          play_sound_call(29);
        }
        keypad_append_char(c);
        extend_entry_countdown(5000);
      }
    } else if (entry_phase == phase_name) {
      // "." marks a name left empty. placeholder_name recognises it, so a later sign-in clears it
      // and can ask again.
      if (current_profile->name[0] == '\0') {
        current_profile->name[0] = '.';
        play_sound_call(44);
      }
      show_name(*current_profile);
      game::set_countdown(after_entry_countdown_ms);
      save_players_if_changed();
      entry_phase = entry_phase_for_mode();
      game::set_countdown(after_entry_countdown_ms);
      end_frame = true;
    } else {
      game::set_countdown(typing_countdown_ms);
      const std::size_t typed = text_length(phone.data(), 11);
      // Finishing without a number goes back to the earlier phase with nobody signed in and no
      // profile created.
      if (typed == 0) {
        entry_phase = entry_phase_for_mode();
        game::set_countdown(after_entry_countdown_ms);
        play_sound_call(56);
        end_frame = true;
      } else {
        if (PlayerProfile* p = sign_in_player(phone)) {
          if (phone[0] == '7' || typed == 1) {
            entry_state.name_change_request = 0;
            entry_phase = entry_phase_for_mode();
          } else if (entry_state.name_change_request != 0 &&
                     entry_state.name_change_player == player_index_of(p) &&
                     find_player_by_phone(phone) == p) {
            entry_state.name_change_request = 0;
            entry_phase = phase_name;
          } else {
            entry_phase = entry_phase_for_mode();
          }
          play_sound_call(65);
          if (name_of(*p) == ".") p->name.fill(0);
        } else {
          // No profile matches, so one is created with the copied number and its name is typed
          // next.
          entry_phase = phase_name;
          PlayerProfile* fresh = create_player_profile();
          fresh->phone = phone;
          play_sound_call(44);
          remember_phone(phone);
        }
        entry_state.letter_page = 0;
        // Runs for found and new profiles alike. The placeholder is cleared first, so the player
        // starts with either a preset name or an empty field.
        if (current_profile->name[0] == '\0' || placeholder_name(*current_profile)) {
          if (placeholder_name(*current_profile)) current_profile->name.fill(0);
          give_preset_name(*current_profile);
        }
      }
    }
  }
  if ((in.pressed & reverse_bit) != 0) {
    play_sound_call(29);
    keypad_backspace();
    extend_entry_countdown(5000);
  }
  return end_frame;
}

// Returns true only when '#' was pressed and no profile matched, which asks the caller to open an
// account. A successful sign-in also returns false, so the caller has to compare the signed-in
// state before and after.
bool poll_keypad_login(std::uint32_t pressed) {
  if (is_player_signed_in()) return false;
  const std::uint16_t mode = game::game_mode;
  const bool select =
      mode == mode_track_select || mode == 5 || mode == mode_car_select || mode == mode_link_join;
  // Besides the select modes, login is allowed in a race during the first 30 seconds of its
  // countdown.
  if (!select && !(mode == mode_race && game::countdown_elapsed() < 30000)) return false;
  keypad_set_edit_field(edit_field_phone);
  const char key = keypad_next_key();
  if (key >= '0' && key <= '9') keypad_append_char(key);
  if ((pressed & star_bit) != 0) keypad_clear_field();
  if ((pressed & reverse_bit) != 0) keypad_backspace();
  if (key != '#') return false;
  set_sign_in_sound(false);
  if (sign_in_player(current_profile->phone) == nullptr) return true;
  play_sound_call(65);
  return false;
}

void handle_keypad_login(const FrontEndInput& in) {
  // Noted before polling, so the last branch reacts only to a sign-in made by this call and not to
  // a player who was already there.
  const bool signed_in_before = is_player_signed_in();
  if (!signed_in_before && (in.pressed & keypad_any_key_bits) != 0) extend_entry_countdown(5000);
  if (poll_keypad_login(in.pressed)) {
    // At most four new account attempts are taken per entry state; after that an unknown number is
    // ignored.
    if (entry_state.new_account_count >= 4) return;
    ++entry_state.new_account_count;
    // Copied before begin_phone_entry signs out, then written back below so the typed digits stay
    // in the field.
    const PhoneKey typed = current_profile->phone;
    begin_phone_entry();
    // With a number typed, phone entry is skipped and the name comes next. A bare '#' stays in
    // phone entry with the sign-in sound on.
    if (typed[0] != '\0') {
      PlayerProfile* fresh = create_player_profile();
      fresh->phone = typed;
      give_preset_name(*fresh);
      play_sound_call(fresh->name[0] != '\0' ? 65 : 44);
      entry_phase = phase_name;
    } else {
      set_sign_in_sound(true);
    }
    current_profile->phone = typed;
    remember_phone(typed);
  } else if (!signed_in_before && is_player_signed_in() && placeholder_name(*current_profile)) {
    current_profile->name.fill(0);
    entry_phase = phase_name;
  }
}

// Wheel position 0 plays without signing in, 1 takes the remembered player and anything else opens
// phone entry. A fully typed known number comes before all of these, and a timeout, a view button
// or a skip request counts as position 0.
void handle_sign_in_choice(const FrontEndInput& in) {
  const bool signed_in = is_player_signed_in();
  if (!signed_in && (in.pressed & star_bit) != 0) {
    keypad_set_edit_field(edit_field_phone);
    keypad_clear_field();
  }
  const std::uint32_t views = view1_bit | view2_bit | view3_bit | radio_bit;
  const bool expired = game::countdown_expired();
  const bool guest_request = sign_in_skip_requested();
  if (expired || signed_in || (in.pressed & (views | abort_bit)) != 0 || in.accelerator || guest_request) {
    PlayerProfile* exact = find_player_by_phone(current_profile->phone);
    if (exact != nullptr) {
      play_sound_call(65);
      current_profile = exact;
      show_name(*exact);
      game::restart_countdown();
      entry_phase = phase_track;
    } else if (expired || select_wheel.index == 0 || signed_in || (in.pressed & views) != 0 ||
               guest_request) {
      play_sound_call(57);
      game::restart_countdown();
      entry_phase = phase_track;
    } else if (select_wheel.index == 1 && remembered_profile != nullptr &&
               remembered_profile_fade(in.held) > 0.0f) {
      set_sign_in_sound(false);
      play_sound_call(65);
      current_profile = remembered_profile;
      current_sign_in_method = SignInMethod::Remembered;
      show_name(*current_profile);
      game::restart_countdown();
      entry_phase = phase_track;
    } else {
      begin_phone_entry();
    }
  }
  const auto index = static_cast<std::uint8_t>(select_wheel.index);
  if (index != entry_state.sign_in_choice_shown) {
    // 255 means no choice has been shown yet, so the first frame stores the index without a sound.
    if (entry_state.sign_in_choice_shown != 255) play_sound_call(22);
    entry_state.sign_in_choice_shown = index;
  }
}

void handle_sign_out_key(std::uint32_t pressed) {
  if ((pressed & star_bit) == 0) return;
  if (is_player_signed_in()) {
    // Star signs a player out. With nobody signed in it returns to the track phase and drops the
    // linked cabinets, but only while no digits are typed; with digits typed, poll_keypad_login
    // clears the field instead.
    sign_out_player();
  } else if (entry_recently_active() && current_profile->phone[0] == '\0') {
    entry_phase = phase_track;
    linked_cabinets = 0;
    game::set_countdown(after_entry_countdown_ms);
  }
}

void set_sign_in_sound(bool on) {
  // The sound layer keeps the loop's handle and start, and fades it out from there.
  if (!on) {
    if (sign_in_sound.handle != 0) stop_sound(sign_in_sound.handle);
    sign_in_sound.handle = 0;
    return;
  }
  // A loop that is already playing is only brought back to full volume, so repeated calls never
  // start a second one. Handle 0 stands for no loop.
  if (sign_in_sound.handle != 0) {
    set_sound_volume(sign_in_sound.handle, 255);
    return;
  }
  sign_in_sound.handle = start_sound(sign_in_sound_call, 255);
  sign_in_sound.start = game::now_ms();
}

// Compares folded keys, never the numbers themselves; text beyond 10 characters is ignored and an
// empty view means no preset.
std::string_view preset_name_for_phone(const char* text, std::size_t length) {
  const std::uint64_t key = fold_phone(std::string_view(text, std::min<std::size_t>(length, 10)));
  for (const PresetName& preset : preset_names)
    if (preset.key == key) return preset.name;
  return {};
}

void remember_track_choice() {
  const std::uint16_t mode = game::game_mode;
  if (mode == mode_track_select) {
    if (game::current_track >= 0 && game::current_track <= 7)
      remembered_track = static_cast<std::int8_t>(game::current_track);
  } else if (mode == mode_car_select || mode == mode_load_race || mode == mode_link_join) {
    // Text entry may have left the track at -1. With track 5 remembered it becomes 5 again, and
    // with nothing remembered the maximum turns -1 into 0.
    if (game::current_track < 0) game::current_track = std::max<std::int32_t>(remembered_track, 0);
  }
}

// Run every frame, so code that sets phase_name directly gets letter mode on the next frame
// without asking for it.
void update_letter_mode() { keypad_set_letter_mode(entry_phase == phase_name); }

// Also runs on every overlay frame outside the select modes, so it is called repeatedly when the
// clips are already gone.
void destroy_front_end_clips() {
  destroy_movie_clip(track_clip);
  destroy_movie_clip(car_clip);
}

} // namespace tvl::neov
