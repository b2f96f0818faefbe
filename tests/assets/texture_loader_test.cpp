// textures.rom and the texture index: descriptors, levels, on-demand decoding and bad files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "asset_test_fixture.hpp"
#include "assets/object_loader.hpp"

namespace tvl {
namespace {

using test::RomGroup;
using test::RomTexture;

// Checks the texture index and the texel decoder against small asset groups written to a test
// folder, and the aspect, level and reference helpers on plain values. A test fills a RomGroup,
// writes it out and has an ObjectLoader read the index, which fills the descriptors without
// decoding texels. Those come from textures.rom when a texture is asked for, so a bad record can
// fail at either stage, and the tests fix which. Damage is done in the group before writing or by
// patching the written files.
RomTexture intensity_texture(std::string name, std::uint16_t w, std::uint16_t h, std::uint8_t small = 0,
                             std::uint8_t large = 0) {
  RomTexture t;
  t.name = std::move(name);
  t.width = w;
  t.height = h;
  t.small_lod = small;
  t.large_lod = large;
  t.format = 3;
  // The value 16 * i + k, cut to a byte, shows which level and place a texel came from. A 4x4
  // texture with lods 1 to 2 gets 0..15 for its large level, then 16..19 for the 2x2 one.
  for (int i = 0; i <= large - small; ++i)
    for (int k = 0; k < (w >> i) * (h >> i); ++k) t.texels.push_back(std::uint8_t(16 * i + k));
  return t;
}

class TextureLoaderTest : public test::AssetFolderTest {
protected:
  // The loader is numbered 3, so the tests expect handles made with 3. A second call replaces the
  // loader, and references or texture pointers taken from the earlier one must not be used after
  // it.
  ObjectLoader& load(std::string_view directory, RomGroup& g) {
    write(directory, g);
    loader_ = std::make_unique<ObjectLoader>(3, directory);
    loader_->read_index();
    return *loader_;
  }
  std::unique_ptr<ObjectLoader> loader_;
};

TEST(TextureAspectTest, FollowsTheAspectTable) {
  struct Case {
    std::uint16_t w, h;
    std::uint8_t mode, aspect;
    float s, t;
  };
  // The longer side is scaled by 1/256 and the shorter one by its share: 64x16 is 4:1, so t is
  // 4/256 = 1/64. Ratios need not be exact, as 256x100 counts as 2:1 in mode 1.
  const Case cases[] = {
      {64, 64, 1, 3, 1 / 256.f, 1 / 256.f},   {128, 64, 1, 2, 1 / 256.f, 1 / 128.f},
      {256, 100, 1, 2, 1 / 256.f, 1 / 128.f}, {64, 16, 2, 1, 1 / 256.f, 1 / 64.f},
      {64, 8, 1, 0, 1 / 256.f, 1 / 32.f},     {8, 16, 1, 4, 1 / 128.f, 1 / 256.f},
      {8, 32, 2, 5, 1 / 64.f, 1 / 256.f},     {8, 64, 1, 6, 1 / 32.f, 1 / 256.f},
      {640, 480, 2, 3, 1 / 256.f, 1 / 256.f},
  };
  for (const Case& c : cases) {
    const TextureAspectInfo a = texture_aspect(c.w, c.h, c.mode);
    EXPECT_EQ(a.aspect, c.aspect) << c.w << "x" << c.h;
    EXPECT_EQ(a.s_scale, c.s);
    EXPECT_EQ(a.t_scale, c.t);
  }
  const std::pair<std::uint16_t, std::uint16_t> bad[] = {{640, 480}, {320, 240}, {16, 0}, {0, 16}, {48, 16}};
  for (auto [w, h] : bad) {
    try {
      texture_aspect(w, h, 1);
      ADD_FAILURE() << w << "x" << h << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(),
                   "Incompatible width and height when attempting to determine texture aspect ratio");
    }
  }
  EXPECT_THROW(texture_aspect(320, 240, 2), std::invalid_argument);
}

TEST(TextureLevelRunsTest, SizesAndPlacesEveryLevel) {
  TextureDescriptor d;
  d.width = 16;
  d.height = 8;
  d.format = 10;
  d.small_lod = 4;
  d.large_lod = 7;
  d.texel_offset = 100;
  const std::vector<TextureLevelRun> runs = d.level_runs();
  ASSERT_EQ(runs.size(), 4u);
  // At two bytes a texel the levels take 16*8*2 = 256, then 64, 16 and 4 bytes. Each run starts
  // where the one before ends, 100 + 256 = 356 and so on, with the largest level, lod 7, first.
  const std::int64_t offsets[] = {100, 356, 420, 436};
  const std::uint64_t sizes[] = {256, 64, 16, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i].lod, 7 - i);
    EXPECT_EQ(runs[i].width, 16 >> i);
    EXPECT_EQ(runs[i].height, 8 >> i);
    EXPECT_EQ(runs[i].offset, offsets[i]);
    EXPECT_EQ(runs[i].size, sizes[i]);
  }
  d.large_lod = 3;
  EXPECT_TRUE(d.level_runs().empty());
}

