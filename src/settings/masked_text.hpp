// Web addresses held XOR-masked in memory and unmasked only for the moment they are used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvl {

inline constexpr std::array<std::uint8_t, 8> text_mask{0x5a, 0xc3, 0x17, 0x9e, 0x2d, 0x71, 0xb4, 0x08};

template <std::size_t N>
struct MaskedText {
  std::array<char, N> chars{};
  std::uint8_t masked = 0;

  explicit MaskedText(std::string_view text) {
    for (std::size_t i = 0; i < N && i < text.size(); ++i) chars[i] = text[i];
    toggle();
    masked = 1;
  }

  // Unmasks in place (when masked), hands the text to use, then masks it again.
  template <class Use>
  void with_text(Use&& use) {
    if (masked != 0) {
      toggle();
      masked = 0;
    }
    std::size_t length = 0;
    while (length < N && chars[length] != '\0') ++length;
    use(std::string_view(chars.data(), length));
    toggle();
    masked = 1;
  }

private:
  void toggle() {
    for (std::size_t i = 0; i < N; ++i)
      chars[i] = static_cast<char>(chars[i] ^ text_mask[i % text_mask.size()]);
  }
};

// The project's sign-up page, homepage and chat invitation. The project has none of them yet:
// the pages show no link while an address is empty.
MaskedText<44>& signup_address();
MaskedText<31>& homepage_address();
MaskedText<28>& chat_address();

} // namespace tvl
