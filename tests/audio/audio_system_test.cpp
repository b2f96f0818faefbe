// The shared playback device on SDL's dummy driver, its format-change listeners, the game audio
// threads' start and stop rules and Neovista's level curve.
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "audio/audio_system.hpp"
#include "platform/sdl_audio.hpp"

#include "support/cgm_audio_rom_writer.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Checks the path from a level or a stream to the playback device, and the life of the audio
// threads. The level tests work on plain values, while those on this fixture bring SDL up before
// the test and shut it down after, once the test's own device and threads have been destroyed.
// Format changes are fed in as SDL events and seen through a recording listener. The thread test
// starts and stops both games' audio and follows which ids each call answers to.
class SdlAudio : public testing::Test {
protected:
  // The last argument of setenv keeps a driver already chosen in the environment. Events are
  // initialised too, because format changes arrive through the event queue.
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

struct RecordingListener : tvl::AudioFormatListener {
  std::vector<SDL_AudioSpec> calls;
  void on_device_format_changed(const SDL_AudioSpec* spec) override { calls.push_back(*spec); }
};

// The test looks at the listeners right after the push, with no polling between, so the notice has
// to go out during SDL_PushEvent, as it does for SDL event watches.
void push_format_change(std::uint32_t device, std::uint8_t capture) {
  SDL_Event event{};
  event.type = tvl::platform::audio_device_format_changed_event;
  event.adevice.which = device;
  event.adevice.iscapture = capture;
  SDL_PushEvent(&event);
}

} // namespace

TEST(NeovLevels, LevelToGain) {
  // The curve is far from linear: level 128, half of the range, gives 2936, about 9% of the top
  // gain.
  const std::pair<std::uint16_t, std::int16_t> cases[] = {
      {0, 0}, {1, 262}, {128, 2936}, {185, 8668}, {255, 32766}};
  for (auto [level, gain] : cases) EXPECT_EQ(tvl::neov::level_to_gain(level), gain) << level;
  // Only the low byte counts, but a 16-bit 0 is silence.
  EXPECT_EQ(tvl::neov::level_to_gain(0x100 | 185), 8668);
}

TEST(NeovLevels, LevelModeAndBackgroundLimit) {
  tvl::AudioSettings settings;
  settings.background_volume = 0.25f;
  tvl::neov::OutputVolume volume(settings);
  // No mode selected yet: only the game gain follows.
  volume.set_game_level(185);
  EXPECT_EQ(volume.game_gain, 8668);
  EXPECT_EQ(volume.current_level, 0);
  EXPECT_EQ(volume.subwoofer_gain, 0);

  volume.level_mode = tvl::neov::LevelMode::game;
  volume.background_active = 1;
  volume.set_game_level(185);
  // With the background limit active the level is scaled, 185 * 0.25 = 46.25, and kept as 46. The
  // subwoofer level lies 32 higher, at 78, before it is turned into a gain.
  EXPECT_EQ(volume.current_level, 46);
  EXPECT_EQ(volume.subwoofer_gain, tvl::neov::level_to_gain(46 + 32));
  volume.set_attract_level(100); // not the selected mode
  EXPECT_EQ(volume.current_level, 46);

  volume.background_active = 0;
  volume.set_game_level(250);
  EXPECT_EQ(volume.subwoofer_gain, tvl::neov::level_to_gain(255)) << "from 223 on the sub level tops out";
  volume.refresh_current_gain();
  EXPECT_EQ(volume.current_gain, tvl::neov::level_to_gain(250));
}

TEST_F(SdlAudio, DeviceOpensAndNotifiesOnlyItsOwnFormatChanges) {
  tvl::AudioSettings settings;
  auto device = std::make_unique<tvl::AudioDevice>(&settings);
  EXPECT_TRUE(device->ready());
  EXPECT_NE(device->id(), 0u);
  EXPECT_GT(device->spec().freq, 0);
  EXPECT_GE(device->spec().channels, 1);

  RecordingListener first, second;
  device->add_listener(&first);
  device->add_listener(&second);
  device->add_listener(&first);
  device->remove_listener(&first); // every occurrence goes

  push_format_change(device->id() + 7, 0);
  push_format_change(device->id(), 1);
  EXPECT_TRUE(second.calls.empty()) << "another device or a recording device changes nothing";
  push_format_change(device->id(), 0);
  ASSERT_EQ(second.calls.size(), 1u);
  EXPECT_EQ(second.calls[0].freq, device->spec().freq);
  EXPECT_TRUE(first.calls.empty());

  // Once closed, a late event reaches nobody.
  std::uint32_t old_id = device->id();
  device.reset();
  push_format_change(old_id, 0);
  EXPECT_EQ(second.calls.size(), 1u);
}

