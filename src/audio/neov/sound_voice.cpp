// The newer game's voice records, delayed sounds, reset requests and per-frame sound step.
#include "audio/neov/sound_voice.hpp"

#include "audio/neov/master_volume.hpp"
#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_calls.hpp"
#include "audio/neov/index_pool.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "audio/neov/sound_game_hooks.hpp"
#include "audio/neov/sound_globals.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tvl::neov {

// Keeps the game's records of playing voices and turns starts, level changes and stops into
// command words for the sender. A start goes from start_sound_ex through choose_voice, which finds
// or frees a record, to a command whose reply handle the caller keeps; find_voice_by_handle leads
// back to the record. A record can be reclaimed or replaced only after acknowledge_voice_requests
// has marked its start as taken. run_sound_frame plays what is due, and the reset functions
// rebuild the pools while sound_reset_active makes start_sound_ex refuse new starts. The state has
// no lock of its own and relies on the simulation mutex.
std::uint8_t sound_reset_active = 0;
// Set when recycle_sound_requests meets a request of kind 2, the one reset_sound_manager queues
// last.
std::uint8_t sound_reset_done = 0;
SignInSound sign_in_sound;
std::uint8_t attract_sounds_enabled = 0;

namespace {

// Game-thread state, under the simulation mutex. The lists hold record indices in list order.
std::array<SoundVoice, voice_record_count> voices;
IndexPool<voice_record_count> voice_pool;
// A live view of the pool's list: releasing a voice shortens it, so loops that release go by index
// and step on only past a record they kept.
const std::vector<std::uint8_t>& active_voices = voice_pool.used();

std::array<DelayedSound, delayed_sound_count> delayed;
// These flags alone decide whether a slot counts; a reset clears them and leaves the old contents
// in place.
std::array<bool, delayed_sound_count> delayed_used{};

std::array<SoundRequest, sound_request_count> requests;
std::array<bool, sound_request_count> request_used{};

// The rate window of panned sounds and the one persistent scrape voice.
std::int32_t panned_window_start = 0;
std::int32_t panned_window_count = 0;
std::int32_t scrape_handle = 0;
constexpr SoundCall scrape_call = 2062;

// The negated test also catches NaN, which falls back to 1.0 with zero and negative pitches. The
// upper limit keeps the scaled value within 16 bits: 4.0 * 65536 >> 2 would be 65536 and wrap to
// 0, while 3.999938 gives 65534.
float clamp_pitch(float pitch) {
  if (!(pitch > 0.0f)) return 1.0f;
  return std::min(pitch, 3.999938f);
}

// A mirrored track swaps the sides by inverting the high byte: 254 becomes 1, and the middle 127
// becomes 128. The low byte stays as it is.
std::uint16_t pan_word(std::uint8_t high, std::uint8_t low) {
  if (sound_game_hooks.is_track_mirrored()) high ^= 0xFF;
  return std::uint16_t((high << 8) | low);
}

// Masks rather than clamps, so a level of 256 would come out as 0.
std::uint16_t volume_word(int main, int subwoofer) {
  return std::uint16_t(((main & 0xFF) << 8) | (subwoofer & 0xFF));
}

bool persistent(std::int32_t call) { return (call & persistent_call) != 0; }

// Numbers the records at start-up. It must stay below the pool and the records, as objects in one
// source file are initialised in the order they are defined.
const bool pool_ready = (reset_voice_pool(), true);

} // namespace

// Pass false only for a sound that has run out by itself; otherwise the board would play on with
// no record of it. Afterwards the record may be handed to another sound, so the caller must drop
// its pointer.
void SoundVoice::release(bool stop) {
  if (stop) {
    const std::uint16_t words[2] = {0x551B, voice_number};
    send_sound_command(words, 2);
  }
  free_voice(this);
}

void SoundVoice::set_level_and_pitch(int main, int subwoofer, std::uint8_t pan_high, std::uint8_t pan_low,
                                     float pitch) {
  attribute_volume(call, main, subwoofer);
  const std::uint16_t words[5] = {0x5516, std::uint16_t(voice_number << 7),
                                  std::uint16_t(std::int32_t(clamp_pitch(pitch) * 65535.0f) >> 2),
                                  volume_word(main, subwoofer), pan_word(pan_high, pan_low)};
  send_sound_command(words, 5);
}

void SoundVoice::set_pitch(float pitch) {
  const std::uint16_t words[3] = {0x5519, voice_number,
                                  std::uint16_t(std::int32_t(clamp_pitch(pitch) * 65535.0f) >> 2)};
  send_sound_command(words, 3);
}

