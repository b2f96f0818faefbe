// Reading Neovista's music streams.
#include "audio/neov/stream_file.hpp"

#include "core/asset_store.hpp"
#include "assets/little_endian.hpp"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

namespace tvl::neov {

namespace {
// Opens a music file, checks its header and turns its frames into blocks of 256 frames of samples.
// When reading ahead, a reader thread calls read_ahead, which fills the ring through read_block,
// and the audio thread empties the ring with take_block. The two sides share only the ring and the
// ended_ and failed_ flags, so the file position and the pending block belong to the reader. A
// read error crosses over as a flag, not as an exception.
constexpr std::size_t file_buffer_bytes = 128 * 1024;
constexpr std::size_t header_bytes = 16;
thread_local std::uint64_t blocks_read_here = 0;
} // namespace

std::uint64_t StreamFile::blocks_read_on_this_thread() { return blocks_read_here; }

std::string StreamFile::file_name(const MusicTrack& row) { return fmt::format("AUDIO/{}.str", row.name); }

std::unique_ptr<StreamFile> StreamFile::open(const AssetStore& assets, const MusicTrack& row) {
  std::unique_ptr<StreamFile> stream(new StreamFile);
  stream->name_ = row.name;
  stream->buffer_ = std::make_unique<char[]>(file_buffer_bytes);
  // The buffer must be in place before the file opens.
  stream->file_.rdbuf()->pubsetbuf(stream->buffer_.get(), file_buffer_bytes);
  const std::string file_name = StreamFile::file_name(row);
  assets.open_asset(stream->file_, file_name, std::ios::binary | std::ios::ate, 2);
  if (!stream->file_.is_open())
    throw std::ios_base::failure(fmt::format("Cannot open the music stream {}", file_name));
  naming_file(file_name, [&] {
    std::ifstream& in = stream->file_;
    in.exceptions(std::ios::failbit | std::ios::badbit);
    const auto file_size = std::uint64_t(in.tellg());
    in.seekg(0);
    std::uint8_t raw[header_bytes];
    if (file_size < header_bytes) throw std::runtime_error("Invalid stream file header");
    in.read(reinterpret_cast<char*>(raw), header_bytes);
    for (std::size_t i = 0; i < 4; ++i) stream->header_[i] = le::u32(raw + 4 * i);
    if (std::memcmp(raw, "STRM", 4) != 0 || stream->header_[2] != 54 || stream->header_[3] != 82)
      throw std::runtime_error("Invalid stream file header");
    if (std::uint64_t(stream->header_[1]) + header_bytes > file_size)
      throw std::runtime_error("Invalid stream file size");
    // The frames start at 512: a file that ends before them has nothing to play.
    const std::uint64_t after_header = file_size > data_offset ? file_size - data_offset : 0;
    // The header's size was checked against byte 16, but frames begin at 512, so the smaller size
    // counts. A 10000-byte file whose header gives 9984 passes that check, has 9488 bytes from 512
    // on and plays 9480 of them, 790 whole frames.
    stream->playable_bytes_ = std::min<std::uint64_t>(stream->header_[1], after_header);
    stream->playable_bytes_ -= stream->playable_bytes_ % frame_bytes;
  });
  stream->loop_ = row.loop;
  stream->rewind();
  return stream;
}

void StreamFile::rewind() {
  file_.seekg(data_offset);
  position_ = 0;
}

// Each frame takes twelve bytes, of which the first ten are decoded. A looping song of 600 frames
// fills its third block with the last 88 frames and the first 168 again; without looping, those
// 168 are silence and finished_ is set. A song of exactly 512 frames that does not loop ends with
// a third block of pure silence.
void StreamFile::read_block(std::int16_t* out) {
  ++blocks_read_here;
  std::size_t filled = 0;
  if (!finished_) {
    std::uint8_t raw[block_frames * frame_bytes];
    while (filled < block_frames) {
      std::uint64_t remaining = playable_bytes_ - position_;
      if (remaining == 0) {
        // A stream without a single frame would loop on nothing for ever.
        if (!loop_ || playable_bytes_ == 0) break;
        rewind();
        remaining = playable_bytes_;
      }
      const std::size_t frames =
          std::size_t(std::min<std::uint64_t>(remaining / frame_bytes, block_frames - filled));
      file_.read(reinterpret_cast<char*>(raw), std::streamsize(frames * frame_bytes));
      for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < channels; ++c)
          out[(filled + f) * channels + c] = le::i16(raw + f * frame_bytes + c * 2);
      position_ += frames * frame_bytes;
      filled += frames;
    }
    if (filled < block_frames) finished_ = 1;
  }
  std::fill(out + filled * channels, out + block_frames * channels, std::int16_t(0));
}

bool StreamFile::read_ahead() {
  if (ended_.load(std::memory_order_relaxed) != 0) return failed_.load(std::memory_order_relaxed) == 0;
  try {
    for (;;) {
      if (!has_pending_) {
        read_block(pending_.samples.data());
        pending_.finished = finished_;
        has_pending_ = 1;
      }
      // Noted before the push, which may move the block's contents away. When the ring is full the
      // block stays in pending_, and the next call offers it again before reading more.
      const bool last = pending_.finished != 0;
      if (!ahead_.try_push(pending_)) return true;
      has_pending_ = 0;
      if (last) {
        ended_.store(1, std::memory_order_release);
        return true;
      }
    }
  } catch (const std::exception&) {
    has_pending_ = 0;
    // failed_ is stored first: the release store of ended_ publishes it, so an audio thread that
    // sees the end also sees the failure.
    failed_.store(1, std::memory_order_relaxed);
    ended_.store(1, std::memory_order_release);
    return false;
  }
}

StreamTake StreamFile::take_block(std::int16_t* out, bool& finished) {
  // Read before the ring: a block put in before the end was marked is then found below.
  const bool ended = ended_.load(std::memory_order_acquire) != 0;
  if (std::optional<Block> block = ahead_.try_pop()) {
    std::copy(block->samples.begin(), block->samples.end(), out);
    finished = block->finished != 0;
    return StreamTake::ready;
  }
  std::fill(out, out + block_frames * channels, std::int16_t(0));
  // Reached only when the ring gave nothing, so blocks read before the error are still played
  // first.
  if (ended && failed_.load(std::memory_order_relaxed) != 0) {
    finished = true;
    return StreamTake::failed;
  }
  // A song that has ended plays silence from here, as the file would give.
  finished = ended;
  return ended ? StreamTake::ready : StreamTake::late;
}

} // namespace tvl::neov
