// The newer game's songs, fades and music cycle, and its sound manager's frame step.
#include "audio/neov/music_control.hpp"

#include "audio/neov/master_volume.hpp"
#include "audio/neov/music_track.hpp"
#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_game_hooks.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_sender.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

namespace tvl::neov {

namespace {

void send_stream_word(std::uint16_t word, bool force) { encode_sound_command(&word, 1, nullptr, force); }

// The play number defaults to 0, since only the song word in start_music_stream carries one.
void send_stream_words(std::uint16_t word, std::uint16_t argument, bool force, std::uint8_t play = 0) {
  const std::uint16_t words[2] = {word, argument};
  encode_sound_command(words, 2, nullptr, force, play);
}

} // namespace

// Gives songs 21 to 25, the range set_attract_music tests for: place 0 gives 23, place 2 gives 25,
// and places other than -1 to 2 give 22.
std::uint16_t finish_song(std::int32_t place) {
  switch (place) {
    case -1: return 21;
    case 0: return 23;
    case 1: return 24;
    case 2: return 25;
    default: return 22;
  }
}

// Scales the row's volume first by the music cycle, then by the fade, truncating each time: volume
// 200 in cycle 2 gives 99 (200 * 127 / 255), and a fade level of 0.5 brings that to 49. Rows with
// a fixed volume and game mode 0 skip the cycle but still fade; a song without a row gives 0.
int music_volume(std::int32_t song, bool preview) {
  const MusicTrack* row = song > 0 ? find_music_track(unsigned(song)) : nullptr;
  if (!row) return 0;
  int v = row->volume;
  if (preview) return v;
  if (!row->fixed_volume && game::game_mode != 0) {
    const std::uint8_t m = music_level_rows[music_state.music_cycle % 3];
    if (m == 0)
      v = 0;
    else if (m != 255)
      v = int(v * (m / 255.0));
  }
  if (music_state.fade_level != 1.0f) v = int(float(v) * music_state.fade_level);
  return v;
}

void play_music(std::int32_t song, bool preview) {
  const MusicTrack* row = song > 0 ? find_music_track(unsigned(song)) : nullptr;
  if (!row) return;
  // A preview goes past the hold and the sound reset, and leaves current_song and the fade as they
  // are.
  if (preview) {
    start_music_stream(music_volume(song, true), row->loop != 0, song, true);
    return;
  }
  if (sound_reset_active) return;
  // There is one waiting slot, so a later request replaces an earlier one; update_sound_manager
  // plays it once no song is current.
  if (music_state.hold) {
    music_state.next_song = std::uint16_t(song);
    return;
  }
  // The playing song is stopped first because start_music_stream does nothing while music_active
  // is set.
  stop_music(false);
  // The fade is reset before music_volume reads it, or the new song would start at the old one's
  // faded level.
  music_state.fade_target = 1.0f;
  music_state.fade_level = 1.0f;
  music_state.begin_play(std::uint16_t(song));
  start_music_stream(music_volume(song, false), row->loop != 0, song, false);
}

void start_music_stream(int volume, bool loop, std::int32_t song, bool force) {
  if (!game::game_sounds_enabled.load() && !force) return;
  // A stream already active is not replaced, even with force.
  if (music_state.state.load() & music_active) return;
  music_state.state = std::uint8_t(music_active | music_started | (loop ? music_looping : 0));
  send_stream_words(0x5513, std::uint16_t(volume & 0xFF), force);
  // The board names this play when its stream runs out (a preview's is the game's current play,
  // of another song or none).
  send_stream_words(0x5520, std::uint16_t(song), force, music_state.play.load());
  send_stream_word(0x5511, force);
  // The echo test goes into the ring as it stands, as the board's driver did.
  if (sound_reset_active) return;
  if (SoundCommandQueue* queue = SoundCommandQueue::instance())
    queue->push(SoundCommand{0x5501, {stream_echo_word, 0, 0, 0}, 1});
}

// Without force, current_song is cleared even when the stream has already finished, so a waiting
// song can start; the stop words go out only for an active, unfinished stream. With force they
// always go out and current_song stays.
void stop_music(bool force) {
  if (!force) {
    if (sound_reset_active || music_state.current_song == 0) return;
    music_state.current_song = 0;
    const std::uint8_t state = music_state.state.load();
    if (!(state & music_active) || (state & music_finished)) return;
    music_state.state = std::uint8_t(state | music_finished);
  }
  stop_music_stream(force);
}

void stop_music_stream(bool force) {
  send_stream_word(0x5512, force);
  send_stream_word(0x5514, force);
  music_state.state = 0;
}

void send_music_level(int level) { send_stream_words(0x5513, std::uint16_t(level & 0xFF), false); }

void play_finish_music(std::int32_t place) { play_music(finish_song(place), false); }

void play_track_music() {
  if (game::game_mode == 0 && !music_state.attract_music) return;
  const std::int32_t track = game::current_track;
  // A track outside 0 to 6 falls back to the first track's song.
  std::uint16_t song = track >= 0 && track < 7 ? track_songs[track] : track_songs[0];
  if (song == 5 && sound_game_hooks.race_has_crag_pair()) song = 27;
  // fade_music returns 0 only when a song is playing; the new one then waits in next_song until
  // the fade has stopped the old. With none playing it returns -1 and the song starts now.
  if (music_state.attract_music && fade_music(0.0f, 1.5f) == 0) {
    music_state.next_song = song;
    return;
  }
  play_music(song, false);
}

void next_music_cycle() {
  music_state.music_cycle = std::uint8_t((music_state.music_cycle + 1) % 3);
  music_state.cycle_time = game::now_ms();
  send_music_level(music_volume(music_state.current_song, false));
}

bool music_cycle_is_second() { return music_state.music_cycle == 1; }

void reset_music_game_state() {
  MusicState& m = music_state;
  m.next_song = 0;
  m.fade_target = 1.0f;
  m.fade_level = 1.0f;
  m.fade_rate = 0.0f;
  m.fade_stamp = 0;
  m.music_cycle = 0;
  m.cycle_time = 0;
  m.hold = 0;
  m.resume = 0;
  m.attract_music = 0;
}

// Only records the fade, as a change per millisecond that update_sound_manager applies: 1.0 to 0
// in 1.5 seconds is -1/1500. With no time given, or the level already at the target, the level is
// set and sent at once.
int fade_music(float target, float seconds) {
  if (music_state.current_song == 0) return -1;
  music_state.fade_target = target;
  if (seconds > 0.0f && target != music_state.fade_level) {
    music_state.fade_rate = (target - music_state.fade_level) / (seconds * 1000.0f);
    music_state.fade_stamp = game::now_ms();
    return 0;
  }
  music_state.fade_level = target;
  send_music_level(music_volume(music_state.current_song, false));
  return 0;
}

void send_current_master_volume(const AudioSettings& settings) {
  send_master_volume(settings, music_state.attract_music ? -2 : -1);
}

void set_attract_music(const AudioSettings& settings, bool on) {
  if (on) {
    if (music_state.attract_music) return;
    // Set before the volume is sent, because send_current_master_volume chooses its argument by
    // this flag.
    music_state.attract_music = 1;
    const std::uint16_t song = music_state.current_song;
    // A finish song fades out first, and update_sound_manager sends the master volume when that
    // fade ends.
    if (song >= 21 && song <= 25)
      fade_music(0.0f, 1.5f);
    else
      send_current_master_volume(settings);
    return;
  }
  reset_voices_and_emitters();
  send_current_master_volume(settings);
  music_state.attract_music = 0;
}

void update_sound_manager(const AudioSettings& settings) {
  run_sound_frame();
  recycle_sound_requests();

  MusicState& m = music_state;
  if (m.current_song != 0 && m.fade_target != m.fade_level) {
    const std::int32_t now = game::now_ms();
    // After a pause the fade goes on from where it was rather than jumping.
    if (now - m.fade_stamp > 500) m.fade_stamp = now;
    m.fade_level += float(now - m.fade_stamp) * m.fade_rate;
    m.fade_stamp = now;
    // The sign of the rate tells which side of the target is past it. Clamping makes level and
    // target exactly equal, which is what ends the fade.
    if ((m.fade_rate < 0.0f && m.fade_level < m.fade_target) ||
        (m.fade_rate > 0.0f && m.fade_level > m.fade_target))
      m.fade_level = m.fade_target;
    // Only a fade that has arrived at 0 stops the song; any other step just sends the new level.
    if (m.fade_level != 0.0f || m.fade_level != m.fade_target) {
      send_music_level(music_volume(m.current_song, false));
    } else {
      stop_music(false);
      send_current_master_volume(settings);
    }
  }

  if (m.hold && m.current_song == 0) {
    // Cleared before play_music, which would otherwise put the song back in next_song instead of
    // starting it.
    m.hold = 0;
    if (m.next_song != 0) play_music(m.next_song, false);
    m.next_song = 0;
  }
  if (m.attract_music && m.current_song == 0 && m.resume && m.next_song != 0) {
    const std::uint16_t next = m.next_song;
    m.next_song = 0;
    play_music(next, false);
  }

  if (game::game_mode == 8 || game::game_mode == 14) {
    std::int32_t previous = 0;
    const bool lit = music_level_rows[m.music_cycle % 3] != 0;
    game::change_lamps(previous, lit ? game::lamp_fourth_button : ~game::lamp_fourth_button);
  }

  acknowledge_voice_requests();
}

} // namespace tvl::neov
