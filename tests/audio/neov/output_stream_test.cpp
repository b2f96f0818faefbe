// Neovista's output stream and audio thread on SDL's dummy driver: layouts for 2 to 5 channels,
// format changes (an output that goes away among them), and commands mixed by the running thread.
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "audio/audio_system.hpp"
#include "audio/neov/output_stream.hpp"
#include "neov_sound_fixture.hpp"

#include "platform/sdl_audio.hpp"
#include "support/eventually.hpp"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace tvl;
using namespace tvl::neov;
using tvl::test::eventually;

class NeovOutput : public test::NeovSoundTest {
protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

TEST(NeovOutputLayout, BlocksAreConvertedForEachChannelCount) {
  MixBlock block{};
  // Frame 1: front left, front right, rear left, rear right, subwoofer.
  const std::int16_t frame[5] = {32767, 0, 1000, -2000, 4000};
  std::copy(frame, frame + 5, block.begin() + 5);
  block[0] = 32767; // frame 0: full-scale front left only
  alignas(float) std::uint8_t out[OutputStream::max_block_bytes];
  const float k = 3.051851e-5f;

  EXPECT_EQ(OutputStream::convert_block(block.data(), 2, nullptr, out), 2048);
  const auto* f = reinterpret_cast<const float*>(out);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 0.0f);
  EXPECT_FLOAT_EQ(f[2], ((0.70710677f * 1000 + 32767) + 0.5f * 4000) * k);
  EXPECT_FLOAT_EQ(f[3], ((0.70710677f * -2000 + 0) + 0.5f * 4000) * k);

  EXPECT_EQ(OutputStream::convert_block(block.data(), 3, nullptr, out), 3072);
  EXPECT_FLOAT_EQ(f[3], (0.70710677f * 1000 + 32767) * k);
  EXPECT_FLOAT_EQ(f[4], (0.70710677f * -2000) * k);
  EXPECT_FLOAT_EQ(f[5], 4000 * k);

  EXPECT_EQ(OutputStream::convert_block(block.data(), 4, nullptr, out), 4096);
  for (std::size_t j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(f[4 + j], (frame[j] + 0.5f * 4000) * k) << j;

  EXPECT_EQ(OutputStream::convert_block(block.data(), 5, nullptr, out), 2560);
  const auto* s = reinterpret_cast<const std::int16_t*>(out);
  EXPECT_EQ((std::array{s[5], s[6], s[7], s[8], s[9]}),
            (std::array<std::int16_t, 5>{32767, 0, 4000, 1000, -2000}));

  // Through the compressor the stereo block comes out 186 frames late: this one is silent.
  StereoCompressor compressor;
  EXPECT_EQ(OutputStream::convert_block(block.data(), 2, &compressor, out), 2048);
  EXPECT_FLOAT_EQ(f[2], 0.0f);

  const std::pair<int, std::uint8_t> counts[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3},
                                                 {4, 4}, {5, 5}, {6, 5}, {8, 5}};
  for (auto [device, layout] : counts) EXPECT_EQ(output_channels(device), layout) << device;
}

TEST_F(NeovOutput, StreamFollowsTheDeviceChannelCount) {
  AudioDevice device(&settings_);
  Mixer mixer(&volume_, &banks_);
  OutputStream stream(&device, &mixer);
  EXPECT_EQ(stream.channel_count(), output_channels(device.spec().channels));
  for (int channels : {3, 4, 5, 2, 6, 1}) {
    SDL_AudioSpec spec = device.spec();
    spec.channels = std::uint8_t(channels);
    device.notify_format_changed(&spec);
    EXPECT_EQ(stream.channel_count(), output_channels(channels)) << channels;
  }
  // The output thread takes what is mixed whatever the layout.
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(eventually([&] { return mixer.wait_for_output(std::chrono::milliseconds(50)); }));
    mixer.flip();
  }
  EXPECT_TRUE(eventually([&] { return mixer.blocks_played() == 3; }));
  stream.stop();
  stream.stop();
}

// The output the device played on goes away (SDL reports it removed) and the default output has
// six channels: the device moves there, and the stream takes the five-channel layout and plays on.
TEST_F(NeovOutput, AnOutputThatGoesAwayMovesTheStreamToTheDefaultOutputsLayout) {
  AudioDevice device(&settings_);
  Mixer mixer(&volume_, &banks_);
  OutputStream stream(&device, &mixer);
  ASSERT_EQ(stream.channel_count(), 2);
  const platform::AudioDeviceId id = device.id();

  ::setenv("SDL_AUDIO_CHANNELS", "6", 1);
  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = platform::current_sdl_audio_device(id);
  SDL_PushEvent(&removed);
  const bool moved = eventually([&] { return stream.channel_count() == 5; });
  ::unsetenv("SDL_AUDIO_CHANNELS");
  ASSERT_TRUE(moved) << "the stream kept the stereo layout";
  EXPECT_EQ(device.id(), id);
  EXPECT_EQ(device.spec().channels, 6);

  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(eventually([&] { return mixer.wait_for_output(std::chrono::milliseconds(50)); }));
    mixer.flip();
  }
  EXPECT_TRUE(eventually([&] { return mixer.blocks_played() == 3; }));
}

