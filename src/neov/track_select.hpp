// The newer game's track choice (game mode 4): the wheel, or the track every linked cabinet that
// is choosing agrees on, picks the track; the pedal or the abort button confirms it once the
// choice has settled and no fresh agreement is being shown; the confirmation sounds tell how many
// cabinets chose the same track, and the race goes on to the car select. Main thread only.
#pragma once

#include <array>
#include <cstdint>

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
// Game mode 4's frame from the overlay's input; a track request of the tests settles it at once.
void update_track_select(const FrontEndInput& in);

} // namespace tvl::neov