// Marks the record active but leaves call, start and length from its last use; choose_voice fills
// them in.
SoundVoice* take_voice() {
  (void)pool_ready;
  const auto index = voice_pool.take();
  if (!index) return nullptr;
  voices[*index].active = true;
  return &voices[*index];
}

// The index comes from the pointer's place in voices, so only pointers into that array will do.
// Clearing the handle keeps an old one from matching this record.
void free_voice(SoundVoice* voice) {
  if (!voice_pool.release(std::uint8_t(voice - voices.data()))) return;
  voice->active = false;
  voice->reply.handle = 0;
}

// Finds a record in three steps: reclaim what has ended, take a free one, or else replace the
// least important. Null means that no voice may be replaced at this priority.
SoundVoice* choose_voice(std::int32_t call, std::uint8_t priority) {
  const std::int32_t now = game::now_ms();
  // Ended and forgotten sounds give their records back first.
  for (std::size_t i = 0; i < active_voices.size();) {
    SoundVoice& voice = voices[active_voices[i]];
    // A start not yet acknowledged is left alone, however short its sound.
    if (voice.reply.state == 1) {
      // A 1536 ms sound chosen at 1000 gets start 1010 and is reclaimed from 2547 on.
      if (!persistent(voice.call) && voice.start + voice.length < now) {
        voice.release(false);
        continue;
      }
      // Persistent sounds have no end of their own. They last while find_voice_by_handle keeps
      // renewing last_access, and need a stop command once over 10 seconds pass without it.
      if (persistent(voice.call) && !(voice.priority & protected_priority) &&
          now - voice.last_access > 10000) {
        voice.release(true);
        continue;
      }
    }
    ++i;
  }
  SoundVoice* chosen = take_voice();
  if (!chosen) {
    if (active_voices.empty()) return nullptr;
    std::int32_t best_remaining = 0;
    for (std::uint8_t index : active_voices) {
      SoundVoice& voice = voices[index];
      if (voice.reply.state != 1 || (voice.priority & protected_priority) || now - voice.last_access < 10)
        continue;
      // The lowest priority goes first, then the least time left. Counting a persistent sound as
      // 65535 ms makes shorter sounds of equal priority go before it.
      const std::int32_t remaining = persistent(voice.call) ? 65535 : voice.start + voice.length - now;
      if (!chosen || voice.priority < chosen->priority ||
          (voice.priority == chosen->priority && remaining < best_remaining)) {
        chosen = &voice;
        best_remaining = remaining;
      }
    }
    // An equal priority is enough to replace a voice, a lower one is not.
    if (!chosen || priority < chosen->priority) return nullptr;
  }
  chosen->call = call;
  chosen->priority = priority;
  chosen->start = now + 10;
  chosen->length = bank_field(call) <= 1 ? std::int32_t(attribute_row(call).length_ms) : 65535;
  // A replaced voice gets no stop command, as the new start goes out on the same voice number. The
  // fresh reply makes the old sound's handle match nothing.
  chosen->reply = SoundReply{};
  return chosen;
}

// Looking a voice up also keeps it alive, by renewing last_access. 0 is refused because records
// without a start carry it.
SoundVoice* find_voice_by_handle(std::int32_t handle) {
  if (handle == 0) return nullptr;
  for (std::uint8_t index : active_voices) {
    if (voices[index].reply.handle == handle) {
      voices[index].last_access = game::now_ms();
      return &voices[index];
    }
  }
  return nullptr;
}

void stop_all_voices() {
  while (!active_voices.empty()) voices[active_voices.front()].release(true);
}

// Compares the low 11 bits only, so 2062 also stops call 14.
void stop_voices_of_sound(std::int32_t call) {
  for (std::size_t i = 0; i < active_voices.size();) {
    SoundVoice& voice = voices[active_voices[i]];
    if ((voice.call & 0x7FF) == (call & 0x7FF))
      voice.release(true);
    else
      ++i;
  }
}

// Returns the handle of the start, or 0 when the sound was refused.
std::int32_t start_sound_ex(std::int32_t call, int main, int subwoofer, std::uint8_t pan_high,
                            std::uint8_t pan_low, float pitch, std::uint8_t priority) {
  // The sign is tested first because the call goes on to index bank_table.
  if (call < 0 || sound_reset_active || bank_table[bank_field(call)].present != 1) return 0;
  SoundVoice* voice = choose_voice(call, priority);
  if (!voice) return 0;
  attribute_volume(call, main, subwoofer);
  std::uint16_t voice_word = std::uint16_t(voice->voice_number << 7);
  // The flag sits above the voice number: voice 3 gives 0x0180, with the flag 0x8180.
  if (attribute_row(call).subwoofer_only == 1) voice_word |= 0x8000;
  const std::uint16_t words[5] = {sound_number(call), voice_word,
                                  std::uint16_t(std::int32_t(clamp_pitch(pitch) * 65536.0f) >> 2),
                                  volume_word(main, subwoofer), pan_word(pan_high, pan_low)};
  send_sound_command_with_reply(words, 5, &voice->reply);
  return voice->reply.handle;
}

