// What Neovista's audio thread leaves to its loader: stream files opened, banks and streams it
// lets go of freed, and its errors reported, all off the audio thread.
#include "audio/neov/audio_thread.hpp"
#include "audio/neov/mixer.hpp"
#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_loader.hpp"
#include "neov_sound_fixture.hpp"
#include "support/log_capture.hpp"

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
