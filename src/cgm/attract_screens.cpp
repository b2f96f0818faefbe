// The older game's attract screens and the press-start / join-now prompt.
#include "cgm/attract_screens.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/texture_descriptor.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/best_times_behaviours.hpp"
#include "cgm/best_times_screens.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/sound_calls.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/scene_lighting.hpp"
#include "game/tick_inputs.hpp"
#include "game/screen_layout.hpp"
#include "game/standing_screens.hpp"
#include "game/version_text.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace tvl::cgm {

// Puts up and takes down the screens shown between games, and keeps the start and join prompt on
// them. The show functions can be called again on every step: entering returns early until the
// demo race or the assets a screen needs are in, then builds the screen, and does nothing more
// while its pointer is set. Leaving mostly goes through remove_screen, which also clears the text
// and the prompt. A slideshow has a player of its own, which start_slideshow both creates and
// steps. The behaviours at the end hide, place and pulse the prompt's sprites.
const std::array<SlideshowDesc, 5> slideshows = {{
    {"MOVIES/MOVIE1", "ORVEX01", 76, 45454545, {}, 0},
    {"MOVIES/MOVIE2", "BUG0001", 74, 45454545, {}, 0},
    {"MOVIES/MOVIE3", "CON0001", 74, 45454545, {}, 0},
    {"MOVIES/MOVIE4", "WOMAN01", 60, 62500000, {}, 0},
    {"MOVIES/MOVIE5",
     "crag0001",
     125,
     45454545,
     {{{0, 0x80D3}, {2, 0x80DA}, {80, 0x8040}, {100, 0x80FD}, {124, 0x80FE}, {124, 0x80FF}}},
     6},
}};

std::unique_ptr<SlideshowPlayer> current_slideshow;
std::shared_ptr<game::HudSprite> version_screen;
std::shared_ptr<game::HudSprite> slideshow_screen;
// Shared by the four-tile pictures, the single full-screen picture and the version line screen.
// While it is set none of them opens, so one must be left before the next can come up.
std::shared_ptr<game::HudSprite> picture_screen;
std::shared_ptr<game::HudSprite> join_screen;
const game::BootValues attract_screens_boot_values{boot_resets(), join_screen, picture_screen,
                                                   slideshow_screen, version_screen};

