// The stored version text and its scrambling.
#include "game/version_text.hpp"

#include <algorithm>

namespace tvl::game {

// Keeps a block of fixed text lines XOR-scrambled and makes it readable on demand. The scrambled
// copy is built at compile time, and init_version_text copies it into the shared block. Callers
// unscramble, read lines by offset, then scramble again; the state byte stops either switch from
// being applied twice in a row.
VersionTextBlock version_text_block{};

namespace {

constexpr std::uint64_t pattern = 0x5A3C96E1F00FC3A5ull;

// XOR with the same bytes undoes itself, so this one routine serves both directions.
constexpr void scramble(std::array<char, version_text_size>& text) {
  for (std::size_t k = 0; k < text.size(); ++k)
    text[k] = static_cast<char>(static_cast<std::uint8_t>(text[k]) ^
                                static_cast<std::uint8_t>(pattern >> (8 * (k % 8))));
}

// The lines sit at the byte offsets the version screens print them from, in the characters the
// sprite fonts have (no comma).
constexpr std::array<char, version_text_size> stored_text() {
  // The zeros left between lines end them: the first line fills bytes 0 to 21 and the next starts
  // at 26. A longer line must still leave a zero before the next offset.
  std::array<char, version_text_size> text{};
  const auto put = [&text](std::size_t at, std::string_view line) {
    for (std::size_t k = 0; k < line.size(); ++k) text[at + k] = line[k];
  };
  put(0, "TARNVALE ARCADE PLAYER");
  put(26, "CRAGMOOR AND NEOVISTA");
  put(53, "REBUILT FOR THE DESK");
  put(78, "BRING YOUR OWN DATA");
  put(106, "WHEEL - PAD - KEYBOARD");
  put(135, "HAVE A GOOD RACE");
  put(155, "0.7.0");
  scramble(text);
  return text;
}

constexpr std::array<char, version_text_size> stored = stored_text();

} // namespace

void init_version_text() {
  version_text_block.text = stored;
  version_text_block.state = 1;
}

void clear_version_text() { version_text_block = {}; }

void unscramble_version_text() {
  if (version_text_block.state != 1) return;
  scramble(version_text_block.text);
  version_text_block.state = 0;
}

void rescramble_version_text() {
  if (version_text_block.state != 0) return;
  scramble(version_text_block.text);
  version_text_block.state = 1;
}

// The view points into the block itself, so it must be used before the text is scrambled again.
std::string_view version_text_line(std::size_t offset) {
  const auto& text = version_text_block.text;
  if (offset >= text.size()) return {};
  const auto begin = text.begin() + static_cast<std::ptrdiff_t>(offset);
  return {begin, std::find(begin, text.end(), '\0')};
}

} // namespace tvl::game
