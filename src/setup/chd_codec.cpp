// zlib, LZMA, Huffman, FLAC and zstd hunk decoders over the system's compression libraries.
#include "setup/chd_codec.hpp"

#include <algorithm>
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

ChdError inflate_hunk(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
    z_stream z{};
    // Raw deflate: the hunk carries no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return ChdError::codec_error;
    }
    z.next_in = const_cast<Bytef*>(src.data());
    z.avail_in = static_cast<uInt>(src.size());
    z.next_out = dst.data();
    z.avail_out = static_cast<uInt>(dst.size());
    const int result = inflate(&z, Z_FINISH);
    const bool full = z.avail_out == 0;
    inflateEnd(&z);
    if ((result != Z_STREAM_END && result != Z_OK && result != Z_BUF_ERROR) || !full) {
        return ChdError::decompression_error;
    }
    return ChdError::none;
}

// The encoder sized its dictionary from the hunk: the smallest 2<<i or 3<<i holding it.
std::uint32_t lzma_dictionary_size(std::size_t hunk_bytes) {
    for (int i = 11; i <= 30; ++i) {
        if (hunk_bytes <= (std::size_t{2} << i)) {
            return std::uint32_t{2} << i;
        }
        if (hunk_bytes <= (std::size_t{3} << i)) {
            return std::uint32_t{3} << i;
        }
    }
    return std::uint32_t{1} << 26;
}

ChdError lzma_hunk(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
    lzma_options_lzma options{};
    options.dict_size = lzma_dictionary_size(dst.size());
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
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
        result = lzma_code(&stream, stream.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
        if (result == LZMA_OK && before_in == stream.avail_in && before_out == stream.avail_out) {
            break;
        }
    }
    const bool full = stream.avail_out == 0;
    lzma_end(&stream);
    if (!full || (result != LZMA_OK && result != LZMA_STREAM_END)) {
        return ChdError::decompression_error;
    }
    return ChdError::none;
}

ChdError huff_hunk(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
    ChdBitReader bits(src);
    ChdHuffmanDecoder decoder(256, 16);
    if (!decoder.import_tree_huffman(bits)) {
        return ChdError::decompression_error;
    }
    for (std::uint8_t& byte : dst) {
        byte = static_cast<std::uint8_t>(decoder.decode_one(bits));
    }
    if (bits.overflow()) {
        return ChdError::decompression_error;
    }
    return ChdError::none;
}

ChdError zstd_hunk(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
    struct ContextDeleter {
        void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
    };
    thread_local std::unique_ptr<ZSTD_DCtx, ContextDeleter> context(ZSTD_createDCtx());
    if (!context) {
        return ChdError::out_of_memory;
    }
    const std::size_t result = ZSTD_decompressDCtx(context.get(), dst.data(), dst.size(), src.data(), src.size());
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

    ChdError decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
        if (decoder_ == nullptr) {
            return ChdError::out_of_memory;
        }
        if (src.empty() || (src[0] != 'L' && src[0] != 'B') || dst.size() % 4 != 0) {
            return ChdError::decompression_error;
        }
        big_endian_ = src[0] == 'B';
        build_stream_header(static_cast<std::uint32_t>(dst.size() / 4));
        frames_ = src.subspan(1);
        frames_pos_ = 0;
        header_pos_ = 0;
        out_ = dst;
        out_pos_ = 0;
        failed_ = false;
        if (FLAC__stream_decoder_init_stream(decoder_, &FlacHunkDecoder::read_cb, nullptr, nullptr, nullptr, nullptr,
                                             &FlacHunkDecoder::write_cb, nullptr, &FlacHunkDecoder::error_cb,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            return ChdError::codec_error;
        }
        while (out_pos_ < out_.size() && !failed_) {
            if (!FLAC__stream_decoder_process_single(decoder_)) {
                break;
            }
            const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED) {
                break;
            }
        }
        FLAC__stream_decoder_finish(decoder_);
        return (!failed_ && out_pos_ == out_.size()) ? ChdError::none : ChdError::decompression_error;
    }

