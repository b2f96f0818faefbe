// The two games' emblems mixed into one picture: drawn over a background it must give what the
// older emblem and then the newer one at the mix's opacity give when drawn in turn.
#include "ui/ui_emblems.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tvl::ui {
namespace {

using Texel = std::array<unsigned char, 4>;

// Straight-alpha "source over" into an 8-bit target, as the blend state of the interface does.
std::array<float, 3> over(std::array<float, 3> dst, const Texel& src, float opacity) {
  const float a = static_cast<float>(src[3]) / 255.0f * opacity;
  for (int c = 0; c < 3; ++c) dst[c] = static_cast<float>(src[c]) * a + dst[c] * (1.0f - a);
  return dst;
}

TEST(MixEmblems, DrawnOnceGivesTheTwoDrawnInTurn) {
  const std::array<Texel, 6> texels = {Texel{250, 204, 26, 255}, Texel{56, 5, 77, 255},
                                       Texel{140, 90, 190, 128}, Texel{255, 120, 0, 40},
                                       Texel{10, 200, 30, 0},    Texel{0, 0, 0, 255}};
  const std::array<std::array<float, 3>, 3> backgrounds = {
      std::array<float, 3>{40, 2, 55}, std::array<float, 3>{0, 0, 0}, std::array<float, 3>{255, 255, 255}};
  for (const int level : {0, 1, 128, 200, 255}) {
    for (const Texel& past : texels) {
      for (const Texel& future : texels) {
        Texel mixed{};
        mix_emblems(past.data(), future.data(), static_cast<std::uint8_t>(level), mixed.data(), 1);
        for (const auto& background : backgrounds) {
          const auto in_turn = over(over(background, past, 1.0f), future, static_cast<float>(level) / 255.0f);
          const auto once = over(background, mixed, 1.0f);
          for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(once[c], in_turn[c], 1.5f)
                << "level " << level << " past " << int(past[c]) << "/" << int(past[3]) << " future "
                << int(future[c]) << "/" << int(future[3]) << " channel " << c;
        }
      }
    }
  }
}

TEST(MixEmblems, EndsAreTheEmblemsThemselves) {
  constexpr std::size_t n = std::size_t{emblem_texels} * emblem_texels;
  std::vector<unsigned char> past(n * 4), future(n * 4), mixed(n * 4);
  write_emblem(0, past.data(), std::size_t{emblem_texels} * 4);
  write_emblem(1, future.data(), std::size_t{emblem_texels} * 4);
  // Level 0 is the older emblem unchanged, texel for texel where it shows.
  mix_emblems(past.data(), future.data(), 0, mixed.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(mixed[i * 4 + 3], past[i * 4 + 3]) << "texel " << i;
    if (past[i * 4 + 3] == 0) continue;
    for (int c = 0; c < 3; ++c) ASSERT_EQ(mixed[i * 4 + c], past[i * 4 + c]) << "texel " << i;
  }
  // At full level the newer emblem's opaque texels cover the older one's.
  mix_emblems(past.data(), future.data(), 255, mixed.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    if (future[i * 4 + 3] != 255) continue;
    for (int c = 0; c < 4; ++c) ASSERT_EQ(mixed[i * 4 + c], future[i * 4 + c]) << "texel " << i;
  }
}

} // namespace
} // namespace tvl::ui
