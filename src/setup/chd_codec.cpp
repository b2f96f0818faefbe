// zlib, LZMA, Huffman, FLAC and zstd hunk decoders over the system's compression libraries.
#include "setup/chd_codec.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "setup/chd_huffman_decoder.hpp"

namespace tvl {

namespace {

// One inflater per thread, reset for every hunk instead of set up afresh.
struct Inflater {
  z_stream z{};
  bool ready = false;
  // If set-up fails, `ready` stays false for the life of the thread: each later inflate_hunk call
  // there returns codec_error, and the destructor leaves the stream alone.
  Inflater() { ready = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) {
      inflateEnd(&z);
    }
  }
  // zlib's internal state points back at this z_stream, so a copy would be unusable and would end
  // the same state twice.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

ChdError inflate_hunk(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  // Raw deflate: the hunk carries no zlib header.
  thread_local Inflater inflater;
  // The reset also clears whatever a previous hunk left behind, including one that failed halfway.
  if (!inflater.ready || inflateReset(&inflater.z) != Z_OK) {
    return ChdError::codec_error;
  }
  z_stream& z = inflater.z;
  // The cast is needed because zlib declares next_in without const by default; inflate only reads
  // through it.
  z.next_in = const_cast<Bytef*>(src.data());
  z.avail_in = static_cast<uInt>(src.size());
  z.next_out = dst.data();
  z.avail_out = static_cast<uInt>(dst.size());
  const int result = inflate(&z, Z_FINISH);
  // A full output buffer is the real test. Z_BUF_ERROR is accepted because inflate may fill the
  // hunk before it has processed the end-of-stream code, while a stream that ends early fails on
  // avail_out even with Z_STREAM_END.
  if ((result != Z_STREAM_END && result != Z_OK && result != Z_BUF_ERROR) || z.avail_out != 0) {
    return ChdError::decompression_error;
  }
  return ChdError::none;
}

// The encoder sized its dictionary from the hunk: the smallest 2<<i or 3<<i holding it.
std::uint32_t lzma_dictionary_size(std::size_t hunk_bytes) {
  // Candidates rise as 4096, 6144, 8192, 12288 and so on. A 4096-byte hunk gets 2<<11 = 4096; a
  // 5000-byte one exceeds that and gets 3<<11 = 6144.
  for (int i = 11; i <= 30; ++i) {
    if (hunk_bytes <= (std::size_t{2} << i)) {
      return std::uint32_t{2} << i;
    }
    if (hunk_bytes <= (std::size_t{3} << i)) {
      return std::uint32_t{3} << i;
    }
  }
  // Reached only above 3<<30 bytes. ChdFile caps hunks at 16 MiB, which already matches at i = 23.
  return std::uint32_t{1} << 26;
}

// One LZMA decoder per thread: liblzma keeps its allocations when the same decoder is set
// up again on the same stream.
struct LzmaDecoder {
  lzma_stream stream = LZMA_STREAM_INIT;
  ~LzmaDecoder() { lzma_end(&stream); }
};

ChdError lzma_hunk(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  lzma_options_lzma options{};
  options.dict_size = lzma_dictionary_size(dst.size());
  // A raw LZMA stream has no header to carry these properties, so they must equal the encoder's;
  // other values would decode to garbage or an error.
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  // The LZMA_VLI_UNKNOWN entry ends the filter list.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  thread_local LzmaDecoder decoder;
  lzma_stream& stream = decoder.stream;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) {
    return ChdError::codec_error;
  }
  stream.next_in = src.data();
  stream.avail_in = src.size();
  stream.next_out = dst.data();
  stream.avail_out = dst.size();
  // The stream has no end marker: it is done once the hunk is full.
  lzma_ret result = LZMA_OK;
  while (stream.avail_out > 0 && result == LZMA_OK) {
    const std::size_t before_in = stream.avail_in;
    const std::size_t before_out = stream.avail_out;
    result = lzma_code(&stream, LZMA_RUN);
    // A call that neither consumed nor produced anything means the input ran out early. Leaving
    // here lets the check below report the unfilled hunk.
    if (result == LZMA_OK && before_in == stream.avail_in && before_out == stream.avail_out) {
      break;
    }
  }
  if (stream.avail_out != 0 || (result != LZMA_OK && result != LZMA_STREAM_END)) {
    return ChdError::decompression_error;
  }
  return ChdError::none;
}

ChdError huff_hunk(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  ChdBitReader bits(src);
  // Its 64K-entry lookup table is kept per thread rather than allocated per hunk.
  thread_local ChdHuffmanDecoder decoder(256, 16);
  // The code tree precedes the symbols in the same bit stream, so the reader is left at the first
  // symbol.
  if (!decoder.import_tree_huffman(bits)) {
    return ChdError::decompression_error;
  }
  // Nothing in the loop looks for an end mark: the destination size alone sets how many symbols
  // are decoded.
  for (std::uint8_t& byte : dst) {
    byte = static_cast<std::uint8_t>(decoder.decode_one(bits));
  }
  // The reader supplies zero bits past the end instead of failing, so truncated input shows up
  // only here. Only consumed bits count, so peeking beyond the last byte is not an error by
  // itself.
  if (bits.overflow()) {
    return ChdError::decompression_error;
  }
  return ChdError::none;
}

ChdError zstd_hunk(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  struct ContextDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
  };
  // Creation is tried once per thread; if it fails, every later call on that thread returns
  // out_of_memory.
  thread_local std::unique_ptr<ZSTD_DCtx, ContextDeleter> context(ZSTD_createDCtx());
  if (!context) {
    return ChdError::out_of_memory;
  }
  const std::size_t result =
      ZSTD_decompressDCtx(context.get(), dst.data(), dst.size(), src.data(), src.size());
  // zstd returns the number of bytes written, and a frame shorter than the hunk is no error to it,
  // hence the size comparison.
  if (ZSTD_isError(result) || result != dst.size()) {
    return ChdError::decompression_error;
  }
  return ChdError::none;
}

