// The newer game's car engines heard: the generated engine and drone banks loaded, a few seconds of
// race sounds sent through the command ring and mixed block by block as the audio thread mixes
// them; the mix is kept as a WAV file for a person to listen to and must not be silent.
#include "neov/car_sounds.hpp"

#include "audio/neov/audio_thread.hpp"
#include "audio/neov/mixer.hpp"
#include "audio/neov/neov_sound_fixture.hpp"
#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/camera_base.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/car_models.hpp"
#include "neov/game_modes.hpp"
#include "neov/race_seams.hpp"
#include "support/build_paths.hpp"
#include "support/game_data/sound_data.hpp"
#include "support/wav_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <vector>

namespace tvl::neov {
namespace {

class CarSoundsRecording : public tvl::test::NeovSoundTest {
protected:
  // The generated common, English speech, engine and drone banks written and loaded.
  void load_car_banks() {
    for (const char* name : {"common", "english", "engine1", "engine2", "engine3", "engine4", "engine5",
                             "engine6", "engine7", "drone1", "drone2", "drone3"}) {
      const std::vector<std::uint8_t> bank = tvl::test::game_data::neov_bank(name);
      write_audio(std::string(name) + ".bnk", std::string(bank.begin(), bank.end()));
    }
    audio_language = 0;
    banks_.load_all();
  }

  // The game in mode with its sounds on, a player's race watched from car 0, no voice playing and
  // every car's records cleared, none being put back on the road.
  static void clear_race(std::uint16_t mode) {
    game::millisecond_clock = 100000;
    game::game_mode = mode;
    game::demo_race = 0;
    game::game_sounds_enabled = 1;
    game::viewed_car = 0;
    reset_voice_pool();
    acknowledge_voice_requests();
    for (std::size_t c = 0; c < 8; ++c) {
      game::car_sim_records[c] = {};
      game::car_race_records[c] = {};
      game::car_sim_records[c].reset_countdown = -1;
    }
  }
};

TEST_F(CarSoundsRecording, EnginesOfAShortRaceMixNonSilent) {
  load_car_banks();
  Mixer mixer(&volume_, &banks_);
  SoundCommandQueue queue(&volume_, &mixer, &banks_);

  clear_race(mode_race);
  game::camera_base_position = {0.0f, 0.0f, -10.0f};
  game::camera_base_orientation = game::identity_matrix3;
  sound_reset_active = 0;
  reset_sound_emitter_pool();
  assign_solo_race_slots(3);
  for (std::size_t c = 0; c < 8; ++c) {
    game::car_sim_records[c].active = c < 4 ? 1 : 0;
    game::car_sim_records[c].driven_here = c == 0 ? 0 : 1;
    car_choices[c] = static_cast<std::int8_t>(c);
    game::car_race_records[c].position = {4.0f * static_cast<float>(c), 0.0f, 10.0f * static_cast<float>(c)};
    game::car_race_records[c].tachometer = 2500;
  }
  game::car_count = 4;
  start_race_engines();
  ASSERT_TRUE(player_engine.running) << "the player's engine set was found in the banks";

  std::vector<std::int16_t> stereo;
  double sum = 0.0;
  // About three seconds: one frame of sound step per 16 ms, blocks of 256 frames at 31250 Hz.
  std::int64_t mixed_until_ms = 0;
  for (int frame = 0; frame < 190; ++frame) {
    game::millisecond_clock += 16;
    game::car_sim_records[0].tachometer = static_cast<std::int16_t>(1500 + 25 * frame);
    for (std::size_t c = 1; c < 4; ++c)
      game::car_race_records[c].tachometer = std::uint16_t(2000 + 20 * frame);
    player_engine_tick();
    run_sound_frame();
    acknowledge_voice_requests();
    mixed_until_ms += 16;
    while (static_cast<double>(stereo.size() / 2) < static_cast<double>(mixed_until_ms) * 31.25) {
      AudioThread::mix_block(mixer, queue, volume_);
      const MixBlock& block = mixer.back_block();
      for (std::size_t f = 0; f < block_frames; ++f) {
        const std::int16_t l = block[f * block_channels];
        const std::int16_t r = block[f * block_channels + 1];
        stereo.push_back(l);
        stereo.push_back(r);
        sum += double(l) * l + double(r) * r;
      }
      mixer.flip();
    }
  }
  stop_player_engine();
  stop_all_opponent_engines();
  const std::filesystem::path dir = std::filesystem::path(TVL_TEST_ARTIFACT_DIR) / "neov-sounds";
  std::filesystem::create_directories(dir);
  tvl::test::write_wav(dir / "race-engines.wav", stereo);
  const double rms = std::sqrt(sum / static_cast<double>(stereo.size()));
  EXPECT_GT(rms, 100.0) << "the engines are heard";
}

// On the grid, while the start countdown runs, the player's engine voice follows the revs: the
// pre-race frame sends the engine's layers with the car's engine speed.
TEST_F(CarSoundsRecording, ThePlayersEngineRevsThroughTheStartCountdown) {
  load_car_banks();
  // As a race's start takes them: the sets read from the banks just loaded.
  load_engine_sound_sets();
  clear_race(mode_pre_race);
  game::pre_race_ready = 1;
  game::car_sim_records[0].active = 1;
  car_choices[0] = 0;
  game::car_count = 1;
  player_engine = {};
  start_player_engine(250.0f, 100);
  ASSERT_TRUE(player_engine.running) << "the player's engine set was found in the banks";
  std::mutex mutex;
  for (const std::int16_t revs : {std::int16_t{1000}, std::int16_t{4000}, std::int16_t{7000}}) {
    game::car_sim_records[0].tachometer = revs;
    game::millisecond_clock += 16;
    run_pre_race_frame(mutex, nullptr, 0);
    EXPECT_FLOAT_EQ(player_engine.engine_speed, static_cast<float>(revs) * 0.7f * 1.23f) << revs;
  }
  stop_player_engine();
}

} // namespace
} // namespace tvl::neov