TEST(TextureRefTest, TakesSizeAndScalesOfTheTexture) {
  DecodedTexture t;
  t.width = 64;
  t.height = 8;
  t.s_scale = 1 / 256.f;
  t.t_scale = 1 / 32.f;
  TextureRef r(make_asset_handle(2, 5), t);
  EXPECT_EQ(r.handle, make_asset_handle(2, 5));
  EXPECT_EQ(r.width, 64.f);
  EXPECT_EQ(r.height, 8.f);
  EXPECT_EQ(r.s_scale, 1 / 256.f);
  EXPECT_EQ(r.t_scale, 1 / 32.f);
  r.reset();
  EXPECT_EQ(r.handle, 0u);
  EXPECT_EQ(r.width, 0.f);
  EXPECT_EQ(r.t_scale, 0.f);
}

TEST_F(TextureLoaderTest, IndexesNamesAndDescriptors) {
  RomGroup g;
  g.mode = 1;
  // ROAD fills slots 0 and 2, and a lookup by name has to give the first. The 8x8 one takes 64
  // bytes, which puts SKY's texel offset at 64.
  g.textures = {intensity_texture("ROAD", 8, 8), intensity_texture("SKY", 16, 8),
                intensity_texture("ROAD", 4, 4)};
  g.textures[1].sampler_flags = 0xC2;
  g.textures[1].chroma_key = 0x00123456;
  g.textures[1].byte3 = 7;
  g.textures[1].ncc[5] = 0xAB;
  ObjectLoader& l = load("GRP", g);
  TextureLoader& t = l.texture_loader();
  ASSERT_EQ(t.texture_count(), 3);
  EXPECT_EQ(t.mode(), 1);
  EXPECT_EQ(t.find_texture_index("ROAD"), 0);
  EXPECT_EQ(t.find_texture_index("SKY"), 1);
  EXPECT_FALSE(t.has_texture("road"));
  const TextureDescriptor& d = t.texture_descriptor_at(1);
  EXPECT_EQ(d.handle, make_asset_handle(3, 1));
  EXPECT_EQ(d.name, "SKY");
  EXPECT_EQ(d.width, 16);
  EXPECT_EQ(d.height, 8);
  EXPECT_EQ(d.aspect, 2);
  EXPECT_EQ(d.s_scale, 1 / 256.f);
  EXPECT_EQ(d.t_scale, 1 / 128.f);
  EXPECT_EQ(d.format, 3);
  EXPECT_EQ(d.byte3, 7);
  EXPECT_EQ(d.sampler_flags, 0xC2);
  EXPECT_EQ(d.chroma_key, 0x00123456);
  EXPECT_EQ(d.texel_offset, 64);
  EXPECT_EQ(d.ncc[5], 0xAB);
  EXPECT_EQ(d.mode, 1);
  EXPECT_FALSE(t.is_loaded(1));
}