namespace {

bool japanese_text() { return game::text_language.load() == game::japanese_language; }

// The base is already in window pixels and only the units are scaled; the fraction is cut off.
// With a base of 100 and a scale of 1.5, 38 units give 157.
std::int32_t px(float base, float units) {
  return static_cast<std::int32_t>(base + units * game::screen_layout.scale_x);
}
std::int32_t py(float base, float units) {
  return static_cast<std::int32_t>(base + units * game::screen_layout.scale_y);
}

// A prompt chain listed on its own (no carrier) goes when the next prompt is built or the
// screens end.
bool prompt_listed_alone = false;
const game::BootValues prompt_boot_values{boot_resets(), prompt_listed_alone, current_slideshow};

// Only a prompt listed alone is taken off the overlay list here; for one attached to a carrier
// just this pointer is dropped. With no prompt standing the call changes nothing.
void remove_prompt() {
  if (prompt_listed_alone && game::join_prompt_sprites) game::remove_overlay_image(game::join_prompt_sprites);
  prompt_listed_alone = false;
  game::join_prompt_sprites.reset();
}

// A screen that is not up returns before the text and the prompt are touched, so leaving one
// screen twice cannot wipe what another has put up since.
void remove_screen(std::shared_ptr<game::HudSprite>& screen) {
  if (!screen) return;
  game::clear_hud_text();
  game::remove_overlay_image(screen);
  screen.reset();
  remove_prompt();
}

// Every attract screen follows the window's size while it stands.
std::shared_ptr<game::HudSprite> attract_sprite(game::ScreenBuilder build) {
  return game::build_standing_screen(std::move(build));
}
// The function pointer is captured by value because the builder can run again for a new window
// size, long after this call has returned.
std::shared_ptr<game::HudSprite> attract_sprite(game::HudSpriteDesc (*build)()) {
  return attract_sprite([build] { return std::vector<game::HudSpriteDesc>{build()}; });
}

void size_to_screen(game::HudSprite& sprite) {
  sprite.width = game::screen_layout.width;
  sprite.height = game::screen_layout.height;
  sprite.update_draw_state();
}

void print_version_line() {
  game::select_text_font(5, false);
  game::print_hud_text(game::text_centred, py(game::screen_layout.inset_bottom, -60), version_line_text, -1,
                       nullptr, 0);
}

// This runs again whenever the layout changes, so the version text must be left as it was found:
// the unscramble and rescramble calls belong together, and every version_text_line call has to
// stay between them. Positions are worked out from the current layout on each run.
void print_version_screen() {
  const game::ScreenLayout& l = game::screen_layout;
  print_version_line();
  game::unscramble_version_text();
  game::select_text_font(1, false);
  constexpr std::array<std::pair<std::size_t, float>, 5> lines = {
      {{0, 70.0f}, {26, 94.0f}, {53, 118.0f}, {78, 142.0f}, {106, 166.0f}}};
  for (const auto& [offset, y] : lines)
    game::print_hud_text(game::text_centred, py(l.inset_top, y), game::version_text_line(offset), -1, nullptr,
                         0);
  game::select_text_font(5, false);
  game::print_hud_text(game::text_centred, py(l.inset_top, 206), game::version_text_line(135), -1, nullptr,
                       0);
  game::select_text_font(4, false);
  game::print_hud_text(game::text_at(px(l.centre_x, 38)), py(l.inset_top, 230), game::version_text_line(155),
                       -1, nullptr, 0);
  game::rescramble_version_text();
}

void destroy_slideshow() {
  if (!current_slideshow) return;
  if (current_slideshow->sprite) game::remove_overlay_image(current_slideshow->sprite);
  current_slideshow.reset();
}

// Shows the player's current frame and plays the sounds tied to it. It has to be called once for
// each change of frame, since a second call for the same frame would play its sounds again.
// Without a loader the sprite keeps the texture it was created with, and the sounds still play.
void show_slideshow_frame(SlideshowPlayer& p) {
  if (p.sprite && p.loader >= 0)
    p.sprite->handle = make_asset_handle(p.loader, static_cast<std::int32_t>(p.frame));
  if (p.sprite) {
    // Each picture covers the 4:3 area as it stands now, so a resized window has the show on it
    // from its next picture.
    const game::ScreenLayout& l = game::screen_layout;
    p.sprite->x = static_cast<float>(px(l.left, 0));
    p.sprite->y = static_cast<float>(py(l.top, 0));
    p.sprite->width = 512.0f * l.scale_x;
    p.sprite->height = l.height;
    p.sprite->update_draw_state();
  }
  // The whole list is searched, so several cues may share a frame: in the fifth show, frame 124
  // plays two calls one after the other.
  for (std::size_t k = 0; k < p.desc->cue_count; ++k)
    if (p.desc->cues[k].frame == static_cast<std::int32_t>(p.frame))
      play_sound_call(p.desc->cues[k].sound_call);
}

} // namespace

// Lays four tiles out two by two, with bit 0 of k choosing the column and bit 1 the row: tile 2
// lands at 0, 256 and tile 3 at 256, 256 units from the area's corner. A numbered set gives each
// tile its own index where the others all get 1.
std::array<game::HudSpriteDesc, 4> build_picture_sprites(const std::array<std::string_view, 4>& tiles,
                                                         bool numbered) {
  const game::ScreenLayout& l = game::screen_layout;
  std::array<game::HudSpriteDesc, 4> d{};
  for (int k = 0; k < 4; ++k) {
    d[static_cast<std::size_t>(k)] = {tiles[static_cast<std::size_t>(k)],
                                      px(l.left, 256.0f * (k & 1)),
                                      py(l.top, 256.0f * (k >> 1)),
                                      0,
                                      numbered ? k : 1,
                                      nullptr};
  }
  return d;
}

// Takes down whatever stands, in any combination, as the calls for screens that are not up do
// nothing. The separate remove_prompt is needed for a prompt without a screen, because
// remove_screen returns before reaching it when its pointer is null.
void hide_attract_screens() {
  close_best_times_table();
  if (name_entry_sprites) game::remove_overlay_image(name_entry_sprites);
  name_entry_sprites.reset();
  entered_name_sprites.clear();
  remove_screen(version_screen);
  remove_screen(slideshow_screen);
  remove_screen(picture_screen);
  remove_screen(join_screen);
  destroy_slideshow();
  remove_prompt();
  game::init_version_text();
}

