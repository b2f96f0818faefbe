// A solo race of the older game on the generated data set, whose track carries one object of
// every track-object type: a lap driven by a steady scripted driver knocks the objects over, the
// fog follows the fog zone, and the car sounds reach the sound board; a slide lays skid marks, the
// grass raises smoke, a drop gives an impact and a crash shows its flash and wreck. The sound board's
// commands are spied on, kept with their times, and played back through the board's own mixer
// into a recording kept as an artifact.
#include "app/application.hpp"
#include "audio/cgm_board_rig.hpp"
#include "cgm/car_effects.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/positional_sound.hpp"
#include "cgm/race_models.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_board_spy.hpp"
#include "cgm/sound_calls.hpp"
#include "audio/cgm/output_stream.hpp"
#include "audio/cgm/sound_call_table.hpp"
#include "cgm/track_objects.hpp"
#include "game/skid_marks.hpp"
#include "game/car_records.hpp"
#include "game/effect_nodes.hpp"
#include "game/object_tree.hpp"
#include "game/orientation.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "support/cgm_race_start.hpp"
#include "support/build_paths.hpp"
#include "support/game_data.hpp"
#include "support/game_data/sound_data.hpp"
#include "support/game_data/track_data.hpp"
#include "support/game_runner.hpp"
#include "support/temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <set>

namespace tvl::test {
namespace {

struct TimedCommand {
  std::int64_t ms = 0;
  BoardCommand command;
};

bool is_call(const BoardCommand& c, std::uint16_t call) {
  const BoardCommand wanted = board_command(call);
  return c.handler == wanted.handler && c.code == wanted.code;
}

std::vector<TimedCommand> calls_of(const std::vector<TimedCommand>& log, std::uint16_t call) {
  std::vector<TimedCommand> out;
  for (const TimedCommand& c : log)
    if (is_call(c.command, call)) out.push_back(c);
  return out;
}

// The slot registered for a type, -1 none.
std::int16_t slot_of_type(int type) {
  for (std::int16_t s = 0; s < cgm::track_object_count; ++s)
    if (cgm::track_objects[static_cast<std::size_t>(s)].type() == type) return s;
  return -1;
}

void write_wav(const std::filesystem::path& path, const std::vector<float>& stereo, int rate) {
  std::ofstream out(path, std::ios::binary);
  const auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const auto data = static_cast<std::uint32_t>(stereo.size() * 2);
  out.write("RIFF", 4);
  put(36 + data, 4);
  out.write("WAVEfmt ", 8);
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(static_cast<std::uint32_t>(rate), 4);
  put(static_cast<std::uint32_t>(rate * 4), 4);
  put(4, 2);
  put(16, 2);
  out.write("data", 4);
  put(data, 4);
  for (const float v : stereo)
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f)), 2);
}

// The call that reaches the board as this command.
std::uint16_t call_of(const BoardCommand& c) {
  for (std::uint16_t k = 0; k < cgm::sound_call_table.size(); ++k) {
    const cgm::SoundCallRow& row = cgm::sound_call_table[k];
    if (row.handler == c.handler && row.code == c.code && row.arg_count == c.args.size())
      return static_cast<std::uint16_t>(0x8000 | k);
  }
  return 0;
}

// Plays the commands sent between from and to (ms) through a board over the generated data's
// audio ROM, at their times, and returns the mixed stereo output.
std::vector<float> mix_commands(const std::vector<TimedCommand>& log, std::int64_t from, std::int64_t to) {
  BoardRig rig(game_data::cgm_audio_rom());
  std::vector<float> out;
  std::size_t next = 0;
  while (next < log.size() && log[next].ms < from) ++next;
  constexpr int rate = cgm::OutputStream::sample_rate;
  for (std::int64_t ms = from; ms < to; ms += 4) {
    for (; next < log.size() && log[next].ms <= ms; ++next) {
      cgm::SoundCommand c;
      c.code = call_of(log[next].command);
      for (const std::uint16_t a : log[next].command.args) c.args[c.arg_count++] = a;
      if (c.code != 0) rig.registry.send_command(c);
    }
    rig.board.run_pending();
    rig.tick();
    while (static_cast<std::int64_t>(out.size() / 2) < (ms + 4 - from) * rate / 1000) {
      const std::array<float, 128> block = rig.block();
      out.insert(out.end(), block.begin(), block.end());
    }
  }
  return out;
}

float rms(const std::vector<float>& v) {
  double sum = 0.0;
  for (const float x : v) sum += static_cast<double>(x) * x;
  return v.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(v.size())));
}

