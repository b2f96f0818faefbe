// Writers of small Neovista sound bank (.bnk) and music stream (.str) files, for tests and
// benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::test {

struct BankSound {
  std::vector<std::int16_t> samples;
  std::uint16_t pan = 0x7F7F;
  std::uint16_t sample_rate = 31250;
  std::uint16_t subwoofer_only = 0;
  // Loop start and end as sample indices; none when empty.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> loop;
};

struct BankImage {
  std::string bytes;
  // Where each sound's 24-byte header lies, to damage it in a test.
  std::vector<std::size_t> header_offsets;
};

// magic "ASND", "AMAN" or "AENG"; a non-empty parameter block is padded to 512 bytes and ends the
// file. The data size field is the file size - 16 plus size_delta.
BankImage write_bank(std::string_view magic, const std::vector<BankSound>& sounds,
                     const std::vector<std::uint8_t>& parameters = {}, std::int64_t size_delta = 0);

// An engine bank's 400 parameter bytes whose first four floats are the given layer values.
std::vector<std::uint8_t> engine_parameters(const std::array<float, 4>& layers, std::uint32_t fill = 0);

// count sounds of a few samples each, sound j holding the value base + j.
std::vector<BankSound> numbered_sounds(std::size_t count, std::int16_t base);

using StreamFrame = std::array<std::int16_t, 5>;

// A stream of frames; the data size is frames x 12 plus size_delta.
std::string write_stream(const std::vector<StreamFrame>& frames, std::int64_t size_delta = 0,
                         std::string_view magic = "STRM", std::uint32_t word8 = 54,
                         std::uint32_t word12 = 82);

// Frame n holds n + 1 .. n + 5 in its five channels.
std::vector<StreamFrame> counting_frames(std::size_t count);

void poke_u32(std::string& bytes, std::size_t offset, std::uint32_t value);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Writes the full set load_all reads into folder/AUDIO: "common" with common_count sounds, the
// language banks with 35 sounds each (a language's samples start at 1000 x (language + 1)),
// engine1..7 with four sounds and drone1..3 with two.
void write_bank_set(const std::filesystem::path& folder, std::size_t common_count = 80);

} // namespace tvl::test
