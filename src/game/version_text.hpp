// The text block both games' version screens print, kept scrambled except while printed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl::game {

inline constexpr std::size_t version_text_size = 163;

// The text, then the state byte: 1 scrambled, 0 readable. Main thread.
struct VersionTextBlock {
  std::array<char, version_text_size> text{};
  std::uint8_t state = 0;
};
extern VersionTextBlock version_text_block;

// Copies the stored block in, scrambled.
void init_version_text();
// Zeroes the block.
void clear_version_text();
// Each changes the block only from the other state.
void unscramble_version_text();
void rescramble_version_text();
// The newer game's names for the same two switches.
inline void unmask_version_text() { unscramble_version_text(); }
inline void mask_version_text() { rescramble_version_text(); }
// The zero-terminated line starting at a byte of the block (empty outside it).
std::string_view version_text_line(std::size_t offset);

} // namespace tvl::game