class CgmRaceWorld : public ::testing::Test {
protected:
  void SetUp() override {
    write_game_data(data_.path(), GameDataGames::cgm);
    runner_ = std::make_unique<GameRunner>(GameRunnerOptions{.game = 1, .data_root = data_.path()});
    // Built after the runner's board, so the calls come here.
    spy_ = std::make_unique<SoundBoardSpy>();
    runner_->set_after_tick([this](std::uint64_t) {
      for (BoardCommand& c : spy_->take()) log_.push_back({runner_->now_us() / 1000, std::move(c)});
    });
  }
  void TearDown() override {
    runner_->set_after_tick({});
    spy_.reset();
    runner_.reset();
  }

  // A steady driver round the loop: steering toward the centre line a little ahead, holding
  // the speed; offset moves the line outward (feet).
  InputScript lap_driver(float speed, float offset = 0.0f) {
    return [this, speed, offset](std::uint64_t) {
      const game::CarSimRecord& car = game::car_sim_records[0];
      const float angle = std::atan2(car.position.y, car.position.x);
      const float r = shape_.radius + offset;
      const float ahead = angle + direction_ * 40.0f / r;
      const float dx = r * std::cos(ahead) - car.position.x, dy = r * std::sin(ahead) - car.position.y;
      const game::Matrix3& m = car.orientation.matrix;
      const float error = std::atan2(m[0] * dy - m[3] * dx, m[0] * dx + m[3] * dy);
      return TickInput{.steering = std::clamp(error * 2.0f, -1.0f, 1.0f),
                       .accelerator = std::clamp((speed - car.speed) * 0.1f, 0.0f, 1.0f),
                       .brake = car.speed > speed + 10.0f ? 0.5f : 0.0f};
    };
  }

  // A drawn frame kept as a screenshot; the race goes on driven.
  void picture(const std::string& name) { runner_->draw_frame(name); }

  // Runs until the condition holds (checked every 8 ticks) or max ticks pass; true when it held.
  bool run_until(const InputScript& script, std::uint64_t max, const std::function<bool()>& done) {
    for (std::uint64_t t = 0; t < max; t += 8) {
      runner_->run_ticks(8, script);
      if (done()) return true;
    }
    return false;
  }

  // load_race: the race loads as a linked race's does, in the mode machine's LoadRace with no
  // loading screen before it; else as the car select's solo race.
  void start_race(bool load_race = false) {
    Application& app = runner_->app();
    runner_->run_ticks(20);
    ASSERT_EQ(game::game_mode, cgm::attract);
    set_solo_race_entries(app);
    if (load_race) {
      game::game_mode = cgm::load_race;
      for (int t = 0; t < 100 && game::game_mode == cgm::load_race; ++t) runner_->run_ticks(1);
    } else {
      ASSERT_TRUE(start_race_from_car_select(*runner_));
    }
    ASSERT_EQ(game::game_mode, cgm::pre_race);
    runner_->run_ticks(2020);
    ASSERT_EQ(game::game_mode, cgm::race);
    const game::CarSimRecord& car = game::car_sim_records[0];
    const float angle = std::atan2(car.position.y, car.position.x);
    const game::Matrix3& m = car.orientation.matrix;
    // Along the route: increasing or decreasing angle round the loop.
    direction_ = m[0] * -std::sin(angle) + m[3] * std::cos(angle) >= 0.0f ? 1.0f : -1.0f;
  }

  TempDir data_{"cgm-world-data"};
  std::unique_ptr<GameRunner> runner_;
  std::unique_ptr<SoundBoardSpy> spy_;
  std::vector<TimedCommand> log_;
  game_data::TrackShape shape_ = game_data::track_shape(1, 0);
  float direction_ = 1.0f;
};

