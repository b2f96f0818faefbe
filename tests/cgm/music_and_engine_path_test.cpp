// The older game's music and engine calls played on a sound board: a song starts and stops its
// parts, and the player's engine follows the rpm and load it is sent.
#include "audio/cgm/music_sequencer.hpp"
#include "audio/cgm/synth_control.hpp"
#include "audio/cgm_board_rig.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"
#include "game/race_state.hpp"

#include <gtest/gtest.h>

namespace tvl::cgm {
namespace {

TEST(CgmMusicAndEnginePath, SongsAndTheEngineReachTheirHandlers) {
  test::CgmAudioRomWriter writer;
  // Every track of the song area holds long notes.
  for (std::uint32_t a = 0xEF9700; a < AudioRomImage::voice_gains_address; ++a) writer.at(a) = 1;
  test::BoardRig rig(writer);
  const std::uint8_t sounds_were = game::game_sounds_enabled.exchange(1);
  const MusicSequencer& seq = rig.board.sequencer();

  play_music(2, 0); // song 14: parts 1 to 3
  rig.board.run_pending();
  for (int part = 1; part <= 3; ++part) {
    ASSERT_NE(seq.part_front(part), -1) << part;
    EXPECT_EQ(seq.track(seq.part_front(part)).song_id, 14);
  }
  play_music(3, 0);
  rig.board.run_pending();
  for (int part = 1; part <= 3; ++part) EXPECT_EQ(seq.track(seq.part_front(part)).song_id, -1) << part;

  player_car_kind = 1; // definition 3
  send_engine_sound_command(6000, -20);
  flush_sound_queue();
  rig.board.run_pending();
  const EngineVoice& engine = rig.board.synth().engine();
  EXPECT_EQ(engine.mode, EngineVoice::playing_mode);
  EXPECT_EQ(engine.definition, &engine_instruments[2]);
  EXPECT_EQ(engine.rpm, 6000);
  EXPECT_EQ(engine.load, -20);
  player_car_kind = 0;
  game::game_sounds_enabled = sounds_were;
}

} // namespace
} // namespace tvl::cgm