TEST_F(TextureLoaderTest, ReadsDecodesAndUnloadsOnDemand) {
  RomGroup g;
  g.mode = 1;
  g.textures = {intensity_texture("A", 4, 4, 1, 2), intensity_texture("B", 2, 2)};
  g.textures[1].gap_before = 5;
  ObjectLoader& l = load("GRP", g);
  TextureLoader& t = l.texture_loader();

  DecodedTexture* a = t.get_texture_by_name("A");
  ASSERT_TRUE(t.is_loaded(0));
  EXPECT_EQ(a->handle, make_asset_handle(3, 0));
  EXPECT_EQ(a->directory, &t.directory());
  EXPECT_EQ(a->vk_format, 37);
  EXPECT_EQ(a->bytes_per_texel, 4);
  // Levels of 4x4 and 2x2 give 20 texels, each widened from one byte to four, so the second level
  // starts at 16 * 4 = 64.
  ASSERT_EQ(a->texels.size(), (16u + 4u) * 4u);
  EXPECT_EQ(a->levels[0].lod, 2);
  EXPECT_EQ(a->levels[0].byte_offset, 0u);
  EXPECT_EQ(a->levels[0].width, 4);
  EXPECT_EQ(a->levels[1].lod, 1);
  EXPECT_EQ(a->levels[1].byte_offset, 64u);
  EXPECT_EQ(a->levels[1].width, 2);
  EXPECT_EQ(a->levels[1].height, 2);
  EXPECT_EQ(a->levels[2].width, 0);
  // Texel 5 of level 0 is intensity 5; texel 1 of level 1 is 16 + 1.
  EXPECT_EQ(a->texels[5 * 4], 5);
  EXPECT_EQ(a->texels[5 * 4 + 3], 255);
  EXPECT_EQ(a->texels[64 + 4], 17);

  // B has to be decoded before the file is removed, so that unload_all_textures has a loaded slot
  // to clear.
  DecodedTexture* b = t.get_texture(1);
  ASSERT_EQ(b->texels.size(), 16u);
  EXPECT_EQ(b->texels[4 * 3], 3);

  // Loaded textures come back without touching the file.
  std::filesystem::remove(folder("GRP") / "textures.rom");
  EXPECT_EQ(t.get_texture(0), a);

  t.unload_texture(-1);
  t.unload_texture(2);
  EXPECT_TRUE(t.is_loaded(0));
  t.unload_texture(0);
  EXPECT_FALSE(t.is_loaded(0));
  // The pointer from get_texture outlives the unload, but its texels are emptied while the name
  // stays. Code that keeps such a pointer must load the texture again before using the texels.
  EXPECT_TRUE(a->texels.empty());
  EXPECT_EQ(a->name, "A");
  t.unload_texture(0);
  t.unload_all_textures();
  EXPECT_FALSE(t.is_loaded(1));
  EXPECT_THROW(t.get_texture(0), std::runtime_error);
  EXPECT_FALSE(t.is_loaded(0));
}

TEST_F(TextureLoaderTest, ReadsSixteenBitTexelsInEachGamesByteOrder) {
  for (std::uint8_t mode : {1, 2}) {
    RomGroup g;
    g.mode = mode;
    RomTexture t = intensity_texture("C", 1, 1);
    t.format = 10;
    t.texels = {0xF8, 0x00};
    g.textures = {t};
    DecodedTexture* d = load("GRP", g).texture_loader().get_texture(0);
    // Mode 1 reads F8 00 as 0xF800, whose five red bits are full and give 255. Mode 2 reads
    // 0x00F8: red 0, green 7 and blue 24 come out as 0, 29 and 198.
    const std::vector<std::uint8_t> want =
        mode == 1 ? std::vector<std::uint8_t>{255, 1, 0, 255} : std::vector<std::uint8_t>{0, 29, 198, 255};
    EXPECT_EQ(d->texels, want) << int(mode);
  }
}