TEST_F(CgmRaceWorld, ALapSetsOffTheTrackObjectsEffectsFogAndCarSounds) {
  // Loaded as a linked race: its own load installs the track-object kinds.
  ASSERT_NO_FATAL_FAILURE(start_race(true));
  // Every type with a slot registered, the sound sources added, nothing else.
  const std::set<int> slot_types{1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 22, 23};
  EXPECT_EQ(cgm::track_object_count, static_cast<std::int16_t>(slot_types.size()));
  for (const int type : slot_types) EXPECT_GE(slot_of_type(type), 0) << "type " << type;
  EXPECT_EQ(cgm::positional_sound.proximity_source_count, 8);
  const std::int16_t cone = slot_of_type(1);
  ASSERT_GE(cone, 0);
  EXPECT_EQ(cgm::track_objects[static_cast<std::size_t>(cone)].model, cgm::shared_object_index("CONE1L1"));

  // A lap at a steady 110, with pictures of what the objects do.
  const InputScript drive = lap_driver(110.0f);
  std::set<std::string> shots;
  const auto shoot_once = [&](const std::string& name, bool when) {
    if (when && shots.insert(name).second) picture(name);
  };
  bool bonus_armed = true;
  std::int32_t awarded_before = game::race_time_budget.awarded, bonus_awarded = 0;
  std::uint32_t countdown_before_chunk = game::countdown_length_ms, bonus_countdown = 0;
  std::set<std::int16_t> flag_models;
  bool fog_entered = false;
  std::uint32_t fog_rebuilds = 0;
  float travelled = 0.0f;
  float last_angle = std::atan2(game::car_sim_records[0].position.y, game::car_sim_records[0].position.x);
  for (int chunk = 0; chunk < 3500 && travelled < 2.0f * std::numbers::pi_v<float> + 0.3f; ++chunk) {
    runner_->run_ticks(8, drive);
    const game::CarSimRecord& car = game::car_sim_records[0];
    const float angle = std::atan2(car.position.y, car.position.x);
    travelled += direction_ * std::remainder(angle - last_angle, 2.0f * std::numbers::pi_v<float>);
    last_angle = angle;
    if (bonus_armed && cgm::track_objects[static_cast<std::size_t>(slot_of_type(22))].armed == 0) {
      bonus_armed = false;
      bonus_awarded = game::race_time_budget.awarded - awarded_before;
      bonus_countdown = game::countdown_length_ms - countdown_before_chunk;
    }
    awarded_before = game::race_time_budget.awarded;
    countdown_before_chunk = game::countdown_length_ms;
    const auto disarmed = [](int type) {
      const std::int16_t s = slot_of_type(type);
      return s >= 0 && cgm::track_objects[static_cast<std::size_t>(s)].armed == 0;
    };
    shoot_once("cgm-world-cone-flies", disarmed(1));
    shoot_once("cgm-world-fence-falls", disarmed(3));
    shoot_once("cgm-world-crowd-cheers", disarmed(6));
    shoot_once("cgm-world-window-breaks", disarmed(8));
    const std::int16_t flag = slot_of_type(23);
    if (flag >= 0) flag_models.insert(cgm::track_objects[static_cast<std::size_t>(flag)].model);
    if (cgm::nearest_fog_zone >= 0) {
      fog_entered = true;
      ++fog_rebuilds;
      shoot_once("cgm-world-fog-zone", true);
    }
  }
  ASSERT_GT(travelled, 6.5f) << "the driver did not get round the loop";
  picture("cgm-world-lap-done");

  // Knocked over once and for good; crowds and flags armed again or looping.
  for (const int type : {1, 2, 3, 4, 5, 7, 8, 22})
    EXPECT_EQ(cgm::track_objects[static_cast<std::size_t>(slot_of_type(type))].armed, 0) << "type " << type;
  EXPECT_EQ(flag_models.size(), 10u) << "the flag waves through its ten frames";
  EXPECT_TRUE(fog_entered);
  EXPECT_GT(fog_rebuilds, 0u);
  EXPECT_EQ(cgm::nearest_fog_zone, -1) << "the zone is left behind";
  EXPECT_EQ(bonus_awarded, 5000) << "the pickup's five seconds";
  EXPECT_EQ(bonus_countdown, 5000u);

  // Hit sounds of the viewed car, the time bonus, and the sources heard by distance.
  for (const std::uint16_t call : {0x807A, 0x807B, 0x807C, 0x80D2, 0x807F, 0x8081, 0x8085})
    EXPECT_FALSE(calls_of(log_, call).empty()) << std::hex << call;
  // The sources' radii (400 to 1000 ft) reach across only part of this loop: those met start and
  // those left behind stop, so more are heard round the lap than the two that may play at once.
  int sources_heard = 0;
  for (const std::uint16_t call : {0x8066, 0x8061, 0x8067, 0x8068, 0x8069, 0x8065, 0x806A})
    sources_heard += calls_of(log_, call).empty() ? 0 : 1;
  EXPECT_GT(sources_heard, 2);

  // The engine, the road's surface loop and the listener, at their rates.
  const std::vector<TimedCommand> engine = calls_of(log_, cgm::engine_sound_call());
  ASSERT_FALSE(engine.empty());
  std::uint16_t top_rpm = 0;
  for (const TimedCommand& c : engine) {
    ASSERT_EQ(c.command.args.size(), 2u);
    top_rpm = std::max(top_rpm, c.command.args[0]);
    EXPECT_LE(c.command.args[0], 9000);
  }
  EXPECT_GT(top_rpm, 1000);
  EXPECT_FALSE(calls_of(log_, 0x806F).empty()) << "the tarmac loop";
  const std::vector<TimedCommand> listener = calls_of(log_, 0x8019);
  ASSERT_GT(listener.size(), 100u);
  for (std::size_t k = 1; k < listener.size(); ++k)
    EXPECT_GE(listener[k].ms - listener[k - 1].ms, 10) << "listener updates at most every 10 ms";

  // The lap's first 12 seconds as the board mixes them, kept as a recording.
  const std::int64_t race_start = listener.front().ms;
  const std::vector<float> mixed = mix_commands(log_, race_start - 2000, race_start + 10000);
  const auto path = std::filesystem::path(TVL_TEST_ARTIFACT_DIR) / "cgm-world-lap.wav";
  std::filesystem::create_directories(path.parent_path());
  write_wav(path, mixed, cgm::OutputStream::sample_rate);
  const std::size_t second = static_cast<std::size_t>(2 * cgm::OutputStream::sample_rate);
  ASSERT_GT(mixed.size(), 6 * second);
  EXPECT_GT(rms({mixed.begin() + static_cast<std::ptrdiff_t>(2 * second),
                 mixed.begin() + static_cast<std::ptrdiff_t>(6 * second)}),
            0.01f)
      << "the engine and the road are heard";
}

