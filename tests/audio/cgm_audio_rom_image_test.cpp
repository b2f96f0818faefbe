// Cragmoor's audio-ROM image: file interleave, size and presence errors, parameter records,
// float tables and the DSP float conversion.
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "audio/cgm/audio_rom_image.hpp"

#include "support/cgm_audio_rom_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using tvl::cgm::AudioRomImage;
using tvl::test::CgmAudioRomWriter;

// Gives each test its own temporary asset folder. The writer, the image and the path helpers go
// through the same AssetStore, so a file changed here is the one the next AudioRomImage reads.
class CgmRomFiles : public testing::Test {
protected:
  CgmRomFiles() : config(dir / "tarnvale.toml", false), assets(&config) {
    config.set_asset_folder(dir / "assets");
  }

  std::filesystem::path path(const char* name) {
    std::filesystem::path p;
    assets.asset_path(p, name, 1);
    return p;
  }
  // Opening for both reading and writing keeps the rest of the file, where output mode alone would
  // truncate it. The file must already exist, because this mode does not create one.
  void patch(const char* name, std::streamoff at, const std::vector<char>& bytes) {
    std::fstream f(path(name), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A negative count cuts bytes off the end, a positive one appends zero bytes. The sum is taken
  // signed and must not drop below zero, or the cast turns it into a huge size.
  void resize(const char* name, int by) {
    const auto p = path(name);
    std::filesystem::resize_file(
        p, static_cast<std::uintmax_t>(static_cast<std::intmax_t>(std::filesystem::file_size(p)) + by));
  }

  // Declaration order is initialisation order: config takes its path from dir, and assets takes
  // the address of config. On destruction the folder goes last.
  tvl::test::TempDir dir{"cgm-rom"};
  tvl::Config config;
  tvl::AssetStore assets;
};

// The top byte is a signed exponent, bit 23 the sign, and the rest a fraction that is added to 1,
// or to -2 when the sign is set. So 0x00C00000 has exponent 0 and fraction 0.5, giving -1.5, and
// 0x02600000 gives 1.75 x 4 = 7. Exponent -128 stands for zero.
TEST(CgmDspFloat, ConvertsTheChipFormat) {
  const std::pair<std::uint32_t, float> cases[] = {
      {0x00000000, 1.0f}, {0x00800000, -2.0f},  {0x80000000, 0.0f},
      {0x01400000, 3.0f}, {0xFF000000, 0.5f},   {0x00C00000, -1.5f},
      {0x02600000, 7.0f}, {0xFFC00000, -0.75f}, {0x7F000000, std::ldexp(1.0f, 127)},
  };
  for (auto [word, value] : cases) EXPECT_EQ(tvl::cgm::dsp_float_to_float(word), value) << std::hex << word;
  // e = -127 lands below the normal range: 1.5 x 2^-127 is the subnormal 0x600000, and a fraction
  // ending in two set bits rounds up.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(tvl::cgm::dsp_float_to_float(0x81400000)), 0x00600000u);
  // The significand 0x800003 is halved to fit the subnormal range; 0x400001.5 is a tie and goes to
  // the even 0x400002.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(tvl::cgm::dsp_float_to_float(0x81000003)), 0x00400002u);
  // -2 x 2^-127 is the smallest normal negative.
  EXPECT_EQ(tvl::cgm::dsp_float_to_float(0x81800000), -std::ldexp(1.0f, -126));
  // The test writer's inverse round-trips.
  for (float v : {1.0f, -1.0f, 0.3f, -0.3f, 1e-20f, -123456.0f, 2.0f, -2.0f})
    EXPECT_EQ(tvl::cgm::dsp_float_to_float(tvl::test::float_to_dsp(v)), v) << v;
}

// In pair 1 audio.u62 supplies the low half of each word and audio.u61 the high half, so the
// patched bytes read 0x1234 and 0x5678.
TEST_F(CgmRomFiles, InterleavesBothPairsLittleEndian) {
  CgmAudioRomWriter writer;
  writer.at(0xE00000) = 0xCAFEF00D;
  writer.write_files(assets);
  patch("audio.u62", 0, {0x34, 0x12});
  patch("audio.u61", 0, {0x78, 0x56});
  AudioRomImage image(assets);
  EXPECT_EQ(image.word(0xD00000), 0x56781234u);
  EXPECT_EQ(image.word(0xE00000), 0xCAFEF00Du) << "pair 2 follows pair 1's words";
  EXPECT_EQ(image.size(), AudioRomImage::required_words);
  EXPECT_EQ(image.word(0xCFFFFF), 0u) << "below the image";
  EXPECT_EQ(image.word(0xF00000), 0u) << "beyond the image";

  // A pair stops at its shorter file (an odd byte counts for nothing), so pair 2 moves down two
  // words; two more words of pair 2 keep the image full.
  resize("audio.u61", -3);
  // Three bytes shorter, audio.u61 holds 1048574 whole 16-bit halves instead of 1048576, which
  // puts pair 2 at 0xDFFFFE.
  for (const char* name : {"audio.u53", "audio.u49"}) resize(name, 4);
  AudioRomImage shifted(assets);
  EXPECT_EQ(shifted.size(), AudioRomImage::required_words);
  EXPECT_EQ(shifted.word(0xDFFFFE), 0xCAFEF00Du);
}

TEST_F(CgmRomFiles, MissingAndShortFilesSayWhich) {
  // Builds an image just for its error text. Only std::runtime_error is turned into a string;
  // another exception type would escape and fail the test.
  auto message = [&] {
    try {
      AudioRomImage image(assets);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // No file has been written yet, so this also fixes which missing file is named first.
  EXPECT_EQ(message(), "Missing Audio ROM file: audio.u62");
  CgmAudioRomWriter writer;
  writer.write_files(assets);
  std::filesystem::remove(path("audio.u49"));
  EXPECT_EQ(message(), "Missing Audio ROM file: audio.u49");

  // A high file one word shorter than its partner ends the pair there: the image is short.
  writer.write_files(assets);
  // Two bytes are one 16-bit half, hence exactly one word fewer than required.
  resize("audio.u49", -2);
  EXPECT_EQ(message(), "Audio ROM image is too short: 2084405 words read, the sound board needs 2084406");

  // A file larger than its chip is refused before it is read.
  writer.write_files(assets);
  // A single extra byte is enough to be refused, although it would not complete another word.
  std::filesystem::resize_file(path("audio.u53"), AudioRomImage::rom_file_bytes + 1);
  EXPECT_EQ(message(), "Audio ROM file is larger than expected: audio.u53 (2097153 bytes, at most 2097152)");
}

TEST(CgmRomImage, RecordsAndTablesReadBack) {
  CgmAudioRomWriter writer;
  const std::uint32_t samples = writer.add_samples16({1, -2, 3});
  writer.set_record(7, {.format = 3,
                        .pitch_factor = 0.75f,
                        .sample_base = samples,
                        .end = 3,
                        .near_radius = 40.0f,
                        .loop_start = 1,
                        .loop_end = 2,
                        .base_note = 48,
                        .attack = 0.25f,
                        .decay = 0.125f,
                        .sustain = 0.5f,
                        .release = -2.0f});
  writer.set_float(AudioRomImage::cent_ratios_address + 456, 9.5f);
  // Record 9 points past the image's end, record 10 below its start.
  writer.at(AudioRomImage::pointer_table + 9) = 0xEFCE30;
  writer.at(AudioRomImage::pointer_table + 10) = 0x100;
  // The capture starts before the image is built, so a warning raised during loading is caught
  // too.
  tvl::test::LogCapture log;
  const AudioRomImage image = writer.image();

  const auto& r = image.record(7);
  EXPECT_EQ(r.format, 3u);
  EXPECT_EQ(r.pitch_factor, 0.75f);
  EXPECT_EQ(r.sample_base, samples);
  EXPECT_EQ(r.end, 3);
  EXPECT_EQ(r.near_radius, 40.0f);
  EXPECT_EQ(r.loop_start, 1);
  EXPECT_EQ(r.loop_end, 2);
  EXPECT_EQ(r.base_note, 48);
  EXPECT_EQ(r.attack, 0.25f);
  EXPECT_EQ(r.decay, 0.125f);
  EXPECT_EQ(r.sustain, 0.5f);
  EXPECT_EQ(r.release, -2.0f);
  // A bad pointer (9, 10) and an index outside the table (-1, 256) both yield the default record.
  for (int outside : {9, 10, -1, 256}) {
    EXPECT_EQ(image.record(outside).format, 0u) << outside;
    EXPECT_EQ(image.record(outside).near_radius, 1.0f) << outside;
    EXPECT_EQ(image.record(outside).release, 1.0f) << outside;
  }
  // One message covers both bad pointers; the out-of-range indices are not counted in it.
  EXPECT_EQ(log.count("2 sound parameter records point outside"), 1u);

  // Apart from cent ratio 456, these are values the writer fills in by itself.
  EXPECT_EQ(image.voice_gains[127], 1.0f);
  EXPECT_EQ(image.level_curve[128], 0.5f);
  EXPECT_EQ(image.semitone_ratios[48], 2.0f);
  EXPECT_EQ(image.cent_ratios[100], 1.0f);
  EXPECT_EQ(image.cent_ratios[456], 9.5f);
  EXPECT_EQ(image.pan_gains[64], 0.5f);
  EXPECT_EQ(image.pan_gains[129], 129.0f / 128.0f) << "the last entry sits just below the end of the image";
}

TEST(CgmRomImage, SampleReadsAreBoundedByTheImage) {
  CgmAudioRomWriter writer;
  const std::uint32_t s16 = writer.add_samples16({0x1234, -2, 300});
  const std::uint32_t s8 = writer.add_samples8({1, -1, 127, -128, 5});
  const AudioRomImage image = writer.image();
  float out[6];
  image.read_samples16(s16, 0, 3, out);
  EXPECT_EQ(out[0], 4660.0f);
  EXPECT_EQ(out[1], -2.0f);
  EXPECT_EQ(out[2], 300.0f);
  // 8-bit samples are scaled by 256 to the 16-bit range, so -128 becomes -32768.
  image.read_samples8(s8, 0, 5, out);
  EXPECT_EQ(out[0], 256.0f);
  EXPECT_EQ(out[1], -256.0f);
  EXPECT_EQ(out[2], 127.0f * 256.0f);
  EXPECT_EQ(out[3], -128.0f * 256.0f);
  EXPECT_EQ(out[4], 5.0f * 256.0f);
  // Data whose span runs off either end of the image reads zeros there.
  const std::uint32_t last = AudioRomImage::base_address + static_cast<std::uint32_t>(image.size()) - 1;
  // Index 0 still lies in the image's last word, so the checks begin at 2. That element held 32512
  // from the previous read, which shows that zeros are really written.
  image.read_samples16(last, 0, 6, out);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[5], 0.0f);
  image.read_samples16(AudioRomImage::base_address, -4, 4, out);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 0.0f);
  // Less the base address this is still an offset of over four billion, more than a signed 32-bit
  // index can hold.
  image.read_samples8(0xFFFFFFF0u, 0, 6, out);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0.0f);
}

} // namespace