// The test is the device (paused, pulled by hand one buffer at a time) and an audio thread that
// mixes as fast as the hand-over lets it. After each pull the output thread tops the queue up to
// one device buffer and two blocks, so the next pull finds a whole buffer; and however far the
// audio thread runs ahead, however late the device's next pull comes, and after the audio thread
// itself was late, the queue never grows past its target by more than a block or two. A busy
// machine only delays the top-up, so the test waits for it while the output thread moves and
// judges where the queue settles, never how soon. A device moved to another buffer size is paced
// by its new size.
TEST_F(NeovOutput, TheQueueHoldsItsLatencyNeitherGrowingNorRunningDry) {
  AudioDevice device(&settings_);
  platform::pause_audio_device(device.id(), true);
  Mixer mixer(&volume_, &banks_);
  OutputStream stream(&device, &mixer);
  const std::chrono::nanoseconds block(8192000);
  const int frames = device.buffer_frames();
  ASSERT_GT(frames, 0);
  const auto buffer_time = std::chrono::nanoseconds(std::int64_t(double(frames) / device.spec().freq * 1e9));
  EXPECT_EQ(stream.queue_target(), buffer_time + 2 * block);

  std::atomic<bool> mixing{true}, mixer_late{false};
  std::thread audio([&] {
    while (mixing.load()) {
      if (mixer_late.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      else if (mixer.wait_for_output(std::chrono::milliseconds(5)))
        mixer.flip();
    }
  });
  struct Join {
    std::atomic<bool>& mixing;
    std::thread& audio;
    ~Join() {
      mixing.store(false);
      audio.join();
    }
  } join{mixing, audio};
  std::vector<float> pulled(std::size_t(frames) * device.spec().channels);
  const auto pull = [&] { platform::mix_audio_device(device.id(), pulled.data(), int(pulled.size())); };
  std::chrono::nanoseconds most{};
  // Each pull comes a buffer after the top-up, every fifth one four buffers late.
  const auto topped_up_then_pulled = [&](int pulls) {
    for (int n = 0; n < pulls; ++n) {
      const bool full =
          test::eventually_while_moving([&] { return stream.queued_time() >= stream.queue_target(); },
                                        [&] { return mixer.blocks_played(); }, std::chrono::seconds(10));
      ASSERT_TRUE(full) << "the queue stayed at " << stream.queued_time().count() / 1000 << " us, short of "
                        << stream.queue_target().count() / 1000 << " us: the device would run dry";
      std::this_thread::sleep_for(n % 5 == 4 ? 4 * buffer_time : buffer_time);
      most = std::max(most, stream.queued_time());
      pull();
    }
  };
  topped_up_then_pulled(20);
  ASSERT_FALSE(HasFatalFailure());

  // The audio thread falls behind: the device drains the queue and the output thread finds no
  // block. Once the audio thread is back the queue fills to its target again, no further.
  mixer_late.store(true);
  const std::uint64_t late = stream.late_blocks();
  for (int n = 0; n < 4; ++n) pull();
  EXPECT_TRUE(eventually([&] { return stream.late_blocks() > late; })) << "the output thread never waited";
  mixer_late.store(false);
  topped_up_then_pulled(20);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_LE(most, stream.queue_target() + 2 * block) << "the latency grew";

  SDL_AudioSpec moved = device.spec();
  moved.samples = std::uint16_t(frames * 4);
  device.notify_format_changed(&moved);
  EXPECT_EQ(stream.queue_target(),
            std::chrono::nanoseconds(std::int64_t(double(frames * 4) / moved.freq * 1e9)) + 2 * block)
      << "the pace stayed the old device's";
}

TEST_F(NeovOutput, AnOutputStreamThatCannotStartLeavesNoThreadAndSaysWhy) {
  AudioSystem audio(*config_, store_);
  audio.device.close();
  audio.start_game_audio(2);
  EXPECT_FALSE(audio.has_game_audio(2)) << "the game must know it has no sound";
  EXPECT_NE(audio.game_audio_error(2).find("SDL: An error occurred while creating an audio stream"),
            std::string::npos)
      << audio.game_audio_error(2);
  EXPECT_EQ(audio.game_audio_error(1), "");
}

TEST_F(NeovOutput, TheAudioThreadRunsCommandsOncePerBlock) {
  test::write_bank_set(folder());
  std::vector<test::BankSound> sounds(1);
  sounds[0].samples.assign(100, 3000);
  sounds[0].loop = std::make_pair(0u, 100u);
  write_audio("common.bnk", test::write_bank("ASND", sounds).bytes);
  AudioSystem audio(*config_, store_);
  audio.neov_banks.load_all();
  std::vector<std::int32_t> replies;
  std::mutex replies_mutex;
  audio.neov_queue.set_reply_callback([&](const std::int32_t* word) {
    std::lock_guard lock(replies_mutex);
    replies.push_back(*word);
  });
  audio.neov_queue.push({0x5508, {std::uint16_t(LevelMode::game)}, 1});
  audio.neov_queue.push({0x5509, {0xFF00}, 1});
  audio.neov_queue.push({1, {2 << 7, 0x4000, 0xFFFF, 0x7F7F}, 4});
  audio.start_game_audio(2);
  ASSERT_TRUE(eventually([&] { return audio.neov_thread->started() || audio.neov_thread->failed(); }));
  ASSERT_FALSE(audio.neov_thread->failed());
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(replies_mutex);
    return replies.size() == 1;
  }));
  EXPECT_TRUE(eventually([&] { return audio.neov_volume.current_gain == level_to_gain(255); }))
      << "the current gain follows the level after each block";
  audio.stop_game_audio(2);
  EXPECT_FALSE(audio.has_game_audio(2));
  // The sound loops, so the voice is still playing; the mixer's state outlives the thread.
  EXPECT_TRUE(audio.neov_mixer.voice(2).flags & voice_active);
  EXPECT_TRUE(audio.neov_mixer.voice(2).flags & voice_loop);
  EXPECT_GT(audio.neov_mixer.voice(2).position + audio.neov_mixer.voice(2).fraction, 0u);
  EXPECT_EQ(replies[0], (2 << 16) | reply_code_voice);
}

} // namespace

