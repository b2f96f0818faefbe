// A screenshot the game runner kept, read back to look at its pixels.
#include "support/screenshot_picture.hpp"

#include <fstream>
#include <iterator>

namespace tvl::test {

namespace {

// Format 1 takes four bytes a pixel, so x = 10 starts 40 bytes into its row; other formats take
// three. Rows are stepped by row_bytes, which may include padding. The caller keeps x and y inside
// the image.
const std::uint8_t* pixel(const ImageDecoder& image, int x, int y) {
  const std::size_t step = image.pixel_format == 1 ? 4 : 3;
  return image.pixels + static_cast<std::size_t>(y) * image.row_bytes + static_cast<std::size_t>(x) * step;
}

} // namespace

std::uint32_t Picture::rgb(int x, int y) const {
  const std::uint8_t* p = pixel(*image, x, y);
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}

// The plain mean of the three channels, rounded down: 255, 128, 0 gives 383 / 3 = 127.
int Picture::luminance(int x, int y) const {
  const std::uint8_t* p = pixel(*image, x, y);
  return (p[0] + p[1] + p[2]) / 3;
}

Picture read_picture(const std::filesystem::path& path) {
  Picture p;
  std::ifstream in(path, std::ios::binary);
  p.bytes.assign(std::istreambuf_iterator<char>(in), {});
  create_png_image(p.image, p.bytes);
  return p;
}

} // namespace tvl::test
