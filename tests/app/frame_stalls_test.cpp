// No frame of either game's attract reads a file or waits for the GPU as a movie clip starts, a
// screen shows its pictures for the first time or a demo race starts: each game's whole cycle.
// Nor does a frame draw in a pipeline state the boot did not draw in, which the software driver
// would stop to build code for.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "cgm/attract_screens.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/attract_state.hpp"
#include "cgm/best_times_screens.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/loading_screen.hpp"
#include "game/race_state.hpp"
#include "core/game_action.hpp"
#include "neov/attract_clips.hpp"
#include "neov/attract_steps.hpp"
#include "neov/attract_texts.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "platform/frame_stalls.hpp"
#include "render/movie_clip.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/older_game_race.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace tvl::test {
namespace {

// What the frames since the last call read or waited for.
class StallWatch {
public:
  StallWatch() : before_(platform::frame_stalls()) {}
  void expect_none(const char* where) {
    const platform::FrameStalls now = platform::frame_stalls();
    EXPECT_EQ(now.file_reads - before_.file_reads, 0u) << where << "; " << now.last;
    EXPECT_EQ(now.gpu_waits - before_.gpu_waits, 0u) << where << "; " << now.last;
    before_ = now;
  }

private:
  platform::FrameStalls before_;
};

TEST(FrameStalls, TheNewerAttractStartsItsNextClipWithoutReadingOrWaiting) {
  GameRunner runner{{.game = 2}};
  // The first clip of the cycle plays once the cabinet has its number.
  ASSERT_TRUE(runner.run_until(
      [] { return neov::attract_clip != nullptr && neov::attract_clip->picture_shown(); }, 2000));
  const std::uint8_t first_step = neov::attract_state.shown_step;
  const std::int32_t first_clip = neov::attract_clip_state.playing;
  StallWatch watch;
  // The radio button ends the step; the next step of the cycle is another clip.
  const std::uint32_t radio = 1u << static_cast<unsigned>(GameAction::radio);
  runner.run_ticks(8, [radio](std::uint64_t) { return TickInput{.actions = radio}; });
  ASSERT_TRUE(runner.run_until([&] { return neov::attract_state.shown_step != first_step; }, 400));
  ASSERT_TRUE(neov::is_attract_clip_step(neov::attract_state.shown_step));
  ASSERT_NE(neov::attract_clip_state.playing, first_clip);
  ASSERT_TRUE(runner.run_until([] { return neov::attract_clip->picture_shown(); }, 200))
      << "the clip's first picture comes";
  runner.draw_frame("newer-attract-next-clip");
  watch.expect_none("from one clip to the next");
}

constexpr std::size_t attract_cycle_length = 1 + neov::attract_sequence_a.size();

// Whether the newer game's attract step has its screen up: a clip its first picture, a demo race
// its cars running, the version text and a track's table the race behind them.
bool newer_step_screen_up(std::uint8_t step) {
  if (neov::is_attract_clip_step(step))
    return neov::attract_clip != nullptr && neov::attract_clip->picture_shown();
  const bool racing =
      game::demo_race == 1 && !neov::demo_race_loading() && game::race_simulation_running == 1;
  if (neov::is_track_screen_step(step)) return racing && neov::demo_track_step.started == 1;
  if (step == neov::version_attract_step) return racing && neov::screen_asset_set == 2;
  return racing;
}

// The newer game's whole first sequence from the boot's opening clip, every step shown: the clips,
// the demo races, the version text and the track tables over theirs, each run for a while. No
// frame on the way opens a file or waits for the GPU.
TEST(FrameStalls, TheNewerAttractCycleNeverReadsOrWaitsInAFrame) {
  GameRunner runner{{.game = 2}};
  ASSERT_TRUE(runner.run_until(
      [] { return neov::attract_state.shown_step == 14 && newer_step_screen_up(14); }, 2000));
  StallWatch watch;
  const std::uint32_t radio = 1u << static_cast<unsigned>(GameAction::radio);
  std::vector<std::uint8_t> shown;
  for (;;) {
    const std::uint8_t step = neov::attract_state.shown_step;
    SCOPED_TRACE(fmt::format("attract step {} at {}", step, shown.size()));
    shown.push_back(step);
    ASSERT_TRUE(runner.run_until([step] { return newer_step_screen_up(step); }, 400));
    // A demo race runs a couple of seconds, other screens a second; a clip that ends before
    // ends its step itself.
    const auto left = [step] { return neov::attract_state.shown_step != step; };
    if (runner.run_until(left, game::demo_race == 1 ? 500 : 200)) continue;
    if (shown.size() == 4) runner.draw_frame("newer-attract-cycle-demo-race");
    if (shown.size() == 7) runner.draw_frame("newer-attract-cycle-track-table");
    if (shown.size() == 12) runner.draw_frame("newer-attract-cycle-version");
    if (shown.size() == attract_cycle_length) break;
    runner.run_ticks(8, [radio](std::uint64_t) { return TickInput{.actions = radio}; });
    ASSERT_TRUE(runner.run_until(left, 400));
  }
  // The boot's clip, then the sequence through to its end.
  std::vector<std::uint8_t> expected{14};
  expected.insert(expected.end(), neov::attract_sequence_a.begin(), neov::attract_sequence_a.end());
  EXPECT_EQ(shown, expected);
  watch.expect_none("the whole attract cycle");
}

// A cabinet waiting to be joined brings the join step, its banner drawn from the high-score
// screens' pictures: the step opens without reading them in the frame, also straight after the
// boot, before any demo race has brought them in.
TEST(FrameStalls, TheNewerJoinStepOpensWithoutReadingOrWaiting) {
  GameRunner runner{{.game = 2}};
  ASSERT_TRUE(runner.run_until(
      [] { return neov::attract_state.shown_step == 14 && newer_step_screen_up(14); }, 2000));
  StallWatch watch;
  neov::LinkSlot& waiting = neov::link_slots[1];
  waiting.time_to_live = 100000000;
  const std::uint16_t mode = neov::mode_car_select;
  std::memcpy(waiting.state.data() + neov::link_state_game_mode, &mode, sizeof mode);
  const std::uint32_t radio = 1u << static_cast<unsigned>(GameAction::radio);
  runner.run_ticks(8, [radio](std::uint64_t) { return TickInput{.actions = radio}; });
  ASSERT_TRUE(
      runner.run_until([] { return neov::attract_state.shown_step == neov::join_attract_step; }, 400));
  ASSERT_TRUE(runner.run_until([] { return neov::screen_asset_set == 2; }, 400));
  runner.run_ticks(200);
  runner.draw_frame("newer-attract-join-step");
  watch.expect_none("the join step");
  waiting = {};
}

// A player's race from the track select to its first frames on the grid: its groups and the
// track's and cars' files come in on the upload thread, and the race is set up in the frame they
// are in, so no frame on the way opens a file or waits for the GPU.
TEST(FrameStalls, TheNewerPlayersRaceLoadsWithoutReadingOrWaiting) {
  GameRunner runner{{.game = 2}};
  std::optional<StallWatch> watch;
  ASSERT_NO_FATAL_FAILURE(load_first_track_race(runner, [&] { watch.emplace(); }));
  ASSERT_TRUE(runner.run_until([] { return game::game_mode == neov::mode_race; }, 2000));
  runner.run_ticks(100);
  runner.draw_frame("newer-player-race-start");
  watch->expect_none("the player's race load");
}

TEST(FrameStalls, TheOlderAttractShowsItsTitlePicturesWithoutReadingOrWaiting) {
  GameRunner runner{{.game = 1}};
  ASSERT_TRUE(runner.run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
  // Held, the radio button starts the cycle over at step 6, a title picture screen; a short
  // press leaves it for step 7, another.
  runner.press_key(SDL_SCANCODE_M);
  runner.run_ticks(440);
  runner.release_key(SDL_SCANCODE_M);
  ASSERT_TRUE(runner.run_until([] { return cgm::shown_attract_step == 6; }, 200));
  runner.run_ticks(100);
  StallWatch watch;
  runner.press_key(SDL_SCANCODE_M);
  runner.run_ticks(8);
  runner.release_key(SDL_SCANCODE_M);
  ASSERT_TRUE(runner.run_until([] { return cgm::shown_attract_step == 7; }, 400));
  runner.run_ticks(100);
  runner.draw_frame("older-attract-step-07");
  watch.expect_none("from step 6 to step 7");
}

// A player's way from the attract to the first frames on the road: both loading screens' logo
// letters, the car select's groups, and the race's groups with the track's road, paths and world
// come in on the upload thread, so no frame on the way opens a file or waits for the GPU.
TEST(FrameStalls, TheOlderPlayersRaceLoadsWithoutReadingOrWaiting) {
  GameRunner runner{{.game = 1}};
  ASSERT_TRUE(runner.run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
  StallWatch watch;
  bool race_loading_seen = false;
  bool letters_seen = false;
  runner.set_after_tick([&](std::uint64_t) {
    if (game::game_mode == cgm::load_race && cgm::loading_screen_shown()) race_loading_seen = true;
    if (cgm::loading_screen_shown() && cgm::logo_letters[0] >= 0) letters_seen = true;
  });
  const char* missed = reach_older_race(runner);
  ASSERT_EQ(missed, nullptr) << missed;
  EXPECT_TRUE(race_loading_seen) << "the race's loading screen came";
  EXPECT_TRUE(letters_seen) << "the loading screens showed their letters";
  runner.run_ticks(100);
  runner.draw_frame("older-player-race-start");
  watch.expect_none("from the attract to the race");
}

// Whether the attract step's screen is up: its pictures, table or demo race.
bool older_step_screen_up(int step) {
  switch (cgm::attract_steps[static_cast<std::size_t>(step)].screen) {
    case cgm::AttractScreen::best_times: return cgm::best_times_sprites != nullptr && game::demo_race == 1;
    case cgm::AttractScreen::slideshow:
      return cgm::current_slideshow != nullptr && cgm::current_slideshow->loader >= 0;
    case cgm::AttractScreen::title: return cgm::picture_screen != nullptr;
    case cgm::AttractScreen::version_line: return cgm::picture_screen != nullptr && game::demo_race == 1;
    case cgm::AttractScreen::version: return cgm::version_screen != nullptr && game::demo_race == 1;
    case cgm::AttractScreen::demo_race_with_hud:
      return game::demo_race == 1 && cgm::demo_race_running == 1 && !cgm::demo_race_loading();
    default: return false;
  }
}

// The whole cycle, every step shown: title pictures, slideshows, best-times tables and the
// version screens over their demo races, and the demo races with their HUD, each run for a while.
// No frame on the way opens a file or waits for the GPU: every group and track file is read on
// the upload thread and its screen opens when it is in.
TEST(FrameStalls, TheOlderAttractCycleNeverReadsOrWaitsInAFrame) {
  GameRunner runner{{.game = 1}};
  StallWatch watch;
  ASSERT_TRUE(runner.run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
  // Held, the radio button starts the cycle over at step 6 with every step shown.
  runner.press_key(SDL_SCANCODE_M);
  runner.run_ticks(440);
  runner.release_key(SDL_SCANCODE_M);
  ASSERT_TRUE(runner.run_until([] { return cgm::shown_attract_step == 6; }, 200));
  std::vector<int> shown;
  for (;;) {
    const int step = cgm::shown_attract_step;
    SCOPED_TRACE(fmt::format("attract step {}", step));
    shown.push_back(step);
    ASSERT_TRUE(runner.run_until([step] { return older_step_screen_up(step); }, 400));
    // A demo race runs a few seconds, other screens a second.
    runner.run_ticks(game::demo_race == 1 ? 600 : 200);
    if (step == 9) runner.draw_frame("older-attract-cycle-version-line");
    if (step == 25) runner.draw_frame("older-attract-cycle-slideshow-3");
    runner.press_key(SDL_SCANCODE_M);
    runner.run_ticks(8);
    runner.release_key(SDL_SCANCODE_M);
    ASSERT_TRUE(runner.run_until([step] { return cgm::shown_attract_step != step; }, 400));
    if (step == 5) break;
  }
  EXPECT_EQ(shown.size(), 27u) << "steps 6 to 27, then 1 to 5";
  watch.expect_none("the whole attract cycle");
}

// Every frame drawn from the boot on: the older game's attract screens into its demo race with its
// cars and world, the newer game's first clips, then each game's pause menu. Each draw state of
// every renderer was drawn once at the boot, or right after the first frame for what the first
// screens do not show (the interface among them), so none is new in a frame.
TEST(FrameStalls, NoFrameDrawsInAPipelineStateTheBootDidNotDraw) {
  struct Case {
    std::uint8_t game;
    std::function<bool()> reached;
  };
  const Case cases[] = {
      {1, [] { return game::demo_race == 1 && cgm::demo_race_running == 1 && !cgm::demo_race_loading(); }},
      {2, [] { return neov::attract_clip != nullptr && neov::attract_clip->picture_shown(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("game {}", c.game));
    const std::uint64_t before = platform::frame_stalls().first_draws;
    GameRunner runner{{.game = c.game, .draw_every_frame = true}};
    ASSERT_TRUE(runner.run_until(c.reached, 3000));
    runner.run_ticks(300);
    runner.draw_frame(c.game == 1 ? "older-demo-race-drawn-from-boot" : "newer-attract-drawn-from-boot");
    runner.press_key(SDL_SCANCODE_P);
    runner.draw_frame();
    runner.release_key(SDL_SCANCODE_P);
    runner.draw_frame();
    ASSERT_TRUE(runner.app().ui->slot(PauseMenu).open);
    EXPECT_EQ(platform::frame_stalls().first_draws - before, 0u) << platform::frame_stalls().last;
  }
}

} // namespace
} // namespace tvl::test
