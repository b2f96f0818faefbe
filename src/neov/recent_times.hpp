// Recent race times per track and column (teams.rwm) and the free-game thresholds drawn from them.
#pragma once

#include <cstdint>

namespace tvl::neov {

// laps x threshold / 3; 0 for a track above 7 or 0 laps.
std::int32_t free_game_ghost_time(std::int32_t track, std::int32_t column, std::int32_t laps);
bool free_game_won(std::int32_t track, std::int32_t column, std::int32_t time, std::int32_t laps);
void record_race_time(std::int32_t track, std::int32_t column, std::int32_t time, std::int32_t laps);
void update_free_game_thresholds();
std::int32_t recent_best_time(std::int32_t track, std::int32_t column);
void add_recent_time(std::int32_t track, std::int32_t column, std::int32_t time);
std::int32_t recent_time_percentile(std::int32_t track, std::int32_t column, std::int32_t percentage);

} // namespace tvl::neov