// FLAC hunks hold bare frames of 16-bit stereo after one byte naming the sample byte order
// ('L' little, 'B' big). A stream header is put in front so libFLAC accepts them.
class FlacHunkDecoder {
public:
  FlacHunkDecoder() : decoder_(FLAC__stream_decoder_new()) {}
  ~FlacHunkDecoder() {
    if (decoder_ != nullptr) {
      FLAC__stream_decoder_delete(decoder_);
    }
  }
  FlacHunkDecoder(const FlacHunkDecoder&) = delete;
  FlacHunkDecoder& operator=(const FlacHunkDecoder&) = delete;

  // Runs one hunk through libFLAC, which pulls input through read_cb and delivers samples through
  // write_cb. Both spans are only borrowed and must stay valid until this returns.
  ChdError decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
    if (decoder_ == nullptr) {
      return ChdError::out_of_memory;
    }
    // One sample for both channels takes 4 bytes, so a 4096-byte hunk holds 1024 stereo samples.
    if (src.empty() || (src[0] != 'L' && src[0] != 'B') || dst.size() % 4 != 0) {
      return ChdError::decompression_error;
    }
    big_endian_ = src[0] == 'B';
    frames_ = src.subspan(1);
    // The object is reused, so each position and flag starts over; header_pos_ at 0 makes read_cb
    // serve the header again.
    frames_pos_ = 0;
    header_pos_ = 0;
    out_ = dst;
    out_pos_ = 0;
    failed_ = false;
    if (FLAC__stream_decoder_init_stream(decoder_, &FlacHunkDecoder::read_cb, nullptr, nullptr, nullptr,
                                         nullptr, &FlacHunkDecoder::write_cb, nullptr,
                                         &FlacHunkDecoder::error_cb,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
      return ChdError::codec_error;
    }
    // Each step handles one metadata block or one frame, so the first goes to the STREAMINFO
    // block. Decoding stops once the hunk is full.
    while (out_pos_ < out_.size() && !failed_) {
      if (!FLAC__stream_decoder_process_single(decoder_)) {
        break;
      }
      const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
      // process_single still returns true at the end of the stream, so without this test a short
      // hunk would loop forever.
      if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED) {
        break;
      }
    }
    // Returns the decoder to its uninitialised state, which the next init_stream call requires,
    // after failures too.
    FLAC__stream_decoder_finish(decoder_);
    return (!failed_ && out_pos_ == out_.size()) ? ChdError::none : ChdError::decompression_error;
  }

