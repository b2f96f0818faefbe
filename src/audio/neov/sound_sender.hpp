// The one path from the newer game's threads into its sound command ring: word-count checks,
// the sounds-disabled filter and the handles of voice starts.
#pragma once

#include <cstdint>

namespace tvl::neov {

// A voice's record of its last start: the handle names that start, the state tells whether the
// board has had a frame to take it (0 sent, 1 acknowledged). Game-side state: the game's frame
// step and its tick touch it, each holding the simulation mutex.
struct SoundReply {
  std::int32_t handle = 0;
  std::int32_t state = 0;
  std::int32_t words[2] = {};
};

// Level words carry the level in the high byte and its complement in the low byte.
constexpr std::uint16_t level_word(std::uint8_t level) {
  return std::uint16_t((level << 8) | (~level & 0xFF));
}

// Words a command needs, the command word included; 0 for words the sender never sends.
unsigned sound_command_word_count(std::uint16_t word);

// Pushes words[0..count) as one command unless the count is wrong for its word, or it starts or
// controls a music stream while game sounds are disabled and force is clear. A reply record
// gets the next handle (never 0) and state 0. A stream's selection (0x5520) carries the game's
// play of its song.
void encode_sound_command(const std::uint16_t* words, unsigned count, SoundReply* reply, bool force,
                          std::uint8_t play = 0);
void send_sound_command(const std::uint16_t* words, unsigned count);
void send_sound_command_with_reply(const std::uint16_t* words, unsigned count, SoundReply* reply);

// The last handle given; tests and resets may set it. Game-side state like the voice records
// whose starts it names.
extern std::int32_t last_sound_handle;

} // namespace tvl::neov
