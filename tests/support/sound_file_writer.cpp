// Writers of small Neovista sound bank and music stream files.
#include "support/sound_file_writer.hpp"

#include <bit>
#include <cstring>
#include <fstream>

namespace tvl::test {

namespace {

// Low byte first whatever the host's byte order: 0x1234 is written as 34 12.
void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}

void put_u32(std::string& out, std::uint32_t v) {
  put_u16(out, std::uint16_t(v & 0xFFFF));
  put_u16(out, std::uint16_t(v >> 16));
}

// The order matters: write_bank_set derives a language's sample values from its index here, so
// "german" at index 2 starts at 3000.
constexpr std::string_view language_names[] = {"english", "french",   "german",
                                               "italian", "japanese", "spanish"};

} // namespace

// Overwrites in place, low byte first; the string must already reach offset + 4.
void poke_u32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// Lays out a 16-byte head, one offset per sound, the 24-byte headers, the samples and then the
// optional parameter block. Offsets are worked out before anything is written, so the magic must
// be four characters. Two sounds put their headers at 24 and 48 and the first sample at 72.
BankImage write_bank(std::string_view magic, const std::vector<BankSound>& sounds,
                     const std::vector<std::uint8_t>& parameters, std::int64_t size_delta) {
  BankImage image;
  std::string& out = image.bytes;
  const std::size_t n = sounds.size();
  const std::size_t headers_at = 16 + 4 * n;
  std::size_t samples_at = headers_at + 24 * n;
  out.append(magic);
  put_u32(out, 0); // data size, patched below
  put_u32(out, 0);
  put_u32(out, std::uint32_t(n));
  for (std::size_t j = 0; j < n; ++j) put_u32(out, std::uint32_t(headers_at + 24 * j));
  for (const BankSound& s : sounds) {
    image.header_offsets.push_back(out.size());
    // File offsets in bytes, two per sample, with the end one past the last: four samples at 72
    // end at 80, where the next sound starts.
    const auto start = std::uint32_t(samples_at), end = std::uint32_t(samples_at + 2 * s.samples.size());
    put_u16(out, 0);
    put_u16(out, s.pan);
    put_u16(out, s.sample_rate);
    put_u16(out, s.subwoofer_only);
    put_u32(out, start);
    put_u32(out, end);
    // Loop points turn from sample indices into file offsets: a loop from 1 to 3 in a sound at 72
    // gives 74 and 78. Two zeros mean no loop.
    put_u32(out, s.loop ? start + 2 * s.loop->first : 0);
    put_u32(out, s.loop ? start + 2 * s.loop->second : 0);
    samples_at = end;
  }
  // Same order as the headers, whose start offsets assume it.
  for (const BankSound& s : sounds)
    for (std::int16_t v : s.samples) put_u16(out, std::uint16_t(v));
  if (!parameters.empty()) {
    std::string block(512, '\0');
    std::memcpy(block.data(), parameters.data(), std::min<std::size_t>(parameters.size(), 512));
    out += block;
  }
  // Patched last, once the size is known; two sounds of four samples and no parameters make 88
  // bytes and a field of 72. The signed 64-bit sum lets size_delta be negative.
  poke_u32(out, 4, std::uint32_t(std::int64_t(out.size()) - 16 + size_delta));
  return image;
}

// Writes 100 four-byte words; from word 4 on each holds fill plus its index, so a fill of 0x10000
// gives 0x10004 there.
std::vector<std::uint8_t> engine_parameters(const std::array<float, 4>& layers, std::uint32_t fill) {
  std::vector<std::uint8_t> out(400);
  for (std::size_t i = 0; i < 100; ++i) {
    const std::uint32_t v = i < 4 ? std::bit_cast<std::uint32_t>(layers[i]) : fill + std::uint32_t(i);
    std::memcpy(&out[4 * i], &v, 4);
  }
  return out;
}

std::vector<BankSound> numbered_sounds(std::size_t count, std::int16_t base) {
  std::vector<BankSound> sounds(count);
  for (std::size_t j = 0; j < count; ++j) sounds[j].samples.assign(4, std::int16_t(base + j));
  return sounds;
}

std::string write_stream(const std::vector<StreamFrame>& frames, std::int64_t size_delta,
                         std::string_view magic, std::uint32_t word8, std::uint32_t word12) {
  std::string out;
  out.append(magic);
  put_u32(out, std::uint32_t(std::int64_t(frames.size() * 12) + size_delta));
  put_u32(out, word8);
  put_u32(out, word12);
  // The magic and three words take 16 bytes; zeros fill the rest so that the frames start at byte
  // 512.
  out.resize(512, '\0');
  for (const StreamFrame& f : frames) {
    for (std::int16_t v : f) put_u16(out, std::uint16_t(v));
    // Brings the five 16-bit channels to the 12 bytes a frame counts for in the size field.
    put_u16(out, 0x5555); // the skipped word
  }
  return out;
}

std::vector<StreamFrame> counting_frames(std::size_t count) {
  std::vector<StreamFrame> frames(count);
  for (std::size_t n = 0; n < count; ++n)
    for (std::size_t c = 0; c < 5; ++c) frames[n][c] = std::int16_t(n + 1 + c);
  return frames;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the file can be read back as soon
  // as this returns.
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void write_bank_set(const std::filesystem::path& folder, std::size_t common_count) {
  const std::filesystem::path audio = folder / "AUDIO";
  write_file(audio / "common.bnk", write_bank("ASND", numbered_sounds(common_count, 1)).bytes);
  for (std::size_t l = 0; l < std::size(language_names); ++l)
    write_file(audio / (std::string(language_names[l]) + ".bnk"),
               write_bank("ASND", numbered_sounds(35, std::int16_t(1000 * (l + 1)))).bytes);
  // The engine's number is the third layer value and the high half of the fill, so engine 3's word
  // 4 is 0x30004 and its banks can be told apart by parameters as well as samples.
  for (int e = 1; e <= 7; ++e)
    write_file(audio / ("engine" + std::to_string(e) + ".bnk"),
               write_bank("AENG", numbered_sounds(4, std::int16_t(100 * e)),
                          engine_parameters({1.0f, 0.5f, float(e), 0.0f}, std::uint32_t(e) << 16))
                   .bytes);
  for (int d = 1; d <= 3; ++d) {
    // write_bank pads these 108 bytes with zeros to its 512-byte block.
    std::vector<std::uint8_t> params(108, std::uint8_t(d));
    write_file(audio / ("drone" + std::to_string(d) + ".bnk"),
               write_bank("AMAN", numbered_sounds(2, std::int16_t(500 * d)), params).bytes);
  }
}

} // namespace tvl::test
