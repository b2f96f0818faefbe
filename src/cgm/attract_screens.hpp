// The older game's attract screens: the picture screens, the version line and version screens,
// the slideshows, the join screen and the press-start / join-now prompt every one of them shows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "game/hud_sprite.hpp"

namespace tvl::game {
class Runtime;
}

namespace tvl::cgm {

struct SlideshowCue {
  std::int32_t frame = 0;
  std::uint16_t sound_call = 0;
};

struct SlideshowDesc {
  std::string_view asset_group;
  std::string_view first_frame;
  std::uint32_t frame_count = 0;
  std::uint64_t frame_time_ns = 0;
  std::array<SlideshowCue, 6> cues{};
  std::size_t cue_count = 0;
};

// Slideshows 1..5 at indices 0..4.
extern const std::array<SlideshowDesc, 5> slideshows;

// One slideshow at a time; main thread.
struct SlideshowPlayer {
  const SlideshowDesc* desc = nullptr;
  std::int64_t shown_at_ns = 0;
  std::int32_t loader = -1;
  std::uint32_t frame = 0;
  // Frames the loaded group holds, at most the descriptor's count.
  std::uint32_t frames_loaded = 0;
  std::shared_ptr<game::HudSprite> sprite;
};
extern std::unique_ptr<SlideshowPlayer> current_slideshow;

extern std::shared_ptr<game::HudSprite> version_screen;
extern std::shared_ptr<game::HudSprite> slideshow_screen;
extern std::shared_ptr<game::HudSprite> picture_screen;
extern std::shared_ptr<game::HudSprite> join_screen;

inline constexpr std::string_view version_line_text = "VERSION 0.7.0           5c0e7a19";

// Ends every attract screen (the boot's reset).
void hide_attract_screens();
// The name-entry and best-times screens of the best-times steps.
void show_name_entry_screen(game::Runtime& app, bool enter);
void show_best_times_screen(game::Runtime& app, std::int32_t track, bool enter);
void show_slideshow_screen(game::Runtime& app, bool show, std::int32_t number);
// With start, a new player for slideshow number (1..5); without, advances the current one.
void start_slideshow(std::int32_t number, bool start, bool loop);
// The picture screen of attract step 6, 7, 12, 16, 17, 22 or 27.
void show_title_screen(game::Runtime& app, std::int32_t step, bool enter);
// The picture screens, 2 x 2 tiles each, but 3DFX one picture stretched to the 4:3 area.
void show_teampic_screen(game::Runtime& app, bool enter);
void show_teampic_a_screen(game::Runtime& app, bool enter);
void show_static0_screen(game::Runtime& app, bool enter);
void show_static1_screen(game::Runtime& app, bool enter);
void show_cred_screen(game::Runtime& app, bool enter);
void show_cred_a_screen(game::Runtime& app, bool enter);
void show_3dfx_screen(game::Runtime& app, bool enter);
void show_version_line_screen(game::Runtime& app, bool enter);
void show_version_screen(game::Runtime& app, bool show);
void show_join_screen(game::Runtime& app, bool enter);
// Chains the prompt behind the carrier's chain (none: listed on its own).
void show_press_start_screen(const std::shared_ptr<game::HudSprite>& carrier, std::int64_t variant,
                             bool reset_text);
// A fade up and down every 1024 ms of the countdown.
void pulse_transparency(game::HudSprite& sprite);
// The descriptors of a 2 x 2 picture screen.
std::array<game::HudSpriteDesc, 4> build_picture_sprites(const std::array<std::string_view, 4>& tiles,
                                                         bool numbered);
std::array<game::HudSpriteDesc, 4> build_teampic_sprites();
std::array<game::HudSpriteDesc, 4> build_teampic_a_sprites();
std::array<game::HudSpriteDesc, 4> build_static0_sprites();
std::array<game::HudSpriteDesc, 4> build_static1_sprites();
std::array<game::HudSpriteDesc, 4> build_cred_sprites();
std::array<game::HudSpriteDesc, 4> build_cred_a_sprites();
game::HudSpriteDesc build_3dfx_sprites();
// WINRACE, kept hidden by its param 0.
game::HudSpriteDesc build_version_line_sprites();
game::HudSpriteDesc build_join_screen_sprites();

class StaticElementBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
class PressStartBehaviour : public game::HudSpriteBehaviour {
public:
  // A new window size places the prompt again at its next shown update.
  void relayout(game::HudSprite&) override { placed = false; }
  bool update(game::HudSprite& sprite) override;
  bool placed = false;
};
class JoinNowBehaviour : public game::HudSpriteBehaviour {
public:
  // A new window size sizes the prompt again at its next shown update.
  void relayout(game::HudSprite&) override { sized = false; }
  bool update(game::HudSprite& sprite) override;
  bool sized = false;
};

} // namespace tvl::cgm
