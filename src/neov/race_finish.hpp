// When each car of a newer-game race finishes, the finishing order of all cars, the end of the
// race, and the two modes after it: race over (the result record for the fast-time tables and the
// player's profile) and results (back to the attract mode).
#pragma once

#include "neov/race_result_record.hpp"

#include <array>
#include <cstdint>

namespace tvl::game {
class Runtime;
}

namespace tvl::neov {

// What the race finish reads of a linked cabinet's slot: the tie-break byte drawn at each link
// reset, the race-over byte, and up to four finish words (time << 3 | car, -1 ends the list).
struct LinkFinishState {
  std::uint8_t present = 0;
  std::uint8_t tie_break = 0;
  std::uint8_t race_over = 0;
  std::array<std::int32_t, 4> finish_words{-1, -1, -1, -1};
};
// Per link slot; main thread (the link layer fills the other cabinets' rows).
extern std::array<LinkFinishState, 8> link_finish;

// Main thread.
extern RaceResultRecord race_result;
extern std::array<std::uint32_t, 8> last_finish_values;
extern std::uint8_t finish_music_latch;
// A cheat was used: the race stores no time.
extern std::uint8_t cheat_used;
// The HUD's count of the player's linked wins on the track.
extern std::int32_t hud_track_wins;
// The new-best flags the results show.
extern std::uint8_t new_best_time;
extern std::uint8_t new_best_split;

// Ends car's race with a finish value; with the end flag set, the race goes to race over.
void finish_car_race(std::int32_t car, std::uint32_t value, bool end);
void update_race_finish();
std::int32_t race_slot_finish_time(std::size_t slot);
std::int32_t ghost_finish_time(std::size_t ghost);
void reset_finish_order();
void record_race_result(game::Runtime& app);
void record_race_result();
// abort: the abort button was pressed this frame.
void run_results(game::Runtime& app);
void run_results(bool abort);
void select_shown_score_table(bool linked);
void clear_new_record_flags();
// The race descriptor bits of the select state.
std::uint32_t race_descriptor();

} // namespace tvl::neov