TEST_F(CgmRaceWorld, SlidesGrassADropAndACrashShowTheirEffectsAndSounds) {
  ASSERT_NO_FATAL_FAILURE(start_race());
  Application& app = runner_->app();
  const game::CarSimRecord& car = game::car_sim_records[0];
  runner_->run_ticks(1000, lap_driver(75.0f));
  log_.clear();

  // A hard turn at speed: the tyres squeal and lay skid marks on the tarmac.
  const InputScript swerve = [](std::uint64_t) { return TickInput{.steering = 1.0f, .accelerator = 1.0f}; };
  const bool marked = run_until(swerve, 600, [] { return game::skid_marks.active_list != nullptr; });
  runner_->run_ticks(40, swerve);
  picture("cgm-world-skid-marks");
  EXPECT_TRUE(marked);
  int squeals = 0;
  for (const std::uint16_t call : {0x8073, 0x8074, 0x806C, 0x8072})
    squeals += calls_of(log_, call).empty() ? 0 : 1;
  EXPECT_GE(squeals, 1) << "a sliding wheel squeals";
  // Marks fade once the slide ends.
  runner_->run_ticks(1200, lap_driver(40.0f));
  EXPECT_LT(49u - game::free_skid_segment_count(), 49u);

  // Onto the grass: its loop, and smoke behind the wheels.
  log_.clear();
  const bool smoking = run_until(lap_driver(60.0f, shape_.half_width + 15.0f), 2000, [] {
    return game::car_sim_records[0].surface_code[0] == 1 && game::effect_nodes.active_list != nullptr;
  });
  runner_->run_ticks(60, lap_driver(60.0f, shape_.half_width + 15.0f));
  picture("cgm-world-grass-smoke");
  EXPECT_TRUE(smoking);
  EXPECT_FALSE(calls_of(log_, 0x8070).empty()) << "the grass loop";

  // Dropped from 6 ft: the landing is an impact.
  log_.clear();
  {
    const std::lock_guard lock(app.simulation_mutex);
    game::CarSimRecord& lifted = game::car_sim_records[0];
    lifted.position.z -= 6.0f;
    game::set_accumulator_bases(lifted.position, lifted.position_accumulator);
  }
  runner_->run_ticks(400, lap_driver(40.0f));
  EXPECT_TRUE(!calls_of(log_, 0x8075).empty() || !calls_of(log_, 0x8077).empty() ||
              !calls_of(log_, 0x8076).empty())
      << "the landing is heard";

  // No crash flash shows on a car that has not crashed, nor on one put back after its blink, when
  // the car's own model is set again with its whole branch shown: seen through the car drawn as a
  // ghost after a reset, it would sit on it.
  const auto flash_hidden = [] {
    const std::uint32_t flags = game::object_tree.node(cgm::crash_flash_objects[0]).flags;
    return (flags & (game::node_model_hidden | game::node_branch_hidden)) != 0;
  };
  EXPECT_TRUE(flash_hidden()) << "before the crash";

  // A crash: the flash runs its frames and the car turns into its wreck until it is put back.
  {
    const std::lock_guard lock(app.simulation_mutex);
    game::car_sim_records[0].crashed = 1;
  }
  const std::int32_t flash = cgm::crash_flash_objects[0];
  ASSERT_GE(flash, 0);
  const bool flashing = run_until({}, 40, [&] {
    return game::car_race_records[0].effect_slot[0].callback != nullptr &&
           game::car_race_records[0].effect_slot[0].parameter >= 3;
  });
  picture("cgm-world-crash-flash");
  EXPECT_TRUE(flashing);
  const bool wrecked = run_until({}, 200, [] { return (game::car_race_records[0].flags & 0x10) != 0; });
  picture("cgm-world-wreck");
  EXPECT_TRUE(wrecked);
  EXPECT_EQ(game::object_tree.node(game::car_race_records[0].body_node).model,
            cgm::car_model_handles[cgm::shared_object_base]);
  const bool put_back = run_until(
      {}, 2000, [&] { return car.reset_countdown == -1 && (game::car_race_records[0].flags & 0x10) == 0; });
  EXPECT_TRUE(put_back);
  const bool solid = run_until({}, 2000, [] { return game::car_race_records[0].solid_copy == 1; });
  runner_->run_ticks(20);
  picture("cgm-world-put-back");
  EXPECT_TRUE(solid);
  EXPECT_TRUE(flash_hidden()) << "after the blink";
  EXPECT_EQ(runner_->validation_errors(), 0u);
}