namespace {

using namespace tvl;
using namespace tvl::neov;
using tvl::test::eventually;

// The focus step on the main thread and the audio thread's commands and mixing share the levels;
// under ThreadSanitizer this shows any field the two touch unguarded.
TEST_F(NeovOutput, TheFocusStepAndTheAudioThreadShareTheLevels) {
  AudioSystem audio(*config_, store_);
  audio.neov_queue.push({0x5508, {std::uint16_t(LevelMode::game)}, 1});
  audio.start_game_audio(2);
  ASSERT_TRUE(audio.has_game_audio(2));
  for (int i = 0; i < 200; ++i) {
    audio.neov_volume.background_active = std::uint8_t(i % 2);
    audio.neov_volume.background_volume = 0.5f;
    audio.request_neov_levels(std::uint8_t(100 + i % 50), 80);
    (void)audio.neov_volume.current_gain.load();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  audio.neov_volume.background_active = 0;
  audio.request_neov_levels(185, 80);
  EXPECT_TRUE(eventually([&] { return audio.neov_volume.game_gain == level_to_gain(185); }));
  EXPECT_TRUE(eventually([&] { return audio.neov_volume.current_gain == level_to_gain(185); }));
  audio.stop_game_audio(2);
}

} // namespace

namespace {

using namespace tvl;
using namespace tvl::neov;
using tvl::test::eventually;

// The compressor follows the setting block by block while sound plays: switched on, it starts
// from its reset state at the next block, so nothing it held from an earlier run comes out;
// switched off, the next block goes out as it was mixed. The test is both the newer game's audio
// thread (one block at a time, a steady level in the front channels) and the device (paused and
// pulled by hand five blocks behind the output thread, so it never runs dry). What the device
// plays must match, wherever the signal is steady, a copy of the stream's conversion with the
// compressor reset at each switch-on, and nowhere swing past it.
TEST_F(NeovOutput, TheCompressorSwitchTakesEffectAtTheNextBlockWithoutAGlitch) {
  AudioDevice device(&settings_);
  ASSERT_EQ(device.spec().channels, 2) << "the compressor only runs on a stereo device";
  ASSERT_EQ(device.spec().format, AUDIO_F32SYS);
  platform::pause_audio_device(device.id(), true);
  device.set_stereo_compressor(0);
  Mixer mixer(&volume_, &banks_);
  OutputStream stream(&device, &mixer);

  const double device_per_source = double(device.spec().freq) / output_rate;
  std::vector<float> expected; // left channel at the source rate
  std::vector<float> heard;    // left channel at the device's rate
  StereoCompressor model;
  std::uint8_t model_on = 0;
  std::uint64_t blocks = 0;

  auto play = [&](std::uint8_t compressor, std::int16_t level, int count) {
    device.set_stereo_compressor(compressor);
    if (compressor && !model_on) model.reset();
    model_on = compressor;
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(mixer.wait_for_output(std::chrono::seconds(5)));
      MixBlock& block = mixer.back_block();
      block.fill(0);
      for (std::size_t n = 0; n < block_frames; ++n)
        block[n * block_channels + front_left] = block[n * block_channels + front_right] = level;
      alignas(float) std::uint8_t out[OutputStream::max_block_bytes];
      OutputStream::convert_block(block.data(), 2, model_on ? &model : nullptr, out);
      const auto* f = reinterpret_cast<const float*>(out);
      for (std::size_t n = 0; n < block_frames; ++n) expected.push_back(f[2 * n]);
      mixer.flip();
      ++blocks;
      // Once this block is taken, the one before it is in the device's stream; the stream's
      // resampler holds some of it back.
      ASSERT_TRUE(eventually([&] { return mixer.blocks_played() == blocks; }));
      if (blocks < 6) continue;
      const auto due = std::size_t(double((blocks - 5) * block_frames) * device_per_source);
      if (due <= heard.size()) continue;
      std::vector<float> pulled((due - heard.size()) * 2);
      platform::mix_audio_device(device.id(), pulled.data(), int(pulled.size()));
      for (std::size_t n = 0; n < pulled.size(); n += 2) heard.push_back(pulled[n]);
    }
  };
  const std::int16_t quiet = 1600; // about -26 dB: the compressor lifts it
  play(0, quiet, 12);
  play(1, quiet, 20);
  play(0, -quiet, 12);
  play(1, -quiet, 20); // a compressor not reset would first replay its earlier positive level
  play(0, quiet, 12);
  ASSERT_GT(heard.size(), std::size_t(60 * block_frames * device_per_source));