TEST_F(SdlAudio, BoundStreamIsPlayed) {
  tvl::AudioSettings settings;
  tvl::AudioDevice device(&settings);
  SDL_AudioSpec src{};
  src.format = AUDIO_S16SYS;
  src.channels = 2;
  src.freq = 22050;
  auto* stream = tvl::platform::create_audio_stream(src, device.spec());
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(tvl::platform::bind_audio_stream(device.id(), stream));
  // 2205 frames of two channels make 4410 samples, or 8820 bytes, which is why the size is doubled
  // when the data is put.
  std::vector<std::int16_t> tone(22050 / 10 * 2, 1000); // a tenth of a second
  ASSERT_TRUE(tvl::platform::put_audio_stream_data(stream, tone.data(), static_cast<int>(tone.size() * 2)));
  int queued = tvl::platform::get_audio_stream_queued(stream);
  EXPECT_GT(queued, 0);
  // However slowly a loaded machine plays it, as long as the queue shrinks.
  const auto queued_now = [stream] { return tvl::platform::get_audio_stream_queued(stream); };
  EXPECT_TRUE(tvl::test::eventually_while_moving([&] { return queued_now() == 0; }, queued_now,
                                                 std::chrono::seconds(10)))
      << "the device drains what is bound to it: " << queued_now() << " bytes stood still for 10 s";

  ASSERT_TRUE(tvl::platform::put_audio_stream_data(stream, tone.data(), static_cast<int>(tone.size() * 2)));
  // Unbinding comes before the clear, so the device no longer draws from the stream while it is
  // emptied and destroyed.
  tvl::platform::unbind_audio_stream(stream);
  ASSERT_TRUE(tvl::platform::clear_audio_stream(stream));
  EXPECT_EQ(tvl::platform::get_audio_stream_queued(stream), 0);
  src.channels = 1;
  EXPECT_TRUE(tvl::platform::set_audio_stream_format(stream, &src, nullptr));
  tvl::platform::destroy_audio_stream(stream);
}

TEST_F(SdlAudio, GameAudioThreadsStartOnceAndStopByGame) {
  // Locals are destroyed in reverse order, so the audio system goes before the asset store, the
  // config and the folder it was built on.
  tvl::test::TempDir dir("audio");
  tvl::Config config(dir / "tarnvale.toml", false);
  config.set_asset_folder(dir / "assets");
  tvl::AssetStore assets(&config);
  tvl::test::CgmAudioRomWriter().write_files(assets);
  tvl::AudioSystem audio(config, assets);
  EXPECT_FALSE(audio.has_game_audio(1));
  EXPECT_FALSE(audio.has_game_audio(2));

  audio.start_game_audio(2);
  auto* first = audio.neov_thread.get();
  audio.start_game_audio(2);
  EXPECT_EQ(audio.neov_thread.get(), first) << "a second start keeps the running thread";
  EXPECT_TRUE(first->running());
  EXPECT_TRUE(audio.has_game_audio(2));
  EXPECT_TRUE(audio.has_game_audio(0)) << "any id but 1 asks for Neovista's thread";

  audio.start_game_audio(0); // any id but 2 is Cragmoor
  EXPECT_TRUE(audio.has_game_audio(1));

  // Stopping is strict where starting is not: id 0 started Cragmoor's thread above, but here it
  // stops neither game.
  audio.stop_game_audio(0);
  EXPECT_TRUE(audio.has_game_audio(1));
  EXPECT_TRUE(audio.has_game_audio(2));
  audio.stop_game_audio(2);
  EXPECT_FALSE(audio.has_game_audio(2));
  audio.stop_game_audio(2);
  // Signalling ends the running state but keeps the thread object, which the next line still
  // reads; has_game_audio turns false after stop_game_threads.
  audio.signal_stop();
  EXPECT_FALSE(audio.cgm_thread->running());
  audio.stop_game_threads();
  EXPECT_FALSE(audio.has_game_audio(1));
}
