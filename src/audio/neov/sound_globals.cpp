// Neovista's program-wide sound state.
#include "audio/neov/sound_globals.hpp"

namespace tvl::neov {

std::atomic<std::uint8_t> audio_language{0};
MusicState music_state;
SoundAttributeTable sound_attribute_tables[2] = {{common_attributes, common_attribute_count},
                                                 {language_attributes(0), language_attribute_count}};

void select_language_attributes(std::uint8_t language) {
  sound_attribute_tables[1] = {language_attributes(language), language_attribute_count};
}

} // namespace tvl::neov