private:
  // "fLaC" and a lone STREAMINFO block: block sizes 16..65535 (frames carry their own),
  // frame sizes unknown, 44100 Hz, 2 channels, 16 bits, total samples unknown, no MD5.
  static constexpr std::array<std::uint8_t, 42> stream_header = {
      'f',  'L',  'a',  'C',  0x80, 0x00, 0x00, 0x22, // last block, STREAMINFO, 34 bytes
      0x00, 0x10, 0xFF, 0xFF,                         // minimum 16, maximum 65535
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00,             // frame sizes unknown
      0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0x00, 0x00, // 44100 Hz, 2 ch, 16 bit, 0 samples
      0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0}; // MD5

  // Presents the header and the frames as one continuous stream. `*bytes` is the buffer's capacity
  // on entry and the amount supplied on return. With an 8192-byte buffer and 1000 bytes of frames,
  // the first call gives 42 + 1000 = 1042 bytes and the next gives 0, the end of the stream.
  static FLAC__StreamDecoderReadStatus read_cb(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                               void* self_ptr) {
    auto* self = static_cast<FlacHunkDecoder*>(self_ptr);
    std::size_t done = 0;
    if (self->header_pos_ < stream_header.size()) {
      const std::size_t take = std::min(*bytes, stream_header.size() - self->header_pos_);
      std::memcpy(buffer, stream_header.data() + self->header_pos_, take);
      self->header_pos_ += take;
      done += take;
    }
    if (done < *bytes && self->frames_pos_ < self->frames_.size()) {
      const std::size_t take = std::min(*bytes - done, self->frames_.size() - self->frames_pos_);
      std::memcpy(buffer + done, self->frames_.data() + self->frames_pos_, take);
      self->frames_pos_ += take;
      done += take;
    }
    *bytes = done;
    return done == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                     : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }

  static FLAC__StreamDecoderWriteStatus write_cb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* self_ptr) {
    auto* self = static_cast<FlacHunkDecoder*>(self_ptr);
    // Frames carry their own format, which may differ from the header put in front; a mono frame
    // would have no buffer[1] to read below.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
      self->failed_ = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    for (std::uint32_t i = 0; i < frame->header.blocksize; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        // A frame may hold more samples than the hunk has room for; that fails the hunk rather
        // than writing past it.
        if (self->out_pos_ + 2 > self->out_.size()) {
          self->failed_ = true;
          return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // Keeps the low 16 bits in two's complement: -2 becomes 0xFFFE, stored as FF FE for 'B'
        // and FE FF for 'L'.
        const auto sample = static_cast<std::uint16_t>(buffer[ch][i]);
        const std::uint8_t hi = static_cast<std::uint8_t>(sample >> 8);
        const std::uint8_t lo = static_cast<std::uint8_t>(sample);
        self->out_[self->out_pos_++] = self->big_endian_ ? hi : lo;
        self->out_[self->out_pos_++] = self->big_endian_ ? lo : hi;
      }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  // libFLAC can carry on after errors such as a lost sync or a bad frame CRC, so the flag is what
  // makes decode() stop and reject the hunk.
  static void error_cb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self_ptr) {
    static_cast<FlacHunkDecoder*>(self_ptr)->failed_ = true;
  }

  FLAC__StreamDecoder* decoder_;
  std::size_t header_pos_ = 0;
  // The source after its byte-order mark.
  std::span<const std::uint8_t> frames_;
  std::size_t frames_pos_ = 0;
  std::span<std::uint8_t> out_;
  std::size_t out_pos_ = 0;
  bool big_endian_ = false;
  // Set by the callbacks, which cannot return a ChdError to decode() themselves.
  bool failed_ = false;
};

} // namespace

// ChdFile::open refuses an image naming a codec outside this list, so the list must match the
// cases of chd_decompress. Code 0, an empty compressor slot, yields false here and is skipped by
// open.
bool chd_codec_supported(std::uint32_t codec) {
  return codec == chd_codec_zlib || codec == chd_codec_lzma || codec == chd_codec_huff ||
         codec == chd_codec_flac || codec == chd_codec_zstd;
}

// Decoder state is kept per thread, so the pool's workers and the calling thread can decode
// different hunks at once without locking. After an error the destination may be partly written.
ChdError chd_decompress(std::uint32_t codec, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> destination) {
  switch (codec) {
    case chd_codec_zlib: return inflate_hunk(source, destination);
    case chd_codec_lzma: return lzma_hunk(source, destination);
    case chd_codec_huff: return huff_hunk(source, destination);
    case chd_codec_flac: {
      // libFLAC decoders are costly to create; one per thread is reused.
      thread_local FlacHunkDecoder decoder;
      return decoder.decode(source, destination);
    }
    case chd_codec_zstd: return zstd_hunk(source, destination);
    default: return ChdError::unsupported_format;
  }
}

} // namespace tvl