  const float scale = quiet * 3.051851e-5f;
  // The stream's resampler delays the sound by a fixed number of device frames: where the
  // first block's level comes through.
  const auto first = std::find_if(heard.begin(), heard.end(), [&](float v) { return v > 0.5f * scale; });
  const auto lag = static_cast<std::size_t>(first - heard.begin());
  ASSERT_LT(lag, std::size_t(2 * block_frames * device_per_source));
  // Around each device frame, the source frames the resampler reads.
  const auto source_window = [&](std::size_t d, std::size_t reach) {
    const auto s = std::min(expected.size() - 1, std::size_t(double(d - lag) / device_per_source));
    const std::size_t lo = s > reach ? s - reach : 0;
    const std::size_t hi = std::min(expected.size() - 1, s + reach);
    const auto [mn, mx] = std::minmax_element(expected.begin() + lo, expected.begin() + hi + 1);
    return std::make_tuple(expected[s], *mn, *mx);
  };
  std::size_t steady = 0;
  // From past the resampler's ringing at the sound's first edge.
  for (std::size_t d = lag + 64; d < heard.size(); ++d) {
    ASSERT_TRUE(std::isfinite(heard[d])) << d;
    const auto [at, mn, mx] = source_window(d, 24);
    // Ringing at a step stays within a small share of the step.
    const float slack = 0.15f * (mx - mn) + 0.01f * scale;
    ASSERT_LE(heard[d], mx + slack) << "device frame " << d;
    ASSERT_GE(heard[d], mn - slack) << "device frame " << d;
    if (mx - mn < 0.002f * scale) {
      ++steady;
      ASSERT_NEAR(heard[d], at, 0.01f * scale) << "device frame " << d;
    }
  }
  // The compressor's gain glides while it is on; the rest is steady.
  EXPECT_GT(steady, heard.size() / 3) << "too little steady signal to compare";
  // Half a block after each switch: the reset compressor's empty look-ahead is still playing
  // out (blocks 12 and 44), the bypass is already there (block 32).
  const auto heard_in_block = [&](double block) {
    return heard[lag + std::size_t(block * block_frames * device_per_source)];
  };
  EXPECT_NEAR(heard_in_block(12.5), 0.0f, 0.01f * scale);
  EXPECT_GT(heard_in_block(31.5), 1.5f * scale) << "switched on, the compressor lifts a quiet level";
  EXPECT_NEAR(heard_in_block(32.5), -scale, 0.01f * scale);
  EXPECT_NEAR(heard_in_block(44.5), 0.0f, 0.01f * scale);
  EXPECT_LT(heard_in_block(63.5), -1.5f * scale);
  stream.stop();
}

} // namespace
