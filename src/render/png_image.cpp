// PNG decoding through libpng from a memory span.
#include "render/png_image.hpp"

#include <csetjmp>
#include <cstring>
#include <stdexcept>

#include <png.h>

namespace tvl {

namespace {

constexpr uint64_t k_max_decoded_bytes = 1ull << 30;
// Deflate expands at most about 1032 times: a picture decoding to more than that many times its
// file cannot be whole, and nothing is allocated for it.
constexpr uint64_t k_deflate_max_ratio = 1032;
// No ancillary chunk of an embedded picture comes near this; libpng would otherwise allocate what
// a chunk's length claims.
constexpr png_alloc_size_t k_max_chunk_bytes = 8u << 20;

struct ReadCursor {
  std::span<const uint8_t> source;
  size_t position = 0;
};

void png_read_from_memory(png_structp png, png_bytep destination, png_size_t count) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  if (count > cursor->source.size() - cursor->position) {
    png_error(png, "Expected more data than was available");
    return;
  }
  std::memcpy(destination, cursor->source.data() + cursor->position, count);
  cursor->position += count;
}

// libpng reports errors by long-jumping; the structures must be destroyed on every way out.
struct PngStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Runs the steps that may long-jump. No object with a destructor lives across the setjmp.
// Returns 0 on success, 1 when the header could not be read, 2 on a decoding error,
// 3 for an unsupported colour type.
int decode_steps(png_structp png, png_infop info, ReadCursor* cursor, PngImage& image) {
  volatile int stage = 1;
  if (setjmp(png_jmpbuf(png))) return stage;
  png_set_read_fn(png, cursor, &png_read_from_memory);
  // libpng only warns about "benign" faults, a chunk longer than its limit among them, and then
  // allocates it: every fault ends the decoding instead.
  png_set_benign_errors(png, 0);
  png_set_chunk_malloc_max(png, k_max_chunk_bytes);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int color_type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
  stage = 2;
  image.width = width;
  image.height = height;
  image.pixel_format = color_type == PNG_COLOR_TYPE_RGB ? 0 : color_type == PNG_COLOR_TYPE_RGBA ? 1 : -1;
  png_set_expand(png);
  // An interlaced picture's rows come in seven passes that libpng fills in row by row.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (color_type != PNG_COLOR_TYPE_RGB && color_type != PNG_COLOR_TYPE_RGBA) return 3;
  if (!image.read_rows(png, info, passes)) return 2;
  png_read_end(png, nullptr);
  return 0;
}

} // namespace

void PngImage::decode() {
  if (source.size() < 8 || png_sig_cmp(source.data(), 0, 8) != 0)
    throw std::invalid_argument("Image is not a valid PNG file");
  PngStructs structs;
  structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (structs.png == nullptr) throw std::runtime_error("Failed to create PNG read struct");
  structs.info = png_create_info_struct(structs.png);
  if (structs.info == nullptr) throw std::runtime_error("Failed to create PNG info struct");
  ReadCursor cursor{source, 0};
  switch (decode_steps(structs.png, structs.info, &cursor, *this)) {
    case 0: break;
    case 1: throw std::runtime_error("Failed to get PNG header information");
    case 3: throw std::runtime_error("Unsupported PNG color type");
    default: throw std::runtime_error("Failed to decode PNG");
  }
  pixels = pixel_data.data();
}

bool PngImage::read_rows(png_structp png, png_infop info, int passes) {
  row_bytes = png_get_rowbytes(png, info);
  // A header may claim far more than any embedded picture holds, or than its file can hold.
  const uint64_t total = uint64_t{height} * row_bytes;
  if (row_bytes == 0 || total > k_max_decoded_bytes || total / k_deflate_max_ratio > source.size())
    return false;
  pixel_data.resize(static_cast<size_t>(total));
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t row = 0; row < height; ++row)
      png_read_row(png, pixel_data.data() + static_cast<size_t>(row) * row_bytes, nullptr);
  return true;
}

void create_png_image(std::unique_ptr<ImageDecoder>& out, std::span<const uint8_t> source) {
  auto image = std::make_unique<PngImage>(source);
  image->decode();
  out = std::move(image);
}

} // namespace tvl