TEST_F(TextureLoaderTest, NewerGameDropsTheSubTexelLevelOfThinTextures) {
  for (std::uint8_t mode : {1, 2}) {
    RomGroup g;
    g.mode = mode;
    g.textures = {intensity_texture("WIDE", 256, 32, 0, 6), intensity_texture("TALL", 32, 256, 0, 6),
                  intensity_texture("MID", 128, 16, 2, 7)};
    ObjectLoader& l = load("GRP", g);
    // Halving 256x32 reaches 8x1 at the sixth level, and the seventh would be 4 wide and 32 >> 6 =
    // 0 high. Mode 1 still counts that level and mode 2 leaves it out. MID starts with six levels,
    // lods 2 to 7, and loses its 4x0 one likewise.
    const int levels = mode == 2 ? 6 : 7;
    EXPECT_EQ(l.texture_loader().texture_descriptor_at(0).level_count(), levels);
    EXPECT_EQ(l.texture_loader().texture_descriptor_at(1).level_count(), levels);
    EXPECT_EQ(l.texture_loader().texture_descriptor_at(2).level_count(), levels - 1);
    DecodedTexture* d = l.texture_loader().get_texture(0);
    EXPECT_EQ(d->large_lod, mode == 2 ? 5 : 6);
    EXPECT_EQ(d->levels[5].width, 8);
    EXPECT_EQ(d->levels[5].height, 1);
  }
}

TEST_F(TextureLoaderTest, RefusesRecordsWhoseLevelsDoNotFitTheLevelTable) {
  struct Case {
    std::uint8_t small, large;
  };
  // The level count is large - small + 1. 0..7 makes eight, one more than the 0..6 that loads in
  // the test above, while 3..1, 2..1 and 8..0 give -1, 0 and -7.
  for (Case c : {Case{0, 7}, Case{3, 1}, Case{2, 1}, Case{8, 0}}) {
    RomGroup g;
    g.textures = {intensity_texture("OK", 8, 8), intensity_texture("BAD", 8, 8)};
    g.textures[1].small_lod = c.small;
    g.textures[1].large_lod = c.large;
    write("GRP", g);
    ObjectLoader l(0, "GRP");
    try {
      l.read_index();
      ADD_FAILURE() << int(c.small) << ".." << int(c.large) << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("invalid level range"), std::string::npos) << e.what();
    }
  }
}

TEST_F(TextureLoaderTest, BadAspectFailsTheIndexRead) {
  RomGroup g;
  g.textures = {intensity_texture("BAD", 320, 240)};
  write("GRP", g);
  ObjectLoader l(0, "GRP");
  EXPECT_THROW(l.read_index(), std::invalid_argument);
}

TEST_F(TextureLoaderTest, MissingNameGivesTheLoaderError) {
  RomGroup g;
  g.textures = {intensity_texture("A", 4, 4)};
  ObjectLoader& l = load("GRP", g);
  // The message carries the first 15 characters of the name asked for, so this one is cut short.
  test::expect_runtime_error([&] { l.texture_loader().get_texture_by_name("NOT_THERE_AT_ALL_LONG"); },
                             "Unable to find texture \"NOT_THERE_AT_AL\" in loader \"GRP\"");
}

