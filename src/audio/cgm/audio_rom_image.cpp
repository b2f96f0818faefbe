// Cragmoor's audio-ROM image, its parameter records and float tables.
#include "audio/cgm/audio_rom_image.hpp"

#include "core/asset_store.hpp"
#include "assets/bounded_read.hpp"

#include <bit>
#include <fmt/format.h>
#include <fstream>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <string_view>

namespace tvl::cgm {
namespace {

// Joins four ROM files into one array of 32-bit words and decodes sounds and tables from it.
// read_words interleaves the files pair by pair, and the constructors refuse an image too short
// for the fixed tables. load_parameter_records and load_float_tables are separate steps: until
// they run, the public arrays hold only their initial values. The sample readers go straight to
// the words and use inside() to clip each request to the image.
std::vector<std::uint8_t> read_rom_file(const AssetStore& assets, std::string_view name) {
  return naming_file(name, [&] {
    std::ifstream in;
    assets.open_asset(in, name, std::ios::binary, 1);
    in.exceptions(std::ios::failbit | std::ios::badbit);
    const std::uint64_t size = stream_size(in);
    // The wizard accepts only chips of this size; a larger file is not one of them, and must not
    // make the board read whatever it holds.
    if (size > AudioRomImage::rom_file_bytes)
      throw std::runtime_error(
          fmt::format("Audio ROM file is larger than expected: {} ({} bytes, at most {})", name, size,
                      AudioRomImage::rom_file_bytes));
    std::vector<std::uint8_t> bytes(size);
    if (size != 0) in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
  });
}

// Appends one pair's words: low half from the first file, high half from the second, each half
// little-endian; stops at the end of the shorter file.
void read_pair(const AssetStore& assets, std::string_view low_name, std::string_view high_name,
               std::vector<std::uint32_t>& words) {
  // Both names are checked before either file is read, so a missing second file is reported
  // without loading the first.
  for (std::string_view name : {low_name, high_name})
    if (!assets.asset_exists(name, 1))
      throw std::runtime_error(fmt::format("Missing Audio ROM file: {}", name));
  const std::vector<std::uint8_t> low = read_rom_file(assets, low_name);
  const std::vector<std::uint8_t> high = read_rom_file(assets, high_name);
  // An odd last byte is dropped: files of 7 and 10 bytes give 7 / 2 = 3 words.
  const std::size_t count = std::min(low.size(), high.size()) / 2;
  words.reserve(words.size() + count);
  for (std::size_t k = 0; k < count; ++k) {
    // Low bytes 34 12 and high bytes 78 56 (hex) give lo 0x1234 and hi 0x5678, so the word is
    // 0x56781234.
    const std::uint32_t lo = low[2 * k] | (low[2 * k + 1] << 8);
    const std::uint32_t hi = high[2 * k] | (high[2 * k + 1] << 8);
    words.push_back(lo | (hi << 16));
  }
}

} // namespace

// The top byte is a two's complement exponent e, bit 23 the sign and the low 23 bits a fraction f.
// Positive values are 1.f x 2^e and negative ones (-2 + 0.f) x 2^e, so the fraction of a negative
// number must be negated for the IEEE form. 0x00000000 gives 1.0, 0x00C00000 gives -1.5 and
// 0x00800000 gives -2.0. Exponent 0x80 stands for zero whatever the other bits hold.
float dsp_float_to_float(std::uint32_t word) {
  const std::uint32_t exponent = word >> 24;
  if (exponent == 0x80) return 0.0f;
  const std::uint32_t sign = (word >> 23) & 1;
  const std::uint32_t f = word & 0x7FFFFF;
  // The mask makes the exponent byte act as signed: 0xFF is -1, and 255 + 127 = 382 wraps to 126,
  // the IEEE field for 2^-1.
  std::uint32_t field = (exponent + 127) & 0xFF;
  std::uint32_t fraction = f;
  if (sign != 0) {
    fraction = (0x800000 - f) & 0x7FFFFF;
    // -2 x 2^e has no 1.f form: it is -1.0 x 2^(e+1).
    if (f == 0) ++field;
  }
  if (field != 0) return std::bit_cast<float>((sign << 31) | (field << 23) | fraction);
  // Field 0 is left only by exponent -127, one below the smallest normal float. The fraction is
  // halved and its implicit leading 1 becomes the explicit bit 0x400000.
  std::uint32_t subnormal = (fraction >> 1) + 0x400000;
  // Rounds the lost bit half to even: fraction 1 stays at 0x400000, while fraction 3 goes from
  // 0x400001 to 0x400002. A carry out of the top correctly yields the smallest normal float.
  if ((fraction & 3) == 3) ++subnormal;
  return std::bit_cast<float>((sign << 31) | subnormal);
}

const DspParameterRecord AudioRomImage::default_record{};

AudioRomImage::AudioRomImage(const AssetStore& assets) : AudioRomImage(read_words(assets)) {}

std::vector<std::uint32_t> AudioRomImage::read_words(const AssetStore& assets) {
  std::vector<std::uint32_t> words;
  words.reserve(reserved_words);
  // The order fixes the board addresses. Two full 2 MB files give 0x100000 words, so the second
  // pair starts at 0xE00000, and the pointer and float tables lie in it.
  read_pair(assets, "audio.u62", "audio.u61", words);
  read_pair(assets, "audio.u53", "audio.u49", words);
  return words;
}

AudioRomImage::AudioRomImage(std::vector<std::uint32_t> words) : words_(std::move(words)) { check_size(); }

void AudioRomImage::check_size() const {
  // The minimum is 0xEFCE36 - 0xD00000 = 0x1FCE36 words, slightly less than four full chips give.
  if (words_.size() < required_words)
    throw std::runtime_error(
        fmt::format("Audio ROM image is too short: {} words read, the sound board needs {}", words_.size(),
                    required_words));
}

void AudioRomImage::load_parameter_records() {
  int outside = 0;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const std::uint32_t a = word(pointer_table + i);
    // The record's last value is the word at A + 16.
    if (a < base_address || std::uint64_t{a} - base_address + 16 >= words_.size()) {
      // Assigned even though the array starts out with defaults, so that loading again leaves no
      // old record behind.
      records[i] = default_record;
      ++outside;
      continue;
    }
    DspParameterRecord& r = records[i];
    // raw keeps a word's bits for integers and addresses, number converts it from the DSP's float
    // format. Words A, A + 6 and A + 11 of a record are not read.
    auto raw = [&](std::uint32_t k) { return word(a + k); };
    auto number = [&](std::uint32_t k) { return dsp_float_to_float(word(a + k)); };
    r.format = raw(1);
    r.pitch_factor = number(2);
    r.sample_base = raw(3);
    r.end = static_cast<std::int32_t>(raw(4));
    r.near_radius = number(5);
    r.loop_start = static_cast<std::int32_t>(raw(7));
    r.loop_end = static_cast<std::int32_t>(raw(8));
    r.value7 = raw(9);
    r.base_note = static_cast<std::int32_t>(raw(10));
    r.value9 = raw(12);
    r.attack = number(13);
    r.decay = number(14);
    r.sustain = number(15);
    r.release = number(16);
  }
  if (outside != 0)
    spdlog::warn("Audio: {} sound parameter records point outside the audio ROM image and play silence",
                 outside);
}

