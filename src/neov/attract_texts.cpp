// The attract mode's texts and join banner.
#include "neov/attract_texts.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_voice.hpp"
#include "core/version.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/time_text.hpp"
#include "game/version_text.hpp"
#include "neov/attract_steps.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/hud_text.hpp"
#include "neov/recent_times.hpp"
#include "neov/track_select.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tvl::neov {

// Lays text and pictures over the attract mode's screens. draw_attract_texts runs once a frame: it
// compares attract_step with the join and version steps, draws what belongs to each, then adds the
// press-gas prompt. The free-game target times have their own entry,
// draw_free_game_thresholds_once, and both entries return at once outside attract mode.
// join_shown_before carries the join step from one frame to the next, so that its first frame can
// be told from the rest. Both flags are handed to the boot resets.
std::uint8_t free_game_thresholds_requested = 0;
std::uint8_t join_shown_before = 0;
const game::BootValues attract_texts_boot_values{boot_resets(), free_game_thresholds_requested,
                                                 join_shown_before};

namespace {

constexpr std::uint32_t green = 0xFF00FF00u;

// The banner's pictures share one band, y 360 to 520, and the same texture coordinates; only the
// picture, its x range and its colour vary.
void banner_quad(ScreenQuadSink& batcher, AssetHandle texture, float x0, float x1, std::uint32_t colour) {
  push_texture_rect(batcher, texture, x0, 360.0f, x1, 520.0f, 0.0f, 0.0f, 255.5f, 127.75f, colour);
}

} // namespace

bool sound_request_ended() { return sound_reset_done != 0; }

void draw_attract_texts(ScreenQuadSink& batcher) {
  const bool join_shown = attract_step == join_attract_step && game::game_mode == mode_attract;
  if (game::game_mode != mode_attract) return;
  if (attract_step == join_attract_step) {
    draw_join_countdown(batcher);
    // Runs on the first frame of the join step alone: on later frames join_shown_before is already
    // 1.
    if (join_shown && join_shown_before == 0) refresh_profile_activity_time();
  }
  // The version screen opens with the demo race behind it, once the race's groups are in.
  if (attract_step == version_attract_step && !demo_race_loading()) {
    draw_build_version(batcher);
    draw_version_text(batcher);
  }
  if (sound_request_ended()) draw_press_gas_prompt(batcher);
  // Stored last, because the test above needs the previous frame's value; stored earlier, it would
  // keep the refresh from ever running.
  join_shown_before = join_shown ? 1 : 0;
}

void draw_build_version(ScreenQuadSink& batcher) {
  HudText t = text_pen(batcher, font_8x8, 1, 320.0f, 120.0f, white);
  // The version text reads "0.7.0 (5c0e7a19)"; the line shows "v0.7.0 5c0e7a19".
  std::string line = fmt::format("v{}", version_text);
  std::erase_if(line, [](char c) { return c == '(' || c == ')'; });
  t.draw(line);
}

void draw_version_text(ScreenQuadSink& batcher) {
  // The block has to be readable before its lines are looked up by offset below.
  game::unmask_version_text();
  struct Line {
    std::size_t offset;
    float y;
  };
  constexpr std::array<Line, 6> centred{
      {{0, 375.0f}, {26, 350.0f}, {53, 325.0f}, {78, 300.0f}, {106, 275.0f}, {135, 212.5f}}};
  for (std::size_t k = 0; k < centred.size(); ++k) {
    // The sixth line, k of 5, changes colour over time; the others stay white.
    const std::uint32_t colour = k == 5 ? cycle_colour_at(0, 11) : white;
    HudText t = text_pen(batcher, font_medium, 1, 320.0f, centred[k].y, colour);
    t.draw_shadowed(3.0f, game::version_text_line(centred[k].offset));
  }
  // The seventh line is kept out of the table because it uses alignment 0 and its own x; it sits
  // 25 below the sixth.
  HudText last = text_pen(batcher, font_medium, 0, 370.0f, 187.5f, white);
  last.draw_shadowed(3.0f, game::version_text_line(155));
}

