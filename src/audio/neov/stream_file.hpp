// One open Neovista music stream (.str): five-channel 16-bit frames at 31250 Hz, read a block
// at a time and looped when its song loops; read ahead on another thread while the audio thread
// plays it.
#pragma once

#include "audio/neov/music_track.hpp"
#include "audio/neov/spsc_ring.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace tvl {
class AssetStore;
}

namespace tvl::neov {

// What the audio thread gets of a stream that is read ahead.
enum class StreamTake : std::uint8_t {
  // A block read ahead.
  ready,
  // The reader has not caught up: the block is silence this time.
  late,
  // The file could not be read any more.
  failed,
};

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
  // The data file of a row: "AUDIO/<row name>.str".
  static std::string file_name(const MusicTrack& row);

  // Fills 256 frames of five channels from the file; silence once a song that does not loop has
  // ended. Read errors raise the stream library's I/O error.
  void read_block(std::int16_t* out);

  // Reader thread: from now on the audio thread takes blocks read ahead, never the file. Set
  // before the stream is handed to the audio thread.
  void set_read_ahead() { read_ahead_ = 1; }
  bool reads_ahead() const { return read_ahead_ != 0; }
  // Reader thread: reads blocks until the ring is full or the song has ended. A read error is
  // kept for the audio thread to see; it returns false then.
  bool read_ahead();
  // Audio thread: the next block read ahead, never touching the file; finished tells whether the
  // song has ended with this block. Silence when late or failed.
  StreamTake take_block(std::int16_t* out, bool& finished);
  // Blocks read from a stream file on the calling thread since it started.
  static std::uint64_t blocks_read_on_this_thread();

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

  static constexpr std::size_t ahead_blocks = 32;
  struct Block {
    std::array<std::int16_t, block_frames * channels> samples{};
    std::uint8_t finished = 0;
  };
  // Written by the reader before the stream is handed over.
  std::uint8_t read_ahead_ = 0;
  // Filled by the reader, emptied by the audio thread. A block in the ring is read; what is not
  // yet in it is the file's.
  SpscRing<Block, ahead_blocks> ahead_;
  // Set by the reader once the block that ends the song, or a read error, is behind everything
  // it has put in the ring.
  std::atomic<std::uint8_t> ended_{0};
  std::atomic<std::uint8_t> failed_{0};
  // Reader thread: the block the ring had no room for yet.
  Block pending_{};
  std::uint8_t has_pending_ = 0;
};

} // namespace tvl::neov
