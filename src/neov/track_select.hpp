// The newer game's track choice (game mode 4): the wheel, or the track every linked cabinet that
// is choosing agrees on, picks the track; the pedal or the abort button confirms it once the
// choice has settled and no fresh agreement is being shown; the confirmation sounds tell how many
// cabinets chose the same track, and the race goes on to the car select. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tvl::neov {

struct FrontEndInput;

struct TrackSelectState {
  // The track sent to the other cabinets; -1 until the track select's first frame.
  std::int32_t sent_track = -1;
  std::uint8_t chosen = 0;
  std::int32_t entry_time = 0;
  // When the choosing cabinets last came to agree (0: they do not agree).
  std::int32_t agreement_time = 0;
  // The reverse gear's sound plays once per track select; after it the linked choice no longer
  // leads.
  std::uint8_t reverse_sound_played = 0;
  std::uint8_t solo = 0;
  std::int32_t same_track_count = 0;
  std::int32_t prompt_time = 0;
  // The last confirmation's result (0..4).
  std::int32_t join_result = 0;
};
extern TrackSelectState track_select;

// One confirmation sound per cabinet on the same track, 10 ms apart.
inline constexpr std::array<std::int32_t, 5> same_track_sounds{4128, 4127, 4125, 4119, 4120};
inline constexpr std::int32_t all_on_same_track_sound = 4126;
inline constexpr std::int32_t choice_changed_sound = 22;
inline constexpr std::int32_t choice_alone_sound = 23;
inline constexpr std::int32_t reverse_pressed_sound = 2052;

// The spoken track names of the join prompt, by track: the sound table's second group of track
// announcements (a lead-in and the name), which nothing else in the game plays; the car select
// speaks the first group.
inline constexpr std::array<std::int32_t, 7> track_name_prompts{-31, -32, -33, -34, -35, -36, -37};
// The five hints spoken in turn while a cabinet waits to be joined. Their sound calls are not known
// to this build: the turn goes on and nothing is heard for a hint without a call.
inline constexpr std::array<std::optional<std::int32_t>, 5> track_select_hint_prompts{};

// The join prompt's own clock and turn; they outlive each track select.
struct TrackPromptState {
  // When the agreed track's name was last spoken (0: not since the cabinets last disagreed).
  std::int32_t track_prompt_time = 0;
  // The hint spoken last (-1 before the first, which is chosen at random).
  std::int32_t hint = -1;
};
extern TrackPromptState track_prompts;

// At the track select's start (before the sign-in choice): the next frame of the track phase is
// its first, and the settling time counts from now.
void begin_track_select();
// The track every present, not solo cabinet in the track select names (0..6), else -1; the first
// agreement restarts the countdown and opens the agreement window.
std::int32_t linked_track_choice();
bool agreement_window_open();
// The reverse gear's press (sound, countdown restarted), then the linked choice or the wheel.
std::int32_t choose_track(std::uint32_t pressed);
// Linked cabinets choosing (mode 4) that named the same track as this one.
std::int32_t count_same_track();
// 0 or 1 while a cabinet is still choosing; 2 alone on its track, 3 with others, 4 all seven.
std::int32_t confirm_track_choice(std::int32_t previous);
// The join prompt: the track every other cabinet that has chosen names, spoken at most every 5 s
// while more than 3 s remain; without such a track, and outside the track select, the next hint
// every 7 s while more than a second remains.
void play_track_select_prompt();
// Game mode 4's frame from the overlay's input; a track request of the tests settles it at once.
void update_track_select(const FrontEndInput& in);

} // namespace tvl::neov
