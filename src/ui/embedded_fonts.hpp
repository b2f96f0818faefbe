// TrueType data of the interface fonts, built into the program.
#pragma once

#include <span>

namespace tvl {

enum class EmbeddedFont {
  SansRegular,  // the menu font
  SansMedium,   // the regular and large fonts
  SansSemiBold, // titles
  Mono,         // tables and the text viewer
  Symbols,      // icon and input-prompt glyphs
};

std::span<const unsigned char> embedded_font(EmbeddedFont font);

} // namespace tvl