// Does not look at the record, so the caller must know that this voice still plays the call.
void set_voice_level(std::int32_t call, std::uint8_t voice_number, int main, int subwoofer) {
  attribute_volume(call, main, subwoofer);
  const std::uint16_t words[3] = {0x5517, voice_number, volume_word(main, subwoofer)};
  send_sound_command(words, 3);
}

// Maps a circle of 512 steps to two bytes. High goes from 127 up to 255 at 128, back to 127 at
// 256, down to 0 at 384 and up again; low climbs from 0 to 255 at 256 and falls back.
void panned_sound_pan(std::uint16_t b, std::uint8_t& high, std::uint8_t& low) {
  const unsigned l = b & 0xFF;
  if (b < 128) {
    high = std::uint8_t(127 + b);
    low = std::uint8_t(b);
  } else if (b <= 256) {
    // Relies on wrapping to a byte: 128 gives -1, stored as 255. 256 belongs here, as the next
    // branch would turn its low byte into 0 instead of 255.
    high = std::uint8_t(127 - l);
    low = std::uint8_t(l - 1);
  } else if (b < 384) {
    high = std::uint8_t(128 - b);
    low = std::uint8_t(256 - l);
  } else if (b < 512) {
    high = std::uint8_t(l - 128);
    low = std::uint8_t(256 - l);
  } else {
    high = 127;
    low = 127;
  }
}

// A stop call ends the scrape whatever sound it names. Other sounds are limited to four per window
// of 500 ms, while the scrape is exempt because it mostly adjusts a voice already playing.
void play_panned_sound(std::int32_t call, std::uint16_t position, int volume) {
  if (call & stop_call) {
    if (scrape_handle != 0) {
      stop_sound(scrape_handle);
      scrape_handle = 0;
    }
    return;
  }
  if (call != scrape_call) {
    const std::int32_t now = game::now_ms();
    // A clock behind the window's start (a game started anew) opens a new window too.
    if (now - panned_window_start > 500 || now < panned_window_start) {
      panned_window_start = now;
      panned_window_count = 1;
    } else if (++panned_window_count > 4) {
      return;
    }
  }
  std::uint8_t high = 127, low = 127;
  panned_sound_pan(position, high, low);
  if (call == scrape_call) {
    // If the voice is gone, the scrape starts again under a new handle; a refused start leaves 0,
    // and the next call tries again.
    if (SoundVoice* voice = find_voice_by_handle(scrape_handle))
      voice->set_level_and_pitch(volume, volume, high, low, 1.0f);
    else
      scrape_handle = start_sound_ex(scrape_call, volume, volume, high, low, 1.0f, 0);
    return;
  }
  start_sound_ex(call & 0xFFFF, volume, volume, high, low, 1.0f, 0);
}

// The slot counts as used from here on, so the caller must fill it before run_sound_frame plays
// its old contents.
DelayedSound* take_delayed_sound_node() {
  for (unsigned i = 0; i < delayed_sound_count; ++i) {
    if (delayed_used[i]) continue;
    delayed_used[i] = true;
    return &delayed[i];
  }
  return nullptr;
}

DelayedSound* schedule_delayed_sound(std::int32_t call, std::int32_t delay_ms) {
  DelayedSound* node = take_delayed_sound_node();
  if (node) *node = DelayedSound{call, game::now_ms() + delay_ms, 16};
  return node;
}

bool demo_race_sounding() {
  return game::demo_race != 0 && attract_sounds_enabled != 0 && game::demo_race_sounds != 0;
}

void run_sound_frame() {
  const std::int32_t now = game::now_ms();
  for (unsigned i = 0; i < delayed_sound_count; ++i) {
    // Starts up to 20 ms early: a sound due at 1000 goes out in the first frame from 980 on.
    if (!delayed_used[i] || now + 20 < delayed[i].due) continue;
    delayed_used[i] = false;
    start_sound(delayed[i].call, std::uint8_t(delayed[i].priority));
  }
  if (sign_in_sound.handle != 0) {
    // Full volume for 4 seconds, then a fade over 3: 5500 ms after the start t is 1500 and the
    // volume 127. Past 7000 ms the sound is stopped.
    const std::int32_t t = now - sign_in_sound.start - 4000;
    if (t > 3000) {
      stop_sound(sign_in_sound.handle);
      sign_in_sound.handle = 0;
    } else if (t > 0) {
      set_sound_volume(sign_in_sound.handle, int((1.0f - float(t) / 3000.0f) * 255.0f));
    }
  }
  // The echo that fades in while the viewed car is wrecked or crashing.
  sound_game_hooks.update_effect_fade();
  const auto mode = game::game_mode;
  if (mode == 8 || mode == 9 || mode == 14 || demo_race_sounding()) {
    sound_game_hooks.update_car_event_sounds();
    update_sound_emitters();
  }
}

