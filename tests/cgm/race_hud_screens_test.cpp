// The older game's race HUD on the generated data set, booted and stepped by the game runner: a
// solo race with three computer cars driven by script, the HUD's values checked against the car
// records and the clock, and its screens kept as screenshots.
#include "app/application.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/hud_layout.hpp"
#include "cgm/hud_map.hpp"
#include "cgm/car_effects.hpp"
#include "cgm/race_hud.hpp"
#include "cgm/race_route.hpp"
#include "cgm/cgm_solo_race_test.hpp"
#include "cgm/race_state.hpp"
#include "core/game_action.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/hud_sprite.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/stuck_cars.hpp"
#include "game/time_text.hpp"
#include "render/view_state.hpp"
#include "support/game_runner.hpp"
#include "support/ring_drive.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tvl::test {
namespace {

// The HUD sprites of one texture, in chain order.
std::vector<const game::HudSprite*> hud_sprites(std::string_view texture) {
  std::vector<const game::HudSprite*> out;
  for (const game::HudSprite* s = cgm::race_hud_sprites.get(); s != nullptr; s = s->next.get())
    if (s->texture_name == texture) out.push_back(s);
  return out;
}

int shown_digit(const game::HudSprite* s) { return static_cast<int>((s->state >> 4) & 0xf); }

// The shown race HUD sprites that reach past the window's right or bottom edge, with where they
// stand, measured as the overlay renderer draws them. (Some sprites start a little above or left
// of the window by their places.)
std::vector<std::string> sprites_past_the_window(float width, float height) {
  std::vector<std::string> out;
  for (const game::HudSprite* s = cgm::race_hud_sprites.get(); s != nullptr; s = s->next.get()) {
    if (s->hidden != 0 || !asset_handle_valid(s->handle)) continue;
    const TextureDescriptor& t = *game::texture_header_by_key(s->handle);
    const float doubling = (t.byte3 & 1) != 0 ? 2.0f : 1.0f;
    float w = s->width < 0.0f ? game::hud_scale_x * float(t.width) * doubling : s->width;
    const float h = s->height < 0.0f ? game::hud_scale_y * float(t.height) * doubling : s->height;
    // A track picture is drawn only as far as the HUD's right inset, where its kept width ends.
    if (s->texture_name.starts_with("TRACK")) w = std::min(w, cgm::hud_layout.inset_right - s->x);
    if (s->x + w > width + 0.5f || s->y + h > height + 0.5f)
      out.push_back(fmt::format("{} at ({}, {}) {} x {}", s->texture_name, s->x, s->y, w, h));
  }
  return out;
}

class CgmRaceHudScreens : public CgmSoloRaceTest {};

TEST_F(CgmRaceHudScreens, TheHudShowsTheScriptedRacesValues) {
  start_race_with_computer_cars();
  ASSERT_TRUE(cgm::race_hud_sprites);
  // Just after the start the computer cars are close by: each has its radar arrow in the strip.
  // Driven round the ring the way the race runs, the car keeps to the road.
  const InputScript round_the_ring = [](std::uint64_t) {
    return TickInput{.steering =
                         steering_round_the_ring(game::car_sim_records[0], game_data::track_shape(1, 0)),
                     .accelerator = 1.0f};
  };
  runner.run_ticks(100, round_the_ring);
  runner.draw_frame("cgm-hud-radar");
  {
    const std::vector<const game::HudSprite*> arrows = hud_sprites("TRAFFIC");
    ASSERT_EQ(arrows.size(), 8u);
    const game::ScreenLayout& h = cgm::hud_layout;
    int shown = 0;
    for (std::size_t c = 1; c <= 3; ++c) {
      if (arrows[c]->hidden) continue;
      ++shown;
      EXPECT_GE(arrows[c]->x, h.inset_left + 3 * h.scale_x) << c;
      EXPECT_LE(arrows[c]->x, h.inset_left + 54 * h.scale_x) << c;
      EXPECT_LE(arrows[c]->y, h.inset_top + 305 * h.scale_y) << c;
    }
    EXPECT_GE(shown, 2);
  }
  runner.run_ticks(900, round_the_ring);
  runner.draw_frame("cgm-hud-race");
  EXPECT_EQ(sprites_past_the_window(640.0f, 480.0f), std::vector<std::string>{});
  // Going the right way round, the car shows no wrong-way notice.
  EXPECT_EQ(game::wrong_way, 0);
  EXPECT_LT(std::fabs(game::route_heading_error), 0.5f);

  // Speed, race time and remaining time as the frame computed them from the car and the clock.
  const game::CarRaceRecord& car = game::car_race_records[0];
  EXPECT_GT(car.speedometer, 20.0f);
  EXPECT_EQ(cgm::hud_speed, static_cast<std::int16_t>(car.speedometer));
  const std::vector<const game::HudSprite*> speed = hud_sprites("DIGIT0");
  ASSERT_EQ(speed.size(), 3u);
  EXPECT_EQ(shown_digit(speed[0]) * 100 + shown_digit(speed[1]) * 10 + shown_digit(speed[2]), cgm::hud_speed);
  std::array<std::uint8_t, 5> elapsed{};
  game::split_time_digits(game::countdown_elapsed(), elapsed, 2);
  EXPECT_EQ(cgm::race_time_digits, elapsed);
  EXPECT_EQ(elapsed[1] * 10 + elapsed[2], 5) << "five seconds since the start";
  const std::int32_t seconds_left = game::countdown_remaining() / 1000;
  EXPECT_EQ(cgm::countdown_digits[0] * 100 + cgm::countdown_digits[1] * 10 + cgm::countdown_digits[2],
            std::min(seconds_left, 999));
  // The map strip: four dots, the viewed car's last; its own radar arrow at the anchor.
  EXPECT_EQ(cgm::map_dot_cars[3], 0);
  for (int i = 0; i < 3; ++i) EXPECT_GE(cgm::map_dot_cars[std::size_t(i)], 1);
  EXPECT_EQ(cgm::map_dot_cars[4], -1);
  const std::vector<const game::HudSprite*> arrows = hud_sprites("TRAFFIC");
  ASSERT_EQ(arrows.size(), 8u);
  EXPECT_FALSE(arrows[0]->hidden);
  EXPECT_FLOAT_EQ(arrows[0]->x, game::radar_origin.x);
  EXPECT_TRUE(arrows[5]->hidden) << "no car 5 in this race";
  const std::vector<const game::HudSprite*> position = hud_sprites("DIGIT8");
  ASSERT_EQ(position.size(), 1u);
  EXPECT_EQ(shown_digit(position[0]), car.race_position + 1);

  // The radio button opens the CD player with the new song's number.
  runner.run_ticks(4, [](std::uint64_t) { return TickInput{.actions = action_bit(GameAction::radio)}; });
  runner.run_ticks(4);
  ASSERT_TRUE(cgm::cd_player_sprites);
  runner.draw_frame("cgm-hud-cd-player");
  EXPECT_FALSE(cgm::cd_player_sprites->hidden);
  EXPECT_EQ(shown_digit(cgm::cd_player_sprites->next.get()), (cgm::race_song + 1) & 7);

  // Three seconds on: the CD player has gone; a checkpoint passed now shows its time, a bonus
  // its notice.
  runner.run_ticks(640, [](std::uint64_t) { return TickInput{.accelerator = 0.6f}; });
  EXPECT_TRUE(cgm::cd_player_sprites->hidden);
  {
    const std::lock_guard lock(runner.app().simulation_mutex);
    cgm::show_checkpoint_time(game::countdown_elapsed());
    cgm::bonus_until = static_cast<std::uint32_t>(game::millisecond_clock.load() + 3000);
  }
  const std::array<std::uint8_t, 5> checkpoint = cgm::checkpoint_time_digits;
  runner.draw_frame("cgm-hud-checkpoint");
  const std::vector<const game::HudSprite*> checkpoint_digits = hud_sprites("DIGIT3");
  ASSERT_EQ(checkpoint_digits.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(shown_digit(checkpoint_digits[i]), checkpoint[i]);
  EXPECT_FALSE(checkpoint_digits[0]->hidden);

  // The last seconds: the remaining time blinks.
  {
    const std::lock_guard lock(runner.app().simulation_mutex);
    game::set_countdown(5600);
  }
  // Drawn in the blink's shown half.
  runner.run_ticks(4);
  while ((game::countdown_remaining() & 0x100) != 0) runner.run_ticks(4);
  runner.draw_frame("cgm-hud-last-seconds");
  EXPECT_FALSE(hud_sprites("DIGIT9")[2]->hidden);
  EXPECT_EQ(cgm::countdown_digits, (std::array<std::uint8_t, 3>{0, 0, 5}));
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// A car whose engine smokes trails body smoke behind it, each puff growing through the smoke
// texture list (race textures 8 to 31) as it drifts away.
TEST_F(CgmRaceHudScreens, ASmokingCarTrailsBodySmokeThroughTheSmokeTextures) {
  start_race_with_computer_cars();
  // The crash bits, held (bit 4) so the next tick keeps them.
  runner.set_after_tick([](std::uint64_t) { game::car_sim_records[0].flags |= 0x30; });
  runner.run_ticks(200, [](std::uint64_t) { return TickInput{.accelerator = 0.5f}; });
  runner.draw_frame("cgm-body-smoke");
  runner.set_after_tick({});
  std::set<std::int32_t> textures;
  for (const std::int32_t object : cgm::smoke_rings[0].objects) {
    const game::ObjectNode& n = game::object_tree.node(object);
    if ((n.flags & game::node_model_hidden) != 0 || n.texture_override == -1) continue;
    for (std::size_t k = cgm::first_smoke_texture; k < cgm::race_texture_count; ++k) {
      const AssetHandle t = cgm::race_textures[k];
      if (asset_handle_loader(t) == n.texture_bank && asset_handle_index(t) == n.texture_override)
        textures.insert(static_cast<std::int32_t>(k));
    }
  }
  EXPECT_GE(textures.size(), 3u) << "shown puffs at different stages show different smoke textures";
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// The window made larger during a race, as Alt+Enter makes it full screen: the race HUD stands
// where a HUD built at the new size stands, its map frame, track picture and CD player with it,
// rather than keeping the old window's pixel places.
TEST_F(CgmRaceHudScreens, AWindowResizedInARaceLaysTheWholeHudOutAgain) {
  start_race_with_computer_cars();
  runner.run_ticks(200, [](std::uint64_t) { return TickInput{.accelerator = 0.6f}; });
  runner.run_ticks(4, [](std::uint64_t) { return TickInput{.actions = action_bit(GameAction::radio)}; });
  runner.run_ticks(4);
  ASSERT_TRUE(cgm::cd_player_sprites);
  SDL_SetWindowSize(runner.app().window.sdl_window, 1024, 576);
  for (int n = 0; n < 100 && runner.app().window.pixel_size.w != 1024; ++n) runner.run_ticks(4);
  ASSERT_EQ(runner.app().window.pixel_size.h, 576);
  runner.draw_frame("cgm-hud-after-resize");

  const std::set<std::string_view> placed_once = {
      "NEWTACH15L", "NEWTACH15R", "MPH",     "SHIFTER", "DIGIT9", "OUTOF8", "DIGIT8",   "TIMETOP",
      "DIGIT1",     "DIGIT2",     "TIMEBOT", "DIGIT3",  "DIGIT4", "BONUS",  "MAPFRAME1"};
  const auto expect_built_places = [&](const game::HudSprite* chain, std::vector<game::HudSpriteDesc> built) {
    std::size_t i = 0;
    for (const game::HudSprite* s = chain; s != nullptr && i < built.size(); s = s->next.get(), ++i) {
      if (!placed_once.contains(built[i].texture_name) && built[i].texture_name != "CDPLAYER") continue;
      EXPECT_EQ(s->x, float(built[i].x)) << built[i].texture_name << " #" << i;
      EXPECT_EQ(s->y, float(built[i].y)) << built[i].texture_name << " #" << i;
    }
    EXPECT_EQ(i, built.size());
    game::destroy_hud_sprite_descs(built);
  };
  expect_built_places(cgm::race_hud_sprites.get(), cgm::build_race_hud_sprites());
  expect_built_places(cgm::cd_player_sprites.get(), cgm::build_cd_player_sprites());

  const game::ScreenLayout& h = cgm::hud_layout;
  for (const game::HudSprite* frame : hud_sprites("MAPFRAME2"))
    EXPECT_FLOAT_EQ(frame->y, h.inset_top + 108 * h.scale_y);
  const std::string first_piece = fmt::format("TRACK{}_1", game::current_track + 1);
  const std::vector<const game::HudSprite*> picture = hud_sprites(first_piece);
  ASSERT_FALSE(picture.empty());
  EXPECT_FLOAT_EQ(picture[0]->x, h.inset_right - cgm::track_picture_width(game::current_track) * h.scale_x);
  EXPECT_FLOAT_EQ(picture[0]->y, h.inset_top + 82 * h.scale_y);
  // The picture's transform, and the lap marker on it, went along with the picture.
  const game::Vec2f origin = cgm::track_map_origin;
  cgm::set_track_map_transform(picture[0]->x, picture[0]->y);
  EXPECT_FLOAT_EQ(origin.x, cgm::track_map_origin.x);
  EXPECT_FLOAT_EQ(origin.y, cgm::track_map_origin.y);
  ASSERT_EQ(cgm::lap_marker_placed, 1);
  EXPECT_FLOAT_EQ(cgm::lap_marker_position.x,
                  origin.x + cgm::track_map_scale.x * 40.0f * cgm::lap_marker_world.x - 14 * h.scale_x);
  EXPECT_FLOAT_EQ(cgm::lap_marker_position.y,
                  origin.y + cgm::track_map_scale.y * 40.0f * cgm::lap_marker_world.y - 14 * h.scale_y);
  EXPECT_EQ(sprites_past_the_window(1024.0f, 576.0f), std::vector<std::string>{});
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