void AudioRomImage::load_float_tables() {
  // The array's length decides how many words are read, so changing a table's size in the class
  // also changes what is loaded.
  auto load = [this](std::uint32_t address, auto& table) {
    for (std::size_t j = 0; j < table.size(); ++j)
      table[j] = dsp_float_to_float(word(address + static_cast<std::uint32_t>(j)));
  };
  load(cent_ratios_address, cent_ratios);
  load(level_curve_address, level_curve);
  load(pan_gains_address, pan_gains);
  // The last of the 73 ratios sits at 0xEFC963 + 72 = 0xEFC9AB, which is also the first word of
  // cent_ratios.
  load(semitone_ratios_address, semitone_ratios);
  load(voice_gains_address, voice_gains);
}

const DspParameterRecord& AudioRomImage::record(int index) const {
  return index >= 0 && index < static_cast<int>(records.size()) ? records[static_cast<std::size_t>(index)]
                                                                : default_record;
}

namespace {

// The part of [first, first + count) of a sample array that lies inside the image, given how many
// samples one word holds.
struct SampleSpan {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// Works in 64-bit sample indices relative to base, which may lie before the image. With base
// 0xCFFFFE the offset is -2; for 4 words of 2 samples, lowest is 4 and highest is (4 + 2) * 2 =
// 12, so a request for samples 0 to 9 keeps 4 to 9.
SampleSpan inside(std::uint32_t base, std::int64_t first, int count, std::size_t words, int per_word) {
  const std::int64_t offset = std::int64_t{base} - AudioRomImage::base_address;
  // Sample indices whose word lies in [0, words).
  const std::int64_t lowest = -offset * per_word;
  const std::int64_t highest = (static_cast<std::int64_t>(words) - offset) * per_word;
  SampleSpan s{std::max(first, lowest), std::min(first + count, highest)};
  // A request wholly outside the image would end before it begins; it becomes an empty span.
  if (s.end < s.begin) s.end = s.begin;
  return s;
}

} // namespace

void AudioRomImage::read_samples16(std::uint32_t base, std::int64_t first, int count, float* out) const {
  const SampleSpan s = inside(base, first, count, words_.size(), 2);
  const std::int64_t offset = std::int64_t{base} - base_address;
  // Writes count floats in any case, with zeros for clipped samples, so the samples that do exist
  // keep their position in out.
  for (std::int64_t i = first; i < first + count; ++i) {
    float v = 0.0f;
    if (i >= s.begin && i < s.end) {
      // The shift rounds down for negative indices too: sample -1 is in the word before base,
      // where -1 / 2 would give 0.
      const std::uint32_t w = words_[static_cast<std::size_t>(offset + (i >> 1))];
      // Even samples are the high half.
      v = static_cast<float>(static_cast<std::int16_t>((i & 1) == 0 ? w >> 16 : w & 0xFFFF));
    }
    *out++ = v;
  }
}

void AudioRomImage::read_samples8(std::uint32_t base, std::int64_t first, int count, float* out) const {
  const SampleSpan s = inside(base, first, count, words_.size(), 4);
  const std::int64_t offset = std::int64_t{base} - base_address;
  for (std::int64_t i = first; i < first + count; ++i) {
    float v = 0.0f;
    if (i >= s.begin && i < s.end) {
      // Four samples share a word, so samples 0 to 3 use the word at base and sample 4 the next
      // one.
      const std::uint32_t w = words_[static_cast<std::size_t>(offset + (i >> 2))];
      // Most significant byte first.
      const int shift = 8 * (3 - static_cast<int>(i & 3));
      // The factor 256 brings 8-bit samples to the 16-bit scale: 0x80 is -128 and becomes -32768.
      v = static_cast<float>(static_cast<std::int8_t>((w >> shift) & 0xFF)) * 256.0f;
    }
    *out++ = v;
  }
}

} // namespace tvl::cgm
