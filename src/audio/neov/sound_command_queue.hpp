// Neovista's sound command ring, the interpreter of its board's command words and the ring of
// replies.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace tvl::neov {

class Mixer;
class SoundBankManager;
struct OutputVolume;

struct SoundCommand {
  std::uint16_t word = 0;
  std::array<std::uint16_t, 4> args{};
  // Words sent after the command word, 0..4.
  std::uint16_t arg_count = 0;
  // 0x5520 only, and no word of the board's: the game's play of the song it selects
  // (MusicState::play), which the board names back when that stream runs out.
  std::uint8_t play = 0;
};

// The fixed words of the board's replies; nothing in the program reads them.
inline constexpr std::int32_t reply_identification = 0x4E56'0100;
inline constexpr std::uint16_t reply_code_echo = 0x00EC;
inline constexpr std::uint16_t reply_code_voice = 0x0001;
inline constexpr std::int32_t reply_status = 0x0000'5A5A;
inline constexpr std::int32_t reply_streams_on = 0x0000'0511;

class SoundCommandQueue {
public:
  static constexpr std::size_t command_capacity = 256;
  static constexpr std::size_t reply_capacity = 32;
  using ReplyCallback = std::function<void(const std::int32_t*)>;

  SoundCommandQueue(OutputVolume* volume, Mixer* mixer, SoundBankManager* banks);
  ~SoundCommandQueue();
  SoundCommandQueue(const SoundCommandQueue&) = delete;
  SoundCommandQueue& operator=(const SoundCommandQueue&) = delete;

  static SoundCommandQueue* instance();

  // Any thread; a full ring drops its oldest command.
  void push(const SoundCommand& command);
  bool has_commands() const;
  bool pop(SoundCommand& out);
  std::size_t command_count() const;

  // Audio thread: runs the queued commands against the mixer. A command that fails is counted
  // in the mixer's errors and dropped; the rest still run.
  void run_commands();
  void start_voice(const SoundCommand& command);

  void push_reply(std::int32_t word);
  // Passes every reply, oldest first, to the callback; without one they are dropped.
  void deliver_replies();
  void set_reply_callback(ReplyCallback callback);
  std::size_t reply_count() const;

private:
  // Acts on one command; false ends the pass, leaving the commands after it for the next one.
  bool run_command(const SoundCommand& command);

  OutputVolume* volume_;
  Mixer* mixer_;
  SoundBankManager* banks_;
  // Guards the command ring: exclusive to push and pop, shared to test it.
  mutable std::shared_mutex command_lock_;
  std::array<SoundCommand, command_capacity> commands_{};
  std::size_t command_read_ = 0, command_write_ = 0, command_count_ = 0;
  // Guards the reply ring and the callback.
  mutable std::mutex reply_lock_;
  std::array<std::int32_t, reply_capacity> replies_{};
  std::size_t reply_read_ = 0, reply_write_ = 0, reply_count_ = 0;
  ReplyCallback reply_callback_;
};

} // namespace tvl::neov
