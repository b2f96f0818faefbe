// A screenshot the game runner kept, read back to look at its pixels.
#pragma once

#include "render/png_image.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace tvl::test {

struct Picture {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<ImageDecoder> image;
  // The pixel's red, green and blue, red in the low byte.
  std::uint32_t rgb(int x, int y) const;
  int luminance(int x, int y) const;
};

Picture read_picture(const std::filesystem::path& path);

} // namespace tvl::test
