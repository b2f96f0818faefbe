// The newer game's attract mode through the program on the generated data set: it stands still
// until the link has given the cabinet its number; then the radio button walks the whole step
// sequence (the Brightline edition's) with its movie clips, track screens, version screen and demo
// races, a played clip ends its step, a cabinet waiting to be joined brings the join step; in a
// demo race seven computer cars race the track at speed with the camera on one of them; the pedal
// leaves the demo for the track select, where the pedal takes the wheel's track. Screenshots of
// each kind of step and of the track select.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "assets/object_loader_registry.hpp"
#include "core/config.hpp"
#include "core/game_action.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "game/scene_lighting.hpp"
#include "neov/attract_clips.hpp"
#include "neov/attract_steps.hpp"
#include "neov/attract_texts.hpp"
#include "neov/car_models.hpp"
#include "neov/car_sounds.hpp"
#include "neov/demo_race.hpp"
#include "neov/front_end.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_seams.hpp"
#include "neov/select_wheel.hpp"
#include "neov/track_select.hpp"
#include "render/movie_clip.hpp"
#include "support/eventually.hpp"
#include "support/game_data.hpp"
#include "support/game_runner.hpp"
#include "support/log_capture.hpp"
#include "support/newer_game_attract.hpp"
#include "support/temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace tvl::test {
namespace {

constexpr std::uint32_t radio = 1u << static_cast<unsigned>(GameAction::radio);

class NewerGameAttract : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 2}};

  // Display frames with these controls (four ticks each).
  void frames(int n, TickInput input = {}) {
    runner_.run_ticks(4 * static_cast<std::uint64_t>(n), [input](std::uint64_t) { return input; });
  }
  // A short press of the radio button ends the step shown.
  void next_step() {
    frames(2, {.actions = radio});
    frames(2);
  }
  void walk_to_step(std::uint8_t step) {
    for (int k = 0; k < 80 && neov::attract_state.shown_step != step; ++k) next_step();
    ASSERT_EQ(neov::attract_state.shown_step, step);
  }
  void shot(const std::string& name) { runner_.draw_frame("newer-attract-" + name); }
};

// The other cabinet of a link, waiting in its car select for players to join; none after it goes.
void set_waiting_cabinet(bool waiting) {
  neov::LinkSlot& s = neov::link_slots[1];
  s = {};
  if (!waiting) return;
  s.time_to_live = 100000000;
  const std::uint16_t mode = neov::mode_car_select;
  std::memcpy(s.state.data() + neov::link_state_game_mode, &mode, sizeof mode);
}