// Marks free records too, which does no harm since choose_voice clears the reply when it hands one
// out.
void acknowledge_voice_requests() {
  for (SoundVoice& voice : voices) voice.reply.state = 1;
}

// Sends no stop commands, so sounds already on the board need silence_sound_board as well.
void reset_voice_pool() {
  voice_pool.reset();
  for (unsigned i = 0; i < voice_record_count; ++i) {
    voices[i] = SoundVoice{};
    voices[i].voice_number = std::uint8_t(i);
  }
  scrape_handle = 0;
  // The hits of an earlier game leave no full window behind.
  panned_window_start = game::now_ms();
  panned_window_count = 0;
}

void silence_sound_board() {
  const std::uint16_t stop_all[1] = {0x551C};
  send_sound_command(stop_all, 1);
  sound_game_hooks.stop_car_voices();
  // Read once, so both flags are tested on the same value.
  const std::uint8_t state = music_state.state.load();
  if ((state & music_active) && !(state & music_finished)) stop_music_stream(false);
}

void reset_voices_and_emitters() {
  reset_sound_emitter_pool();
  sound_game_hooks.reset_sound_zones();
  reset_voice_pool();
  // Its voice is gone with the pool: a handle kept across a reset would stand for nothing.
  sign_in_sound = {};
  // Skipped when reset_sound_manager calls this, since it has set sound_reset_active by then.
  if (!sound_reset_active) silence_sound_board();
  sound_game_hooks.reset_race_sounds();
}

void reset_sound_records() {
  reset_sound_emitter_pool();
  reset_voice_pool();
  reset_request_pool();
  reset_delayed_sounds();
  reset_music_game_state();
  sign_in_sound = {};
  sound_reset_active = 0;
  sound_reset_done = 0;
  attract_sounds_enabled = 0;
}

void reset_request_pool() { request_used.fill(false); }

void reset_delayed_sounds() { delayed_used.fill(false); }

void recycle_sound_requests() {
  for (unsigned i = 0; i < sound_request_count; ++i) {
    if (!request_used[i]) continue;
    request_used[i] = false;
    if (requests[i].kind == 2) sound_reset_done = 1;
  }
  sound_reset_active = 0;
}

// Ends after two passes at most: when the table is full, recycling frees every slot and the second
// pass takes the first.
void take_sound_request(std::uint32_t kind, std::uint32_t value) {
  sound_reset_active = 1;
  for (;;) {
    for (unsigned i = 0; i < sound_request_count; ++i) {
      if (request_used[i]) continue;
      request_used[i] = true;
      requests[i] = SoundRequest{kind, value};
      // Set again because recycling on the way here clears it.
      sound_reset_active = 1;
      return;
    }
    recycle_sound_requests();
  }
}

void send_reset_request(std::uint32_t slot) {
  take_sound_request(0, slot);
  recycle_sound_requests();
}

void reset_sound_manager(const AudioSettings& settings) {
  // A song the last session left on the board's stream (the player went back to the menu while
  // it played) stops with the reset: it would play on under this session, and its running stream
  // would keep the next song from starting.
  stop_music(false);
  sound_reset_active = 1;
  music_state.current_song = 0;
  music_state.attract_music = 1;
  send_current_master_volume(settings);
  reset_voices_and_emitters();
  reset_request_pool();
  reset_delayed_sounds();
  for (std::uint32_t slot = 0; slot < voice_record_count; ++slot) send_reset_request(slot);
  // Left queued on purpose: starts stay refused until the next recycle_sound_requests, which
  // clears sound_reset_active and sets sound_reset_done. The loop above leaves the flag clear, so
  // this must come last.
  take_sound_request(2, 0);
}

const SoundVoice& voice_record(unsigned n) { return voices[n]; }
unsigned active_voice_count() { return unsigned(active_voices.size()); }
unsigned pending_delayed_sounds() {
  return unsigned(std::count(delayed_used.begin(), delayed_used.end(), true));
}

} // namespace tvl::neov