TEST_F(TextureLoaderTest, DamagedTexturesRomFailsWithoutMarkingTheSlot) {
  RomGroup g;
  g.textures = {intensity_texture("A", 8, 8), intensity_texture("B", 8, 8), intensity_texture("C", 8, 8)};
  g.textures[2].format = 8;
  g.textures[2].texels.resize(128);
  ObjectLoader& l = load("GRP", g);
  TextureLoader& t = l.texture_loader();
  const std::filesystem::path rom = folder("GRP") / "textures.rom";
  std::vector<std::uint8_t> bytes = test::read_file(rom);

  test::expect_runtime_error([&] { t.get_texture(2); }, "Unsupported texture format: 0x08");
  EXPECT_FALSE(t.is_loaded(2));

  // A hundred bytes hold all of A, at 0..63, but just 36 of B's 64.
  bytes.resize(100);
  test::write_file(rom, bytes);
  EXPECT_NO_THROW(t.get_texture(0));
  // A texture past the end of the file is a short read: the standard stream failure, however the
  // file is read (a movie's pictures are decoded on their own thread), and the file is kept for
  // the shell to name to the player.
  const std::pair<const char*, std::function<void()>> reads[] = {
      {"get_texture", [&] { t.get_texture(1); }},
      {"decode_texture", [&] { t.decode_texture(1); }},
      {"read_all_textures", [&] { t.read_all_textures(); }},
  };
  for (const auto& [what, read] : reads) {
    SCOPED_TRACE(what);
    // Takes away what an earlier read left, so the message found after the throw is this read's
    // own.
    store_.take_missing_file_message();
    EXPECT_THROW(read(), std::ios_base::failure);
    EXPECT_NE(store_.take_missing_file_message().find("\"GRP/textures.rom\""), std::string::npos);
  }
  EXPECT_FALSE(t.is_loaded(1));
  EXPECT_EQ(t.decoded_texture_at(1).name, "B");

  std::filesystem::remove(rom);
  EXPECT_THROW(t.get_texture(1), std::ios_base::failure);
  EXPECT_THROW(t.read_all_textures(), std::ios_base::failure);
  EXPECT_THROW(t.get_texture(3), std::runtime_error);
  EXPECT_THROW(t.get_texture(-1), std::runtime_error);
}

TEST_F(TextureLoaderTest, OffsetsOutsideTheFileAreRefused) {
  // The file is 192 bytes long and B needs 64. Offset 190 starts inside it but would end at 254,
  // and 0x7FFFFFFF + 64 no longer fits in a signed 32-bit value.
  for (std::int32_t offset : {-1, -100000, 190, 1 << 30, 0x7FFFFFFF}) {
    RomGroup g;
    g.textures = {intensity_texture("A", 8, 8), intensity_texture("B", 8, 8), intensity_texture("C", 8, 8)};
    test::build_textures_rom(g);
    write("GRP", g);
    std::vector<std::uint8_t> obj = test::read_file(folder("GRP") / "objects.rom");
    std::memcpy(obj.data() + test::texture_record_offset(g, 1) + 8, &offset, 4);
    test::write_file(folder("GRP") / "objects.rom", obj);
    ObjectLoader l(0, "GRP");
    // A bad offset does not stop the index read. It is caught when B itself is read, so C, whose
    // record is intact, still loads.
    l.read_index();
    EXPECT_THROW(l.texture_loader().get_texture(1), std::runtime_error) << offset;
    EXPECT_NO_THROW(l.texture_loader().get_texture(2));
  }
}

TEST_F(TextureLoaderTest, HugeRecordedSizesFailBeforeAllocating) {
  RomGroup g;
  g.textures = {intensity_texture("A", 8, 8)};
  write("GRP", g);
  std::vector<std::uint8_t> obj = test::read_file(folder("GRP") / "objects.rom");
  // 32768 x 32768 x 2 bytes in 7 levels.
  const std::size_t name = obj.size() - 20;
  // The last 20 bytes hold 16 for the name, then width and height in two bytes each, low byte
  // first: 00 80 reads as 0x8000 = 32768.
  obj[name + 16] = 0x00, obj[name + 17] = 0x80, obj[name + 18] = 0x00, obj[name + 19] = 0x80;
  obj[test::texture_record_offset(g, 0) + 1] = 6;
  obj[test::texture_record_offset(g, 0) + 2] = 13;
  test::write_file(folder("GRP") / "objects.rom", obj);
  ObjectLoader l(0, "GRP");
  l.read_index();
  EXPECT_EQ(l.texture_loader().texture_descriptor_at(0).width, 32768);
  // The first level alone would take 2^31 bytes. std::bad_alloc is not a std::runtime_error, so a
  // failed attempt to allocate that much would not pass here.
  EXPECT_THROW(l.texture_loader().get_texture(0), std::runtime_error);
}

} // namespace
} // namespace tvl
