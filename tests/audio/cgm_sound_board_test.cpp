// Cragmoor's sound board frame: the call table and command buffers, the system commands, the
// 4 ms timer, and the board thread started and stopped with the game, through SDL's dummy and
// disk drivers.
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "audio/audio_system.hpp"
#include "audio/cgm/audio_thread.hpp"
#include "audio/cgm/command_buffer.hpp"
#include "audio/cgm/sound_call_table.hpp"

#include "audio/cgm_board_rig.hpp"
#include "core/task_pool.hpp"
#include "support/temp_dir.hpp"
#include "support/eventually.hpp"
#include "support/thread_wakeups.hpp"

#include <SDL.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace tvl::cgm;
using tvl::test::BoardRig;
using tvl::test::CgmAudioRomWriter;

SoundCommand command(std::uint16_t call, std::initializer_list<std::uint16_t> args = {}) {
  SoundCommand c;
  c.code = call;
  for (std::uint16_t a : args) c.args[c.arg_count++] = a;
  return c;
}

using tvl::test::eventually;
using tvl::test::eventually_while_moving;
using tvl::test::thread_wakeups;

TEST(CgmCommandRegistry, RoutesCallsByTheTableAndDropsWhatItCannotDeliver) {
  CommandBufferRegistry registry;
  EXPECT_EQ(CommandBufferRegistry::instance(), &registry);
  // No board: every call is dropped without a word, and asking for a buffer names the handler.
  registry.send_call(0x8083);
  registry.send_command(command(0x8019, {1, 2, 3, 4, 5, 6}));
  try {
    registry.find_buffer(6);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Attempted to find command buffer for unregistered handler ID: 6");
  }

  for (int id : {4, 9, 6, 7}) registry.add_buffer(static_cast<std::uint8_t>(id), id == 4 ? 1 : 0);
  std::vector<int> woken;
  registry.set_wake_callback([&](int id) { woken.push_back(id); });
  registry.send_command(command(0x8019, {1, 2, 3, 4, 5})); // five arguments: dropped
  registry.send_call(0x7FFF);
  registry.send_call(0x8100);
  EXPECT_TRUE(woken.empty());
  registry.send_command(command(0x8019, {1, 2, 3, 4, 5, 6}));
  registry.send_call(0x80D3);
  registry.send_call(0x8017);
  EXPECT_EQ(woken, (std::vector<int>{6, 7, 4}));
  const SoundCommand listener = registry.find_buffer(6).pop();
  EXPECT_EQ(listener.code, 0);
  EXPECT_EQ(listener.args[5], 6);
  EXPECT_EQ(listener.arg_count, 6);
  EXPECT_EQ(registry.find_buffer(7).pop().code, 40) << "0x80D3 is music, not an effect";
  EXPECT_EQ(registry.find_buffer(4).pop().code, 28);
  const std::pair<std::uint16_t, int> codes[] = {{0x8000, 20},  {0x8003, 3},  {0x8009, 10},  {0x8013, 19},
                                                 {0x802D, 134}, {0x805E, 39}, {0x80DB, 134}, {0x80FF, 144}};
  for (auto [call, code] : codes) EXPECT_EQ(sound_call_table[call & 0x7FFF].code, code) << std::hex << call;

  registry.clear();
  registry.send_call(0x8083);
  EXPECT_EQ(woken.size(), 3u);
}

TEST(CgmCommandRegistry, FullBufferKeepsTheNewest32) {
  CommandBuffer buffer(6, 0);
  for (int i = 0; i < 33; ++i) buffer.push(command(static_cast<std::uint16_t>(i)));
  std::vector<int> out;
  while (buffer.has_commands()) out.push_back(buffer.pop().code);
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(out.front(), 1);
  EXPECT_EQ(out.back(), 32);
}