// The race's songs are heard: a song's start call reaches the board, and the board's mixer, given
// only the race's music commands, sounds the generated data's tune for as long as the song plays.
// The radio button turns the radio off, then puts the next song on, which the CD player shows.
TEST_F(CgmRaceWorld, TheRaceSongsAreHeardAndTheCdPlayerShowsThem) {
  ASSERT_NO_FATAL_FAILURE(start_race());
  // Seconds of music from the last start of the song on: each second's level.
  const auto levels_after_start = [this](std::uint8_t song, int seconds) {
    std::vector<float> levels;
    const std::vector<TimedCommand> started = calls_of(log_, cgm::music_start_calls.at(song));
    if (started.empty()) return levels;
    std::vector<TimedCommand> music;
    for (const TimedCommand& c : log_)
      if (c.command.handler == cgm::handler_id::music) music.push_back(c);
    const std::int64_t from = started.back().ms;
    const std::vector<float> mixed = mix_commands(music, from, from + 1000 * seconds);
    const auto path =
        std::filesystem::path(TVL_TEST_ARTIFACT_DIR) / fmt::format("cgm-race-song-{}.wav", song);
    std::filesystem::create_directories(path.parent_path());
    write_wav(path, mixed, cgm::OutputStream::sample_rate);
    const auto second = static_cast<std::ptrdiff_t>(2 * cgm::OutputStream::sample_rate);
    for (std::ptrdiff_t k = 0; (k + 1) * second <= std::ssize(mixed); ++k)
      levels.push_back(rms({mixed.begin() + k * second, mixed.begin() + (k + 1) * second}));
    return levels;
  };
  const auto all_heard = [](const std::vector<float>& levels, std::size_t seconds) {
    return levels.size() == seconds && std::ranges::all_of(levels, [](float l) { return l > 0.01f; });
  };

  const std::uint8_t first = cgm::race_song;
  ASSERT_LT(first, cgm::music_start_calls.size());
  runner_->run_ticks(1000);
  // Off, then on with the next song.
  for (int tap = 0; tap < 8 && (cgm::race_song == first || cgm::race_song >= 7); ++tap) {
    runner_->press_key(SDL_SCANCODE_M);
    runner_->release_key(SDL_SCANCODE_M);
    runner_->run_ticks(40);
  }
  const std::uint8_t next = cgm::race_song;
  ASSERT_LT(next, cgm::music_start_calls.size());
  EXPECT_NE(next, first);
  picture(fmt::format("cgm-race-cd-player-song-{}", next + 1));
  runner_->run_ticks(400);

  // Mixed once the race is over: the board that mixes takes the place of the spy.
  runner_->set_after_tick({});
  EXPECT_PRED2(all_heard, levels_after_start(first, 5), 5u) << "the race's song " << int(first);
  EXPECT_PRED2(all_heard, levels_after_start(next, 2), 2u) << "the radio's song " << int(next);
}

} // namespace
} // namespace tvl::test
