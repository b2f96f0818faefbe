// Reading Neovista's sound bank files.
#include "audio/neov/sound_bank.hpp"

#include "assets/bounded_read.hpp"
#include "assets/little_endian.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

namespace tvl::neov {

namespace {

// Turns a bank file into sound records that view shared sample memory. SoundBank::parse checks the
// header and the offset table, decodes the sound headers, builds one record per header, then loads
// the samples and points the records at them. That order matters: the records tell which sample
// halves are needed, and the views are valid only once those halves have their final size. Global
// numbers come later, from set_numbering. The engine and drone descriptors are read separately,
// from the last 512 bytes of the same file.
constexpr std::size_t bank_header_bytes = 16;
constexpr std::size_t sound_header_bytes = 24;

std::string_view kind_magic(SoundBankKind kind) {
  switch (kind) {
    case SoundBankKind::drone: return "AMAN";
    case SoundBankKind::engine: return "AENG";
    default: return "ASND";
  }
}

SoundHeader decode_header(const std::uint8_t* p) {
  SoundHeader h;
  h.unused = le::u16(p);
  h.pan = le::u16(p + 2);
  h.sample_rate = le::u16(p + 4);
  h.subwoofer_only = le::u16(p + 6);
  h.start = le::u32(p + 8);
  h.end = le::u32(p + 12);
  h.loop_start = le::u32(p + 16);
  h.loop_end = le::u32(p + 20);
  return h;
}

// Zero stands for a loop point that is not set, so it passes wherever the sound lies. The end
// itself is allowed because it is exclusive: a loop may run up to the last sample.
bool inside_sound(std::uint32_t offset, const SoundHeader& h) {
  return offset == 0 || (offset >= h.start && offset <= h.end);
}

// Samples and loop points must lie inside the file and inside the sound, so that a damaged
// header can neither make the reader allocate what the file does not hold nor send a voice
// past its samples.
void check_sound(const SoundHeader& h, std::uint64_t file_size, std::string_view bank, std::size_t j) {
  if (h.start > h.end || h.end > file_size || !inside_sound(h.loop_start, h) || !inside_sound(h.loop_end, h))
    throw std::runtime_error(fmt::format("Invalid sound bank entry {} in \"{}\"", j, bank));
}

} // namespace

// Works in 64 bits because an unset loop point makes some differences negative. With start 1000,
// end 3000 and a loop from 1400 to 2600, it gives 1000 samples, a loop of 600 samples and loop
// indices 200 and 800. Without a loop, bytes_to_loop_end is -1000.
SoundRecord SoundRecord::from_header(std::int16_t index, std::int16_t bank, const SoundHeader& h) {
  SoundRecord r;
  r.index = index;
  r.bank = bank;
  r.header = h;
  const auto start = std::int64_t(h.start), end = std::int64_t(h.end);
  const auto loop_start = std::int64_t(h.loop_start), loop_end = std::int64_t(h.loop_end);
  r.data_bytes = std::int32_t(end - start);
  r.loop_bytes = std::int32_t(loop_end - loop_start);
  r.bytes_to_loop_end = std::int32_t(loop_end - start);
  r.sample_count = std::int32_t((end - start) >> 1);
  r.loop_sample_count = std::int32_t((loop_end - loop_start) >> 1);
  r.samples_to_loop_end = std::int32_t((loop_end - start) >> 1);
  // The offsets are unsigned, so an unset point must become 0 and not a negative difference. With
  // both unset the indices are equal and loops() is false.
  r.loop_start_offset = h.loop_start ? std::uint32_t(loop_start - start) : 0;
  r.loop_end_offset = h.loop_end ? std::uint32_t(loop_end - start) : 0;
  r.loop_start_index = r.loop_start_offset >> 1;
  r.loop_end_index = r.loop_end_offset >> 1;
  return r;
}

std::shared_ptr<SoundRecord> SoundRecord::owning(std::vector<std::int16_t> samples) {
  struct Owned {
    SoundRecord record;
    std::vector<std::int16_t> data;
  };
  // Record and samples share one allocation owner. The returned pointer addresses the record but
  // counts references on the whole, so the samples live as long as any holder of the record.
  auto owned = std::make_shared<Owned>();
  owned->data = std::move(samples);
  owned->record.samples = owned->data;
  owned->record.sample_count = std::int32_t(owned->data.size());
  return std::shared_ptr<SoundRecord>(owned, &owned->record);
}

void SoundBank::parse(std::istream& in, std::uint64_t file_size) {
  // From here a failed seek or a short read throws from the stream, so no partly filled buffer is
  // decoded.
  in.exceptions(std::ios::failbit | std::ios::badbit);
  std::uint8_t header[bank_header_bytes];
  if (file_size < bank_header_bytes) throw std::runtime_error("Invalid sound bank header");
  read_bounded(in, 0, sizeof header, file_size, header, "header", name);
  if (std::string_view(reinterpret_cast<const char*>(header), 4) != kind_magic(kind))
    throw std::runtime_error("Invalid sound bank header");
  // The sum is made in 64 bits: a stored size of 0xFFFFFFF8 plus 16 would wrap to 8 in 32 bits and
  // pass.
  if (std::uint64_t(le::u32(header + 4)) + bank_header_bytes > file_size)
    throw std::runtime_error("Invalid sound bank size");
  const std::uint32_t count = le::u32(header + 12);
  // The offset table must fit in the file before anything is sized by the count.
  std::vector<std::uint8_t> table;
  const std::uint64_t table_bytes = std::uint64_t(count) * 4;
  // The subtraction cannot wrap, as the file was found to hold at least the 16 header bytes.
  if (table_bytes > file_size - bank_header_bytes || count > 0xFFFF)
    throw std::runtime_error(fmt::format("Invalid sound count {} in \"{}\"", count, name));
  table.resize(table_bytes);
  read_bounded(in, bank_header_bytes, table_bytes, file_size, table.data(), "sound table", name);

  std::vector<SoundHeader> headers(count);
  for (std::uint32_t j = 0; j < count; ++j) {
    std::uint8_t raw[sound_header_bytes];
    read_bounded(in, le::u32(&table[j * 4]), sizeof raw, file_size, raw, "sound header", name);
    headers[j] = decode_header(raw);
  }
  sounds.clear();
  sounds.reserve(count);
  for (std::vector<std::int16_t>& words : sample_words) words.clear();
  for (std::uint32_t j = 0; j < count; ++j) {
    const SoundHeader& h = headers[j];
    // The entry keeps its slot, since a sound's global number is its position in the table plus
    // the bank's first number; dropping it would shift the sounds after it. Its sample_count stays
    // 0, so it gets no view.
    if (h.start >= file_size) {
      // Kept as a silent sound that ends at once.
      SoundRecord empty;
      empty.index = std::int16_t(j);
      empty.bank = number;
      sounds.push_back(std::move(empty));
      continue;
    }
    check_sound(h, file_size, name, j);
    sounds.push_back(SoundRecord::from_header(std::int16_t(j), number, h));
  }
  read_sample_words(in, file_size);
  for (SoundRecord& r : sounds) {
    if (r.sample_count <= 0) continue;
    // The parity of the start picks the half, and halving the start picks the word: a sound at
    // byte 101 begins at word 50 of the odd half, which covers bytes 101 and 102.
    const std::vector<std::int16_t>& words = sample_words[r.header.start & 1];
    r.samples = std::span<const std::int16_t>(words.data() + r.header.start / 2, std::size_t(r.sample_count));
  }
}

// Needs the records in place, since it scans them for any samples at all and for odd starts. A
// bank of empty sounds reads nothing.
void SoundBank::read_sample_words(std::istream& in, std::uint64_t file_size) {
  bool any = false, odd = false;
  for (const SoundRecord& r : sounds) {
    if (r.sample_count <= 0) continue;
    any = true;
    odd = odd || (r.header.start & 1) != 0;
  }
  if (!any) return;
  std::vector<std::int16_t>& even_words = sample_words[0];
  even_words.resize(std::size_t(file_size / 2));
  read_bounded(in, 0, even_words.size() * 2, file_size, even_words.data(), "samples", name);
  if (!odd || file_size < 3) return;
  std::vector<std::int16_t>& odd_words = sample_words[1];
  odd_words.resize(std::size_t((file_size - 1) / 2));
  // The same bytes read one byte later; the last byte of an odd-sized file comes from the file.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(even_words.data());
  const std::size_t held = even_words.size() * 2;
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(odd_words.data());
  const std::size_t want = odd_words.size() * 2;
  // In an 11-byte file the even half holds bytes 0 to 9, so 9 of the 10 bytes wanted are copied
  // and byte 10 is read from the file. A 10-byte file needs no second read.
  const std::size_t from_words = std::min(want, held - 1);
  std::memcpy(out, bytes + 1, from_words);
  if (from_words < want)
    read_bounded(in, std::int64_t(1 + from_words), want - from_words, file_size, out + from_words, "samples",
                 name);
}

// The range is half open: first 1 with 80 sounds ends at 81, where the next bank may begin. The
// limit keeps end_sound within 16 bits, and it is checked before anything changes, so a bank that
// fails keeps its old numbers.
void SoundBank::set_numbering(std::int16_t bank_number, std::uint16_t first) {
  if (first + sounds.size() > 0xFFFF)
    throw std::runtime_error(fmt::format("Too many sounds for the sound numbering in \"{}\"", name));
  number = bank_number;
  first_sound = first;
  end_sound = std::uint16_t(first + sounds.size());
  for (SoundRecord& r : sounds) r.bank = bank_number;
}

float EngineDescriptor::layer_param(std::size_t k) const { return std::bit_cast<float>(params[k]); }

// Only the first 400 bytes of the 512-byte block are used. The offset is computed signed, so a
// file shorter than the block gives a negative offset and not a huge one.
void EngineDescriptor::read(std::istream& in, std::uint64_t file_size, std::string_view file) {
  std::uint8_t raw[param_count * 4];
  read_bounded(in, std::int64_t(file_size) - std::int64_t(descriptor_block_bytes), sizeof raw, file_size, raw,
               "engine parameters", file);
  for (std::size_t i = 0; i < param_count; ++i) params[i] = le::u32(raw + 4 * i);
  // Must follow the loop that fills params, as layer_param reinterprets those stored bits as a
  // float. A NaN fails the comparison and counts as absent.
  for (std::size_t k = 0; k < layers.size(); ++k) layers[k] = layer_param(k) >= 1.0f ? 1 : 0;
}

void DroneDescriptor::read(std::istream& in, std::uint64_t file_size, std::string_view file) {
  read_bounded(in, std::int64_t(file_size) - std::int64_t(descriptor_block_bytes), params.size(), file_size,
               params.data(), "drone parameters", file);
}

} // namespace tvl::neov