// A demo race's asset groups load on the upload thread: the frame that enters its step reads none
// of them and sets nothing of the race up until they are in; the screen over it (the version
// text, a track's table) takes its screen set and the distance fog with the race.
TEST_F(NewerGameAttract, ADemoRaceStartsOnceItsGroupsAreInAndItsScreenWithIt) {
  ASSERT_TRUE(runner_.run_until([] { return neov::link_cabinet.cabinet_number_negotiated(); }, 1000));
  frames(4);
  for (const std::uint8_t step : {std::uint8_t{13}, neov::version_attract_step, std::uint8_t{19}}) {
    SCOPED_TRACE(int(step));
    const std::uint64_t reads = synchronous_group_loads();
    neov::attract_step = step;
    game::set_countdown(20000);
    // The frame that enters the step, drawn: a cleared screen, no race of an earlier step.
    shot(fmt::format("demo-loading-{:d}", step));
    ASSERT_EQ(neov::attract_state.shown_step, step);
    EXPECT_EQ(synchronous_group_loads(), reads) << "no group is read on the frame";
    ASSERT_TRUE(neov::demo_race_loading());
    EXPECT_EQ(game::demo_race, 1);
    EXPECT_EQ(game::race_simulation_running, 0) << "the race waits for its groups";
    EXPECT_EQ(neov::demo_track_step.started, 0);
    EXPECT_NE(game::fog_mode, game::fog_mode_distance) << "the screen waits for the race";
    runner_.draw_frame();
    ASSERT_FALSE(neov::demo_race_loading()) << "in the frame after, the groups are in";
    EXPECT_EQ(game::race_simulation_running, 1);
    for (std::size_t c = 1; c < 8; ++c) EXPECT_EQ(game::car_sim_records[c].active, 1) << c;
    if (step != 13) {
      EXPECT_EQ(neov::screen_asset_set, 2);
      EXPECT_EQ(game::fog_mode, game::fog_mode_distance);
    }
    if (step == 19) EXPECT_EQ(neov::demo_track_step.started, 1);
    frames(30);
    EXPECT_EQ(synchronous_group_loads(), reads);
    shot(fmt::format("demo-started-{:d}", step));
    // On to a clip step, which ends the race.
    neov::attract_step = 16;
    frames(2);
  }
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

// A demo race left before its groups are in drops its request: nothing of it is installed later,
// and the next demo race loads afresh.
TEST_F(NewerGameAttract, ADemoRaceLeftWhileItLoadsDropsItsGroups) {
  ASSERT_TRUE(runner_.run_until([] { return neov::link_cabinet.cabinet_number_negotiated(); }, 1000));
  frames(4);
  const std::size_t loaders = object_loader_registry().paths.size();
  neov::attract_step = 13;
  game::set_countdown(20000);
  runner_.draw_frame();
  ASSERT_TRUE(neov::demo_race_loading());
  const std::string track = neov::track_folder_path(game::current_track + 1);
  // The radio button ends the step in the same frame the groups would have come in.
  neov::attract_step = 16;
  runner_.draw_frame();
  EXPECT_FALSE(neov::demo_race_loading());
  EXPECT_EQ(game::demo_race, 0);
  frames(10);
  EXPECT_EQ(object_loader_registry().paths.count(track), 0u) << "the track's group was dropped";
  EXPECT_LE(object_loader_registry().paths.size(), loaders);
  EXPECT_EQ(game::race_simulation_running, 0);
  // The next demo race loads and starts on its own groups.
  neov::attract_step = 21;
  frames(3);
  EXPECT_FALSE(neov::demo_race_loading());
  EXPECT_EQ(game::race_simulation_running, 1);
  EXPECT_EQ(object_loader_registry().paths.count(neov::track_folder_path(game::current_track + 1)), 1u);
}

// The attract's demo races with race sounds (steps 13, 21 and 33) are heard: their cars' engines
// are placed in the world and start voices as they race. A track screen's demo race beneath its
// table stays silent. The clips that open and close the sequence play their songs.
TEST_F(NewerGameAttract, DemoRacesWithRaceSoundsAreHeardAndTrackScreenDemosAreNot) {
  ASSERT_TRUE(run_until_cabinet_numbered(runner_));
  frames(4);
  struct Case {
    std::uint8_t step;
    bool heard;
  };
  for (const Case c : {Case{13, true}, Case{19, false}}) {
    SCOPED_TRACE(int(c.step));
    neov::attract_step = c.step;
    game::set_countdown(30000);
    ASSERT_TRUE(runner_.run_until(
        [] { return game::race_simulation_running == 1 && !neov::demo_race_loading(); }, 2000));
    frames(60);
    // The sound engine starts the voices on its own thread, in wall time: however far behind the
    // race a busy machine leaves it, it catches up as the race goes on.
    const auto engines_running = [] {
      return std::any_of(neov::engine_voice_slots.begin() + 1, neov::engine_voice_slots.end(),
                         [](const neov::EngineVoiceSlot& s) { return s.running != 0; });
    };
    const bool engines = c.heard ? eventually([&] {
      frames(1);
      return engines_running();
    })
                                 : engines_running();
    EXPECT_EQ(game::demo_race_sounds, c.heard ? 1 : 0);
    EXPECT_EQ(neov::sound_emitters_in_use() > 0, c.heard) << "engines placed";
    EXPECT_EQ(engines, c.heard) << "engine voices started while racing";
    // Leaving the step ends the race with its engines and its link session.
    neov::attract_step = 16;
    frames(2);
    EXPECT_EQ(neov::sound_emitters_in_use(), 0u);
    EXPECT_EQ(neov::race_slot_table[1].driver, neov::driver_empty);
  }
  // The two songs last a fifth of a second each in the generated data, so the sound thread may
  // have played one to its end before a frame on a busy machine is over. It stands still from
  // here: the songs the game asked the board for stay in its command ring and stay current.
  runner_.app().audio.stop_game_audio(2);
  neov::SoundCommandQueue& ring = runner_.app().audio.neov_queue;
  for (const auto& [step, song] :
       {std::pair<std::uint8_t, int>{14, 28}, std::pair<std::uint8_t, int>{34, 29}}) {
    SCOPED_TRACE(int(step));
    for (neov::SoundCommand c; ring.pop(c);) {
    }
    neov::attract_step = step;
    game::set_countdown(20000);
    frames(1);
    ASSERT_EQ(neov::attract_state.shown_step, step);
    EXPECT_EQ(neov::music_state.current_song.load(), song);
    std::vector<int> selected;
    for (neov::SoundCommand c; ring.pop(c);)
      if (c.word == 0x5520) selected.push_back(c.args[0]);
    EXPECT_EQ(selected, std::vector<int>{song}) << "the board is asked for the song once";
  }
}

TEST_F(NewerGameAttract, TheCycleShowsItsStepsInOrderAndThePedalLeavesADemoRaceForTheTrackSelect) {
  // Nothing moves until the link has given the cabinet its number, about 1.5 s after the boot.
  frames(4);
  EXPECT_FALSE(neov::link_cabinet.cabinet_number_negotiated());
  EXPECT_EQ(neov::attract_state.shown_step, neov::no_attract_step);
  const std::uint64_t booted = runner_.ticks();
  ASSERT_TRUE(runner_.run_until([] { return neov::link_cabinet.cabinet_number_negotiated(); }, 1000));
  EXPECT_GE(runner_.ticks() - booted, 300u) << "about 1.5 s of 4 ms ticks";
  EXPECT_EQ(game::game_mode, neov::mode_attract);
  frames(4);
  // The boot's opening clip, on the edition whose drive the generated data copies.
  ASSERT_EQ(neov::attract_state.shown_step, 14);
  EXPECT_FALSE(neov::attract_movies_on(true)) << "Brightline runs the first sequence";
  ASSERT_NE(neov::attract_clip, nullptr);
  EXPECT_EQ(neov::attract_clip_state.playing, 5);
  EXPECT_FALSE(neov::movie_clip_available(22)) << "an Arenaline clip";
  frames(10);
  EXPECT_GT(neov::attract_clip->current_frame, 0) << "the clip plays";
  shot("clip-14-opening");

  // The radio button walks the whole sequence; each kind of step is kept once.
  const std::set<std::uint8_t> kept = {34, 13, 16, 12, 29, 15, 3, 4, 5, 9};
  std::set<std::uint8_t> shot_steps;
  std::vector<std::uint8_t> walked;
  for (std::size_t k = 0; k < neov::attract_sequence_a.size(); ++k) {
    next_step();
    const std::uint8_t step = neov::attract_state.shown_step;
    walked.push_back(step);
    const bool clip_step = neov::is_attract_clip_step(step);
    EXPECT_EQ(neov::attract_clip != nullptr, clip_step) << "step " << int(step);
    if (clip_step && neov::attract_clip) EXPECT_EQ(neov::attract_clip->visible, 1) << int(step);
    if (kept.contains(step) && shot_steps.insert(step).second) {
      // A demo race's camera first swings in from afar.
      frames(neov::is_demo_race_step(step) ? 60 : 8);
      shot(fmt::format("step-{:02d}", step));
    }
  }
  EXPECT_EQ(walked,
            std::vector<std::uint8_t>(neov::attract_sequence_a.begin(), neov::attract_sequence_a.end()));
  EXPECT_EQ(shot_steps, kept);

  // A played clip ends its step: the credits clip (6.5 s) does not wait out its 99 s.
  walk_to_step(15);
  const std::uint64_t entered = runner_.ticks();
  ASSERT_TRUE(runner_.run_until([] { return neov::attract_state.shown_step != 15; }, 2500));
  EXPECT_LT(runner_.ticks() - entered, 2000u) << "about 6.5 s of 4 ms ticks";
  EXPECT_EQ(neov::attract_state.shown_step, 3) << "the sequence's next step";

  // A cabinet waiting to be joined: the step that ends gives way to the join step, which stays
  // while the cabinet waits and ends within half a second once it has gone.
  set_waiting_cabinet(true);
  next_step();
  ASSERT_EQ(neov::attract_state.shown_step, neov::idle_attract_step);
  frames(120);
  EXPECT_EQ(neov::attract_state.shown_step, neov::idle_attract_step);
  EXPECT_GE(neov::track_prompts.hint, 0) << "the join countdown takes its first hint";
  shot("step-36-join");
  set_waiting_cabinet(false);
  frames(40);
  EXPECT_NE(neov::attract_state.shown_step, neov::idle_attract_step);

  walk_to_step(13);
  ASSERT_EQ(game::demo_race, 1);
  const std::int32_t track = game::current_track;
  EXPECT_GE(track, 0);
  EXPECT_LE(track, 6);
  EXPECT_NE(game::viewed_car, 0) << "car 0 is empty in a demo";
  EXPECT_EQ(game::car_sim_records[0].active, 0);
  for (std::size_t c = 1; c < 8; ++c) EXPECT_EQ(game::car_sim_records[c].active, 1) << c;
  shot("demo-start");

  // The computer cars drive off on their own.
  ASSERT_TRUE(
      runner_.run_until([] { return game::car_sim_records[game::viewed_car].speedometer > 60.0f; }, 5000));
  frames(60);
  shot("demo-at-speed");
  int moving = 0;
  for (std::size_t c = 1; c < 8; ++c) moving += game::car_sim_records[c].speedometer > 30.0f ? 1 : 0;
  EXPECT_GE(moving, 5) << "the field races";
  EXPECT_EQ(game::game_mode, neov::mode_attract);

  // The last car of the demo (car 7, with car 0 empty) crashes: it is restarted after the crash
  // delay and glides back onto the road like every other car, the camera on it.
  {
    std::lock_guard lock(runner_.app().simulation_mutex);
    game::viewed_car = 7;
    game::car_sim_records[7].crashed = 1;
  }
  frames(2);
  EXPECT_EQ(game::car_race_records[7].crash_started, 1) << "car 7's crash is seen";
  ASSERT_TRUE(runner_.run_until([] { return game::car_sim_records[7].start_position_code == 15; }, 1500))
      << "car 7 restarted";
  frames(30);
  shot("demo-car7-restarted");

  // The pedal ends the demo and starts the track select.
  frames(2, {.accelerator = 1.0f});
  EXPECT_EQ(game::game_mode, neov::mode_track_select);
  EXPECT_EQ(game::demo_race, 0);
  EXPECT_EQ(game::viewed_car, 0);
  EXPECT_EQ(neov::attract_clip, nullptr);
  // A guest (choice 0 of the sign-in choice); the wheel shows a track, and the pedal takes it.
  ASSERT_EQ(neov::entry_phase, neov::phase_sign_in);
  const TickInput guest{.steering = -0.6f};
  frames(10, guest);
  frames(2, {.steering = -0.6f, .accelerator = 1.0f});
  frames(2, guest);
  ASSERT_EQ(neov::entry_phase, neov::phase_track);
  EXPECT_EQ(neov::track_select.chosen, 0);
  const TickInput wheel{.steering = 0.3f};
  frames(30, wheel);
  const std::int32_t shown = neov::select_wheel.index;
  EXPECT_EQ(game::current_track, shown);
  shot("track-select");
  frames(2, {.steering = 0.3f, .accelerator = 1.0f});
  frames(2, wheel);
  EXPECT_EQ(game::game_mode, neov::mode_car_select);
  EXPECT_EQ(neov::track_select.chosen, 1);
  EXPECT_EQ(neov::select_state.track, shown);
  EXPECT_EQ(neov::track_select.join_result, 2) << "alone on its track";
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

// A demo race's track files, read ahead beside its groups, as a drive may hold them: a file the
// race cannot do without, missing or damaged, is named in the window and in the log, as the race
// set-up always named it; one the track can do without leaves the race running.
using DemoTrackFile = NewerTrackFileCase;

class NewerDemoTrackFiles : public ::testing::TestWithParam<DemoTrackFile> {};

TEST_P(NewerDemoTrackFiles, ADemoRaceTakesItsTrackFilesAsTheyAre) {
  const DemoTrackFile& c = GetParam();
  TempDir data{"demo-track-files"};
  const std::unique_ptr<GameRunner> started = start_with_damaged_track_file(data.path(), c);
  GameRunner& runner = *started;
  const LogCapture log;
  runner.run_ticks(16);
  // The first track's table, over a demo race on that track.
  neov::attract_step = 17;
  game::set_countdown(20000);
  runner.run_until([] { return neov::attract_state.shown_step == 17 && !neov::demo_race_loading(); }, 400);
  runner.run_ticks(40);
  ASSERT_TRUE(runner.running());
  const std::string& message = runner.app().ui->message();
  EXPECT_EQ(message.find(c.file) != std::string::npos, c.named) << message;
  if (c.named) {
    EXPECT_NE(log.text().find(c.file), std::string::npos) << log.text();
    return;
  }
  EXPECT_EQ(game::demo_race == 1 && game::race_simulation_running == 1, c.race_runs);
  EXPECT_EQ(neov::demo_track_step.started, c.race_runs ? 1 : 0);
  EXPECT_EQ(neov::attract_state.shown_step, 17) << "the step stays up";
}

INSTANTIATE_TEST_SUITE_P(Files, NewerDemoTrackFiles,
                         ::testing::Values(DemoTrackFile{"TRACKS/TRACK1/roaddat.rom", true, false, true},
                                           DemoTrackFile{"TRACKS/TRACK1/worlds.rom", true, false, true},
                                           DemoTrackFile{"TRACKS/TRACK1/dpath.rom", false, false, true},
                                           DemoTrackFile{"TRACKS/TRACK1/progress.rom", true, true, false},
                                           DemoTrackFile{"TRACKS/TRACK1/dobs.rom", true, true, false}));

} // namespace
} // namespace tvl::test
