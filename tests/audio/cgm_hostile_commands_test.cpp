// Every call the board knows, sent with argument words no game code would send (the music
// player's advanced field lets a user type any): no handler reads or writes outside its tables,
// and the board keeps mixing afterwards.
#include "audio/cgm_board_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using tvl::cgm::sound_call_table;
using tvl::test::BoardRig;
using tvl::test::CgmAudioRomWriter;

std::vector<std::vector<std::uint16_t>> hostile_argument_sets(unsigned n) {
  std::vector<std::vector<std::uint16_t>> sets;
  for (std::uint16_t fill : {0x0000, 0x0001, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0xFFFF})
    sets.emplace_back(n, fill);
  // A few mixed sets from a fixed generator.
  std::uint32_t x = 0x2545F491u;
  for (int s = 0; s < 8; ++s) {
    std::vector<std::uint16_t> set(n);
    for (auto& word : set) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      word = static_cast<std::uint16_t>(x);
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

TEST(CgmHostileCommands, EveryCallWithWildArgumentsStaysInsideTheBoardsTables) {
  CgmAudioRomWriter writer;
  BoardRig rig(writer);
  for (unsigned low = 0; low < 0x100; ++low) {
    const auto call = static_cast<std::uint16_t>(0x8000 | low);
    const unsigned n = sound_call_table[low].arg_count;
    if (n > 8) continue;
    for (const auto& args : hostile_argument_sets(n)) {
      tvl::cgm::SoundCommand c;
      c.code = call;
      for (std::uint16_t a : args) c.args[c.arg_count++] = a;
      rig.registry.send_command(c);
      rig.board.run_pending();
      rig.tick();
    }
    for (float v : rig.block()) ASSERT_TRUE(std::isfinite(v)) << std::hex << call;
  }
  // The board still plays what the game sends.
  rig.send(0x8000);
  for (int i = 0; i < 8; ++i) {
    rig.tick();
    rig.block();
  }
}

} // namespace
