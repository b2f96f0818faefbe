// The attract mode's movie clips.
#include "neov/attract_clips.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "core/asset_store.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "neov/record_globals.hpp"
#include "render/movie_clip.hpp"
#include "render/movie_clip_drawer.hpp"
#include "render/screen_quad.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

namespace tvl::neov {

// The movie set's episodes (ids 7..17) are split this way: one free-game clip, three interludes
// and a feature every language shares, and one how-to-play clip per language.
const std::array<LanguageClips, 6> language_clips = {{
    {7, 12, 8, {9, 10, 11, 7}},
    {7, 13, 8, {9, 10, 11, 7}},
    {7, 14, 8, {9, 10, 11, 7}},
    {7, 15, 8, {9, 10, 11, 7}},
    {7, 16, 8, {9, 10, 11, 7}},
    {7, 17, 8, {9, 10, 11, 7}},
}};

// Short clips for the short steps; Brightline's drive lacks the Arenaline clips 22 and 23.
const std::array<std::array<std::int8_t, 6>, 2> information_clips = {{
    {20, 23, 18, 21, 6, 22},
    {20, 18, 6, 21, 18, 20},
}};

// attract_step_clip draws from the whole list without asking whether the data set carries the
// clip; show_attract_clip checks the one drawn.
const std::array<std::int8_t, 4> random_attract_clips = {22, 24, 25, 26};

AttractClipState attract_clip_state{};
// Owns the clip on screen. It stays null when the steps run without textures, even though
// attract_clip_state.playing then names a clip, so the two must be read together.
std::unique_ptr<MovieClip> attract_clip;
const game::BootValues attract_clips_boot_values{boot_resets(), attract_clip_state, attract_clip};

namespace {

constexpr std::int8_t opening_clip = 5;
constexpr std::int8_t closing_clip = 19;
constexpr std::int8_t credits_clip = 21;
// Step 3's clip on the editions before Brightline; this program's movie set has no such clip.
constexpr std::int8_t early_edition_step_3_clip = 44;

// A language past the table takes the last row: language 9 reads row 5.
const LanguageClips& clips_of(std::uint8_t language) {
  return language_clips[std::min<std::size_t>(language, language_clips.size() - 1)];
}

// Valid for steps 5 to 9 and 38 only, since the step becomes an index unchecked. Steps 5 to 9 take
// columns 0 to 4 and step 38 takes column 5: step 7 on Brightline reads row 1, column 2, which is
// clip 6.
std::int32_t information_clip(std::uint8_t step) {
  const std::size_t row = attract_clip_state.variant == brightline_variant ? 1 : 0;
  const std::size_t column = step == 38 ? 5 : static_cast<std::size_t>(step - 5);
  return information_clips[row][column];
}

// The free-game clip drops out of the interludes while free_game_percentage is 0, the same
// condition that makes attract_step_available refuse the free-game step.
bool interlude_available(std::int32_t clip, const LanguageClips& clips) {
  if (clip == clips.free_game && free_game_percentage == 0) return false;
  return movie_clip_available(clip);
}

// The list goes on from where it stopped; the first clip this data set can play is taken.
std::int32_t next_interlude(std::uint8_t language) {
  const LanguageClips& clips = clips_of(language);
  for (std::size_t k = 0; k < clips.interludes.size(); ++k) {
    // With the turn at 3 and the free-game clip off, clip 7 is passed over, the index wraps to 0,
    // clip 9 is taken and the turn becomes 1.
    const std::size_t at = (attract_clip_state.interlude_turn + k) % clips.interludes.size();
    if (!interlude_available(clips.interludes[at], clips)) continue;
    attract_clip_state.interlude_turn = static_cast<std::uint8_t>((at + 1) % clips.interludes.size());
    return clips.interludes[at];
  }
  // No interlude can play; the turn stays where it was.
  return no_movie_clip;
}

} // namespace

bool is_attract_clip_step(std::uint8_t step) {
  return step == 3 || (step >= 5 && step <= 12) || step == 14 || step == 15 || step == 34 || step == 38 ||
         step == 39 || (step >= 16 && step <= 32 && step % 2 == 0);
}

// Not a plain lookup: an even step from 16 to 32 moves the interlude turn on and step 39 draws a
// random number, so call it once per step entered and keep the result.
std::int32_t attract_step_clip(std::uint8_t step, std::uint8_t language) {
  if (!is_attract_clip_step(step)) return no_movie_clip;
  switch (step) {
    case 3:
      return attract_clip_state.variant == brightline_variant ? closing_clip : early_edition_step_3_clip;
    case 10: return clips_of(language).free_game;
    case 11: return clips_of(language).how_to_play;
    case 12: return clips_of(language).feature;
    case 14: return opening_clip;
    case 15: return credits_clip;
    case 34: return closing_clip;
    case 39: return random_attract_clips[game::random_uniform(random_attract_clips.size())];
    default: break;
  }
  // Odd steps were turned away at the top, so only the even interlude steps match here. What falls
  // through is 5 to 9 and 38, the steps information_clip can index.
  if (step >= 16 && step <= 32) return next_interlude(language);
  return information_clip(step);
}

// The id indexes movie_clip_rows, whose value in turn indexes movie_clip_defs; ids outside the
// rows, no_movie_clip among them, are refused before either is read.
bool movie_clip_available(std::int32_t movie_id) {
  if (movie_id < 0 || static_cast<std::size_t>(movie_id) >= movie_clip_rows.size()) return false;
  if (attract_clip_state.assets == nullptr) return true;
  const auto& def =
      movie_clip_defs[static_cast<std::size_t>(movie_clip_rows[static_cast<std::size_t>(movie_id)])];
  const std::string group = make_movie_group_name(def.movie);
  try {
    // Both the objects and the textures must exist. A lookup that throws counts as a missing clip,
    // so the attract loop moves on to another step instead of stopping.
    return attract_clip_state.assets->asset_exists(group + "/objects.rom", 2) &&
           attract_clip_state.assets->asset_exists(group + "/textures.rom", 2);
  } catch (const std::exception& e) {
    spdlog::warn("Attract: movie group {} could not be looked up: {}", group, e.what());
    return false;
  }
}

// Steps that choose among several clips are tested against their lists here, because asking
// attract_step_clip would use up an interlude turn or a random draw just to answer the question.
bool attract_step_clip_available(std::uint8_t step, std::uint8_t language) {
  if (step >= 16 && step <= 32 && step % 2 == 0) {
    const LanguageClips& clips = clips_of(language);
    return std::any_of(clips.interludes.begin(), clips.interludes.end(),
                       [&](std::int8_t clip) { return interlude_available(clip, clips); });
  }
  if (step == 39)
    return std::any_of(random_attract_clips.begin(), random_attract_clips.end(),
                       [](std::int8_t clip) { return movie_clip_available(clip); });
  return movie_clip_available(attract_step_clip(step, language));
}

bool show_attract_clip(TextureManager* textures, std::uint8_t step, std::uint8_t language) {
  const std::int32_t movie = attract_step_clip(step, language);
  attract_clip_state.free_game_notice = 0;
  if (!movie_clip_available(movie)) {
    // A refused clip also removes the one before it, so no old picture stays up under the new
    // step.
    drop_attract_clip();
    return false;
  }
  attract_clip_state.playing = movie;
  attract_clip_state.free_game_notice = movie == clips_of(language).free_game ? 1 : 0;
  // The choice is already recorded in playing, so the step logic runs the same without textures.
  if (textures == nullptr) return true;
  try {
    set_movie_clip(*textures, movie, attract_clip);
  } catch (const std::exception& e) {
    spdlog::warn("Attract: movie clip {} could not be started: {}", movie, e.what());
    // Clears playing and the notice set above, so advance_attract_clip reports the step finished
    // rather than waiting for a clip that never started.
    drop_attract_clip();
    return false;
  }
  // The attract shows its clips over the whole screen, whatever their definitions place.
  attract_clip->x0 = 0.0f;
  attract_clip->y0 = 0.0f;
  attract_clip->x1 = virtual_screen_width;
  attract_clip->y1 = virtual_screen_height;
  attract_clip->show();
  return true;
}

// The state is cleared together with the clip; a playing id left behind with no clip would make
// advance_attract_clip return false for good.
void drop_attract_clip() {
  destroy_movie_clip(attract_clip);
  attract_clip_state.playing = no_movie_clip;
  attract_clip_state.free_game_notice = 0;
}

bool advance_attract_clip() {
  // Without textures (the steps run alone) a chosen clip never ends by itself.
  if (!attract_clip) return attract_clip_state.playing == no_movie_clip;
  // The clip advances by the game clock's milliseconds, not by a count of frames.
  return attract_clip->advance(game::now_ms());
}

void draw_attract_clip(MovieClipDrawer& drawer) {
  // Clips show only over the attract screens (mode 0) and modes 16 and 17.
  const std::uint16_t mode = game::game_mode;
  if (attract_clip && (mode == 0 || mode == 16 || mode == 17)) drawer.draw(*attract_clip);
}

} // namespace tvl::neov
