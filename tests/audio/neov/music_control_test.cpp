// The newer game's songs as stream commands: game and preview starts, the refused song numbers,
// finish songs, the music cycle's levels, stops and a fade stepped frame by frame.
#include "core/app_globals.hpp"
#include "core/settings_records.hpp"
#include "audio/neov/music_control.hpp"
#include "game/cabinet_lamps.hpp"
#include "audio/neov/music_track.hpp"
#include "sound_call_fixture.hpp"

namespace {

using namespace tvl;
using namespace tvl::neov;
using test::SentCommand;

// Checks the songs through two views: the commands that reach the board and the fields of
// music_state. Each test calls the play, stop or fade functions, then takes the commands with
// sent(), which also empties the list, so a bare sent() discards what came before the step under
// test. Work that is spread over time, such as held songs and fades, happens only in
// update_sound_manager, which the tests call once per simulated frame after moving the clock with
// advance.
class NeovMusic : public test::SoundCallTest {};

// The exact commands of a song start, in order: level, song number, start, then the echo word.
// Comparing the whole list also catches an extra or misplaced command.
std::vector<SentCommand> stream_start(std::uint16_t volume, std::uint16_t song) {
  return {{{0x5513, volume}}, {{0x5520, song}}, {{0x5511}}, {{0x5501, stream_echo_word}}};
}

// Places 0 to 2 have songs of their own, -1 gets 21, and places from 3 on share 22. SetUp is
// called again so that each case begins from the fixture's state, not with the previous song
// playing.
TEST_F(NeovMusic, FinishSongsByPlace) {
  const std::pair<std::int32_t, std::uint16_t> cases[] = {{-1, 21}, {0, 23}, {1, 24},
                                                          {2, 25},  {3, 22}, {7, 22}};
  for (auto [place, song] : cases) {
    SetUp();
    play_finish_music(place);
    EXPECT_EQ(sent(), stream_start(180, song)) << place;
    EXPECT_EQ(music_state.current_song, song);
    EXPECT_EQ(music_state.state, music_active | music_started);
  }
}

TEST_F(NeovMusic, QuitRaceOfTheNewerGamePlaysTheAbortedRaceSong) {
  active_game = 2;
  game::game_mode = 8;
  game::quit_race();
  // These globals outlive the test, so the choice of game is put back for the tests that follow.
  active_game = 0;
  EXPECT_EQ(game::game_mode, 9);
  EXPECT_EQ(music_state.current_song, 21);
}

TEST_F(NeovMusic, SongNumbersOutsideTheTableAreRefused) {
  for (std::int32_t song : {0, 30, -1, 1000}) {
    play_music(song, false);
    play_music(song, true);
  }
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(music_state.current_song, 0);
}

TEST_F(NeovMusic, PreviewPlaysWhileGameSoundsAreHeldAndStopStopsIt) {
  // The music player holds game sounds off and previews with force.
  game::game_sounds_enabled = 0;
  play_music(27, true);
  EXPECT_EQ(sent(), stream_start(240, 27));
  // A forced preview is marked as looping but leaves current_song at 0, so only the state flags
  // show that it is playing.
  EXPECT_EQ(music_state.state, music_active | music_started | music_looping);
  EXPECT_EQ(music_state.current_song, 0);
  // A second start while one plays does nothing.
  play_music(28, true);
  EXPECT_TRUE(sent().empty());
  stop_music(true);
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x5512}}, {{0x5514}}}));
  EXPECT_EQ(music_state.state, 0);
  // A game start is not forced, so nothing reaches the board while sounds are held.
  play_music(2, false);
  EXPECT_TRUE(sent().empty());
  // The song is recorded although no command went out.
  EXPECT_EQ(music_state.current_song, 2);
}

TEST_F(NeovMusic, GameStopClearsTheSongAndStopsTheStream) {
  play_music(3, false);
  sent();
  stop_music(false);
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x5512}}, {{0x5514}}}));
  EXPECT_EQ(music_state.current_song, 0);
  // With no song left to stop, a second stop must stay silent.
  stop_music(false);
  EXPECT_TRUE(sent().empty());
}

// While hold is set the song is only parked in next_song. The next frame step starts it and clears
// both fields.
TEST_F(NeovMusic, HoldRemembersTheSongUntilTheFrameStep) {
  AudioSettings settings;
  music_state.hold = 1;
  play_music(4, false);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(music_state.next_song, 4);
  update_sound_manager(settings);
  EXPECT_EQ(sent(), stream_start(190, 4));
  EXPECT_EQ(music_state.hold, 0);
  EXPECT_EQ(music_state.next_song, 0);
}

