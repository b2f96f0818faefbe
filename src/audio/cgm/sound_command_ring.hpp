// The older game's pending sound commands: game code appends, each simulation tick drains them
// into the sound board in order.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

namespace tvl::cgm {

class SoundCommandRing {
public:
  static constexpr std::uint32_t capacity = 4096;
  // Words 0..15 hold the command, call first; the low byte of word 16 its word count.
  using Entry = std::array<std::uint16_t, 17>;
  static constexpr std::size_t max_words = 16;
  // Hands one command (call first) to the board.
  using SendWords = void (*)(std::span<const std::uint16_t> words);

  // Sends the command at once when nothing waits, else queues it behind what waits, so commands
  // keep their order. Dropped when the ring is full or the command has 0 or more than 16 words.
  void submit(std::span<const std::uint16_t> words, SendWords send);
  // Queues the command behind what waits; false when it was dropped.
  bool append(std::span<const std::uint16_t> words);
  // Takes every waiting entry in order; sends it when deliver is set, else discards it.
  void drain(bool deliver, SendWords send);

  bool empty() const;
  std::uint32_t size() const;

private:
  bool append_locked(std::span<const std::uint16_t> words);

  // Guards entries_ and both indices: producers on the main thread (frame code, the music
  // player) and on the simulation thread (ticks, positional sound) against the tick's drain.
  mutable std::mutex lock_;
  std::array<Entry, capacity> entries_{};
  std::uint32_t write_ = 0;
  std::uint32_t read_ = 0;
};

} // namespace tvl::cgm
