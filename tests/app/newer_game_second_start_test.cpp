// The newer game played as a new player would in one run of the program: a player's race, quit
// back to the attract mode, then a second start through the track, car and transmission select.
// The second start's link wait and race load are drawn every frame: the wait's clip shows only
// pictures that are on the GPU, however the groups of the first start were numbered, and it goes
// once the race has loaded.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "assets/texture_manager.hpp"
#include "core/app_globals.hpp"
#include "game/race_state.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/select_requests.hpp"
#include "neov/select_wheel.hpp"
#include "render/movie_clip.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace tvl::test {
namespace {

TEST(NewerGameSecondStart, TheLinkWaitAfterAnEarlierRaceDrawsItsOwnPicturesAndGoesWithTheLoad) {
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(load_first_track_race(runner));
  EXPECT_EQ(neov::link_join_clip, nullptr) << "the link wait's clip goes with the race load";
  // "Quit Race" from the pause menu on the grid, and on to the attract mode.
  runner.app().ui->ui_context().actions->push(UiAction::quit_race());
  runner.draw_frame();
  ASSERT_TRUE(runner.run_until([] { return game::game_mode == neov::mode_attract; }, 8000));
  runner.run_ticks(500);

  neov::request_player_start();
  runner.run_ticks(8);
  ASSERT_EQ(game::game_mode, neov::mode_track_select);
  neov::request_track(0);
  neov::request_transmission(true);
  const TextureManager& textures = runner.app().texture_manager;
  int lobby_frames = 0;
  std::string shot = "newer-second-start-link-wait";
  for (int frames = 0; game::game_mode != neov::mode_pre_race; ++frames) {
    ASSERT_LT(frames, 2000) << "the race never reached its grid, in game mode " << game::game_mode;
    ASSERT_EQ(active_game.load(), 2) << "the game had to stop";
    if (game::game_mode == neov::mode_load_race) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool waiting = game::game_mode == neov::mode_link_join || game::game_mode == neov::mode_load_race;
    const MovieClip* before = neov::link_join_clip.get();
    // Named from the first frame of the wait that starts with a picture of the clip's.
    const bool named = waiting && before != nullptr && before->current_frame >= 0;
    runner.draw_frame(named ? shot : std::string(), [&] {
      // What the lobby's background draws this frame, once the game's frame step has run.
      const MovieClip* clip = neov::link_join_clip.get();
      if (clip == nullptr || clip->current_frame < 0 || !asset_handle_valid(clip->handle)) return;
      ++lobby_frames;
      EXPECT_NE(textures.resident_image(clip->handle), nullptr)
          << "the clip shows picture " << asset_handle_index(clip->handle) << " of bank "
          << asset_handle_loader(clip->handle) << ", which is not on the GPU";
    });
    if (named) shot.clear();
  }
  EXPECT_GT(lobby_frames, 0) << "the link wait showed its clip";
  EXPECT_EQ(neov::link_join_clip, nullptr);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// A race set up in its own frame, as a demo race or one whose background load could not start,
// lets a link wait's clip go as the background load does.
TEST(NewerGameSecondStart, ARaceSetUpWithoutTheBackgroundLoadLetsTheLinkWaitsClipGo) {
  GameRunner runner({.game = 2});
  ASSERT_TRUE(run_until_cabinet_numbered(runner));
  neov::request_player_start();
  runner.run_ticks(8);
  ASSERT_EQ(game::game_mode, neov::mode_track_select);
  neov::request_track(0);
  neov::request_transmission(true);
  for (int frames = 0; neov::link_join_clip == nullptr; ++frames) {
    ASSERT_LT(frames, 500) << "no link wait, in game mode " << game::game_mode;
    runner.draw_frame();
  }
  ASSERT_EQ(neov::link_wait_textures_loaded, 1);
  ASSERT_TRUE(neov::prepare_race_world(runner.app(), true));
  EXPECT_EQ(neov::link_join_clip, nullptr);
  EXPECT_EQ(neov::link_wait_textures_loaded, 0);
}

} // namespace
} // namespace tvl::test