// Entering is tried again on later steps until the race is in and open_name_entry succeeds; only
// then is the accelerator armed. Leaving notes the time only if the entry was really open, so a
// repeated leave does not move name_entry_left_at.
void show_name_entry_screen(game::Runtime& app, bool enter) {
  // The name entry draws its own screen; the prompt stays off it.
  remove_prompt();
  if (enter) {
    if (name_entry_sprites) return;
    if (!run_demo_race(app, true, false, static_cast<std::int16_t>(game::current_track))) return;
    // The screen opens with the race, once its groups are in (the attract sequence enters it again).
    if (demo_race_loading()) return;
    if (open_name_entry(app)) game::set_accelerator_armed(true);
    return;
  }
  if (!name_entry_sprites) return;
  close_name_entry();
  name_entry_left_at = game::millisecond_clock.load();
}

// The track is set before the race is asked for, and again on each retry while the race loads. The
// old prompt goes before the table opens, and a new one is attached to the table once it stands.
// Leaving closes the table and the prompt but makes no call to end the demo race.
void show_best_times_screen(game::Runtime& app, std::int32_t track, bool enter) {
  if (enter) {
    if (best_times_sprites) return;
    game::current_track = track;
    // The table stands over a demo race on its own track, which the step then keeps going.
    if (!run_demo_race(app, true, false, static_cast<std::int16_t>(track))) return;
    if (demo_race_loading()) return;
    remove_prompt();
    if (!open_best_times_table(app, static_cast<std::int16_t>(track))) return;
    show_press_start_screen(best_times_sprites, 0, false);
    return;
  }
  close_best_times_table();
  remove_prompt();
}

void show_slideshow_screen(game::Runtime& app, bool show, std::int32_t number) {
  if (show) {
    if (current_slideshow) return;
    // The attract assets are read afresh with the pictures, as the attract phase of the mode
    // assets does; the screen stays clear until they are in.
    std::vector<std::string> pictures;
    if (number >= 1 && number <= static_cast<std::int32_t>(slideshows.size()))
      pictures.emplace_back(slideshows[static_cast<std::size_t>(number - 1)].asset_group);
    std::vector<int> banks;
    // Only the loading state waits. Any other result goes on to start the show, unlike the picture
    // screens, which open only on ready.
    if (request_screen_groups(app, 1, pictures, banks, true) == ScreenGroupState::loading) return;
    const bool loop = number == 2 || number == 3;
    start_slideshow(number, true, loop);
    // The same hidden black backdrop as the join screen's.
    slideshow_screen = attract_sprite(build_join_screen_sprites);
    // The backdrop stays invisible but still has work to do: it carries the prompt, and its
    // pointer lets remove_screen clear the text and the prompt when the show is left.
    if (slideshow_screen) slideshow_screen->set_hidden(1);
    show_press_start_screen(slideshow_screen, 0, true);
  } else if (current_slideshow || slideshow_screen) {
    destroy_slideshow();
    remove_screen(slideshow_screen);
  }
}

// With start set, replaces any running show by the numbered one; otherwise it moves the running
// show on by at most one picture, and number is not used. A number outside 1 to 5 just ends the
// current show.
void start_slideshow(std::int32_t number, bool start, bool loop) {
  const std::int64_t now_ns = game::steady_time_ns();
  if (start) {
    destroy_slideshow();
    if (number < 1 || number > 5) return;
    auto p = std::make_unique<SlideshowPlayer>();
    p->desc = &slideshows[static_cast<std::size_t>(number - 1)];
    p->shown_at_ns = now_ns;
    // The pictures were loaded with the screen's assets, off the frame; a show whose pictures
    // could not be read runs its time without them.
    if (const std::shared_ptr<ObjectLoader> loader = find_object_loader(p->desc->asset_group);
        loader && loader->texture_loader().has_descriptors()) {
      p->loader = loader->index();
      // A set with fewer frames than the show plays what it has.
      p->frames_loaded = std::min<std::uint32_t>(
          p->desc->frame_count, static_cast<std::uint32_t>(std::max(loader->texture_count(), 0)));
    } else {
      spdlog::error("Cragmoor: the slideshow {} has no pictures", p->desc->asset_group);
      p->loader = -1;
    }
    const game::ScreenLayout& l = game::screen_layout;
    p->sprite = game::add_overlay_image(p->desc->first_frame, px(l.left, 0), py(l.top, 0));
    show_slideshow_frame(*p);
    current_slideshow = std::move(p);
    return;
  }
  SlideshowPlayer* p = current_slideshow.get();
  if (p == nullptr) return;
  // Counts at least one picture, so that with none loaded the show stays on frame 0, looping or
  // not.
  const std::uint32_t count = std::max<std::uint32_t>(p->frames_loaded, 1);
  const std::uint32_t next = p->frame + 1;
  if ((next < count || loop) &&
      now_ns - p->shown_at_ns >= static_cast<std::int64_t>(p->desc->frame_time_ns)) {
    p->frame = next < count ? next : 0;
    // The time restarts from now and not from when the picture was due, so a late step delays the
    // show instead of skipping pictures and their sounds. Stepped every 16.7 ms, a 45.45 ms
    // picture changes on every third step, after 50 ms.
    p->shown_at_ns = now_ns;
    show_slideshow_frame(*p);
  }
  // Holds on every step from the one that brings up the last picture, so the countdown is set to 2
  // again each time until the screen is left. A looping show never gets here, and while a join is
  // available the countdown is left alone.
  if (!loop && p->frame + 1 >= count && join_available == 0) game::set_countdown(2);
}

