// One open Neovista music stream (.str): five-channel 16-bit frames at 31250 Hz, read a block
// at a time and looped when its song loops.
#pragma once

#include "audio/neov/music_track.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string_view>

namespace tvl {
class AssetStore;
}

namespace tvl::neov {

class StreamFile {
public:
  static constexpr std::size_t block_frames = 256;
  static constexpr std::size_t channels = 5;
  static constexpr std::size_t frame_bytes = 12;
  static constexpr std::size_t data_offset = 512;

  // Opens AUDIO/<row name>.str of the newer game. A missing or unreadable file raises the
  // stream library's I/O error; a bad header "Invalid stream file header"; a file shorter than
  // its data "Invalid stream file size".
  static std::unique_ptr<StreamFile> open(const AssetStore& assets, const MusicTrack& row);

  // Fills 256 frames of five channels; silence once a song that does not loop has ended.
  void read_block(std::int16_t* out);

  std::string_view name() const { return name_; }
  bool loops() const { return loop_ != 0; }
  bool finished() const { return finished_ != 0; }
  std::uint64_t position() const { return position_; }
  std::uint32_t data_size() const { return header_[1]; }

private:
  StreamFile() = default;
  void rewind();

  std::string_view name_;
  std::uint8_t loop_ = 0;
  std::uint8_t finished_ = 0;
  std::array<std::uint32_t, 4> header_{};
  std::uint64_t position_ = 0;
  // The data size cut to whole frames: a trailing partial frame is never played.
  std::uint64_t playable_bytes_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::ifstream file_;
};

} // namespace tvl::neov
