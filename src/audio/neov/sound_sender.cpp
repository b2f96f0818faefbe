// The sender of the newer game's sound commands.
#include "audio/neov/sound_sender.hpp"

#include "audio/neov/sound_command_queue.hpp"
#include "game/race_state.hpp"

namespace tvl::neov {

// Checks a command's word count against its first word and pushes what passes into the sound
// command queue. Both send functions end in encode_sound_command with force clear, which may drop
// a stream command, then numbers the reply, then tests the count. The handle counter is plain
// shared state without a lock of its own, so callers rely on the simulation mutex.
std::int32_t last_sound_handle = 0;

namespace {

bool is_stream_command(std::uint16_t word) { return (word >= 0x5511 && word <= 0x5514) || word == 0x5520; }

} // namespace

unsigned sound_command_word_count(std::uint16_t word) {
  // One return value cannot carry both counts, so encode_sound_command tests for 3 and 5 itself.
  if (word <= 0x7FF) return 3; // or 5
  switch (word) {
    case 0x5500:
    case 0x5502:
    case 0x5503:
    case 0x5510:
    case 0x5511:
    case 0x5512:
    case 0x5514:
    case 0x551C: return 1;
    case 0x5501:
    case 0x5507:
    case 0x5508:
    case 0x5509:
    case 0x550A:
    case 0x550B:
    case 0x550C:
    case 0x550D:
    case 0x550E:
    case 0x550F:
    case 0x5513:
    case 0x551A:
    case 0x551B:
    case 0x551D:
    case 0x551E:
    case 0x5520: return 2;
    case 0x5515:
    case 0x5517:
    case 0x5518:
    case 0x5519:
    case 0x551F: return 3;
    case 0x5506:
    case 0x5516: return 5;
    default: return 0;
  }
}

void encode_sound_command(const std::uint16_t* words, unsigned count, SoundReply* reply, bool force,
                          std::uint8_t play) {
  if (count == 0) return;
  if (!game::game_sounds_enabled.load() && !force && is_stream_command(words[0])) return;
  if (reply) {
    // Added as unsigned, so the step past 2147483647 wraps to a negative handle instead of
    // overflowing. 0 is skipped because it stands for no sound. A command refused below has still
    // renumbered its reply.
    last_sound_handle = std::int32_t(std::uint32_t(last_sound_handle) + 1u);
    if (last_sound_handle == 0) last_sound_handle = 1;
    reply->handle = last_sound_handle;
    reply->state = 0;
  }
  const unsigned needed = sound_command_word_count(words[0]);
  const bool accepted = words[0] <= 0x7FF ? (count == 3 || count == 5) : (needed != 0 && count == needed);
  if (!accepted) return;
  SoundCommandQueue* queue = SoundCommandQueue::instance();
  if (!queue) return;
  SoundCommand command;
  command.word = words[0];
  // The count test leaves at most 5 words, so no more than four arguments are written.
  for (unsigned i = 1; i < count; ++i) command.args[i - 1] = words[i];
  command.arg_count = std::uint16_t(count - 1);
  command.play = play;
  queue->push(command);
}

void send_sound_command(const std::uint16_t* words, unsigned count) {
  encode_sound_command(words, count, nullptr, false);
}

void send_sound_command_with_reply(const std::uint16_t* words, unsigned count, SoundReply* reply) {
  encode_sound_command(words, count, reply, false);
}

} // namespace tvl::neov
