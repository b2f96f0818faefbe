// Neovista's program-wide sound state.
#include "audio/neov/sound_globals.hpp"

namespace tvl::neov {

// Holds the shared sound state and changes the song word with compare-and-swap loops: begin_play
// installs a song under a new play number, and end_song clears it only while both still match.
std::atomic<std::uint8_t> audio_language{0};
MusicState music_state;

std::uint8_t MusicState::begin_play(std::uint16_t song) {
  std::uint32_t old = song_word.load();
  for (;;) {
    const auto next = std::uint8_t((old >> 24) + 1);
    // A failed exchange reloads old, so the next number is worked out afresh; 255 is followed by
    // 0. The state bits are kept.
    if (song_word.compare_exchange_weak(old, (std::uint32_t(next) << 24) | (old & 0x00FF0000u) | song))
      return next;
  }
}

bool MusicState::end_song(std::uint16_t song, std::uint8_t play) {
  std::uint32_t old = song_word.load();
  for (;;) {
    if (song == 0 || (old & 0xFFFF) != song || (old >> 24) != play) return false;
    const std::uint32_t bits = (old >> 16) & 0xFF;
    const std::uint32_t ended = (bits & ~std::uint32_t(music_active)) | music_finished;
    // State 0x21 becomes 0x28 and the song 0, while the play number stays for begin_play to count
    // on from.
    if (song_word.compare_exchange_weak(old, (old & 0xFF000000u) | (ended << 16))) return true;
  }
}
SoundAttributeTable sound_attribute_tables[2] = {{common_attributes, common_attribute_count},
                                                 {language_attributes(0), language_attribute_count}};

void select_language_attributes(std::uint8_t language) {
  sound_attribute_tables[1] = {language_attributes(language), language_attribute_count};
}

} // namespace tvl::neov
