// Writes small Cragmoor audio-ROM images: a few samples with known waveforms, parameter records
// and float tables at the board's fixed addresses, split into the four ROM files.
#pragma once

#include "core/asset_store.hpp"
#include "audio/cgm/audio_rom_image.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace tvl::test {

// The sound DSP's float format of a float (exact for every normal float).
inline std::uint32_t float_to_dsp(float value) {
  if (value == 0.0f) return 0x80000000u;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  int e = static_cast<int>((bits >> 23) & 0xFF) - 127;
  std::uint32_t fraction = bits & 0x7FFFFF;
  std::uint32_t sign = 0;
  if (bits >> 31) {
    sign = 1;
    if (fraction == 0) {
      --e; // -1.0 x 2^e is -2 x 2^(e-1)
    } else {
      fraction = 0x800000 - fraction;
    }
  }
  return (static_cast<std::uint32_t>(e & 0xFF) << 24) | (sign << 23) | fraction;
}

struct RomRecord {
  std::uint32_t format = 1;
  float pitch_factor = 1.0f;
  std::uint32_t sample_base = 0;
  std::int32_t end = 0;
  float near_radius = 1.0f;
  std::int32_t loop_start = 0;
  std::int32_t loop_end = 0;
  std::int32_t base_note = 60;
  float attack = -1.0f;
  float decay = 0.0f;
  float sustain = 1.0f;
  float release = -1.0f;
};

class CgmAudioRomWriter {
public:
  using Image = cgm::AudioRomImage;
  static constexpr std::uint32_t record_area = 0xEF8000;

  // Every record silent (format 0); tables: voice gains 1, level curve l/256, semitone ratios
  // 2^(n/12), cent ratios 2^(c/1200), pan gains k/128.
  CgmAudioRomWriter() : words(Image::required_words, 0) {
    for (int i = 0; i < 256; ++i) set_record(i, RomRecord{.format = 0});
    for (int j = 0; j < 128; ++j) set_float(Image::voice_gains_address + j, 1.0f);
    for (int j = 0; j < 256; ++j) set_float(Image::level_curve_address + j, static_cast<float>(j) / 256.0f);
    for (int j = 0; j < 73; ++j) set_float(Image::semitone_ratios_address + j, std::exp2((j - 36) / 12.0f));
    for (int j = 0; j < 457; ++j) set_float(Image::cent_ratios_address + j, std::exp2((j - 100) / 1200.0f));
    for (int j = 0; j < 130; ++j) set_float(Image::pan_gains_address + j, static_cast<float>(j) / 128.0f);
  }

  std::uint32_t& at(std::uint32_t address) { return words.at(address - Image::base_address); }
  void set_float(std::uint32_t address, float value) { at(address) = float_to_dsp(value); }

  // 16-bit samples, two a word, the even sample in the high half; returns the word address.
  std::uint32_t add_samples16(const std::vector<std::int16_t>& samples) {
    const std::uint32_t base = next_sample_;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::uint32_t& w = at(base + static_cast<std::uint32_t>(i / 2));
      const std::uint32_t half = static_cast<std::uint16_t>(samples[i]);
      w = (i % 2 == 0) ? (w & 0xFFFFu) | (half << 16) : (w & 0xFFFF0000u) | half;
    }
    next_sample_ += static_cast<std::uint32_t>((samples.size() + 1) / 2) + 1;
    return base;
  }

  // 8-bit samples, four a word, most significant byte first.
  std::uint32_t add_samples8(const std::vector<std::int8_t>& samples) {
    const std::uint32_t base = next_sample_;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::uint32_t& w = at(base + static_cast<std::uint32_t>(i / 4));
      const unsigned shift = 8 * (3 - static_cast<unsigned>(i % 4));
      w = (w & ~(0xFFu << shift)) |
          (static_cast<std::uint32_t>(static_cast<std::uint8_t>(samples[i])) << shift);
    }
    next_sample_ += static_cast<std::uint32_t>((samples.size() + 3) / 4) + 1;
    return base;
  }

  void set_record(int index, const RomRecord& r) {
    const std::uint32_t a = record_area + static_cast<std::uint32_t>(index) * 17;
    at(Image::pointer_table + static_cast<std::uint32_t>(index)) = a;
    at(a + 1) = r.format;
    set_float(a + 2, r.pitch_factor);
    at(a + 3) = r.sample_base;
    at(a + 4) = static_cast<std::uint32_t>(r.end);
    set_float(a + 5, r.near_radius);
    at(a + 7) = static_cast<std::uint32_t>(r.loop_start);
    at(a + 8) = static_cast<std::uint32_t>(r.loop_end);
    at(a + 10) = static_cast<std::uint32_t>(r.base_note);
    set_float(a + 13, r.attack);
    set_float(a + 14, r.decay);
    set_float(a + 15, r.sustain);
    set_float(a + 16, r.release);
  }

  // Words from address on, such as a music track's events (an opcode word, then its operand);
  // returns the address after the last.
  std::uint32_t put_words(std::uint32_t address, std::initializer_list<std::uint32_t> values) {
    for (std::uint32_t w : values) at(address++) = w;
    return address;
  }

  // The four ROM files below the older game's asset folder; keep_words cuts the image short.
  void write_files(const AssetStore& assets, std::size_t keep_words = SIZE_MAX) const {
    const std::size_t n = std::min(keep_words, words.size());
    const std::size_t pair_one = std::min<std::size_t>(n, 0x100000);
    write_pair(assets, "audio.u62", "audio.u61", 0, pair_one);
    write_pair(assets, "audio.u53", "audio.u49", pair_one, n);
  }

  static void write_pair(const AssetStore& assets, const char* low, const char* high, std::size_t from,
                         std::size_t to, const std::vector<std::uint32_t>& source) {
    std::filesystem::path lo_path, hi_path;
    assets.asset_path(lo_path, low, 1);
    assets.asset_path(hi_path, high, 1);
    std::filesystem::create_directories(lo_path.parent_path());
    std::ofstream lo(lo_path, std::ios::binary), hi(hi_path, std::ios::binary);
    for (std::size_t k = from; k < to; ++k) {
      const std::uint32_t w = source[k];
      const char lo_bytes[2] = {static_cast<char>(w & 0xFF), static_cast<char>((w >> 8) & 0xFF)};
      const char hi_bytes[2] = {static_cast<char>((w >> 16) & 0xFF), static_cast<char>((w >> 24) & 0xFF)};
      lo.write(lo_bytes, 2);
      hi.write(hi_bytes, 2);
    }
    if (!lo || !hi) throw std::runtime_error("could not write the audio ROM files");
  }

  Image image() const {
    Image image(words);
    image.load_parameter_records();
    image.load_float_tables();
    return image;
  }

  std::vector<std::uint32_t> words;

private:
  void write_pair(const AssetStore& assets, const char* low, const char* high, std::size_t from,
                  std::size_t to) const {
    write_pair(assets, low, high, from, to, words);
  }

  std::uint32_t next_sample_ = Image::base_address + 0x100;
};

} // namespace tvl::test