TEST_F(NeovMusic, MusicCycleScalesTrackSongsInGameOnly) {
  struct Case {
    std::uint16_t mode;
    std::uint8_t cycle;
    std::int32_t song;
    int volume;
  };
  // In mode 8 cycle 1 mutes a track song and cycle 2 halves it: 245 / 2 = 122. Songs 1 and 11 keep
  // their levels, and so does song 2 in mode 0.
  const Case cases[] = {{8, 0, 2, 245}, {8, 1, 2, 0},   {8, 2, 2, 122},
                        {0, 1, 2, 245}, {8, 1, 1, 158}, {8, 2, 11, 210}};
  for (const Case& c : cases) {
    game::game_mode = c.mode;
    music_state.music_cycle = c.cycle;
    EXPECT_EQ(music_volume(c.song, false), c.volume) << c.mode << " " << int(c.cycle) << " " << c.song;
    // A forced preview takes the table's level whatever the mode and cycle.
    EXPECT_EQ(music_volume(c.song, true), find_music_track(unsigned(c.song))->volume);
  }
}

TEST_F(NeovMusic, NextCycleResendsTheLevelAndLightsTheMusicLamp) {
  AudioSettings settings;
  game::game_mode = 8;
  play_music(2, false);
  sent();
  next_music_cycle();
  EXPECT_TRUE(music_cycle_is_second());
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x5513, 0}}}));
  update_sound_manager(settings);
  EXPECT_EQ(game::lamp_bits.load() & game::lamp_fourth_button, 0);
  next_music_cycle();
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x5513, 122}}}));
  update_sound_manager(settings);
  EXPECT_NE(game::lamp_bits.load() & game::lamp_fourth_button, 0);
  std::int32_t previous = 0;
  // Puts the lamp out again, since the lamp bits are global.
  game::change_lamps(previous, ~game::lamp_fourth_button);
}

TEST_F(NeovMusic, FadeOutOverOneAndAHalfSecondsStopsTheSong) {
  AudioSettings settings;
  EXPECT_EQ(fade_music(0.0f, 1.5f), -1);
  play_music(22, false);
  sent();
  ASSERT_EQ(fade_music(0.0f, 1.5f), 0);
  int frames = 0;
  std::vector<SentCommand> last;
  // The cap of 200 frames ends the loop should the fade never finish.
  while (music_state.current_song != 0 && frames < 200) {
    advance(16);
    update_sound_manager(settings);
    last = sent();
    ++frames;
  }
  // 1500 ms in steps of 16 ms is 93.75 steps, so the song stops on the 94th.
  EXPECT_EQ(frames, 94);
  EXPECT_EQ(last, (std::vector<SentCommand>{{{0x5512}}, {{0x5514}}, {{0x5508, 1}}, {{0x5509, 0xB946}}}));
}

TEST_F(NeovMusic, FadeLowersTheSentLevelAndSkipsPauses) {
  AudioSettings settings;
  play_music(22, false);
  fade_music(0.5f, 1.0f);
  sent();
  advance(500);
  update_sound_manager(settings);
  // Half of the way from 1 to 0.5 is 0.75, and 180 x 0.75 = 135.
  EXPECT_EQ(sent(), (std::vector<SentCommand>{{{0x5513, 135}}}));
  // A pause of more than half a second does not count.
  advance(5000);
  update_sound_manager(settings);
  EXPECT_FLOAT_EQ(music_state.fade_level, 0.75f);
  advance(1000);
  update_sound_manager(settings);
  EXPECT_FLOAT_EQ(music_state.fade_level, 0.75f); // more than 500 ms again
  advance(400);
  update_sound_manager(settings);
  // The fade runs at 0.5 per second, so 400 ms takes off 0.2. The next 400 ms would reach 0.35 and
  // is held at the target of 0.5.
  EXPECT_FLOAT_EQ(music_state.fade_level, 0.55f);
  advance(400);
  update_sound_manager(settings);
  EXPECT_FLOAT_EQ(music_state.fade_level, 0.5f);
  sent();
  update_sound_manager(settings);
  // Once the target is reached, an unchanged level is not sent again.
  EXPECT_TRUE(sent().empty());
}

// A track's song number is the track plus 2. With attract_music set, the new song waits in
// next_song while the current one fades to 0, instead of cutting it off.
TEST_F(NeovMusic, TrackMusicWaitsForTheAttractSongToFade) {
  game::game_mode = 8;
  game::current_track = 3;
  play_track_music();
  EXPECT_EQ(music_state.current_song, 5);
  sent();
  music_state.attract_music = 1;
  game::current_track = 6;
  play_track_music();
  EXPECT_EQ(music_state.next_song, 8);
  EXPECT_EQ(music_state.current_song, 5);
  EXPECT_FLOAT_EQ(music_state.fade_target, 0.0f);
  game::current_track = 0;
}

} // namespace
