// The newer game's sound calls: the only way its code starts and stops sounds and announcements.
#pragma once

#include "audio/neov/sound_attribute.hpp"

#include <cstdint>

namespace tvl::neov {

// bits 0-10 index in its bank, bit 11 persistent, bits 12-14 bank field, bit 15 stop request.
using SoundCall = std::int32_t;

inline constexpr SoundCall persistent_call = 0x800;
inline constexpr SoundCall stop_call = 0x8000;

struct SoundBankEntry {
  std::uint8_t present = 1;
  std::uint16_t first_sound = 0;
};

inline constexpr SoundBankEntry bank_table[8] = {{1, 1},   {1, 81},  {1, 116}, {1, 120},
                                                 {1, 124}, {1, 128}, {1, 132}, {1, 136}};

struct Announcement {
  SoundCall call, first, second;
};
extern const Announcement announcement_table[14];

constexpr unsigned bank_field(SoundCall call) { return unsigned(call >> 12) & 7; }
// The board's sound number of a call.
constexpr std::uint16_t sound_number(SoundCall call) {
  return std::uint16_t(bank_table[bank_field(call)].first_sound + (call & 0x7FF));
}

// The call's attribute row; banks 2-7 and indexes past the table get full volume, centred, and
// a length of 65535 ms.
const SoundAttribute& attribute_row(SoundCall call);
// A requested main and subwoofer volume combined with the call's row; 255 asks for the row's.
void attribute_volume(SoundCall call, int& main, int& subwoofer);

void play_sound_call(SoundCall call);
void play_announcement(SoundCall call);
// The handle of the start, 0 when nothing started.
std::int32_t start_sound(SoundCall call, std::uint8_t priority);
void play_interface_sound(SoundCall call);
void stop_sound(std::int32_t handle);
void set_sound_volume(std::int32_t handle, int main);

} // namespace tvl::neov