std::array<game::HudSpriteDesc, 4> build_teampic_sprites() {
  return build_picture_sprites({"TEAMPIC0", "TEAMPIC1", "TEAMPIC2", "TEAMPIC3"}, true);
}
std::array<game::HudSpriteDesc, 4> build_teampic_a_sprites() {
  return build_picture_sprites({"TEAMPIC0A", "TEAMPIC1A", "TEAMPIC2A", "TEAMPIC3A"}, true);
}
std::array<game::HudSpriteDesc, 4> build_static0_sprites() {
  return build_picture_sprites({"STATIC0_1", "STATIC0_2", "STATIC0_3", "STATIC0_4"}, false);
}
std::array<game::HudSpriteDesc, 4> build_static1_sprites() {
  return build_picture_sprites({"STATIC1_1", "STATIC1_2", "STATIC1_3", "STATIC1_4"}, false);
}
std::array<game::HudSpriteDesc, 4> build_cred_sprites() {
  return build_picture_sprites({"CRED00", "CRED01", "CRED02", "CRED03"}, false);
}
std::array<game::HudSpriteDesc, 4> build_cred_a_sprites() {
  return build_picture_sprites({"CRED00A", "CRED01A", "CRED02A", "CRED03A"}, false);
}
game::HudSpriteDesc build_3dfx_sprites() {
  const game::ScreenLayout& l = game::screen_layout;
  return {"3DFX", px(l.left, 0), py(l.top, 0), 0, 1, nullptr};
}
game::HudSpriteDesc build_version_line_sprites() {
  const game::ScreenLayout& l = game::screen_layout;
  return {"WINRACE",
          px(l.centre_x, -128),
          py(l.inset_top, 0),
          0,
          0,
          game::make_behaviour<StaticElementBehaviour>};
}
game::HudSpriteDesc build_join_screen_sprites() {
  const game::ScreenLayout& l = game::screen_layout;
  return {"BLACK2", px(l.left, 0), py(l.top, 0), 0, 1, nullptr};
}

namespace {

// Common path of the four-tile screens, which differ only in the build function. Leaving does not
// look at which picture is up: it removes whatever picture_screen holds.
void show_picture_screen(game::Runtime& app, bool enter, std::array<game::HudSpriteDesc, 4> (*build)()) {
  if (!enter) {
    remove_screen(picture_screen);
    return;
  }
  if (picture_screen) return;
  // The screen opens once the attract assets are in; one whose assets cannot be read stays empty.
  std::vector<int> banks;
  if (request_screen_groups(app, 1, {}, banks) != ScreenGroupState::ready) return;
  const game::ScreenLayout& l = game::screen_layout;
  picture_screen = attract_sprite([build] {
    const std::array<game::HudSpriteDesc, 4> d = build();
    return std::vector<game::HudSpriteDesc>(d.begin(), d.end());
  });
  // Each tile covers its quarter of the 4:3 area whatever the texture's size.
  for (game::HudSprite* s = picture_screen.get(); s != nullptr; s = s->next.get()) {
    s->width = 256.0f * l.scale_x;
    s->height = 256.0f * l.scale_y;
    s->update_draw_state();
  }
  show_press_start_screen(picture_screen, 0, true);
}

} // namespace

