// TrueType data of the interface fonts, built into the program.
#include "ui/embedded_fonts.hpp"

extern "C" {
// Hands out the built-in font bytes as spans, without copying them. Each font lies between two
// symbols, its first byte and the position just past its last, so their distance is its size. C
// linkage keeps the names unmangled for the linker.
extern const unsigned char tvl_ui_font_sans_regular_data[], tvl_ui_font_sans_regular_end[];
extern const unsigned char tvl_ui_font_sans_medium_data[], tvl_ui_font_sans_medium_end[];
extern const unsigned char tvl_ui_font_sans_semibold_data[], tvl_ui_font_sans_semibold_end[];
extern const unsigned char tvl_ui_font_mono_data[], tvl_ui_font_mono_end[];
extern const unsigned char tvl_ui_font_symbols_data[], tvl_ui_font_symbols_end[];
}

namespace tvl {

std::span<const unsigned char> embedded_font(EmbeddedFont font) {
  switch (font) {
    case EmbeddedFont::SansRegular: return {tvl_ui_font_sans_regular_data, tvl_ui_font_sans_regular_end};
    case EmbeddedFont::SansMedium: return {tvl_ui_font_sans_medium_data, tvl_ui_font_sans_medium_end};
    case EmbeddedFont::SansSemiBold: return {tvl_ui_font_sans_semibold_data, tvl_ui_font_sans_semibold_end};
    case EmbeddedFont::Mono: return {tvl_ui_font_mono_data, tvl_ui_font_mono_end};
    case EmbeddedFont::Symbols: return {tvl_ui_font_symbols_data, tvl_ui_font_symbols_end};
  }
  // Reached only by a value outside the enum, such as a cast integer, which gets an empty span.
  return {};
}

} // namespace tvl
