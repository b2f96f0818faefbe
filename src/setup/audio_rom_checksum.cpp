// CRC-32 of audio ROM files and of ROM data read from an archive.
#include "setup/audio_rom_checksum.hpp"

#include "setup/status_message.hpp"
#include "setup/task_status.hpp"

#include <boost/crc.hpp>

#include <fstream>
#include <vector>

namespace tvl {

namespace {

// The ZIP/zlib CRC-32; boost::crc_32_type builds its 256-entry table once, as a function-local
// static, so the first user on any thread initialises it safely.
std::uint32_t crc32_of(std::span<const std::byte> bytes, boost::crc_32_type& crc) {
  crc.process_bytes(bytes.data(), bytes.size());
  return crc.checksum();
}

} // namespace

Crc32Result crc32_of_bytes(std::span<const std::byte> bytes) {
  boost::crc_32_type crc;
  return crc32_of(bytes, crc);
}

Crc32Result crc32_of_file(TaskStatus& status, StatusMessageQueue& queue, AssetType declared_type,
                          const std::filesystem::path& path) {
  try {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A stream that failed to open throws here.
    in.exceptions(std::ios::failbit | std::ios::badbit);
    const std::streamoff length = in.tellg();
    in.seekg(0);
    constexpr std::size_t chunk = 65536;
    std::vector<std::byte> buffer(chunk);
    boost::crc_32_type crc;
    std::streamoff done = 0;
    while (done < length) {
      const auto want = static_cast<std::streamsize>(
          std::min<std::streamoff>(static_cast<std::streamoff>(chunk), length - done));
      in.read(reinterpret_cast<char*>(buffer.data()), want);
      crc.process_bytes(buffer.data(), static_cast<std::size_t>(want));
      done += want;
    }
    return crc.checksum();
  } catch (const std::ios_base::failure&) {
    queue.push(StatusMessage::with_view(declared_type, StatusMessageKind::Error,
                                        "Failed to calculate checksum due to an error reading the file."));
    status.set_state(TaskState::Failed);
    return std::nullopt;
  }
}

} // namespace tvl
