// Test inputs for the audio ROM and ZIP code.
#include "rom_fixtures.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tvl::test {

// Makes repeatable test bytes, moves them to and from disk, and packs files with the external zip
// tool. Size and seed alone fix the bytes, so a test can rebuild expected contents.
std::vector<std::byte> pattern_bytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::byte> bytes(size);
  // The odd multiplier gives different seeds different starting states modulo 2^32; seed 0 starts
  // at 12345.
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Mostly repeated bytes, so deflate has something to do.
    bytes[i] = static_cast<std::byte>((i % 7 == 0) ? (x & 0xFF) : (i & 0x0F));
  }
  return bytes;
}

void write_bytes(const std::filesystem::path& file, const std::vector<std::byte>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this check covers it too.
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

std::vector<std::byte> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened yields an empty vector, not an exception.
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    bytes[i] = static_cast<std::byte>(chars[i]);
  }
  return bytes;
}

void make_zip(const std::filesystem::path& folder, const std::filesystem::path& archive,
              const std::vector<std::string>& members, bool stored) {
  // Members are stored relative to `folder`; after the cd, a relative `archive` would also resolve
  // there.
  std::string command =
      "cd '" + folder.string() + "' && zip -q " + (stored ? "-0 " : "-9 ") + "'" + archive.string() + "'";
  for (const std::string& member : members) {
    command += " '" + member + "'";
  }
  // A failed assertion returns from this function only; the caller carries on.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace tvl::test
