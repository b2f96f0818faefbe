// Streams bound to the shared playback device on SDL's dummy driver: the device's mix never
// waits for a producer, feeding, clearing and reformatting streams while it plays is safe, and a
// device whose output goes away plays on from the default output.
#include "platform/sdl_audio.hpp"
#include "platform/thread_priority.hpp"
#include "support/eventually.hpp"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace tvl::platform;
using tvl::test::eventually;

class SdlAudioStreams : public testing::Test {
protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    device = open_default_playback_device();
    ASSERT_NE(device, 0u) << SDL_GetError();
    ASSERT_TRUE(get_audio_device_format(device, &spec, nullptr));
  }
  void TearDown() override {
    close_audio_device(device);
    SDL_Quit();
  }

  static SDL_AudioSpec source(int channels, int freq) {
    SDL_AudioSpec s{};
    s.format = AUDIO_F32SYS;
    s.channels = static_cast<Uint8>(channels);
    s.freq = freq;
    return s;
  }

  AudioDeviceId device = 0;
  SDL_AudioSpec spec{};
};

TEST_F(SdlAudioStreams, TheDeviceMixNeverWaitsForAProducer) {
  // The test mixes by hand, so the device's own callback must not run alongside.
  pause_audio_device(device, true);
  AudioStream* stream = create_audio_stream(source(2, 22050), spec);
  ASSERT_TRUE(bind_audio_stream(device, stream));

  // A put long enough to convert that the mix below falls inside it.
  std::vector<float> long_put(std::size_t(1) << 21, 0.25f);
  std::atomic<bool> putting{false}, put_done{false};
  std::thread producer([&] {
    putting = true;
    put_audio_stream_data(stream, long_put.data(), int(long_put.size() * sizeof(float)));
    put_done = true;
  });
  while (!putting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<float> out(std::size_t(spec.channels) * 256, 1.0f);
  mix_audio_device(device, out.data(), int(out.size()));
  EXPECT_FALSE(put_done.load()) << "the mix waited for the producer's conversion";
  producer.join();

  // What the producer queued plays at the next mix; half a second of it is kept at most.
  mix_audio_device(device, out.data(), int(out.size()));
  EXPECT_NEAR(out[out.size() / 2], 0.25f, 0.02f);
  const int kept = get_audio_stream_queued(stream);
  EXPECT_GT(kept, 0);
  EXPECT_LE(kept, int(std::size_t(spec.freq) * spec.channels * sizeof(float)))
      << "a producer far ahead of the device cannot grow the latency without bound";
  destroy_audio_stream(stream);
}

TEST_F(SdlAudioStreams, StreamsAreFedClearedAndReformattedWhileTheDevicePlays) {
  AudioStream* a = create_audio_stream(source(2, 22050), spec);
  AudioStream* b = create_audio_stream(source(2, 31250), spec);
  ASSERT_TRUE(bind_audio_stream(device, a));
  ASSERT_TRUE(bind_audio_stream(device, b));
  std::atomic<bool> stop{false};
  auto feed = [&](AudioStream* stream, int channels) {
    raise_thread_priority();
    std::vector<float> block(std::size_t(channels) * 256, 0.1f);
    while (!stop) {
      put_audio_stream_data(stream, block.data(), int(block.size() * sizeof(float)));
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  };
  std::thread feed_a(feed, a, 2), feed_b(feed, b, 2);
  // The other producers of a stream: a reset that clears it, a format change that rebuilds it.
  for (int i = 0; i < 200; ++i) {
    clear_audio_stream(a);
    const SDL_AudioSpec src = source(2, i % 2 ? 31250 : 22050);
    EXPECT_TRUE(set_audio_stream_format(b, &src, nullptr));
    (void)get_audio_stream_queued(b);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  // Unbinding and binding again while the callback runs.
  for (int i = 0; i < 50; ++i) {
    unbind_audio_stream(a);
    ASSERT_TRUE(bind_audio_stream(device, a));
  }
  stop = true;
  feed_a.join();
  feed_b.join();
  destroy_audio_stream(a);
  destroy_audio_stream(b);
}

// SDL2 reports an output that went away (unplugged headphones, say) and then leaves the device
// silent; the device moves to the default output instead, keeps its id and its streams, and says
// so with a format-change event when the new output has another channel count.
TEST_F(SdlAudioStreams, ADeviceWhoseOutputGoesAwayPlaysOnFromTheDefaultOutputUnderItsId) {
  ASSERT_EQ(spec.channels, 2);
  AudioStream* stream = create_audio_stream(source(2, 22050), spec);
  ASSERT_TRUE(bind_audio_stream(device, stream));
  struct Seen {
    std::atomic<int> count{0};
    std::atomic<std::uint32_t> which{0};
  } seen;
  const auto record_format_change = [](void* userdata, SDL_Event* event) -> int {
    if (event->type != audio_device_format_changed_event) return 0;
    auto* s = static_cast<Seen*>(userdata);
    s->which.store(event->adevice.which);
    s->count.fetch_add(1);
    return 0;
  };
  SDL_AddEventWatch(record_format_change, &seen);

  // The default output the dummy driver opens now has six channels.
  ::setenv("SDL_AUDIO_CHANNELS", "6", 1);
  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = current_sdl_audio_device(device);
  removed.adevice.iscapture = 0;
  SDL_PushEvent(&removed);
  const bool moved = eventually([&] { return seen.count.load() > 0; });
  ::unsetenv("SDL_AUDIO_CHANNELS");
  SDL_DelEventWatch(record_format_change, &seen);
  ASSERT_TRUE(moved) << "no format change after the output went away";
  EXPECT_EQ(seen.which.load(), device);

  SDL_AudioSpec now{}, dst{};
  ASSERT_TRUE(get_audio_device_format(device, &now, nullptr));
  EXPECT_EQ(now.channels, 6);
  EXPECT_NE(current_sdl_audio_device(device), 0u);
  ASSERT_TRUE(get_audio_stream_format(stream, nullptr, &dst));
  EXPECT_EQ(dst.channels, 6) << "the stream converts into the new output's layout";

  // What is put now is played: the new output's callback drains it.
  std::vector<float> tone(2 * 2205, 0.25f);
  ASSERT_TRUE(put_audio_stream_data(stream, tone.data(), int(tone.size() * sizeof(float))));
  EXPECT_GT(get_audio_stream_queued(stream), 0);
  EXPECT_TRUE(eventually([&] { return get_audio_stream_queued(stream) == 0; }));
  destroy_audio_stream(stream);
}

} // namespace
