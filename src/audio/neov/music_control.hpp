// The newer game's music: songs started, faded and stopped as stream commands, the music level
// cycle, and the per-frame step of its sound manager.
#pragma once

#include <cstdint>

namespace tvl {
struct AudioSettings;
}

namespace tvl::neov {

// Track 0..6 plays songs 2..8.
inline constexpr std::uint16_t track_songs[7] = {2, 3, 4, 5, 6, 7, 8};
// Music cycle 0..2: full, off, half.
inline constexpr std::uint8_t music_level_rows[3] = {255, 0, 127};
// The fixed word of the echo test that follows a stream start; nothing reads its reply.
inline constexpr std::uint16_t stream_echo_word = 0x0511;

std::uint16_t finish_song(std::int32_t place);

// A preview (the music player) starts at once with force; a game request is ignored outside
// songs 1..29 and during a sound reset, and only remembered while the hold flag is set.
void play_music(std::int32_t song, bool preview);
int music_volume(std::int32_t song, bool preview);
void stop_music(bool force);
void stop_music_stream(bool force);
void start_music_stream(int volume, bool loop, std::int32_t song, bool force);
void send_music_level(int level);
void play_finish_music(std::int32_t place);
void play_track_music();
void next_music_cycle();
bool music_cycle_is_second();
// The game threads' music state as a new process has it: the radio's full level, no fade, no song
// held or waiting. The song playing and its stream are the sound reset's to stop.
void reset_music_game_state();
// 0, or -1 when no song plays.
int fade_music(float target, float seconds);
void set_attract_music(const AudioSettings& settings, bool on);
void send_current_master_volume(const AudioSettings& settings);
void update_sound_manager(const AudioSettings& settings);

} // namespace tvl::neov