TEST(CgmSoundBoard, SystemCommandsSetLevelsAndResetTheBoard) {
  CgmAudioRomWriter writer;
  BoardRig rig(writer);
  rig.send(0x8001);
  EXPECT_EQ(rig.levels.threshold, 250);
  rig.send(0x8002);
  EXPECT_EQ(rig.levels.threshold, 0);
  rig.send(0x8006, {0x1234});
  EXPECT_EQ(rig.levels.game_level, 0x34);
  rig.send(0x8007, {0xFF80});
  EXPECT_EQ(rig.levels.attract_level, 0x80);

  rig.send(0x8083); // code 44
  rig.reverb.select_preset(3);
  ASSERT_NE(rig.board.voices().find_free(), 0);
  rig.send(0x8000);
  EXPECT_EQ(rig.reverb.enabled, 0);
  EXPECT_EQ(rig.board.voices().find_free(), 0);
  EXPECT_EQ(rig.board.effects().slot(0).emitter.mode, 0);
  EXPECT_EQ(rig.board.mixer().channel(0).active, 0);
}

TEST(CgmSoundBoard, TimerTicksEvery4MsAndRestartsOnResume) {
  SoundTimer timer;
  std::atomic<int> calls{0};
  timer.start([&](int ms) {
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 4);
    calls.fetch_add(1);
  });
  ASSERT_TRUE(eventually([&] { return timer.current_tick() >= 5; }));
  // One call per new tick at most (a late poll skips ticks rather than catching up).
  EXPECT_GE(calls.load(), 1);
  EXPECT_LE(calls.load(), timer.current_tick() + 1);
  timer.pause();
  const auto resumed = std::chrono::steady_clock::now();
  timer.resume();
  // Counted again from 0, the tick can be at most the 4 ms periods since the resume; counting on
  // from before the pause it would stay at least 5 ahead of that, however late this thread polls.
  ASSERT_TRUE(eventually([&] {
    const std::int64_t tick = timer.current_tick();
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - resumed);
    return tick <= since.count() / 4 + 1;
  })) << "the tick count starts again from 0";
  timer.stop();
  const int after = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls.load(), after);
}

// The timer thread sleeps from one tick to the next instead of polling in between, so it wakes
// about once per call.
TEST(CgmSoundBoard, TimerWakesOncePerTick) {
  SoundTimer timer;
  std::atomic<std::int64_t> calls{0};
  timer.start([&](int) { calls.fetch_add(1); });
  ASSERT_TRUE(eventually([&] { return calls.load() >= 2 && thread_wakeups("TvlCgmSoundTime") >= 0; }));
  const std::int64_t wakeups_before = thread_wakeups("TvlCgmSoundTime");
  const std::int64_t calls_before = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::int64_t wakeups = thread_wakeups("TvlCgmSoundTime") - wakeups_before;
  const std::int64_t ticks = calls.load() - calls_before;
  timer.stop();
  EXPECT_GE(ticks, 1);
  EXPECT_LE(wakeups, ticks + 3) << "the timer thread woke between its ticks";
}

// A handler whose work does not finish until the test lets it.
struct BlockingHandler : SoundHandler {
  BlockingHandler() : SoundHandler(98) {}
  void attach(CommandBufferRegistry&) override {}
  void process(SoundHandler&) override {
    entered.set_value();
    release.get_future().wait();
    complete();
  }
  std::promise<void> entered, release;
};

TEST(CgmBoardWake, AWakeNeverWaitsForTheHandlerTheBoardRuns) {
  BlockingHandler blocking; // outlives the board, which detaches it last
  BoardRig rig{CgmAudioRomWriter()};
  rig.board.handlers().add(blocking);
  std::atomic<std::uint8_t> running{1};
  std::thread board([&] { rig.board.run(running); });
  rig.signal.wake(blocking);
  blocking.entered.get_future().wait();

  // The output thread's and the senders' wakes arrive while the board is busy.
  std::promise<void> woke;
  std::thread waker([&] {
    rig.signal.wake(rig.board.handlers().find(handler_id::music));
    woke.set_value();
  });
  const bool returned = woke.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the wake waited for the board's handler";
  blocking.release.set_value();
  waker.join();
  // The wake is not lost: the music handler runs once the board is free.
  EXPECT_TRUE(eventually([&] { return rig.board.handlers().find(handler_id::music).pending.load() == 0; }));
  running = 0;
  rig.signal.wake_all();
  board.join();
}

class CgmBoardThread : public testing::Test {
protected:
  void SetUp() override {
    config.set_asset_folder(dir / "assets");
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }

  tvl::test::TempDir dir{"cgm-board"};
  tvl::Config config{dir / "tarnvale.toml", false};
  tvl::AssetStore assets{&config};
};

TEST_F(CgmBoardThread, MissingOrShortRomsStopTheStartWithAReason) {
  tvl::AudioSystem audio(config, assets);
  EXPECT_THROW(AudioThread(&assets, &audio.device, &audio.cgm_registry, &audio.cgm_volume, &audio.cgm_reverb),
               std::runtime_error);
  audio.start_game_audio(1);
  EXPECT_FALSE(audio.has_game_audio(1));
  EXPECT_EQ(audio.cgm_error, "Missing Audio ROM file: audio.u62");
  audio.cgm_registry.send_call(0x8083); // no board: dropped

  CgmAudioRomWriter writer;
  writer.write_files(assets, 0x180000);
  audio.start_game_audio(1);
  EXPECT_FALSE(audio.has_game_audio(1));
  EXPECT_NE(audio.cgm_error.find("Audio ROM image is too short"), std::string::npos) << audio.cgm_error;

  writer.write_files(assets);
  audio.start_game_audio(1);
  EXPECT_TRUE(audio.has_game_audio(1));
  EXPECT_EQ(audio.cgm_error, "");
}

TEST_F(CgmBoardThread, RunsWithTheGameAndStopsWithIt) {
  CgmAudioRomWriter writer;
  writer.write_files(assets);
  tvl::AudioSystem audio(config, assets);
  audio.start_game_audio(1);
  ASSERT_TRUE(audio.has_game_audio(1));
  // Started means attached: every buffer is there.
  for (int id : {4, 6, 7, 9}) EXPECT_NO_THROW(audio.cgm_registry.find_buffer(id)) << id;
  audio.cgm_registry.send_call(0x8001);
  EXPECT_TRUE(eventually([&] { return audio.cgm_volume.threshold.load() == 250; }));
  audio.cgm_registry.send_call(0x8000);
  audio.cgm_registry.send_call(0x8083);
  audio.cgm_registry.send_call(0x8002);
  EXPECT_TRUE(eventually([&] { return audio.cgm_volume.threshold.load() == 0; }));
  EXPECT_FALSE(audio.cgm_thread->failed());

  audio.stop_game_audio(1);
  EXPECT_FALSE(audio.has_game_audio(1));
  EXPECT_THROW(audio.cgm_registry.find_buffer(6), std::runtime_error) << "buffers go with the board";
  audio.cgm_registry.send_call(0x8083);
  audio.cgm_registry.send_call(0x8001);
  EXPECT_EQ(audio.cgm_volume.threshold.load(), 0);
}

// The ROMs read ahead on a pool thread start the board as the ROMs read at the start do; a read
// ahead that failed is read again at the start, which fails with the reason a first read gives.
TEST_F(CgmBoardThread, RomsReadAheadStartTheBoardWithoutReadingAgain) {
  tvl::TaskPool pool(1);
  // One pool thread runs its tasks in order: once this one has run, so has the read ahead.
  const auto reads_done = [&pool] {
    std::packaged_task<void()> mark([] {});
    auto done = mark.get_future();
    pool.post(std::move(mark));
    done.wait();
  };
  CgmAudioRomWriter writer;
  {
    tvl::AudioSystem audio(config, assets);
    audio.read_game_audio_ahead(1, pool);
    audio.start_game_audio(1);
    EXPECT_FALSE(audio.has_game_audio(1));
    EXPECT_EQ(audio.cgm_error, "Missing Audio ROM file: audio.u62");

    writer.write_files(assets);
    audio.read_game_audio_ahead(1, pool);
    reads_done();
    // The start takes what was read: the files are not opened again.
    std::filesystem::remove_all(dir / "assets");
    audio.start_game_audio(1);
    ASSERT_TRUE(audio.has_game_audio(1));
    EXPECT_EQ(audio.cgm_error, "");
    audio.cgm_registry.send_call(0x8001);
    EXPECT_TRUE(eventually([&] { return audio.cgm_volume.threshold.load() == 250; }));
    // Nothing is read ahead for a board that runs.
    audio.read_game_audio_ahead(1, pool);
  }
  // A read never taken ends with the audio system, before the asset store it reads through.
  writer.write_files(assets);
  tvl::AudioSystem other(config, assets);
  other.read_game_audio_ahead(1, pool);
}

} // namespace

