// ImageDecoder and PngImage: decoding embedded PNG pictures from memory into 8-bit rows.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <png.h>

namespace tvl {

class ImageDecoder {
public:
  virtual ~ImageDecoder() = default;
  virtual void decode() = 0;

  uint32_t width = 0;
  uint32_t height = 0;
  // -1 unknown, 0 RGB (3 bytes per pixel), 1 RGBA (4 bytes per pixel).
  int32_t pixel_format = -1;
  const uint8_t* pixels = nullptr;
  // Bytes of one decoded row.
  size_t row_bytes = 0;
};

class PngImage final : public ImageDecoder {
public:
  // The data must outlive decoding.
  explicit PngImage(std::span<const uint8_t> source) : source(source) {}

  // Raises std::invalid_argument "Image is not a valid PNG file" or std::runtime_error with the
  // failing step ("Failed to decode PNG", "Unsupported PNG color type", ...).
  void decode() override;
  // Sizes pixel_data to height x row bytes and reads every row of every interlace pass (libpng
  // may long-jump out). False when the picture is implausibly large for its file.
  bool read_rows(png_structp png, png_infop info, int passes);

  std::span<const uint8_t> source;
  std::vector<uint8_t> pixel_data;
};

// Creates and decodes; the object is gone when decoding raises.
void create_png_image(std::unique_ptr<ImageDecoder>& out, std::span<const uint8_t> source);

} // namespace tvl
