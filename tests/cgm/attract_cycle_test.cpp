// The older game's attract sequence under the game runner, on the keyboard's default keys: a long
// press of the radio button starts the cycle over with every step shown, each step's screen (best
// times over a demo race, slideshows, title pictures, the version line and screen, the demo races
// with their HUD) is kept as a screenshot and left with a short press, and the accelerator starts
// a game behind the loading screen's flying letters. Then a wheel and its pedals choose: the
// wheel's position picks the track and the pedal confirms it, the car select's countdown runs out
// on the car the wheel stands at, the wheel shows each transmission as it turns, and a pad plugged
// in steps to the manual with a push of its stick and takes it with the trigger, then drives the
// race to the finish: stick, triggers and gear buttons. No screen on the way lacks a picture it
// names.
#include "app/application.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "cgm/attract_screens.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/attract_state.hpp"
#include "cgm/best_times_screens.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/loading_screen.hpp"
#include "cgm/race_screens.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "game/car_records.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/choice_stepper.hpp"
#include "game/game_clock.hpp"
#include "platform/frame_stalls.hpp"
#include "support/game_data.hpp"
#include "support/temp_dir.hpp"
#include "app/ui_layer.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/log_capture.hpp"
#include "support/ring_drive.hpp"
#include "support/virtual_pad.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <functional>
#include <vector>

namespace tvl::test {
namespace {

enum class Screen { best_times, slideshow, title, version_line, version, demo_race };

struct StepScreen {
  Screen screen;
  int slideshow = 0;
};

// What each step of the cycle shows (steps 1 to 27).
StepScreen screen_of(int step) {
  switch (step) {
    case 1:
    case 3:
    case 5:
    case 11:
    case 13:
    case 15:
    case 19: return {Screen::best_times};
    case 2:
    case 8:
    case 18: return {Screen::slideshow, 1};
    case 4:
    case 14:
    case 23: return {Screen::slideshow, 5};
    case 10: return {Screen::slideshow, 2};
    case 20: return {Screen::slideshow, 4};
    case 25: return {Screen::slideshow, 3};
    case 9: return {Screen::version_line};
    case 24: return {Screen::version};
    case 21:
    case 26: return {Screen::demo_race};
    default: return {Screen::title};
  }
}

class CgmAttractCycle : public ::testing::Test {
protected:
  void tap(SDL_Scancode key) {
    runner_.press_key(key);
    runner_.run_ticks(8);
    runner_.release_key(key);
    runner_.run_ticks(8);
  }
  bool run_until(const std::function<bool()>& done, std::uint64_t limit) {
    for (std::uint64_t n = 0; n < limit && !done(); n += 20) runner_.run_ticks(20);
    return done();
  }
  // The step's screen is up and shows what it should.
  void check_screen(int step) {
    SCOPED_TRACE(fmt::format("attract step {}", step));
    const StepScreen s = screen_of(step);
    switch (s.screen) {
      case Screen::best_times:
        EXPECT_NE(cgm::best_times_sprites, nullptr);
        EXPECT_EQ(game::demo_race, 1) << "the table stands over a demo race";
        break;
      case Screen::slideshow:
        ASSERT_NE(cgm::current_slideshow, nullptr);
        EXPECT_EQ(cgm::current_slideshow->desc, &cgm::slideshows[static_cast<std::size_t>(s.slideshow - 1)]);
        EXPECT_EQ(cgm::current_slideshow->frames_loaded,
                  cgm::slideshows[static_cast<std::size_t>(s.slideshow - 1)].frame_count);
        EXPECT_GT(cgm::current_slideshow->frame, 5u) << "the frames move on";
        break;
      case Screen::title: EXPECT_NE(cgm::picture_screen, nullptr); break;
      case Screen::version_line:
        EXPECT_NE(cgm::picture_screen, nullptr);
        EXPECT_EQ(game::demo_race, 1);
        break;
      case Screen::version:
        EXPECT_NE(cgm::version_screen, nullptr);
        EXPECT_EQ(game::demo_race, 1);
        break;
      case Screen::demo_race:
        EXPECT_EQ(game::demo_race, 1);
        EXPECT_GT(game::car_sim_records[game::viewed_car].speed, 5.0f) << "the demo cars drive";
        break;
    }
  }

