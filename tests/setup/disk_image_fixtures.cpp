// Drive contents for codec coverage, a thin wrapper around chdman, and damage to its images.
#include "disk_image_fixtures.hpp"

#include "setup/chd_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace tvl::test {

// Fills the drive in stretches that cycle through five kinds of content, starting at seed % 5, so
// that different codecs find something to work on. The same arguments give the same bytes. The
// stretch must be above zero, or pos would never advance.
std::vector<std::uint8_t> varied_drive_bytes(std::uint64_t size, std::uint32_t seed, std::uint64_t stretch) {
  std::vector<std::uint8_t> bytes(size);
  std::mt19937 rng(seed);
  const char* text = "the driving game of the past and of the future ";
  std::uint64_t pos = 0;
  std::uint32_t kind = seed % 5;
  while (pos < size) {
    const std::uint64_t end = std::min(size, pos + stretch);
    switch (kind % 5) {
      case 0:
        for (std::uint64_t i = pos; i < end; ++i) {
          bytes[i] = static_cast<std::uint8_t>(rng());
        }
        break;
      // The vector starts out zeroed, so there is nothing to write.
      case 1: break; // zeros
      case 2:
        for (std::uint64_t i = pos; i < end; ++i) {
          // The values repeat every seven bytes except for a random lowest step, and at most reach
          // 6 * 31 + 1 = 187.
          bytes[i] = static_cast<std::uint8_t>((i % 7) * 31 + (rng() % 2));
        }
        break;
      case 3:
        for (std::uint64_t i = pos; i < end; ++i) {
          // The text has 47 characters, so the modulo keeps the index off the terminator. The
          // random offset of 0 to 2 breaks up exact repeats.
          bytes[i] = static_cast<std::uint8_t>(text[(i + rng() % 3) % 47]);
        }
        break;
      default: {
        // Little-endian 16-bit stereo sines with a little noise.
        const double phase = rng() % 1000;
        // Only whole four-byte frames are written, so up to three bytes at the end of a stretch
        // stay zero.
        for (std::uint64_t i = pos; i + 4 <= end; i += 4) {
          const double t = static_cast<double>(i / 4) + phase;
          const auto l = static_cast<std::int16_t>(9000 * std::sin(t / 17.0) + static_cast<int>(rng() % 64));
          const auto r = static_cast<std::int16_t>(7000 * std::sin(t / 29.0) + static_cast<int>(rng() % 64));
          bytes[i] = static_cast<std::uint8_t>(l);
          // The cast to unsigned keeps the sign out of the shift: -2 becomes 0xFFFE and is stored
          // as FE, FF.
          bytes[i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(l) >> 8);
          bytes[i + 2] = static_cast<std::uint8_t>(r);
          bytes[i + 3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(r) >> 8);
        }
        break;
      }
    }
    pos = end;
    ++kind;
  }
  return bytes;
}

std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void chdman_createhd(const std::filesystem::path& raw, const std::filesystem::path& chd,
                     const std::string& extra) {
  // The paths are in single quotes and so may contain spaces but no single quote. extra stays
  // unquoted because it can hold several options. chdman's output goes to a log beside the image.
  const std::string command = "chdman createhd -f -i '" + raw.string() + "' -o '" + chd.string() + "' " +
                              extra + " > '" + chd.string() + ".log' 2>&1";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("chdman failed: " + command);
  }
}

// Finds a hunk by its raw bytes, so it works only for one that the image stores uncompressed, and
// throws otherwise.
void damage_chd_hunk_within(const std::filesystem::path& chd, const std::vector<std::uint8_t>& raw,
                            std::uint64_t first, std::uint64_t length) {
  std::uint64_t hunk_bytes = 0;
  {
    // The inner scope closes the image before its file is rewritten.
    const auto image = open_chd_image(chd, nullptr);
    hunk_bytes = static_cast<const ChdImage&>(*image).header()->hunk_bytes;
  }
  // Rounds up to the next hunk start: with hunks of 4096, first = 5000 gives 8192, so length must
  // be at least 7288 to hold that hunk.
  const std::uint64_t start = (first + hunk_bytes - 1) / hunk_bytes * hunk_bytes;
  if (start + hunk_bytes > first + length || start + hunk_bytes > raw.size()) {
    throw std::invalid_argument("no whole hunk lies inside the range");
  }
  const auto hunk = raw.begin() + static_cast<std::ptrdiff_t>(start);
  std::vector<std::uint8_t> bytes = read_whole_file(chd);
  // The search stops at the first match, so the hunk's bytes should not occur earlier in the file.
  const auto found =
      std::search(bytes.begin(), bytes.end(), hunk, hunk + static_cast<std::ptrdiff_t>(hunk_bytes));
  if (found == bytes.end()) {
    throw std::invalid_argument("the CHD does not hold the hunk's bytes as they are");
  }
  // Changing one byte in place keeps the file's size and layout, so the image still opens.
  found[static_cast<std::ptrdiff_t>(hunk_bytes / 2)] ^= 0xFF;
  write_file(chd, bytes);
}

} // namespace tvl::test
