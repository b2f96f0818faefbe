// One sound-board handler's command ring: senders push, the board thread pops.
#pragma once

#include "audio/cgm/sound_command.hpp"

#include <array>
#include <cstdint>
#include <shared_mutex>

namespace tvl::cgm {

class CommandBuffer {
public:
  static constexpr std::size_t capacity = 32;

  CommandBuffer(std::uint8_t handler, std::uint8_t flag) : handler_id(handler), flag(flag) {}

  // When the ring is full the oldest command is lost, so it keeps the newest 32.
  void push(const SoundCommand& command);
  // Only after has_commands returned true.
  SoundCommand pop();
  bool has_commands() const;

  const std::uint8_t handler_id;
  const std::uint8_t flag;

private:
  // Guards the ring: senders on the simulation and main threads push, the board thread pops.
  mutable std::shared_mutex lock_;
  std::array<SoundCommand, capacity> ring_{};
  std::size_t read_ = 0;
  std::size_t write_ = 0;
  std::uint64_t count_ = 0;
};

} // namespace tvl::cgm
