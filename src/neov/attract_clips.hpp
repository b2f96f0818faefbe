// The attract mode's movie clips: which clip each clip step plays for the data set's edition and
// the text language, whether the installed data set carries that clip, and the one clip the
// attract shows at a time, started when its step is entered, advanced each frame and dropped
// when the step is left. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace tvl {
class AssetStore;
class MovieClip;
class MovieClipDrawer;
class TextureManager;
} // namespace tvl

namespace tvl::neov {

inline constexpr std::int32_t no_movie_clip = -1;
inline constexpr std::uint8_t brightline_variant = 5;

// The clips of one text language: the free-game clip (step 10), the how-to-play clip of the view
// 1 button (step 11), the feature clip between demo races (step 12) and the four interludes the
// even steps 16..32 take in turn.
struct LanguageClips {
  std::int8_t free_game = 0;
  std::int8_t how_to_play = 0;
  std::int8_t feature = 0;
  std::array<std::int8_t, 4> interludes{};
};
extern const std::array<LanguageClips, 6> language_clips;
// The information block's steps 5, 6, 7, 8, 9 and 38: [0] every edition but Brightline, [1]
// Brightline.
extern const std::array<std::array<std::int8_t, 6>, 2> information_clips;
// Step 39 takes one of these at random.
extern const std::array<std::int8_t, 4> random_attract_clips;

struct AttractClipState {
  // The movie id playing (no_movie_clip none).
  std::int32_t playing = no_movie_clip;
  // Where the interlude list goes on next (0..3).
  std::uint8_t interlude_turn = 0;
  // The interlude shown is the language's free-game clip.
  std::uint8_t free_game_notice = 0;
  // The installed edition (GameVariant value) and the data set the clips come from; a null store
  // (tests of the steps alone) finds every clip with a definition.
  std::uint8_t variant = brightline_variant;
  const AssetStore* assets = nullptr;
};
extern AttractClipState attract_clip_state;
extern std::unique_ptr<MovieClip> attract_clip;

// The clip step's clip (no_movie_clip for a step that shows none). Even steps 16..32 take the
// next interlude the language's list offers; step 39 draws one of its four.
std::int32_t attract_step_clip(std::uint8_t step, std::uint8_t language);
bool is_attract_clip_step(std::uint8_t step);
// A clip step can show a clip on this data set (a step that picks among several: any of them).
bool attract_step_clip_available(std::uint8_t step, std::uint8_t language);
// The clip has a definition and the data set carries its movie group.
bool movie_clip_available(std::int32_t movie_id);
// Starts the step's clip over the whole screen (hidden in tests without textures); false when the
// step has no clip that can play.
bool show_attract_clip(TextureManager* textures, std::uint8_t step, std::uint8_t language);
void drop_attract_clip();
// One frame on; true when no clip plays or a clip that does not loop has shown its last frame.
bool advance_attract_clip();
void draw_attract_clip(MovieClipDrawer& drawer);

} // namespace tvl::neov