void draw_press_gas_prompt(ScreenQuadSink& batcher) {
  for (const auto& [id, y] : {std::pair{0, 35.0f}, std::pair{1, 20.0f}}) {
    HudText t = text_pen(batcher, font_verdana, 1, 320.0f, y, white, 1.0f, 0.6f);
    t.shadow_colour = 0xFF000000u;
    t.draw_text_id_shadowed(3.0f, id);
  }
}

void draw_join_countdown(ScreenQuadSink& batcher) {
  draw_join_banner(batcher);
  const std::int32_t r = game::countdown_remaining();
  // The limits are in milliseconds and fall where the shown digits change: 11000 shows 11 in
  // green, 10999 shows 10 in the second colour, and 5999 shows 05 in the third.
  const std::uint32_t colour = r >= 11000 ? green : r < 6000 ? 0xFF0000FFu : 0xFF00FFFFu;
  HudText t = text_pen(batcher, font_seven_segment, 1, 320.0f, 91.25f, colour);
  // Whole seconds, rounded down, so 9500 shows 09. The clamp holds the text to two digits and
  // turns a negative remainder into 00.
  t.draw(fmt::format("{:02d}", std::clamp(r / 1000, 0, 99)));
  play_track_select_prompt();
}

void draw_join_banner(ScreenQuadSink& batcher) {
  // The banner's pictures come and go with the screens' asset sets: looked up while it shows.
  load_join_textures();
  banner_quad(batcher, join_textures[0], 1.25f, 320.625f, white);
  banner_quad(batcher, join_textures[2], 320.625f, 640.0f, white);
  // The pulse's alpha comes from the countdown itself, so the glow needs no timer of its own. The
  // glow pictures cover the same two halves as the plain ones and are drawn after them.
  const std::uint32_t glow =
      with_alpha(white, static_cast<std::uint32_t>(pulse_alpha(game::countdown_remaining())));
  banner_quad(batcher, join_textures[1], 1.25f, 320.625f, glow);
  banner_quad(batcher, join_textures[3], 320.625f, 640.0f, glow);
}

void draw_free_game_thresholds_once(ScreenQuadSink& batcher) {
  if (game::game_mode != mode_attract) return;
  // The arcade drew the free-game screen once and kept it; this program redraws every frame, so
  // the request stands as long as the free-game step is shown.
  if (attract_step == free_game_attract_step) free_game_thresholds_requested = 1;
  if (free_game_thresholds_requested != 1) return;
  // Each request pays for one drawing. While the free-game step lasts, the next call raises it
  // again above; once the step has gone, the drawing stops.
  free_game_thresholds_requested = 0;
  draw_free_game_thresholds(batcher);
}

std::string free_game_target_text(std::int32_t ms, std::int32_t laps) {
  const game::RaceTimeText time(ms);
  // The view points into time, which must stay alive until the returned string is built. With 5
  // laps the result is the time, a space and 5.
  const std::string_view text(time.text.data(), static_cast<std::size_t>(time.length));
  // Ten laps or more would print the characters after '9': the number is printed instead.
  return laps == 3 ? std::string(text) : fmt::format("{} {:d}", text, laps);
}

void draw_free_game_thresholds(ScreenQuadSink& batcher) {
  for (std::int32_t i = 0; i < 5; ++i) {
    const std::int32_t laps = track_laps_options[0][static_cast<std::size_t>(i)];
    // The first track's row lies at 327.5 and each later one 55 lower, down to 107.5 for the
    // fifth.
    const float y = (262.0f - 44.0f * static_cast<float>(i)) * 1.25f;
    for (const auto& [column, x] : {std::pair{0, 152.5f}, std::pair{1, 472.5f}}) {
      const std::int32_t target = free_game_ghost_time(i, column, laps);
      // A target of 0 leaves its place blank and does not stop the other column from being drawn.
      if (target == 0) continue;
      HudText t = text_pen(batcher, font_seven_segment, 1, x, y, green, 0.8f, 0.8f);
      t.draw_shadowed(3.0f, free_game_target_text(target, laps));
    }
  }
}

} // namespace tvl::neov
