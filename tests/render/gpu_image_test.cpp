// PNG decoding and GPU images: pictures and decoded textures uploaded with their mip levels and
// read back texel for texel; barriers, copy regions and sampler flags.
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "core/settings_records.hpp"
#include "assets/decoded_texture.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/gpu_queue.hpp"
#include "render/image_barrier.hpp"
#include "render/vulkan_context.hpp"
#include "render/png_image.hpp"
#include "support/allocation_watch.hpp"
#include "render_test_support.hpp"

namespace tvl {
namespace {

using test::GpuTest;

// Writes a PNG into memory with libpng. color_type: PNG_COLOR_TYPE_RGB, _RGBA, _GRAY, _PALETTE.
std::vector<uint8_t> write_png(uint32_t width, uint32_t height, int color_type,
                               const std::vector<uint8_t>& pixels, int bit_depth = 8,
                               int interlace = PNG_INTERLACE_NONE) {
  std::vector<uint8_t> out;
  // With no error handlers given, libpng falls back to its own, which jump to the point set by
  // setjmp below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where it becomes a C++ exception. The jump point
  // must be set before the calls that can fail.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("test PNG writer failed");
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        // libpng delivers the file in pieces, so each piece is appended to what is already there.
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bit_depth, color_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info writes the header chunks. Two entries are
  // enough for the one-bit pictures made here.
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    png_set_PLTE(png, info, palette, 2);
  }
  png_write_info(png, info);
  // The row length comes from the data, not from the color type, so it also fits packed pixels: a
  // one-bit 8 x 2 picture has 2 / 2 = 1 byte a row. The height must not be zero.
  const size_t row = pixels.size() / height;
  // Gives 7 passes for Adam7 and 1 otherwise. Each pass is given every full row, and libpng picks
  // out the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels.data() + y * row));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> pattern(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed) {
  // Widening the first factor makes the whole product size_t, so it cannot wrap at 32 bits.
  std::vector<uint8_t> pixels(size_t{width} * height * channels);
  // Neighbouring bytes differ by 31 or 32 modulo 256, and the i >> 7 term keeps the sequence from
  // repeating every 256 bytes. Seed 1 begins 17, 48, 79.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + seed * 17 + (i >> 7));
  return pixels;
}

// Returns the decoder's message, or an empty string when the data decodes. It also checks that a
// failed decode leaves the output pointer null, so each failure case tests that too.
std::string decode_error(const std::vector<uint8_t>& data) {
  std::unique_ptr<ImageDecoder> image;
  try {
    create_png_image(image, data);
  } catch (const std::exception& error) {
    EXPECT_EQ(image, nullptr);
    return error.what();
  }
  return "";
}

TEST(PngImage, DecodesRgbAndRgbaPlainOrInterlaced) {
  for (const auto& [type, interlace] :
       {std::pair{PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE}, std::pair{PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE},
        std::pair{PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7},
        std::pair{PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7}}) {
    SCOPED_TRACE(std::to_string(type) + (interlace == PNG_INTERLACE_NONE ? " plain" : " interlaced"));
    const uint32_t channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    // Odd sides make uneven Adam7 passes, and an RGB row of 39 bytes that is not a multiple of
    // four, so row padding would show.
    const auto pixels = pattern(13, 7, channels, 1);
    const auto data = write_png(13, 7, type, pixels, 8, interlace);
    std::unique_ptr<ImageDecoder> image;
    create_png_image(image, data);
    EXPECT_EQ(image->width, 13u);
    EXPECT_EQ(image->height, 7u);
    EXPECT_EQ(image->pixel_format, type == PNG_COLOR_TYPE_RGB ? 0 : 1);
    // Rows are tightly packed, which is what lets the whole picture be compared in one memcmp.
    EXPECT_EQ(image->row_bytes, 13u * channels);
    EXPECT_EQ(std::memcmp(image->pixels, pixels.data(), pixels.size()), 0);
  }
}

// The picture with its header's width and height both set to side (and the header's CRC redone).
std::vector<uint8_t> with_square_size(std::vector<uint8_t> png, uint32_t side) {
  // The signature takes 8 bytes and the chunk's length and type 4 each, so the width sits at 16
  // and the height at 20. PNG stores them big-endian: 60000 becomes 00 00 EA 60.
  for (size_t at : {size_t{16}, size_t{20}})
    for (size_t i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(side >> (24 - 8 * i));
  // A chunk's CRC covers its type and data, here 4 + 13 = 17 bytes from offset 12, and is stored
  // right after them at 29. Without a new CRC the decoder could refuse the header for its checksum
  // instead of its size.
  const uLong crc = crc32(0, png.data() + 12, 17);
  for (size_t i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

TEST(PngImage, Failures) {
  const auto good = write_png(16, 16, PNG_COLOR_TYPE_RGBA, pattern(16, 16, 4, 2));
  EXPECT_EQ(decode_error(write_png(4, 4, PNG_COLOR_TYPE_GRAY, pattern(4, 4, 1, 0))),
            "Unsupported PNG color type");
  // One bit per pixel packs a row of 8 into one byte, so two bytes fill the 8 x 2 picture.
  EXPECT_EQ(decode_error(write_png(8, 2, PNG_COLOR_TYPE_PALETTE, std::vector<uint8_t>(2, 0), 1)),
            "Unsupported PNG color type");
  // The closing IEND chunk takes 12 bytes, so cutting 40 also removes the end of the pixel data.
  // The header stays whole, and the failure comes from decoding.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() - 40));
  EXPECT_EQ(decode_error(cut), "Failed to decode PNG");
  // Twenty bytes end inside the header chunk, right after the width, so a different message is
  // expected than for damaged pixel data.
  std::vector<uint8_t> header_cut(good.begin(), good.begin() + 20);
  EXPECT_EQ(decode_error(header_cut), "Failed to get PNG header information");
  // A header that claims 60000 x 60000 pixels is refused before anything is allocated.
  EXPECT_EQ(decode_error(with_square_size(good, 60000)), "Failed to decode PNG");
  auto not_png = good;
  not_png[1] = 'X';
  EXPECT_EQ(decode_error(not_png), "Image is not a valid PNG file");
  // Both bytes are right, but the signature has eight, so input shorter than that must be refused
  // too.
  EXPECT_EQ(decode_error({0x89, 'P'}), "Image is not a valid PNG file");
  // decode_error reduces every exception to its text, so the exception's type is checked
  // separately here.
  EXPECT_THROW(
      {
        std::unique_ptr<ImageDecoder> image;
        create_png_image(image, not_png);
      },
      std::invalid_argument);
}

// A chunk (big-endian length, type, data, CRC) appended to a picture's bytes.
void append_chunk(std::vector<uint8_t>& png, const char* type, uint32_t length,
                  const std::vector<uint8_t>& data) {
  // The length written is the caller's claim and need not match data.size(), so a chunk can be
  // made to lie about it.
  for (int i = 0; i < 4; ++i) png.push_back(static_cast<uint8_t>(length >> (24 - 8 * i)));
  // The CRC leaves out the length field, so its start is marked only after that field is written.
  const size_t type_at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const uLong crc = crc32(0, png.data() + type_at, static_cast<uInt>(png.size() - type_at));
  for (int i = 0; i < 4; ++i) png.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
}

// Pictures whose chunks or header claim far more than the file holds are refused without
// allocating what they claim.
TEST(PngImage, ClaimsBeyondTheFileAllocateNothing) {
  if (!test::AllocationWatch::available()) GTEST_SKIP() << "allocations can only be watched under ASan";
  const auto good = write_png(1, 1, PNG_COLOR_TYPE_RGBA, pattern(1, 1, 4, 0));
  // The signature and the whole header chunk: 8 + 4 + 4 + 13 + 4 = 33 bytes.
  const std::vector<uint8_t> signature_and_header(good.begin(), good.begin() + 33);

  // 41 bytes: a text chunk that claims 1.6 GB and ends at its length.
  auto long_chunk = signature_and_header;
  // The length 0x60000000 is 1,610,612,736 bytes. With the four bytes of the type, 33 + 8 gives
  // the 41 checked below.
  for (const uint8_t b : std::initializer_list<uint8_t>{0x60, 0x00, 0x00, 0x00, 'z', 'T', 'X', 't'})
    long_chunk.push_back(b);
  ASSERT_EQ(long_chunk.size(), 41u);

  // A header of 16000 x 16000 RGBA pixels (just under the decoder's 1 GiB cap) over a tiny IDAT.
  auto huge_header = with_square_size(signature_and_header, 16000);
  append_chunk(huge_header, "IDAT", 2, {0x78, 0x9C});

  for (const auto& [name, bytes] :
       {std::pair{"chunk of 1.6 GB", long_chunk}, std::pair{"header", huge_header}}) {
    SCOPED_TRACE(name);
    // Opened only after both inputs have been built, so that the watch is about the decoding.
    test::AllocationWatch watch;
    EXPECT_NE(decode_error(bytes), "");
    // The limit is 1 MiB for the largest single allocation, far below either claim yet with room
    // for the decoder's ordinary working memory.
    EXPECT_LT(watch.largest(), std::size_t{1} << 20);
  }
}

class GpuImageTest : public GpuTest {
protected:
  // The base must be set up first, because the sampler cache is built on its context.
  void SetUp() override {
    GpuTest::SetUp();
    display.anisotropic_filtering = 4.0f;
    samplers = std::make_unique<SamplerCache>(*context, display);
  }
  void TearDown() override {
    // The cache is released while the context still exists, before the base is torn down.
    samplers.reset();
    GpuTest::TearDown();
  }

  // Copies every mip level of a shader-readable image back to the host, tightly packed.
  std::vector<std::vector<uint8_t>> read_levels(const GpuImage& image) {
    std::vector<vk::BufferImageCopy> regions;
    vk::DeviceSize offset = 0;
    for (uint32_t level = 0; level < image.mip_levels; ++level) {
      // A side that shifts down to zero is held at one texel, as Vulkan defines mip sizes.
      const uint32_t w = std::max(1u, image.extent.width >> level);
      const uint32_t h = std::max(1u, image.extent.height >> level);
      vk::BufferImageCopy region;
      make_image_copy_region(1, region, offset, w, h, level);
      regions.push_back(region);
      // Four bytes a texel, with no gaps between levels. For levels of 32x16 down to 4x2 the
      // offsets are 0, 2048, 2560 and 2688, and the final 2720 becomes the buffer's size.
      offset += vk::DeviceSize{w} * h * 4;
    }
    // Coherent memory lets the host read the copied bytes without invalidating the mapping first.
    GpuBuffer readback(*context, offset, vk::BufferUsageFlagBits::eTransferDst,
                       vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent,
                       k_allocation_mapped | k_allocation_host_access_random);
    auto cb = begin_single_time_commands(context->command_pool, context->device);
    vk::ImageMemoryBarrier2 barrier;
    barrier.srcStageMask = vk::PipelineStageFlagBits2::eFragmentShader;
    barrier.srcAccessMask = vk::AccessFlagBits2::eShaderRead;
    barrier.dstStageMask = vk::PipelineStageFlagBits2::eTransfer;
    barrier.dstAccessMask = vk::AccessFlagBits2::eTransferRead;
    // The old layout must be the one the image is really in, or its contents are not preserved by
    // the transition.
    barrier.oldLayout = image.layout;
    barrier.newLayout = vk::ImageLayout::eTransferSrcOptimal;
    // Equal, ignored families mean a plain layout change without handing the image to another
    // queue family.
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.image;
    barrier.subresourceRange =
        vk::ImageSubresourceRange{vk::ImageAspectFlagBits::eColor, 0, image.mip_levels, 0, 1};
    vk::DependencyInfo dependency;
    dependency.imageMemoryBarrierCount = 1;
    // The dependency points at the barrier itself, so the changes made to it after the copy take
    // effect when the same dependency is recorded again.
    dependency.pImageMemoryBarriers = &barrier;
    cb.pipelineBarrier2(dependency);
    record_fresh_buffer_barrier(cb, readback.buffer);
    cb.copyImageToBuffer(image.image, vk::ImageLayout::eTransferSrcOptimal, readback.buffer, regions);
    // Back to what the image says it is in.
    std::swap(barrier.oldLayout, barrier.newLayout);
    // The stages change places along with the layouts, so later fragment shader reads wait for
    // this copy.
    std::swap(barrier.srcStageMask, barrier.dstStageMask);
    barrier.srcAccessMask = vk::AccessFlagBits2::eTransferRead;
    barrier.dstAccessMask = vk::AccessFlagBits2::eShaderRead;
    cb.pipelineBarrier2(dependency);
    // The mapped bytes are read only after this call has submitted the copy and ended the command
    // buffer.
    context->end_single_time_commands(cb);
    std::vector<std::vector<uint8_t>> levels;
    const auto* bytes = static_cast<const uint8_t*>(readback.mapped);
    for (const auto& region : regions) {
      const size_t size = size_t{region.imageExtent.width} * region.imageExtent.height * 4;
      // Each level is copied into its own vector, because the read-back buffer is destroyed on
      // return.
      levels.emplace_back(bytes + region.bufferOffset, bytes + region.bufferOffset + size);
    }
    return levels;
  }

  // Declared before the cache, so that it is destroyed after it.
  DisplaySettings display;
  std::unique_ptr<SamplerCache> samplers;
};

TEST_F(GpuImageTest, PicturePairBecomesTwoMipLevelsTexelIdentical) {
  const auto big = pattern(64, 32, 4, 3);
  // The half picture has its own seed and is not a scaled copy of the big one, so a second level
  // generated from the first would not match.
  const auto half = pattern(32, 16, 4, 4);
  const auto png0 = write_png(64, 32, PNG_COLOR_TYPE_RGBA, big);
  const auto png1 = write_png(32, 16, PNG_COLOR_TYPE_RGBA, half);
  std::unique_ptr<GpuImage> image;
  make_gpu_image_from_pictures(image, *context, *samplers, PicturePair{png0, png1});
  EXPECT_EQ(image->mip_levels, 2u);
  EXPECT_EQ(image->extent, (vk::Extent3D{64, 32, 1}));
  EXPECT_EQ(image->format, vk::Format::eR8G8B8A8Unorm);
  EXPECT_EQ(image->layout, vk::ImageLayout::eShaderReadOnlyOptimal);
  // The combined descriptor carries the sampler and the view, while the sampled one must leave its
  // sampler empty.
  EXPECT_EQ(image->combined_info.sampler, *image->sampler);
  EXPECT_EQ(image->combined_info.imageView, image->view);
  EXPECT_FALSE(image->sampled_info.sampler);
  // Clamped, no anisotropy, maximum level of detail 2.
  EXPECT_EQ(image->sampler_slot, 0x38u | 1u);
  const auto levels = read_levels(*image);
  EXPECT_EQ(levels[0], big);
  EXPECT_EQ(levels[1], half);
}

TEST_F(GpuImageTest, PicturesThatCannotBeUploadedAreRefused) {
  const auto rgba = write_png(8, 8, PNG_COLOR_TYPE_RGBA, pattern(8, 8, 4, 0));
  // Its size is the correct half of 8 x 8, so only the missing alpha channel can be the reason for
  // refusal. The next picture is the reverse: right channels, wrong width.
  const auto rgb = write_png(4, 4, PNG_COLOR_TYPE_RGB, pattern(4, 4, 3, 0));
  const auto wrong_half = write_png(3, 4, PNG_COLOR_TYPE_RGBA, pattern(3, 4, 4, 0));
  std::unique_ptr<GpuImage> image;
  EXPECT_THROW(make_gpu_image_from_pictures(image, *context, *samplers, PicturePair{rgba, rgb}),
               std::runtime_error);
  EXPECT_THROW(make_gpu_image_from_pictures(image, *context, *samplers, PicturePair{rgba, wrong_half}),
               std::runtime_error);
  // Without a PNG signature the failure comes from the decoder, hence invalid_argument where the
  // mismatched pairs give runtime_error.
  std::vector<uint8_t> garbage(64, 1);
  EXPECT_THROW(make_gpu_image_from_pictures(image, *context, *samplers, PicturePair{garbage, rgba}),
               std::invalid_argument);
  // None of the three failed calls may leave an image behind.
  EXPECT_EQ(image, nullptr);
}

// A texture with levels of detail 2 to 5: four levels of 32x16 down to 4x2.
DecodedTexture four_level_texture(int32_t flags) {
  DecodedTexture texture;
  texture.width = 32;
  texture.height = 16;
  // Both ends are included, so 2 to 5 makes 5 - 2 + 1 = 4 levels.
  texture.small_lod = 2;
  texture.large_lod = 5;
  texture.sampler_flags = flags;
  texture.vk_format = decoded_texel_vk_format;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    auto& level = texture.levels[i];
    // Levels follow each other without gaps, at 0, 2048, 2560 and 2688, in the same order as their
    // texels are appended below. The total is 2720 bytes.
    level.byte_offset = offset;
    level.width = static_cast<uint16_t>(32 >> i);
    level.height = static_cast<uint16_t>(16 >> i);
    // Each level gets its own seed, so texels from the wrong level do not match.
    const auto texels = pattern(level.width, level.height, 4, 10 + i);
    texture.texels.insert(texture.texels.end(), texels.begin(), texels.end());
    offset += level.width * level.height * 4u;
  }
  return texture;
}

TEST_F(GpuImageTest, DecodedTextureUploadsEveryLevelTexelIdentical) {
  // The same three bits that the sampler flag test below sets for linear minification and clamping
  // on both axes.
  const auto texture = four_level_texture((1 << 1) | (1 << 6) | (1 << 7));
  std::vector<vk::BufferImageCopy> regions;
  GpuImage empty(*context);
  // The description fills in the image's fields from the texture, and the copy regions are then
  // worked out from it. Nothing is uploaded, so the regions can be checked on their own first.
  empty.describe_from_texture(texture);
  empty.mip_copy_regions(regions, texture);
  ASSERT_EQ(regions.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(regions[i].imageSubresource.mipLevel, i);
    EXPECT_EQ(regions[i].bufferOffset, texture.levels[i].byte_offset);
    EXPECT_EQ(regions[i].imageExtent, (vk::Extent3D{32u >> i, 16u >> i, 1}));
  }

  std::unique_ptr<GpuImage> image;
  make_gpu_image_from_texture(image, *context, *samplers, texture);
  EXPECT_EQ(image->mip_levels, 4u);
  const auto levels = read_levels(*image);
  for (uint32_t i = 0; i < 4; ++i) {
    // The level's own offset cuts the expected texels out of the shared array, and the length
    // comes from what was read back.
    const auto begin = texture.texels.begin() + texture.levels[i].byte_offset;
    EXPECT_EQ(levels[i], std::vector<uint8_t>(begin, begin + static_cast<long>(levels[i].size()))) << i;
  }
  // The image's sampler and the model builder's key agree.
  TextureDescriptor descriptor;
  descriptor.small_lod = texture.small_lod;
  descriptor.large_lod = texture.large_lod;
  descriptor.sampler_flags = texture.sampler_flags;
  EXPECT_EQ(image->sampler_slot, sampler_slot_key_for_texture(samplers->anisotropy_enable, descriptor));
  // Looking the key up in the cache must give the very sampler that the image holds.
  EXPECT_EQ(samplers->sampler_at(image->sampler_slot), *image->sampler);
}

// On a software driver whose frames are BGRA, textures of RGBA texels are made BGRA (the driver
// builds its sampling code once for the one format): the texels go in with red and blue swapped,
// so every texel samples as before.
TEST_F(GpuImageTest, TexturesTakeTheContextsColourOrder) {
  struct Order {
    VulkanContext& context;
    // The destructor puts the color format back on every way out, including an exception or a
    // fatal check, so that later users of the context are not left with BGRA.
    ~Order() { context.texture_color_format = vk::Format::eR8G8B8A8Unorm; }
  } order{*context};
  context->texture_color_format = vk::Format::eB8G8R8A8Unorm;
  // Takes its texels by value, so the swap never touches the texture being compared against.
  const auto swapped = [](std::vector<uint8_t> texels) {
    for (size_t i = 0; i + 3 < texels.size(); i += 4) std::swap(texels[i], texels[i + 2]);
    return texels;
  };
  const auto texture = four_level_texture(0);
  std::unique_ptr<GpuImage> image;
  make_gpu_image_from_texture(image, *context, *samplers, texture);
  EXPECT_EQ(image->format, vk::Format::eB8G8R8A8Unorm);
  // Copying an image to a buffer moves raw bytes without converting the format, so a BGRA image
  // comes back with red and blue exchanged.
  const auto levels = read_levels(*image);
  for (uint32_t i = 0; i < 4; ++i) {
    const auto begin = texture.texels.begin() + texture.levels[i].byte_offset;
    EXPECT_EQ(levels[i], swapped(std::vector<uint8_t>(begin, begin + static_cast<long>(levels[i].size()))))
        << i;
  }
  const auto big = pattern(8, 4, 4, 3);
  const auto half = pattern(4, 2, 4, 4);
  // The same pointer is passed again, so the picture pair's image takes the place of the
  // texture's. Pictures go through a different upload path, which must follow the color order too.
  make_gpu_image_from_pictures(
      image, *context, *samplers,
      PicturePair{write_png(8, 4, PNG_COLOR_TYPE_RGBA, big), write_png(4, 2, PNG_COLOR_TYPE_RGBA, half)});
  EXPECT_EQ(image->format, vk::Format::eB8G8R8A8Unorm);
  EXPECT_EQ(read_levels(*image), (std::vector<std::vector<uint8_t>>{swapped(big), swapped(half)}));
}

TEST(GpuImageHelpers, TexelCopiesSwapRedAndBlueOnlyBetweenTheTwoByteOrders) {
  const std::vector<uint8_t> texels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const auto copied = [&](vk::Format from, vk::Format to, size_t bytes) {
    std::vector<uint8_t> out(bytes, 0);
    copy_texels(out.data(), texels.data(), bytes, from, to);
    return out;
  };
  using F = vk::Format;
  // Bytes 0 and 2 of each texel change places while green and alpha stay: 1 2 3 4 becomes 3 2 1 4.
  EXPECT_EQ(copied(F::eR8G8B8A8Unorm, F::eB8G8R8A8Unorm, 8), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  EXPECT_EQ(copied(F::eB8G8R8A8Unorm, F::eR8G8B8A8Unorm, 4), (std::vector<uint8_t>{3, 2, 1, 4}));
  // A part texel at the end is copied as it is.
  EXPECT_EQ(copied(F::eR8G8B8A8Unorm, F::eB8G8R8A8Unorm, 10),
            (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8, 9, 10}));
  // Equal formats are copied byte for byte. With two-byte texels, as in the next check, a swap of
  // bytes 0 and 2 would mix two neighbouring texels.
  EXPECT_EQ(copied(F::eR8G8B8A8Unorm, F::eR8G8B8A8Unorm, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(copied(F::eR4G4B4A4UnormPack16, F::eR4G4B4A4UnormPack16, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(GpuImageTest, DamagedTextureLevelsAreRefusedBeforeAnyCopy) {
  auto past_end = four_level_texture(0);
  // The last level now starts where the 2720 bytes end, so none of its 32 bytes exist.
  past_end.levels[3].byte_offset = static_cast<uint32_t>(past_end.texels.size());
  auto too_wide = four_level_texture(0);
  // Level 1 of a texture 32 wide must be 16 wide. At 64 x 8 it would also need 2048 bytes from
  // offset 2048, ending at 4096 in an array of 2720.
  too_wide.levels[1].width = 64;
  auto reversed = four_level_texture(0);
  // The small end now lies past the large end at 5, and 5 - 6 + 1 leaves no levels at all.
  reversed.small_lod = 6;
  for (const auto* texture : {&past_end, &too_wide, &reversed}) {
    std::unique_ptr<GpuImage> image;
    EXPECT_THROW(make_gpu_image_from_texture(image, *context, *samplers, *texture), std::runtime_error);
  }
}

TEST_F(GpuImageTest, PackedSixteenBitLevelsTakeTwoBytesPerTexel) {
  // 8x8 and 4x4 at two bytes a texel: 128 + 32 bytes, which four bytes a texel would overrun.
  DecodedTexture texture;
  texture.width = 8;
  texture.height = 8;
  texture.small_lod = 0;
  texture.large_lod = 1;
  texture.vk_format = static_cast<int32_t>(vk::Format::eR5G6B5UnormPack16);
  texture.levels[0] = TextureLevel{0, 0, 8, 8};
  texture.levels[1] = TextureLevel{128, 1, 4, 4};
  // Exactly enough for both levels: 8 * 8 * 2 + 4 * 4 * 2 = 160.
  texture.texels.assign(160, 0x5A);
  GpuImage image(*context);
  image.describe_from_texture(texture);
  std::vector<vk::BufferImageCopy> regions;
  image.mip_copy_regions(regions, texture);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[1].bufferOffset, 128u);
  // One byte fewer, and level 1, which ends at 160, no longer fits. This pins the check to the
  // exact end.
  texture.texels.resize(159);
  EXPECT_THROW(image.mip_copy_regions(regions, texture), std::runtime_error);
}

// Whether a texture may be drawn without blending is read from its texels once, at staging: every
// level's alpha, in the layout of its format; a format whose alpha is not read here never counts.
TEST_F(GpuImageTest, OpaqueOnlyWhenEveryTexelOfEveryLevelHasFullAlpha) {
  const auto eight_bit = [](std::size_t texel, std::uint8_t alpha,
                            vk::Format format = vk::Format::eR8G8B8A8Unorm) {
    DecodedTexture t = four_level_texture(0);
    t.vk_format = static_cast<int32_t>(format);
    // The pattern leaves arbitrary alpha values, so all are set to full first and the one texel
    // under test is changed afterwards.
    for (std::size_t i = 3; i < t.texels.size(); i += 4) t.texels[i] = 0xFF;
    // The index counts texels through all levels in order. The last one is 512 + 128 + 32 + 8 - 1
    // = 679.
    t.texels[texel * 4 + 3] = alpha;
    return t;
  };
  // 4 x 4 and 2 x 2 at two bytes a texel, every texel `texel` but the last one of level 1.
  const auto packed = [](vk::Format format, std::uint16_t texel, std::uint16_t last) {
    DecodedTexture t;
    t.width = t.height = 4;
    t.large_lod = 1;
    t.vk_format = static_cast<int32_t>(format);
    t.levels[0] = TextureLevel{0, 0, 4, 4};
    t.levels[1] = TextureLevel{32, 1, 2, 2};
    // Level 0 has 16 texels and level 1 has 4, so number 19 is the last of level 1. The 16 texels
    // at two bytes each put level 1 at offset 32.
    for (int i = 0; i < 20; ++i) {
      const std::uint16_t v = i == 19 ? last : texel;
      // Low byte first, the order in which a little-endian host reads a 16-bit texel.
      t.texels.push_back(std::uint8_t(v & 0xFF));
      t.texels.push_back(std::uint8_t(v >> 8));
    }
    return t;
  };
  // four_level_texture's levels hold 512, 128, 32 and 8 texels.
  const struct {
    // Printed when a check fails, to tell which case it was.
    const char* what;
    DecodedTexture texture;
    bool opaque;
  } cases[] = {
      {"RGBA, full alpha", eight_bit(0, 0xFF), true},
      {"RGBA, one texel of level 0 at 254", eight_bit(5, 0xFE), false},
      {"RGBA, the last texel of the smallest level clear", eight_bit(679, 0), false},
      {"565, no alpha", packed(vk::Format::eR5G6B5UnormPack16, 0x1234, 0), true},
      {"5551, alpha bit set", packed(vk::Format::eB5G5R5A1UnormPack16, 0x0001, 0xFFFF), true},
      {"5551, alpha bit clear in level 1", packed(vk::Format::eB5G5R5A1UnormPack16, 0xFFFF, 0xFFFE), false},
      {"4444, full alpha", packed(vk::Format::eB4G4R4A4UnormPack16, 0x000F, 0x123F), true},
      {"4444, alpha 14 in level 1", packed(vk::Format::eB4G4R4A4UnormPack16, 0xFFFF, 0xFFFE), false},
      {"alpha not read", eight_bit(0, 0xFF, vk::Format::eA2B10G10R10UnormPack32), false},
  };
  // Both packed formats with alpha keep it in the lowest bits: one bit for 5551, so 0xFFFE is
  // clear, and four for 4444, so 0x123F is full and 0xFFFE holds 14. The other bits vary between
  // cases to show that color does not count.
  for (const auto& c : cases) {
    GpuImage image(*context);
    std::unique_ptr<GpuBuffer> staging;
    // Staging alone settles the flag, so no image has to be uploaded. Each case gets a fresh
    // image, and no earlier result carries over.
    image.stage_texels(staging, c.texture);
    EXPECT_EQ(image.opaque, c.opaque) << c.what;
  }
  std::unique_ptr<GpuImage> white;
  make_default_gpu_image(white, *context, *samplers);
  EXPECT_TRUE(white->opaque) << "the fallback image stands in for empty slots of opaque sets";
}

TEST_F(GpuImageTest, EmptyImageAndDefaultImage) {
  { GpuImage empty(*context); }
  std::unique_ptr<GpuImage> white;
  make_default_gpu_image(white, *context, *samplers);
  // Comparing whole vectors also fixes the size: four bytes mean level 0 is a single white texel.
  EXPECT_EQ(read_levels(*white)[0], (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(GpuImageHelpers, SamplerFlagsAndBarriers) {
  vk::SamplerCreateInfo info;
  // Set beforehand because the flags must leave magnification alone; it is checked again after
  // both calls.
  info.magFilter = vk::Filter::eLinear;
  apply_texture_flags_to_sampler(info, (1 << 1) | (1 << 6) | (1 << 7));
  EXPECT_EQ(info.minFilter, vk::Filter::eLinear);
  EXPECT_EQ(info.addressModeU, vk::SamplerAddressMode::eClampToEdge);
  EXPECT_EQ(info.addressModeV, vk::SamplerAddressMode::eClampToEdge);
  // Run on the same structure, so clear bits must actively restore nearest filtering and repeat
  // addressing and not just leave the earlier values in place.
  apply_texture_flags_to_sampler(info, 0);
  EXPECT_EQ(info.minFilter, vk::Filter::eNearest);
  EXPECT_EQ(info.addressModeU, vk::SamplerAddressMode::eRepeat);
  EXPECT_EQ(info.addressModeV, vk::SamplerAddressMode::eRepeat);
  EXPECT_EQ(info.magFilter, vk::Filter::eLinear);

  const vk::Image handle(reinterpret_cast<VkImage>(uintptr_t{0x20}));
  const auto to_dst = make_image_transition_barrier(handle, 3, 1, vk::ImageLayout::eUndefined,
                                                    vk::ImageLayout::eTransferDstOptimal);
  EXPECT_EQ(to_dst.dstStageMask, vk::PipelineStageFlagBits2::eTransfer);
  EXPECT_EQ(to_dst.subresourceRange.levelCount, 3u);
  const auto to_read = make_image_transition_barrier(handle, 3, 1, vk::ImageLayout::eTransferDstOptimal,
                                                     vk::ImageLayout::eShaderReadOnlyOptimal);
  EXPECT_EQ(to_read.dstStageMask, vk::PipelineStageFlagBits2::eFragmentShader);
  try {
    // The way back from shader reading to transfer is not among the supported pairs, so it has to
    // throw and not return a barrier.
    make_image_transition_barrier(handle, 1, 1, vk::ImageLayout::eShaderReadOnlyOptimal,
                                  vk::ImageLayout::eTransferDstOptimal);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Unsupported image memory layout transition");
  }
}

// The program reuses memory only after the host has waited for the work that read it, and the
// validation layer counts every such wait; a new image's first transition also waits on the queue
// for the work before it, so even memory still being read when it becomes an image is no hazard.
// Here an image takes the bytes another image bound to the same memory is being copied from, with
// no wait between the two submissions.
TEST_F(GpuImageTest, AFreshImageIsWrittenAfterEarlierReadsOfItsMemoryOnTheQueue) {
  const vk::Device device = context->device;
  const vk::ImageCreateInfo info = test::rgba8_image_info(
      16, 16, vk::ImageUsageFlagBits::eTransferSrc | vk::ImageUsageFlagBits::eTransferDst);
  const vk::Image earlier = device.createImage(info);
  const vk::Image fresh = device.createImage(info);
  // Both images have identical creation parameters, for which Vulkan promises identical memory
  // requirements, so one query serves for both.
  const vk::MemoryRequirements needs = device.getImageMemoryRequirements(fresh);
  // The lowest set bit names the first memory type allowed: bits 0110 give type 1. Any allowed
  // type will do, since the host never maps this memory.
  const vk::DeviceMemory memory = device.allocateMemory(vk::MemoryAllocateInfo{
      .allocationSize = needs.size,
      .memoryTypeIndex = static_cast<std::uint32_t>(std::countr_zero(needs.memoryTypeBits))});
  // Both images are bound at offset 0 and so overlap completely, which creates the conflict under
  // test.
  device.bindImageMemory(earlier, memory, 0);
  device.bindImageMemory(fresh, memory, 0);
  const auto host_buffer = [this](vk::BufferUsageFlags usage) {
    return GpuBuffer(*context, 16 * 16 * 4, usage,
                     vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent,
                     k_allocation_mapped | k_allocation_host_access_random);
  };
  GpuBuffer readback = host_buffer(vk::BufferUsageFlagBits::eTransferDst);
  // Its contents are never set or compared. Only the order of the accesses matters here.
  GpuBuffer texels = host_buffer(vk::BufferUsageFlagBits::eTransferSrc);
  vk::BufferImageCopy region;
  make_image_copy_region(1, region, 0, 16, 16, 0);
  // Command buffers and fences are kept until the device is idle, because neither may be destroyed
  // while its submission is pending.
  std::vector<std::pair<vk::CommandBuffer, vk::Fence>> submitted;
  const auto submit = [&](const auto& record) {
    const vk::CommandBuffer cb = begin_single_time_commands(context->command_pool, device);
    record(cb);
    // Submits and returns with a fence, without waiting on it, so the second submission can follow
    // while the first is still running.
    submitted.emplace_back(cb, submit_commands_fenced(device, *context->graphics_queue, cb));
  };
  submit([&](vk::CommandBuffer cb) {
    // Starting from an undefined layout leaves the image's texels undefined, which is fine because
    // the read-back is never examined.
    record_color_layout_change(cb, earlier, vk::ImageLayout::eUndefined, vk::ImageLayout::eTransferSrcOptimal,
                               vk::PipelineStageFlagBits2::eNone, vk::AccessFlagBits2::eNone,
                               vk::PipelineStageFlagBits2::eCopy, vk::AccessFlagBits2::eTransferRead);
    record_fresh_buffer_barrier(cb, readback.buffer);
    cb.copyImageToBuffer(earlier, vk::ImageLayout::eTransferSrcOptimal, readback.buffer, region);
  });
  submit([&](vk::CommandBuffer cb) {
    // The transition under test: its barrier has to make the first write wait for the copy
    // submitted before it, with no help from the host.
    record_image_transition(fresh, 1, 1, cb, vk::ImageLayout::eUndefined,
                            vk::ImageLayout::eTransferDstOptimal);
    cb.copyBufferToImage(texels.buffer, fresh, vk::ImageLayout::eTransferDstOptimal, region);
  });
  // Waiting comes first for two reasons: the error count is then read after both submissions have
  // finished, and everything destroyed below is out of use.
  context->wait_idle();
  EXPECT_EQ(validation_error_count(), errors_before)
      << "the fresh image's first write was taken for a hazard";
  for (const auto& [cb, fence] : submitted) {
    device.destroyFence(fence);
    device.freeCommandBuffers(context->command_pool, cb);
  }
  // Both images go before the memory they are bound to.
  device.destroyImage(earlier);
  device.destroyImage(fresh);
  device.freeMemory(memory);
}

TEST_F(GpuImageTest, QueueFamilyHandOverBarriers) {
  // No image is created on the device. The calls below only fill in barrier structures.
  GpuImage image(*context);
  // Set by hand so that the level count in the last check has something other than 1 to show.
  image.mip_levels = 2;
  vk::ImageMemoryBarrier2 barrier;
  // With true, families 0 and 1 are dropped and the barrier is an ordinary transition that names
  // the shader read it protects.
  image.barrier_to_shader_read(barrier, true, 0, 1);
  EXPECT_EQ(barrier.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
  EXPECT_EQ(barrier.dstAccessMask, vk::AccessFlagBits2::eShaderSampledRead);
  // With false, the barrier releases the image from family 1 to family 0. Its destination stage is
  // none, because the receiving queue does its waiting in its own acquire barrier.
  image.barrier_to_shader_read(barrier, false, 1, 0);
  EXPECT_EQ(barrier.srcQueueFamilyIndex, 1u);
  EXPECT_EQ(barrier.dstQueueFamilyIndex, 0u);
  EXPECT_EQ(barrier.dstStageMask, vk::PipelineStageFlagBits2::eNone);
  // With equal families nothing is handed over, and the image is expected to be in the shader-read
  // layout already.
  image.barrier_acquire_shader_read(barrier, 0, 0);
  EXPECT_EQ(barrier.oldLayout, vk::ImageLayout::eShaderReadOnlyOptimal);
  // An acquire must name the same layout change as its release, so the old layout is still the
  // transfer destination.
  image.barrier_acquire_shader_read(barrier, 1, 0);
  EXPECT_EQ(barrier.oldLayout, vk::ImageLayout::eTransferDstOptimal);
  image.barrier_to_transfer_dst(barrier);
  EXPECT_EQ(barrier.newLayout, vk::ImageLayout::eTransferDstOptimal);
  EXPECT_EQ(barrier.subresourceRange.levelCount, 2u);
}

} // namespace
} // namespace tvl
