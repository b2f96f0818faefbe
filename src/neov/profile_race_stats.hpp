// What a newer-game race leaves in the signed-in player's profile and shows of it: the packed
// split record, the statistics shown during a race (carried in this cabinet's link state), the
// update at race over (best times and splits, last race, linked wins, rank, races, mileage), the
// rank grade, and what a profile unlocks on the select screens (colours and car pictures).
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

struct PlayerProfile;
struct RaceResultRecord;

// The two times of a split record (ms); 0 when unset.
struct SplitTimes {
  std::int32_t first = 0;
  std::int32_t best = 0;
};

// The first split's allowance over the best split on a track (ms).
std::int32_t split_start_allowance(std::int32_t track);
// Bits 0-17 the best split (at most 0x3FFFF), bits 18-31 the first split minus (best +
// allowance) as a signed 14-bit value, clamped to -8192..8191.
std::uint32_t pack_split_record(std::int32_t first, std::int32_t best, std::int32_t track);
// The times of a word; a word of 0 gives both 0.
SplitTimes unpack_split_record(std::uint32_t word, std::int32_t track);
// The profile's (null: the current one's) split record of a track and column: the first split
// with first == 0, else the best split.
std::int32_t profile_split_time(const PlayerProfile* profile, std::int32_t track, std::int32_t column,
                                std::int32_t first);

// The statistics this cabinet's link state shows during a race.
struct ShownRaceStats {
  std::int32_t best_time = 0;
  std::int32_t best_split_record = 0;
  std::uint16_t mileage = 0;
  std::uint16_t linked_wins = 0;
};
ShownRaceStats shown_race_stats();
void set_shown_race_stats(const ShownRaceStats& stats);

// Other cabinets racing or choosing the current track, from the link slots.
std::int32_t count_linked_players_on_track();
// Fills the shown statistics for the current track from the signed-in player's profile.
void load_profile_track_stats();

// Where the player finished and who raced: place 1 is first.
struct RaceStanding {
  std::int32_t place = 0;
  std::int32_t humans = 0;
  std::int32_t computers = 0;
};
// At race over, for the current profile only.
void update_profile_race_stats(PlayerProfile* profile, const RaceResultRecord& result,
                               const RaceStanding& standing);

// Two characters and a terminator: "__" for no count, else "A+" down to "C-" by value / count.
std::array<char, 3> letter_grade(std::int32_t count, float value);

// Colours of car model 0..11 open to the signed-in player (use_profile) or to anyone.
std::uint16_t profile_unlock_level(bool use_profile, std::int32_t car);
// The largest number of colours of each car model.
inline constexpr std::array<std::uint16_t, 12> car_colour_limits{6, 7, 6, 7, 8, 8, 8, 4, 4, 4, 2, 0};
// The select screens' picture of colour 0..7 of car model 0..11; no_car_sprite where none is.
inline constexpr std::int32_t no_car_sprite = 88;
std::int32_t select_item_sprite(std::int32_t car, std::int32_t colour);

} // namespace tvl::neov