  // The keyboard for the attract sequence, the scripted wheel and pedals for the choices.
  GameRunner runner_{GameRunnerOptions{.game = 1}};
};

// The wheel held at a position, the pedal pressed or not.
InputScript hold_wheel(float steering, float accelerator = 0.0f) {
  return [steering, accelerator](std::uint64_t) {
    return TickInput{.steering = steering, .accelerator = accelerator};
  };
}

// The version line and the version screen run a demo race behind them; leaving either ends that
// race once (its end resets the link, which announces the cabinet's status once).
TEST_F(CgmAttractCycle, LeavingAVersionScreenEndsItsDemoRaceOnce) {
  Application& app = runner_.app();
  ASSERT_TRUE(run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
  for (const int step : {9, 24}) {
    SCOPED_TRACE(fmt::format("attract step {}", step));
    cgm::switch_attract_screen(app, cgm::shown_attract_step, false);
    cgm::attract_step = static_cast<std::int16_t>(step);
    game::set_countdown(60000);
    cgm::switch_attract_screen(app, step, true);
    // The race starts once its groups are in, when the attract moves again (the link layer the
    // last round started afresh numbers the cabinet first).
    ASSERT_TRUE(run_until([] { return !cgm::demo_race_loading(); }, 1000));
    runner_.run_ticks(40);
    ASSERT_EQ(cgm::shown_attract_step, step);
    ASSERT_EQ(game::demo_race, 1);
    cgm::init_link_layer();
    const std::size_t before = cgm::sent_link_messages().size();
    cgm::switch_attract_screen(app, step, false);
    const std::vector<cgm::SentLinkMessage> sent = cgm::sent_link_messages();
    ASSERT_GE(sent.size(), before);
    const auto ends = std::count_if(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(),
                                    [](const cgm::SentLinkMessage& m) { return m.number == 267; });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(game::demo_race, 0);
  }
}

// A demo race's asset groups and track files load on the upload thread: the frame that enters its
// step reads none of them and the race is not set up until they are in; the step's screen (a
// best-times table, or the race HUD) opens with the race.
TEST_F(CgmAttractCycle, ADemoRaceLoadsItsGroupsOffTheFrameAndItsScreenOpensWithIt) {
  Application& app = runner_.app();
  ASSERT_TRUE(run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
  for (const int step : {1, 21}) {
    SCOPED_TRACE(fmt::format("attract step {}", step));
    cgm::switch_attract_screen(app, cgm::shown_attract_step, false);
    const std::uint64_t reads = synchronous_group_loads();
    const std::uint64_t file_reads = platform::frame_stalls().file_reads;
    cgm::attract_step = static_cast<std::int16_t>(step);
    game::set_countdown(60000);
    {
      const platform::FrameScope frame;
      cgm::switch_attract_screen(app, step, true);
    }
    EXPECT_EQ(synchronous_group_loads(), reads) << "no group is read on the frame";
    EXPECT_EQ(platform::frame_stalls().file_reads, file_reads) << platform::frame_stalls().last;
    ASSERT_TRUE(cgm::demo_race_loading());
    EXPECT_EQ(game::demo_race, 1);
    EXPECT_EQ(game::race_simulation_running, 0) << "the race waits for its groups";
    EXPECT_EQ(cgm::best_times_sprites, nullptr) << "the table waits for the race";
    ASSERT_TRUE(run_until([] { return !cgm::demo_race_loading(); }, 200));
    runner_.run_ticks(200);
    EXPECT_EQ(synchronous_group_loads(), reads);
    EXPECT_EQ(platform::frame_stalls().file_reads, file_reads) << platform::frame_stalls().last;
    check_screen(step);
  }
}

// A picture screen or a slideshow reads its asset groups on the upload thread: the frame that
// enters the step reads nothing and the screen stays clear until they are in. A step left before
// then drops its load, and the next step's screen opens with its own.
TEST_F(CgmAttractCycle, AttractScreensLoadTheirGroupsOffTheFrameAndAScreenLeftEarlyDropsItsLoad) {
  Application& app = runner_.app();
  ASSERT_TRUE(run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
  const auto enter = [&](int step) {
    if (cgm::shown_attract_step >= 0) cgm::switch_attract_screen(app, cgm::shown_attract_step, false);
    cgm::attract_step = static_cast<std::int16_t>(step);
    game::set_countdown(60000);
    const platform::FrameScope frame;
    cgm::switch_attract_screen(app, step, true);
  };
  const std::uint64_t file_reads = platform::frame_stalls().file_reads;
  for (const int step : {2, 6}) {
    SCOPED_TRACE(fmt::format("attract step {}", step));
    // A best-times step before leaves the attract assets unloaded.
    enter(1);
    ASSERT_TRUE(run_until([] { return !cgm::demo_race_loading(); }, 200));
    enter(step);
    EXPECT_TRUE(cgm::screen_groups_loading());
    EXPECT_EQ(cgm::picture_screen, nullptr);
    EXPECT_EQ(cgm::current_slideshow, nullptr);
    ASSERT_TRUE(run_until([step] { return !cgm::screen_groups_loading(); }, 200));
    runner_.run_ticks(200);
    check_screen(step);
  }
  // Slideshow 1 left at once for a title picture: the pictures never show, the title does, and
  // the attract assets are in once.
  enter(2);
  ASSERT_TRUE(cgm::screen_groups_loading());
  enter(12);
  ASSERT_TRUE(run_until([] { return !cgm::screen_groups_loading(); }, 200));
  runner_.run_ticks(40);
  EXPECT_EQ(cgm::current_slideshow, nullptr);
  check_screen(12);
  int attract_groups = 0;
  for (const auto& loader : object_loader_registry().loaders)
    if (loader && (loader->directory() == "ATTRACT" || loader->directory() == "MOVIES/MOVIE1"))
      ++attract_groups;
  EXPECT_EQ(attract_groups, 1);
  EXPECT_EQ(platform::frame_stalls().file_reads, file_reads) << platform::frame_stalls().last;
}

// The loading screen's letters are read on the upload thread and join the screen when they are
// in; a screen gone before then drops them, so no letter turns up on the screen after it.
TEST_F(CgmAttractCycle, ALoadingScreenGoneBeforeItsLettersCameDropsThem) {
  Application& app = runner_.app();
  ASSERT_TRUE(run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
  const auto letter_groups = [] {
    int n = 0;
    for (const auto& loader : object_loader_registry().loaders)
      if (loader && loader->directory() == "LANG/LANG7") ++n;
    return n;
  };
  const std::uint64_t file_reads = platform::frame_stalls().file_reads;
  {
    const platform::FrameScope frame;
    cgm::show_loading_screen(app, true, false);
    EXPECT_EQ(cgm::logo_letters[0], -1) << "not read in the frame";
    cgm::remove_loading_screen();
  }
  ASSERT_TRUE(
      run_until([] { return game::game_mode == cgm::car_select && cgm::last_sent_track != -1; }, 3000));
  runner_.run_ticks(100);
  for (const std::int32_t letter : cgm::logo_letters) EXPECT_EQ(letter, -1);
  EXPECT_EQ(letter_groups(), 0);
  EXPECT_EQ(platform::frame_stalls().file_reads, file_reads) << platform::frame_stalls().last;
}

// A track file the upload thread could not read, or one that is damaged, fails the demo race
// when its groups come in, with the file and the reason logged; the table's step does not try
// again each frame, and the file is named to the player.
TEST(CgmAttractDemoRace, ADamagedOrMissingTrackFileFailsTheDemoRaceWithItsReason) {
  struct Case {
    const char* file;
    bool missing;
    const char* logged;
  };
  const Case cases[] = {{"roaddat.rom", false, "TRACKS/TRACK1/roaddat.rom: Invalid road data file"},
                        {"dpath.rom", false, "TRACKS/TRACK1/dpath.rom: File size"},
                        {"worlds.rom", true, "no worlds.rom"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir data{"damaged-track"};
    write_game_data(data.path(), GameDataGames::cgm);
    GameRunner runner({.game = 1, .data_root = data.path()});
    ASSERT_TRUE(runner.run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
    // Damaged after the boot, which reads the first track's road itself.
    const auto file = data.path() / cgm_set_folder / "TRACKS" / "TRACK1" / c.file;
    if (c.missing) {
      ASSERT_TRUE(std::filesystem::remove(file));
    } else {
      std::filesystem::resize_file(file, 100);
    }
    const LogCapture log("%l %v");
    Application& app = runner.app();
    cgm::switch_attract_screen(app, cgm::shown_attract_step, false);
    cgm::attract_step = 1;
    game::set_countdown(60000);
    cgm::switch_attract_screen(app, 1, true);
    ASSERT_TRUE(runner.run_until([] { return !cgm::demo_race_loading(); }, 200));
    runner.run_ticks(100);
    EXPECT_EQ(log.count(c.logged), 1u) << "tried once";
    EXPECT_EQ(game::demo_race, 0);
    EXPECT_EQ(cgm::demo_race_running, 0);
    EXPECT_EQ(cgm::best_times_sprites, nullptr);
    EXPECT_EQ(game::race_simulation_running, 0);
    EXPECT_NE(runner.app().ui->message().find(c.file), std::string::npos) << runner.app().ui->message();
    EXPECT_TRUE(runner.running());
  }
}

TEST_F(CgmAttractCycle, EveryStepShowsItsScreenAndTheAcceleratorStartsAGameChosenWithTheWheel) {
  const LogCapture log("%l %v");
  // The sequence stands still until the cabinet has its number.
  ASSERT_TRUE(run_until([] { return cgm::shown_attract_step >= 0; }, 2000));

  // Held for more than two seconds, the radio button starts the cycle over at step 6 with every
  // step shown.
  runner_.press_key(SDL_SCANCODE_M);
  runner_.run_ticks(440);
  runner_.release_key(SDL_SCANCODE_M);
  ASSERT_TRUE(run_until([] { return cgm::shown_attract_step == 6; }, 200));
  EXPECT_EQ(cgm::attract_cycle, 0);

  std::vector<int> shown;
  const std::vector<int> expected = {6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                     20, 21, 22, 23, 24, 25, 26, 27, 1,  2,  3,  4,  5,  8};
  while (shown.size() < expected.size()) {
    const int step = cgm::shown_attract_step;
    shown.push_back(step);
    if (step == 8 && shown.size() == expected.size()) break;
    // Long enough for a slideshow's frames to move on and a demo race to get going.
    runner_.run_ticks(screen_of(step).screen == Screen::demo_race ? 800 : 200);
    ASSERT_EQ(cgm::shown_attract_step, step) << "a step ended before its time";
    check_screen(step);
    runner_.draw_frame(fmt::format("cgm-attract-{:02d}", step));
    // A short press of the radio button ends the step.
    tap(SDL_SCANCODE_M);
    ASSERT_TRUE(run_until([step] { return cgm::shown_attract_step != step; }, 3000));
  }
  EXPECT_EQ(shown, expected) << "in the next cycle the rarely shown steps 6 and 7 are left out";
  EXPECT_EQ(cgm::attract_cycle, 1);

  // The accelerator starts a game: the loading screen's four letters fly toward the viewer for
  // at least 2.7 seconds before the track select. The race the pad drives below is one lap.
  game::configured_track_laps[4] = 1;
  const std::uint64_t start = runner_.ticks();
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(cgm::attract_step, 29);
  ASSERT_NE(cgm::loading_screen, nullptr);
  // The letters' group is read on the upload thread; they join the screen once it is in.
  ASSERT_TRUE(run_until([] { return cgm::logo_letters[3] >= 0; }, 200));
  const auto depth = [](int k) {
    return game::object_tree.node(cgm::logo_letters[static_cast<std::size_t>(k)]).matrix[14];
  };
  for (int k = 0; k < 4; ++k) EXPECT_GE(cgm::logo_letters[static_cast<std::size_t>(k)], 0);
  const float first = depth(0);
  runner_.run_ticks(250);
  EXPECT_LT(depth(0), first - 20.0f) << "the letters come nearer";
  runner_.draw_frame("cgm-attract-loading");
  ASSERT_TRUE(
      run_until([] { return game::game_mode == cgm::car_select && cgm::last_sent_track != -1; }, 3000));
  EXPECT_GE((runner_.ticks() - start) * 5, 2700u) << "milliseconds of loading screen";
  for (const std::int32_t letter : cgm::logo_letters) EXPECT_EQ(letter, -1) << "the letters went with it";

  // The wheel turned right of centre stands at track 5 of the seven; the pedal confirms it.
  ASSERT_TRUE(runner_.run_until([] { return game::current_track == 4; }, 400, hold_wheel(0.3f)));
  runner_.run_ticks(220, hold_wheel(0.3f));
  EXPECT_EQ(game::current_track, 4) << "the wheel holds its choice";
  EXPECT_EQ(cgm::track_chosen, 0);
  runner_.draw_frame("cgm-choose-track-by-wheel");
  runner_.run_ticks(20, hold_wheel(0.3f, 1.0f));
  EXPECT_EQ(cgm::track_chosen, 1) << "the pedal confirmed the track";
  EXPECT_EQ(game::current_track, 4);
  ASSERT_TRUE(
      runner_.run_until([] { return game::game_mode == cgm::linked_car_select; }, 600, hold_wheel(0.3f)));

  // The wheel left of centre stands at the page's second pad; nothing pressed, the countdown runs
  // out and takes that car (its last two seconds of sixteen are waited out).
  ASSERT_TRUE(runner_.run_until([] { return cgm::car_slot == 1; }, 400, hold_wheel(-0.3f)));
  // The camera has come round from the room's screen to the pads.
  runner_.run_ticks(500, hold_wheel(-0.3f));
  EXPECT_EQ(cgm::car_chosen, 0);
  runner_.draw_frame("cgm-choose-car-by-wheel");
  game::set_countdown(2000);
  const std::uint64_t last_seconds_at = runner_.ticks();
  ASSERT_TRUE(runner_.run_until([] { return cgm::car_chosen == 1; }, 600, hold_wheel(-0.3f)));
  EXPECT_GE((runner_.ticks() - last_seconds_at) * 5, 1950u) << "milliseconds before the countdown chose";
  EXPECT_EQ(game::chosen_car, 1);

  // The wheel turned right shows the manual transmission, turned left the automatic.
  runner_.run_ticks(120, hold_wheel(0.8f));
  EXPECT_EQ(cgm::automatic_transmission, 0);
  runner_.draw_frame("cgm-choose-transmission-by-wheel");
  runner_.run_ticks(120, hold_wheel(-0.8f));
  EXPECT_EQ(cgm::automatic_transmission, 1);
  EXPECT_EQ(cgm::transmission_chosen, 0);

  // A pad plugged in takes over from the wheel, which stays at the automatic: a push of its stick
  // steps to the manual, its trigger confirms.
  VirtualPad pad;
  runner_.run_ticks(40, hold_wheel(-0.8f));
  EXPECT_EQ(cgm::automatic_transmission, 1);
  pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 1.0f);
  runner_.run_ticks(40, hold_wheel(-0.8f));
  EXPECT_FALSE(game::steering_holds_position()) << "the pad's stick steers";
  pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.0f);
  runner_.run_ticks(40, hold_wheel(-0.8f));
  EXPECT_EQ(cgm::automatic_transmission, 0) << "one push, one step";
  EXPECT_EQ(cgm::transmission_chosen, 0);
  pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
  runner_.run_ticks(20, hold_wheel(-0.8f));
  pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f);
  EXPECT_EQ(cgm::transmission_chosen, 1);
  EXPECT_EQ(cgm::automatic_transmission, 0) << "manual";

  // The race on the pad alone, one lap: the stick steers round the road, the right trigger is the
  // gas and the left one the brake, A shifts up and X down through the manual gears.
  ASSERT_TRUE(run_until([] { return game::game_mode == cgm::race; }, 4000));
  const game::CarSimRecord& car = game::car_sim_records[0];
  const game_data::TrackShape road = game_data::track_shape(1, 4);
  const auto press = [&](SDL_GameControllerButton button) {
    pad.set_button(button, true);
    runner_.run_ticks(8);
    pad.set_button(button, false);
    runner_.run_ticks(8);
  };
  std::int16_t top_gear = 0;
  float fastest = 0.0f;
  const auto drive = [&](int ticks, float gas, float brake) {
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, gas);
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, brake);
    for (int n = 0; n < ticks && game::game_mode == cgm::race; n += 10) {
      // The stick pushed as far as the pad's response curve needs for the wheel the road asks for.
      const float wheel = steering_along_the_road(car, road);
      pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX,
                   std::copysign(0.025f + 0.975f * std::pow(std::fabs(wheel), 1.0f / 1.5f), wheel));
      runner_.run_ticks(10);
      // Up a gear as the engine nears its limit.
      if (gas > 0.0f && car.gear >= 1 && car.gear < 4 && car.speedometer > 30.0f * float(car.gear))
        press(SDL_CONTROLLER_BUTTON_A);
      top_gear = std::max(top_gear, car.gear);
      fastest = std::max(fastest, car.speedometer);
    }
  };
  runner_.run_ticks(20);
  const std::int16_t first_gear = car.gear;
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(car.gear, first_gear + 1) << "A shifts up";
  drive(3000, 1.0f, 0.0f);
  EXPECT_EQ(top_gear, 4);
  EXPECT_GT(car.speedometer, 60.0f);
  runner_.draw_frame("cgm-pad-race");
  const float fast = car.speed;
  drive(200, 0.0f, 1.0f);
  EXPECT_LT(car.speed, fast - 20.0f) << "the brake";
  const std::int16_t before = car.gear;
  press(SDL_CONTROLLER_BUTTON_X);
  EXPECT_EQ(car.gear, before - 1) << "X shifts down";
  drive(20000, 1.0f, 0.0f);
  pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f);
  EXPECT_EQ(game::car_race_records[0].finished, 1) << "the pad drove the lap to the finish";
  EXPECT_GT(fastest, 120.0f) << "at speed on the straights";
  EXPECT_TRUE(run_until([] { return game::game_mode == cgm::race_over_wait; }, 2000));
  runner_.draw_frame("cgm-pad-race-over");

  EXPECT_EQ(log.count("Was unable to find texture"), 0u) << log.text();
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
