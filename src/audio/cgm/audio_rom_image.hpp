// Cragmoor's audio-ROM image: the four sound-board ROM files interleaved into 32-bit words, with
// the DSP parameter records and float tables derived from it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tvl {
class AssetStore;
}

namespace tvl::cgm {

// The sound DSP's own 32-bit floating-point format, as an ordinary float.
float dsp_float_to_float(std::uint32_t word);

// One sound's sample and envelope description; the index in parentheses is the record value.
struct DspParameterRecord {
  std::uint32_t format = 0;      // (0) 0 silence, 1 16-bit, 3 8-bit, 5 unsupported
  float pitch_factor = 1.0f;     // (1)
  std::uint32_t sample_base = 0; // (2) board word address of the sample data
  std::int32_t end = 0;          // (3) end sample index
  float near_radius = 1.0f;      // (4)
  std::int32_t loop_start = 0;   // (5)
  std::int32_t loop_end = 0;     // (6)
  std::uint32_t value7 = 0;      // (7) carried, unused
  std::int32_t base_note = 0;    // (8)
  std::uint32_t value9 = 0;      // (9) carried, unused
  float attack = 1.0f;           // (10) attack step and start level; negative: no envelope
  float decay = 1.0f;            // (11)
  float sustain = 1.0f;          // (12)
  float release = 1.0f;          // (13) -2: loop held until note off; other negatives: cut
};

class AudioRomImage {
public:
  static constexpr std::uint32_t base_address = 0xD00000;
  static constexpr std::uint32_t pointer_table = 0xEF9600;
  static constexpr std::uint32_t voice_gains_address = 0xEFC8E3;
  static constexpr std::uint32_t semitone_ratios_address = 0xEFC963;
  static constexpr std::uint32_t cent_ratios_address = 0xEFC9AB;
  static constexpr std::uint32_t level_curve_address = 0xEFCB74;
  static constexpr std::uint32_t pan_gains_address = 0xEFCDB4;
  // Every fixed address the board reads lies below this one.
  static constexpr std::uint32_t end_of_tables = pan_gains_address + 130;
  static constexpr std::uint32_t required_words = end_of_tables - base_address;
  static constexpr std::size_t reserved_words = 0x200000;
  // Each of the four chips holds 2 MB.
  static constexpr std::uint64_t rom_file_bytes = 0x200000;

  // Reads and interleaves audio.u62/u61 then audio.u53/u49 of the older game's assets. Throws
  // std::runtime_error for a missing file, a file larger than its chip or an image too short to
  // hold the board's tables.
  explicit AudioRomImage(const AssetStore& assets);
  // The interleaved words of those files, with the same errors for a missing or oversized file;
  // touches nothing but the files, so any thread may read them ahead.
  static std::vector<std::uint32_t> read_words(const AssetStore& assets);
  // An image over words already interleaved; the same size rule applies.
  explicit AudioRomImage(std::vector<std::uint32_t> words);

  // Records whose address points outside the image fall back to the built-in default record.
  void load_parameter_records();
  void load_float_tables();

  // The word at a board address; 0 outside the image.
  std::uint32_t word(std::uint32_t address) const {
    const std::uint32_t index = address - base_address;
    return index < words_.size() ? words_[index] : 0;
  }
  std::size_t size() const { return words_.size(); }

  // count samples from sample index first of the data at word address base, as floats of the
  // sample's 16-bit scale; samples outside the image read as 0.
  void read_samples16(std::uint32_t base, std::int64_t first, int count, float* out) const;
  void read_samples8(std::uint32_t base, std::int64_t first, int count, float* out) const;

  // Index 0..255; -1 (or anything else out of range) is the built-in default record.
  const DspParameterRecord& record(int index) const;
  static const DspParameterRecord default_record;

  std::array<DspParameterRecord, 256> records{};
  std::array<float, 457> cent_ratios{};
  std::array<float, 256> level_curve{};
  std::array<float, 130> pan_gains{};
  std::array<float, 73> semitone_ratios{};
  std::array<float, 128> voice_gains{};

private:
  void check_size() const;

  std::vector<std::uint32_t> words_;
};

} // namespace tvl::cgm
