// The attract mode's fast-time tables: one track and kind (solo or linked) at a time, four
// columns of ten entries (race times, lap times, mileage, wins or coins) and the latest result,
// with the driver titles sliding in above; the cabinet buttons page through tracks and kinds and
// the clutch pedal shows the remembered player's verification codes. Main thread only.
#pragma once

#include "neov/score_tables.hpp"

#include <cstdint>
#include <string>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

struct BestTimesPage {
  std::int32_t saved_kind = 0;
  // The current track the page followed last; the first one seen is only noted, so the table
  // follows changes of the current track, not the track a game starts with.
  std::int32_t track_seen = not_seen;
  static constexpr std::int32_t not_seen = -1000;
  std::int32_t slide_start = 0;
  std::int32_t last_drawn = 0;
};
extern BestTimesPage best_times_page;

// The frame's controls the tables read.
struct BestTimesControls {
  std::uint32_t held = 0;
  std::uint32_t pressed = 0;
  // 0..1.
  float clutch = 0.0f;
};

void draw_attract_best_times(ScreenQuadSink& batcher, const BestTimesControls& controls);
void draw_driver_titles(ScreenQuadSink& batcher);
void draw_best_times_page(ScreenQuadSink& batcher, const BestTimesControls& controls);
void draw_best_times_column(ScreenQuadSink& batcher, const BestTimesControls& controls,
                            const ScoreTable& table, std::int32_t heading, std::int32_t column, float x,
                            float y);
std::string best_times_entry_name(std::int32_t profile);
std::string format_time_or_blank(std::int32_t value);
void handle_best_times_buttons(std::uint32_t pressed);
void advance_best_times_kind(bool advance);
// The rows a column lists: entries 0..9, then entry 100 unless it is empty or already listed.
std::int32_t best_times_row_count(const ScoreTable& table);

} // namespace tvl::neov
