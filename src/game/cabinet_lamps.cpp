// The cabinet's lamp word.
#include "game/cabinet_lamps.hpp"
#include "game/boot_reset.hpp"

#include "game/game_clock.hpp"
#include "input/input_manager.hpp"

namespace tvl::game {

std::atomic<std::int32_t> lamp_bits{0};
// No lamp a session lit stays lit into the next.
const BootValues cabinet_lamps_boot_values{shared_boot_resets(), lamp_bits};

std::int32_t change_lamps(std::int32_t& previous, std::int32_t bits) {
  // The sign picks the operation, so bit 31 cannot serve as a lamp: ~0x20 is negative and clears
  // lamp 0x20 alone.
  if (bits < 0) {
    previous = lamp_bits.fetch_and(bits);
    // Built from the value the atomic call returned, not read again, so another thread's change
    // cannot slip into the result.
    return previous & bits;
  }
  previous = lamp_bits.fetch_or(bits);
  return previous | bits;
}

void read_lamps(std::int32_t& word) { word = lamp_bits.load(); }

void blink_button_lamp(std::int32_t lamps, std::uint32_t buttons) {
  const InputManager* input = game_input.load();
  const bool held = input && (input->actions_held.load() & buttons) != 0;
  const bool lit = (lamp_bits.load() & lamps) != 0;
  std::int32_t previous = 0;
  // For example, 300 ms remaining lights the lamps and 200 does not.
  if (held || (countdown_remaining() & 0x100) != 0) {
    if (!lit) change_lamps(previous, lamps);
  } else if (lit) {
    change_lamps(previous, ~lamps);
  }
}

} // namespace tvl::game