private:
    void build_stream_header(std::uint32_t samples) {
        // Frames carry their own block size; the declared range only has to admit them.
        (void)samples;
        header_.clear();
        const std::uint8_t marker[] = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
        header_.insert(header_.end(), std::begin(marker), std::end(marker));
        const std::uint32_t min_block = 16;
        const std::uint32_t max_block = 65535;
        header_.push_back(static_cast<std::uint8_t>(min_block >> 8));
        header_.push_back(static_cast<std::uint8_t>(min_block));
        header_.push_back(static_cast<std::uint8_t>(max_block >> 8));
        header_.push_back(static_cast<std::uint8_t>(max_block));
        for (int i = 0; i < 6; ++i) {
            header_.push_back(0);  // minimum and maximum frame size unknown
        }
        // 44100 Hz (20 bits), 2 channels (3 bits, minus one), 16 bits (5 bits, minus one),
        // total samples unknown (36 bits).
        const std::uint64_t packed = (std::uint64_t{44100} << 44) | (std::uint64_t{1} << 41) | (std::uint64_t{15} << 36);
        for (int i = 7; i >= 0; --i) {
            header_.push_back(static_cast<std::uint8_t>(packed >> (i * 8)));
        }
        for (int i = 0; i < 16; ++i) {
            header_.push_back(0);  // no MD5
        }
    }

    static FLAC__StreamDecoderReadStatus read_cb(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                 void* self_ptr) {
        auto* self = static_cast<FlacHunkDecoder*>(self_ptr);
        std::size_t done = 0;
        if (self->header_pos_ < self->header_.size()) {
            const std::size_t take = std::min(*bytes, self->header_.size() - self->header_pos_);
            std::memcpy(buffer, self->header_.data() + self->header_pos_, take);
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
        return done == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus write_cb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const buffer[], void* self_ptr) {
        auto* self = static_cast<FlacHunkDecoder*>(self_ptr);
        if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
            self->failed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        for (std::uint32_t i = 0; i < frame->header.blocksize; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                if (self->out_pos_ + 2 > self->out_.size()) {
                    self->failed_ = true;
                    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
                }
                const auto sample = static_cast<std::uint16_t>(buffer[ch][i]);
                const std::uint8_t hi = static_cast<std::uint8_t>(sample >> 8);
                const std::uint8_t lo = static_cast<std::uint8_t>(sample);
                self->out_[self->out_pos_++] = self->big_endian_ ? hi : lo;
                self->out_[self->out_pos_++] = self->big_endian_ ? lo : hi;
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void error_cb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self_ptr) {
        static_cast<FlacHunkDecoder*>(self_ptr)->failed_ = true;
    }

    FLAC__StreamDecoder* decoder_;
    std::vector<std::uint8_t> header_;
    std::size_t header_pos_ = 0;
    std::span<const std::uint8_t> frames_;
    std::size_t frames_pos_ = 0;
    std::span<std::uint8_t> out_;
    std::size_t out_pos_ = 0;
    bool big_endian_ = false;
    bool failed_ = false;
};

} // namespace

bool chd_codec_supported(std::uint32_t codec) {
    return codec == chd_codec_zlib || codec == chd_codec_lzma || codec == chd_codec_huff ||
           codec == chd_codec_flac || codec == chd_codec_zstd;
}

ChdError chd_decompress(std::uint32_t codec, std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    switch (codec) {
    case chd_codec_zlib:
        return inflate_hunk(source, destination);
    case chd_codec_lzma:
        return lzma_hunk(source, destination);
    case chd_codec_huff:
        return huff_hunk(source, destination);
    case chd_codec_flac: {
        // libFLAC decoders are costly to create; one per thread is reused.
        thread_local FlacHunkDecoder decoder;
        return decoder.decode(source, destination);
    }
    case chd_codec_zstd:
        return zstd_hunk(source, destination);
    default:
        return ChdError::unsupported_format;
    }
}

} // namespace tvl
