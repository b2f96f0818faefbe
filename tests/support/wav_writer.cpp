// A plain PCM WAV writer for the tests' recordings.
#include "support/wav_writer.hpp"

#include <fstream>

namespace tvl::test {

namespace {

// Writes a 44-byte header followed by the samples, every number low byte first whatever the host's
// byte order.
void put16(std::ofstream& out, std::uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); }
void put32(std::ofstream& out, std::uint32_t v) {
  put16(out, std::uint16_t(v));
  put16(out, std::uint16_t(v >> 16));
}

} // namespace

void write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& stereo,
               std::uint32_t rate) {
  std::ofstream out(path, std::ios::binary);
  const auto bytes = std::uint32_t(stereo.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
  put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);
  put16(out, 2);
  put32(out, rate);
  // Bytes a second: two channels of two bytes make 4 a frame, so 31250 gives 125000.
  put32(out, rate * 4);
  put16(out, 4);
  put16(out, 16);
  out.write("data", 4);
  put32(out, bytes);
  for (const std::int16_t s : stereo) put16(out, std::uint16_t(s));
}

} // namespace tvl::test
