// What Neovista's audio thread leaves to its loader: stream files opened, banks and streams it
// lets go of freed, and its errors reported, all off the audio thread.
#include "audio/neov/audio_thread.hpp"
#include "audio/neov/mixer.hpp"
#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_loader.hpp"
#include "audio/neov/stream_file.hpp"
#include "neov_sound_fixture.hpp"
#include "core/player_notices.hpp"
#include "platform/thread_priority.hpp"
#include "support/log_capture.hpp"
#include "support/thread_wakeups.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {

using namespace tvl;
using namespace tvl::neov;

class NeovLoader : public test::NeovSoundTest {
protected:
  void SetUp() override {
    test::write_bank_set(folder());
    audio_language = 0;
    banks_.load_all();
    loader_.emplace(&store_, &mixer_.errors());
    mixer_.set_loader(&*loader_);
  }
  void TearDown() override { stop_loader(); }
  void stop_loader() {
    mixer_.set_loader(nullptr);
    loader_.reset();
  }

  void run(std::initializer_list<SoundCommand> commands) {
    for (const SoundCommand& c : commands) queue_.push(c);
    AudioThread::mix_block(mixer_, queue_, volume_);
  }
  template <class Pred>
  bool after_blocks(Pred pred, int blocks = 2000) {
    for (int i = 0; i < blocks && !pred(); ++i) {
      AudioThread::mix_block(mixer_, queue_, volume_);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }

  Mixer mixer_{&volume_, &banks_};
  SoundCommandQueue queue_{&volume_, &mixer_, &banks_};
  std::optional<SoundLoader> loader_;
};

TEST_F(NeovLoader, StreamsAreOpenedOffTheAudioThread) {
  write_audio("track1.str", test::write_stream(test::counting_frames(3000)));
  run({SoundCommand{0x5520, {2}, 1}, SoundCommand{0x5511, {}, 0}});
  EXPECT_EQ(mixer_.current_stream(), 2);
  EXPECT_FALSE(banks_.has_stream()) << "the audio thread opened the file itself";
  EXPECT_TRUE(after_blocks([&] { return banks_.has_stream(); }));

  // A song selected and replaced before its file is open never becomes current.
  write_audio("track2.str", test::write_stream(test::counting_frames(3000)));
  run({SoundCommand{0x5520, {3}, 1}, SoundCommand{0x5520, {0}, 1}});
  EXPECT_FALSE(after_blocks([&] { return banks_.has_stream(); }, 200));
  EXPECT_EQ(mixer_.current_stream(), 0);
}

// The loader feeds the audio thread, so on a busy machine it is scheduled ahead of ordinary
// threads as the audio threads are, where the system allows it.
TEST_F(NeovLoader, RunsAheadOfOrdinaryThreads) {
  // Asked on a thread of its own, which then ends: the test's thread keeps its priority.
  bool allowed = false;
  std::thread([&] { allowed = platform::raise_thread_priority(); }).join();
  if (!allowed) GTEST_SKIP() << "this system does not let a thread raise its priority";
  std::optional<int> nice;
  for (int i = 0; i < 200 && !(nice = test::thread_nice("NeovSoundLoader")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(nice.has_value()) << "no loader thread";
  EXPECT_LT(*nice, 0);
}

// A song whose file is damaged or missing is left out, and the player is told once a song which
// file it is, however often the game asks for it again.
TEST_F(NeovLoader, ASongThatCannotBePlayedIsToldToThePlayerOnce) {
  (void)take_player_notices();
  write_audio("track1.str", std::string(600, char(0x5A)));
  for (int i = 0; i < 3; ++i) {
    run({SoundCommand{0x5520, {2}, 1}});
    EXPECT_FALSE(after_blocks([&] { return banks_.has_stream(); }, 50));
    run({SoundCommand{0x5520, {3}, 1}});
    EXPECT_FALSE(after_blocks([&] { return banks_.has_stream(); }, 50));
  }
  std::vector<PlayerNotice> notices = take_player_notices();
  ASSERT_EQ(notices.size(), 2u);
  std::sort(notices.begin(), notices.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
  for (const PlayerNotice& notice : notices) EXPECT_EQ(notice.title, "Game Data Damaged");
  EXPECT_NE(notices[0].text.find("\"AUDIO/track1.str\" cannot be played"), std::string::npos)
      << notices[0].text;
  EXPECT_NE(notices[1].text.find("\"AUDIO/track2.str\" cannot be played"), std::string::npos)
      << notices[1].text;
}

// Every block of a playing song comes from the loader's reading: the audio thread never touches
// the file, over many more blocks than the file's buffer holds.
TEST_F(NeovLoader, StreamsAreReadAheadOffTheAudioThread) {
  write_audio("track1.str", test::write_stream(test::counting_frames(30000)));
  run({SoundCommand{0x5520, {2}, 1}, SoundCommand{0x5511, {}, 0}});
  ASSERT_TRUE(after_blocks([&] { return banks_.has_stream(); }));
  const std::uint64_t read_here = StreamFile::blocks_read_on_this_thread();
  bool heard = false;
  for (int n = 0; n < 150; ++n) {
    AudioThread::mix_block(mixer_, queue_, volume_);
    heard = heard || std::any_of(mixer_.back_block().begin(), mixer_.back_block().end(),
                                 [](std::int16_t v) { return v != 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(StreamFile::blocks_read_on_this_thread() - read_here, 0u) << "the audio thread read the file";
  EXPECT_TRUE(heard) << "the song was not played";
  EXPECT_EQ(mixer_.current_stream(), 2);
}

// However many selections the game makes in one block, the last one plays: none is dropped
// because the loader was busy.
TEST_F(NeovLoader, TheLastOfManySelectionsInOneBlockPlays) {
  write_audio("track1.str", test::write_stream(test::counting_frames(3000)));
  write_audio("track2.str", test::write_stream(test::counting_frames(3000)));
  for (int n = 0; n < 200; ++n) queue_.push(SoundCommand{0x5520, {std::uint16_t(2 + n % 2)}, 1});
  queue_.push(SoundCommand{0x5520, {2}, 1});
  AudioThread::mix_block(mixer_, queue_, volume_);
  EXPECT_EQ(mixer_.current_stream(), 2);
  EXPECT_TRUE(after_blocks([&] { return banks_.has_stream(); }));
  EXPECT_EQ(mixer_.current_stream(), 2);
}

TEST_F(NeovLoader, AReplacedBankIsFreedWhenItsLastVoiceMovesOn) {
  run({SoundCommand{81, {std::uint16_t(3 << 7), 0x4000, 0xFFFF, 0x7F7F}, 4}});
  std::weak_ptr<const SoundRecord> old_sound = mixer_.voice(3).record;
  ASSERT_FALSE(old_sound.expired());
  banks_.set_language(1);
  run({});
  EXPECT_FALSE(old_sound.expired()) << "the voice still plays the old bank";
  run({SoundCommand{82, {std::uint16_t(3 << 7), 0x4000, 0xFFFF, 0x7F7F}, 4}});
  EXPECT_EQ(mixer_.voice(3).record->samples[0], 2001) << "the new language's sound";
  EXPECT_TRUE(after_blocks([&] { return old_sound.expired(); }));
}

TEST_F(NeovLoader, ErrorsAreCountedThereAndReportedHere) {
  test::LogCapture log;
  run({SoundCommand{0x7FF, {std::uint16_t(1 << 7), 0x4000}, 2}, SoundCommand{0x5520, {30}, 1}});
  EXPECT_EQ(mixer_.errors().total(AudioError::unknown_sound), 1u);
  EXPECT_EQ(mixer_.errors().total(AudioError::unknown_song), 1u);
  EXPECT_TRUE(after_blocks([&] { return mixer_.errors().unreported() == 0; })) << "the loader reports them";
  stop_loader();
  EXPECT_EQ(log.count("the last sound 2047"), 1u) << log.text();
  EXPECT_EQ(log.count("the last song 30"), 1u);
}

} // namespace
