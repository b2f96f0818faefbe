// A sound-command registry without a board that records every command it takes, in the order
// taken, from any thread.
#pragma once

#include "audio/cgm/command_buffer_registry.hpp"
#include "audio/cgm/sound_call_table.hpp"
#include "cgm/sound_calls.hpp"
#include "game/race_state.hpp"

#include <array>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

namespace tvl::test {

// A command as the board's handler receives it.
struct BoardCommand {
  int handler = 0;
  std::uint16_t code = 0;
  std::vector<std::uint16_t> args;
  friend bool operator==(const BoardCommand&, const BoardCommand&) = default;
  friend std::ostream& operator<<(std::ostream& os, const BoardCommand& c) {
    os << "{handler " << c.handler << " code " << c.code << " args";
    for (std::uint16_t a : c.args) os << ' ' << a;
    return os << '}';
  }
};

// What the board receives for a call with these arguments.
inline BoardCommand board_command(std::uint16_t call, std::initializer_list<std::uint16_t> args = {}) {
  const cgm::SoundCallRow& row = cgm::sound_call_table[call & 0x7FFF];
  return {row.handler, row.code, std::vector<std::uint16_t>(args)};
}

class SoundBoardSpy {
public:
  SoundBoardSpy() {
    for (int handler : {cgm::handler_id::system, cgm::handler_id::sound_effects, cgm::handler_id::music,
                        cgm::handler_id::synth})
      buffers_[static_cast<std::size_t>(handler)] =
          &registry_.add_buffer(static_cast<std::uint8_t>(handler), 0);
    registry_.set_wake_callback([this](int handler) {
      std::lock_guard guard(lock_);
      const cgm::SoundCommand c = buffers_[static_cast<std::size_t>(handler)]->pop();
      received_.push_back(
          {handler, c.code, std::vector<std::uint16_t>(c.args.begin(), c.args.begin() + c.arg_count)});
    });
    game::game_sounds_enabled = 1;
    discard_waiting();
  }
  ~SoundBoardSpy() {
    discard_waiting();
    game::game_sounds_enabled = 1;
  }

  std::vector<BoardCommand> take() {
    std::lock_guard guard(lock_);
    return std::exchange(received_, {});
  }

  // Empties the process-wide ring without sending what waits.
  static void discard_waiting() {
    const std::uint8_t enabled = game::game_sounds_enabled.exchange(0);
    cgm::flush_sound_queue();
    game::game_sounds_enabled = enabled;
  }

private:
  cgm::CommandBufferRegistry registry_;
  std::array<cgm::CommandBuffer*, 10> buffers_{};
  std::mutex lock_;
  std::vector<BoardCommand> received_;
};

} // namespace tvl::test