namespace {

// SDL's disk driver writes what the device plays to a file: the board's output end to end.
class CgmDiskAudio : public testing::Test {
protected:
  void SetUp() override {
    if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_driver = old;
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    config.set_asset_folder(dir / "assets");
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void TearDown() override {
    SDL_Quit();
    ::unsetenv("SDL_DISKAUDIOFILE");
    if (old_driver.empty())
      ::unsetenv("SDL_AUDIODRIVER");
    else
      ::setenv("SDL_AUDIODRIVER", old_driver.c_str(), 1);
  }

  std::string old_driver;
  tvl::test::TempDir dir{"cgm-disk"};
  tvl::Config config{dir / "tarnvale.toml", false};
  tvl::AssetStore assets{&config};
};

TEST_F(CgmDiskAudio, AnEffectReachesTheDeviceWithItsPan) {
  CgmAudioRomWriter writer;
  std::vector<std::int16_t> ramp;
  for (int i = 0; i < 64; ++i) ramp.push_back(static_cast<std::int16_t>((i - 32) * 900));
  const std::uint32_t base = writer.add_samples16(ramp);
  writer.set_record(121, tvl::test::RomRecord{.format = 1,
                                              .pitch_factor = 0.5f,
                                              .sample_base = base,
                                              .end = 64,
                                              .loop_start = 16,
                                              .loop_end = 48,
                                              .attack = 0.25f,
                                              .decay = 0.125f,
                                              .sustain = 0.5f,
                                              .release = 0.25f});
  writer.write_files(assets);
  SDL_AudioSpec spec{};
  {
    tvl::AudioSystem audio(config, assets);
    spec = audio.device.spec();
    audio.cgm_volume.game_level = 240;
    audio.cgm_volume.reverb = 0;
    audio.start_game_audio(1);
    ASSERT_TRUE(audio.has_game_audio(1));
    // The disk driver writes at the device's pace: wait until it has played 0.6 s after the
    // command, however long a loaded machine takes for it.
    const auto written = [this] {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(dir / "out.raw", error);
      return error ? std::uintmax_t{0} : size;
    };
    const std::uintmax_t wanted =
        written() + std::uintmax_t(spec.freq) * spec.channels * sizeof(float) * 6 / 10;
    audio.cgm_registry.send_command(command(0x807D, {128, 200}));
    ASSERT_TRUE(eventually_while_moving([&] { return written() >= wanted; }, written))
        << "the disk driver stopped writing at " << written() << " of " << wanted << " bytes";
    audio.stop_game_audio(1);
  }
  ASSERT_EQ(spec.format, AUDIO_F32SYS);
  ASSERT_GE(spec.channels, 2);
  std::ifstream in(dir / "out.raw", std::ios::binary);
  std::vector<float> samples;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
  ASSERT_GT(samples.size(), static_cast<std::size_t>(spec.channels) * spec.freq / 10)
      << "a tenth of a second at least";

  double left = 0.0, right = 0.0, peak = 0.0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += spec.channels) {
    left += double{samples[i]} * samples[i];
    right += double{samples[i + 1]} * samples[i + 1];
    peak = std::max(peak, std::fabs(double{samples[i + 1]}));
  }
  ASSERT_GT(right, 0.0) << "the sound was heard";
  // Angle 200 folds 0.9375 of the pan into the right and 0.0625 into the left.
  EXPECT_NEAR(std::sqrt(right / left), 15.0, 1.5);
  // The loop's largest sample, 14400, at full envelope and level_curve 0.5; the device's resampler
  // may overshoot the sawtooth's jump by some per cent. The envelope stands at full for about one
  // 4 ms board tick before it decays to the sustain level, and on a loaded machine the board may
  // run late ticks back to back, so the loudest rendered sample is only sure to reach the sustain
  // level's peak.
  const double expected_peak = std::floor(14400.0 * 0.707 * 0.9375 * 32768.0 * 0.5 / 65536.0) / 32767.0;
  EXPECT_GT(peak, expected_peak * 0.5 * 0.9);
  EXPECT_LT(peak, expected_peak * 1.3);
}

} // namespace
