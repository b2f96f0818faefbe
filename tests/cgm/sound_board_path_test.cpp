// The older game's sound calls played on a sound board: car loops of a second boot still sound.
#include "audio/cgm_board_rig.hpp"
#include "cgm/sound_calls.hpp"
#include "game/race_state.hpp"

#include <gtest/gtest.h>

namespace tvl::cgm {
namespace {

// Asks for a voice as well as the key, because the caller reads through emitter.voice. Returns
// null when no slot has both.
const SoundEffectSlot* slot_with_key(const SoundEffectPlayer& fx, std::size_t key) {
  for (int i = 0; i < SoundEffectPlayer::slot_count; ++i)
    if (fx.slot(i).key == key && fx.slot(i).emitter.voice) return &fx.slot(i);
  return nullptr;
}

TEST(CgmSoundBoardPath, CarLoopsOfASecondBootStillSound) {
  test::CgmAudioRomWriter writer;
  test::BoardRig rig(writer);
  game::game_sounds_enabled = 1;
  // The second pass replaces the channel numbers of the first, so the lookup below uses those of
  // the second boot.
  for (int boot = 0; boot < 2; ++boot) {
    allocate_proximity_channels();
    allocate_car_loop_channels();
  }
  set_car_loop_sound(2, 512, 128);
  // The call may still wait in the queue: the flush passes it to the board, and run_pending makes
  // the board act on it before the slots are read.
  flush_sound_queue();
  rig.board.run_pending();
  const SoundEffectSlot* loop = slot_with_key(rig.board.effects(), car_loop_channels[2]);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->emitter.voice->record, 125);
  EXPECT_EQ(loop->emitter.voice->status, 3);

  set_car_loop_sound(2, 512, 0);
  flush_sound_queue();
  rig.board.run_pending();
  EXPECT_EQ(loop->emitter.voice->status, 0) << "volume 0 stops the loop's channel";
}

} // namespace
} // namespace tvl::cgm