void show_teampic_screen(game::Runtime& app, bool enter) {
  show_picture_screen(app, enter, build_teampic_sprites);
}
void show_teampic_a_screen(game::Runtime& app, bool enter) {
  show_picture_screen(app, enter, build_teampic_a_sprites);
}
void show_static0_screen(game::Runtime& app, bool enter) {
  show_picture_screen(app, enter, build_static0_sprites);
}
void show_static1_screen(game::Runtime& app, bool enter) {
  show_picture_screen(app, enter, build_static1_sprites);
}
void show_cred_screen(game::Runtime& app, bool enter) { show_picture_screen(app, enter, build_cred_sprites); }
void show_cred_a_screen(game::Runtime& app, bool enter) {
  show_picture_screen(app, enter, build_cred_a_sprites);
}

void show_3dfx_screen(game::Runtime& app, bool enter) {
  if (!enter) {
    remove_screen(picture_screen);
    return;
  }
  if (picture_screen) return;
  std::vector<int> banks;
  if (request_screen_groups(app, 1, {}, banks) != ScreenGroupState::ready) return;
  picture_screen = attract_sprite(build_3dfx_sprites);
  if (picture_screen) size_to_screen(*picture_screen);
  show_press_start_screen(picture_screen, 0, true);
}

// Maps a step of the attract sequence to its picture; a step not listed here does nothing. Steps 7
// and 16 are also the two on which PressStartBehaviour keeps the start sprite hidden.
void show_title_screen(game::Runtime& app, std::int32_t step, bool enter) {
  switch (step) {
    case 6: show_teampic_screen(app, enter); break;
    case 7: show_teampic_a_screen(app, enter); break;
    case 12: show_static0_screen(app, enter); break;
    case 16: show_cred_a_screen(app, enter); break;
    case 17: show_3dfx_screen(app, enter); break;
    case 22: show_cred_screen(app, enter); break;
    case 27: show_static1_screen(app, enter); break;
    default: break;
  }
}

void show_version_line_screen(game::Runtime& app, bool enter) {
  if (!enter) {
    // Left through the attract sequence, the race has ended already with its step.
    if (picture_screen && demo_race_running != 0) run_demo_race(app, false, false, -1);
    remove_screen(picture_screen);
    return;
  }
  if (picture_screen) return;
  if (!run_demo_race(app, true, false, -1)) return;
  if (demo_race_loading()) return;
  game::request_fog_mode(4, 120);
  // A failure here leaves picture_screen empty, so the next call goes through the race and fog
  // requests again before it retries the assets.
  if (!select_screen_assets(app, 2)) return;
  picture_screen = attract_sprite(build_version_line_sprites);
  show_press_start_screen(picture_screen, 0, true);
  print_version_line();
  // The line is printed text at fixed pixel positions, not part of the sprite chain, so it has to
  // be printed again when the layout changes.
  game::reprint_on_relayout(picture_screen, print_version_line);
}

// Works like the version line screen, but over a black backdrop and with the full page of text. On
// leaving, the early return for a screen that is not up keeps a demo race belonging to another
// screen running.
void show_version_screen(game::Runtime& app, bool show) {
  if (!show) {
    if (!version_screen) return;
    remove_screen(version_screen);
    if (demo_race_running != 0) run_demo_race(app, false, false, -1);
    return;
  }
  if (version_screen) return;
  if (!run_demo_race(app, true, false, -1)) return;
  if (demo_race_loading()) return;
  game::request_fog_mode(4, 120);
  if (!select_screen_assets(app, 2)) return;
  version_screen = attract_sprite([] {
    const game::ScreenLayout& l = game::screen_layout;
    return std::vector<game::HudSpriteDesc>{{"BLACK2", px(l.left, 0), py(l.top, 0), 255, -1, nullptr}};
  });
  show_press_start_screen(version_screen, 0, true);
  print_version_screen();
  game::reprint_on_relayout(version_screen, print_version_screen);
}

// Needs neither a demo race nor an asset request, so it opens on the first call.
void show_join_screen(game::Runtime&, bool enter) {
  if (!enter) {
    remove_screen(join_screen);
    return;
  }
  if (join_screen) return;
  join_screen = attract_sprite(build_join_screen_sprites);
  if (join_screen) size_to_screen(*join_screen);
  show_press_start_screen(join_screen, 0, true);
}

