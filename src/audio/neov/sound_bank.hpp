// One Neovista sound bank (.bnk) as read: its sounds' headers and samples, and the engine or
// drone parameters that engine and drone banks end with.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tvl::neov {

enum class SoundBankKind : std::uint32_t { sound = 0, drone = 1, engine = 2 };

// The 24-byte header of one sound, as stored; offsets are absolute in the bank file.
struct SoundHeader {
  std::uint16_t unused = 0;
  std::uint16_t pan = 0;
  std::uint16_t sample_rate = 0;
  std::uint16_t subwoofer_only = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t loop_start = 0;
  std::uint32_t loop_end = 0;
};

inline constexpr std::uint16_t full_sample_rate = 31250;

struct SoundRecord {
  std::int16_t index = 0;
  std::int16_t bank = 0;
  SoundHeader header;
  std::int32_t data_bytes = 0;
  std::int32_t loop_bytes = 0;
  std::int32_t bytes_to_loop_end = 0;
  std::int32_t sample_count = 0;
  std::int32_t loop_sample_count = 0;
  std::int32_t samples_to_loop_end = 0;
  std::uint32_t loop_start_offset = 0;
  std::uint32_t loop_end_offset = 0;
  std::uint32_t loop_start_index = 0;
  std::uint32_t loop_end_index = 0;
  // A view into its bank's sample data, which the bank owns.
  std::span<const std::int16_t> samples;

  // Builds the derived counts from the header; the samples are filled by the caller.
  static SoundRecord from_header(std::int16_t index, std::int16_t bank, const SoundHeader& header);
  // A sound outside any bank that owns its samples (for sounds made by code); the rest of the
  // record is the caller's to fill before it is shared.
  static std::shared_ptr<SoundRecord> owning(std::vector<std::int16_t> samples);
  // A loop that holds at least one sample; an empty or inverted one plays the sound once.
  bool loops() const { return loop_end_index > loop_start_index; }
  bool full_rate() const { return header.sample_rate == full_sample_rate; }
};

struct SoundBank {
  SoundBank() = default;
  // Moving keeps the data where the records' views point; a copy would not.
  SoundBank(SoundBank&&) = default;
  SoundBank& operator=(SoundBank&&) = default;
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  SoundBankKind kind = SoundBankKind::sound;
  std::int16_t number = 0;
  std::uint16_t first_sound = 0;
  std::uint16_t end_sound = 0;
  std::string_view name;
  std::vector<SoundRecord> sounds;
  // The file's bytes as 16-bit words from byte 0, and from byte 1 when a sound starts at an odd
  // offset. Sounds view them rather than copy, so sounds that share bytes share memory and a
  // bank never holds more than twice its file, however its headers overlap.
  std::vector<std::int16_t> sample_words[2];

  // Reads the bank from in, file_size bytes long. Raises std::runtime_error "Invalid sound bank
  // header" for a wrong magic, "Invalid sound bank size" for a file shorter than its data size,
  // and a message naming the file when an offset lies outside it.
  void parse(std::istream& in, std::uint64_t file_size);
  // Fills sample_words from the file, only the halves that some sound needs.
  void read_sample_words(std::istream& in, std::uint64_t file_size);
  // Gives the bank and its records their place in the global sound numbering.
  void set_numbering(std::int16_t bank_number, std::uint16_t first);
};

inline constexpr std::size_t descriptor_block_bytes = 512;

struct EngineDescriptor {
  static constexpr std::size_t param_count = 100;
  std::int16_t first_sound = 0;
  // Layer k is present when parameter float k is at least 1.
  std::array<std::int16_t, 4> layers{};
  std::array<std::uint32_t, param_count> params{};

  float layer_param(std::size_t k) const;
  // Reads the block that ends the bank file.
  void read(std::istream& in, std::uint64_t file_size, std::string_view file);
};

struct DroneDescriptor {
  static constexpr std::size_t param_bytes = 108;
  std::int16_t first_sound = 0;
  std::array<std::uint8_t, param_bytes> params{};

  void read(std::istream& in, std::uint64_t file_size, std::string_view file);
};

} // namespace tvl::neov
