// The newer game's twelve game-side voice records: which board voice a new sound gets, ageing
// and stealing, the voice-level commands, the delayed sounds and the sound-reset requests.
#pragma once

#include "audio/neov/sound_sender.hpp"

#include <cstdint>

namespace tvl {
struct AudioSettings;
}

namespace tvl::neov {

inline constexpr unsigned voice_record_count = 12;
inline constexpr unsigned delayed_sound_count = 5;
inline constexpr unsigned sound_request_count = 5;
inline constexpr std::uint8_t protected_priority = 0x80;

// One record per board voice 0..11. Game-side state: the game's frame step and its tick (the tyre
// sounds) touch it, each holding the simulation mutex; the audio thread never does.
struct SoundVoice {
  std::int32_t call = 0;
  std::int32_t start = 0;
  std::int32_t last_access = 0;
  std::int32_t length = 0;
  std::uint8_t voice_number = 0;
  std::uint8_t priority = 0;
  bool active = false;
  SoundReply reply;

  // With stop, the board voice is stopped too; the record goes back to the free list.
  void release(bool stop);
  void set_level_and_pitch(int main, int subwoofer, std::uint8_t pan_high, std::uint8_t pan_low, float pitch);
  void set_pitch(float pitch);
};

struct DelayedSound {
  std::int32_t call = 0;
  std::int32_t due = 0;
  std::int32_t priority = 16;
};

struct SoundRequest {
  std::uint32_t kind = 0;
  std::uint32_t value = 0;
};

// A sound started by game code that fades out between 4 and 7 s after its start.
struct SignInSound {
  std::int32_t handle = 0;
  std::int32_t start = 0;
};

// Game-side state, as the voice records.
// Set while a sound reset waits for its first frame step; starts are ignored meanwhile.
extern std::uint8_t sound_reset_active;
extern std::uint8_t sound_reset_done;
extern SignInSound sign_in_sound;
extern std::uint8_t attract_sounds_enabled;

// While an attract demo race runs, whether its cars sound: the attract-sound switch is on and the
// demo's step chose race sounds.
bool demo_race_sounding();

SoundVoice* choose_voice(std::int32_t call, std::uint8_t priority);
SoundVoice* take_voice();
void free_voice(SoundVoice* voice);
// Marks the voice as looked up now; null for handle 0 or a handle no active record holds.
SoundVoice* find_voice_by_handle(std::int32_t handle);
void stop_all_voices();
// Stops every active voice whose call has the same index (low 11 bits), in any bank.
void stop_voices_of_sound(std::int32_t call);
std::int32_t start_sound_ex(std::int32_t call, int main, int subwoofer, std::uint8_t pan_high,
                            std::uint8_t pan_low, float pitch, std::uint8_t priority);
void set_voice_level(std::int32_t call, std::uint8_t voice_number, int main, int subwoofer);
// Impact and scrape sounds at a direction of 512 steps per turn, clockwise from ahead.
void play_panned_sound(std::int32_t call, std::uint16_t position, int volume);
// The pan bytes of a 512-step direction; 512 and above is centred.
void panned_sound_pan(std::uint16_t position, std::uint8_t& high, std::uint8_t& low);

// A free delayed-sound node, now pending; null when all five are pending.
DelayedSound* take_delayed_sound_node();
// Starts call at priority 16 once the clock reaches now + delay; null when the pool is full.
DelayedSound* schedule_delayed_sound(std::int32_t call, std::int32_t delay_ms);

// The first step of each frame's sounds (update_sounds): starts the delayed sounds that are due,
// fades the sign-in sound and runs the cars' and the world's sounds.
void run_sound_frame();
void acknowledge_voice_requests();

void reset_sound_manager(const AudioSettings& settings);
void reset_voices_and_emitters();
void silence_sound_board();
void reset_voice_pool();
// The voice, emitter, request and delayed-sound records, the switches and the game side of the
// music as a new process has them, for a boot; it sends nothing to the board.
void reset_sound_records();
void reset_request_pool();
void reset_delayed_sounds();
void take_sound_request(std::uint32_t kind, std::uint32_t value);
void send_reset_request(std::uint32_t slot);
void recycle_sound_requests();

// Read-only views for the game's diagnostics and tests.
const SoundVoice& voice_record(unsigned n);
unsigned active_voice_count();
unsigned pending_delayed_sounds();

} // namespace tvl::neov