// Replaces any earlier prompt, so at most one stands at a time. The four sprites form one chain,
// and the start sprite's corner position is only provisional: PressStartBehaviour moves it on its
// first visible update, to the bottom right for variant 1 and to the bottom centre otherwise.
void show_press_start_screen(const std::shared_ptr<game::HudSprite>& carrier, std::int64_t variant,
                             bool reset_text) {
  remove_prompt();
  game::select_text_font(3, reset_text);
  game::join_prompt_sprites = attract_sprite([variant] {
    const game::ScreenLayout& l = game::screen_layout;
    return std::vector<game::HudSpriteDesc>{
        {"START", px(l.left, 0), py(l.top, 0), 0, static_cast<std::int32_t>(variant),
         game::make_behaviour<PressStartBehaviour>},
        {"JOINNOW", px(l.centre_x, -128), py(l.centre_y, -40), 0, 0, game::make_behaviour<JoinNowBehaviour>},
        {"DIGIT6", px(l.left, 218), py(l.top, 242), 0, 0x1060,
         game::make_behaviour<PromptCountdownDigitBehaviour>},
        {"DIGIT6", px(l.left, 258), py(l.top, 242), 0, 0x1061,
         game::make_behaviour<PromptCountdownDigitBehaviour>},
    };
  });
  if (carrier) {
    carrier->append_join_prompt();
  } else {
    // Without a carrier no screen's removal would take the prompt along, so the flag tells
    // remove_prompt to take it off the overlay list itself.
    prompt_listed_alone = true;
  }
}

// Makes a triangle wave that repeats every 1024 counts of the countdown. Halving maps 0 to 511
// onto 0 to 255, and bit 0x200 inverts the next half, so there is no jump: 511 and 512 both give
// 255, 768 gives 127 and 1023 gives 0.
void pulse_transparency(game::HudSprite& sprite) {
  const std::int32_t r = game::countdown_remaining();
  const std::int32_t mask = (r & 0x200) != 0 ? -1 : 0;
  sprite.transparency = static_cast<std::uint8_t>((r / 2) ^ mask);
  sprite.update_draw_state();
}

// A param of 0 hides the sprite again on every update; with any other value it is left as it is.
bool StaticElementBehaviour::update(game::HudSprite& sprite) {
  if (sprite.param == 0) sprite.set_hidden(1);
  return true;
}

bool PressStartBehaviour::update(game::HudSprite& sprite) {
  const std::uint16_t mode = game::game_mode;
  // The race modes count as real only without a demo race, so the prompt still shows over the demo
  // races of the attract screens.
  const bool real_race = (mode == race || mode == start_race || mode == pre_race) && game::demo_race == 0;
  const bool quiet_step = mode == attract && (attract_step == 7 || attract_step == 16);
  if (sprite.set_hidden(real_race || quiet_step ? 1 : 0)) return true;
  const game::ScreenLayout& l = game::screen_layout;
  if (!placed) {
    placed = true;
    if (sprite.param == 1) {
      sprite.x = l.inset_right - 136.0f * l.scale_x;
      sprite.y = l.inset_bottom - 84.0f * l.scale_y;
    } else {
      sprite.x = l.centre_x - 55.0f * l.scale_x;
      sprite.y = l.inset_bottom - 85.0f * l.scale_y;
    }
  }
  // Compared on every update, so a change of language reaches a prompt that is already up, while
  // the texture is set only when the name differs.
  const std::string_view name = japanese_text() ? "JPRESSSELECT" : "START";
  if (sprite.texture_name != name) sprite.set_texture(name, false);
  pulse_transparency(sprite);
  return true;
}

bool JoinNowBehaviour::update(game::HudSprite& sprite) {
  // Comes before the test below, so that this update already acts on the current join state.
  update_join_available();
  const std::uint16_t mode = game::game_mode;
  const bool real_race = (mode == race || mode == start_race || mode == pre_race) && game::demo_race == 0;
  if (join_available != 0 && !real_race) {
    play_track_select_prompt();
    sprite.set_hidden(0);
    if (!sized) {
      sized = true;
      if (japanese_text()) sprite.set_texture("JJOINNOW", false);
      float w = 0.0f, h = 0.0f;
      if (game::sprite_texture_size(sprite, w, h)) {
        const game::ScreenLayout& l = game::screen_layout;
        // Drawn at twice the texture's size and centred: a texture 128 wide at a scale of 1.5
        // becomes 384 pixels wide and starts 192 left of the centre. This is done once per sprite,
        // after the language's texture is chosen, since the size is read from it.
        sprite.width = 2.0f * w * l.scale_x;
        sprite.height = 2.0f * h * l.scale_y;
        sprite.x = l.centre_x - w * l.scale_x;
      }
    }
    pulse_transparency(sprite);
    return true;
  }
  // With nobody left to join, a track prompt's silence ends too.
  end_prompt_silence();
  sprite.set_hidden(1);
  return true;
}

} // namespace tvl::cgm
