// The older game's sound calls: the only way its code starts, stops and moves sounds. Commands
// go to the sound board at once when nothing waits, else through the pending ring that each
// simulation tick drains.
#pragma once

#include "audio/cgm/sound_command_ring.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace tvl::cgm {

// Commands waiting for the next simulation tick; lives for the whole process.
extern SoundCommandRing sound_command_ring;

inline constexpr std::size_t opponent_engine_channel_count = 8;
inline constexpr std::size_t proximity_channel_count = 20;
inline constexpr std::size_t car_loop_channel_count = 9;
// Sound-board channels taken at every boot; written by the boot on the main thread with the
// simulation thread stopped, read by game code afterwards.
extern std::array<std::uint8_t, opponent_engine_channel_count> opponent_engine_channels;
extern std::array<std::uint8_t, proximity_channel_count> proximity_channels;
extern std::array<std::uint8_t, car_loop_channel_count> car_loop_channels;

// Low parts of a channel word: the sound's priority at zero distance.
inline constexpr std::uint16_t opponent_engine_priority = 80;
inline constexpr std::uint16_t proximity_priority = 127;

void play_sound_call(std::uint16_t call, bool force = false);
// Sends a command of 1..9 words (call first), or queues it behind the commands waiting.
void queue_sound_command(std::span<const std::uint16_t> words, bool force = false);
// Queues the command behind what waits; a full ring drops it.
void append_sound_command(std::span<const std::uint16_t> words);
bool sound_queue_empty();
// Once at the start of every simulation tick: sends what waits, or discards it while game sounds
// are off.
void flush_sound_queue();
void drain_sound_queue();

void send_sound_words(std::span<const std::uint16_t> words);
// Straight to the board, past the ring: -1 for a word without bit 15, else 1.
int send_sound_call(std::uint16_t call);
void send_sound_command(std::span<const std::uint16_t> words);

void stop_all_sounds(bool force = false);
void stop_sound_channel(std::uint8_t channel);
void send_race_end_sound_call();
void queue_sound_call_with_args(std::uint16_t call, std::uint16_t arg1, std::uint16_t arg2);
// The call followed by the first n words (n at most 8 and the span's size).
void queue_sound_call_with_words(std::uint16_t call, unsigned n, std::span<const std::uint16_t> words);

// The player's engine, by cgm::player_car_kind.
std::uint16_t engine_sound_call();
void start_engine_sound();
void send_engine_sound_command(std::uint16_t rpm, std::int32_t load);

// Car loops 0..3; volume 0 stops the loop, louder than 255 plays at 255.
void set_car_loop_sound(unsigned slot, std::int16_t pitch, std::int16_t volume);
// The player car's four surface loops (slots 4 to 7).
void set_surface_loop_806f(std::int16_t pitch, std::int16_t volume);
void set_surface_loop_8070(std::int16_t pitch, std::int16_t volume);
void set_surface_loop_806e(std::int16_t pitch, std::int16_t volume);
void set_surface_loop_8071(std::int16_t pitch, std::int16_t volume);

// The calls that start the radio's seven songs, by song index.
inline constexpr std::array<std::uint16_t, 7> music_start_calls{0x8052, 0x8050, 0x8056, 0x80D8,
                                                                0x8054, 0x8058, 0x805A};

// Kind 3 stops song index (0..6), any other kind starts it; lights or clears lamp bit 9.
void play_music(std::uint16_t kind, std::uint8_t index);

// The next channel number, wrapping at 256.
std::uint8_t allocate_sound_channel();
// The first allocation of every boot: the counter restarts, then the opponent-engine and
// proximity channels are taken.
void allocate_proximity_channels();
void allocate_car_loop_channels();

} // namespace tvl::cgm
