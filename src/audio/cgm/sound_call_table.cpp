// The sound call table, built from runs of calls that share a handler and argument count.
#include "audio/cgm/sound_call_table.hpp"

namespace tvl::cgm {
namespace {

// Expands a short list of call ranges into a 256-entry table at compile time, so that looking up a
// sound call is a single array read. Each range names a handler, an argument count and a first
// code; within it the code either rises with the call or stays fixed. For example, call 0x8085 has
// index 0x85, falls in the range 0x83 to 0xD1, and gets code 44 + 2 = 46 for the sound-effect
// handler with no arguments.
struct Run {
  int first;
  int last;
  std::uint8_t handler;
  std::uint8_t arg_count;
  std::uint8_t code;
  // Every call of the run has the same code rather than rising ones.
  bool same_code;
};

constexpr std::uint8_t sys = handler_id::system;
constexpr std::uint8_t sfx = handler_id::sound_effects;
constexpr std::uint8_t mus = handler_id::music;
constexpr std::uint8_t syn = handler_id::synth;

// Both ends of a run are inclusive, and together the runs cover 0x00 to 0xFF without gaps or
// overlaps. Codes need not be unique: 0x2C and 0xDA both give sound-effect code 133.
constexpr Run runs[] = {
    {0x00, 0x00, sys, 0, 20, false},  {0x01, 0x01, sys, 0, 22, false},  {0x02, 0x02, sys, 0, 21, false},
    {0x03, 0x03, mus, 0, 3, false},   {0x04, 0x04, sys, 0, 13, false},  {0x05, 0x05, sys, 0, 8, false},
    {0x06, 0x06, sys, 1, 2, false},   {0x07, 0x07, sys, 1, 0, false},   {0x08, 0x09, sys, 0, 9, false},
    {0x0A, 0x0A, sys, 0, 12, false},  {0x0B, 0x0C, sys, 0, 4, false},   {0x0D, 0x0D, sys, 0, 23, false},
    {0x0E, 0x0E, sys, 2, 24, false},  {0x0F, 0x0F, mus, 0, 4, false},   {0x10, 0x13, sys, 0, 16, false},
    {0x14, 0x15, sys, 1, 26, false},  {0x16, 0x16, sys, 0, 29, false},  {0x17, 0x18, sys, 0, 28, true},
    {0x19, 0x19, sfx, 6, 0, false},   {0x1A, 0x1A, sfx, 0, 1, false},   {0x1B, 0x1B, sfx, 1, 2, false},
    {0x1C, 0x1D, sfx, 3, 3, false},   {0x1E, 0x1F, sfx, 2, 5, false},   {0x20, 0x21, sys, 0, 28, true},
    {0x22, 0x22, syn, 0, 0, false},   {0x23, 0x23, syn, 2, 1, false},   {0x24, 0x24, syn, 3, 2, false},
    {0x25, 0x26, syn, 1, 3, false},   {0x27, 0x29, sys, 0, 28, true},   {0x2A, 0x2D, sfx, 0, 131, false},
    {0x2E, 0x2F, sys, 0, 28, true},   {0x30, 0x30, sfx, 7, 6, false},   {0x31, 0x31, syn, 8, 6, false},
    {0x32, 0x32, syn, 2, 5, false},   {0x33, 0x36, syn, 2, 7, false},   {0x37, 0x37, syn, 1, 11, false},
    {0x38, 0x38, syn, 2, 12, false},  {0x39, 0x39, syn, 4, 13, false},  {0x3A, 0x3A, syn, 2, 14, false},
    {0x3B, 0x3B, syn, 1, 15, false},  {0x3C, 0x5E, mus, 0, 5, false},   {0x5F, 0x74, sfx, 3, 8, false},
    {0x75, 0x82, sfx, 2, 30, false},  {0x83, 0xD1, sfx, 0, 44, false},  {0xD2, 0xD2, sfx, 2, 123, false},
    {0xD3, 0xD3, mus, 0, 40, false},  {0xD4, 0xD7, sfx, 0, 125, false}, {0xD8, 0xD9, mus, 0, 41, false},
    {0xDA, 0xDB, sfx, 0, 133, false}, {0xDC, 0xED, mus, 0, 43, false},  {0xEE, 0xF4, sfx, 0, 135, false},
    {0xF5, 0xFC, mus, 0, 61, false},  {0xFD, 0xFF, sfx, 0, 142, false},
};

// An index that no run covered would keep handler 0, which is none of the handler ids, and where
// runs overlapped the later one would win.
constexpr std::array<SoundCallRow, 256> build_call_table() {
  std::array<SoundCallRow, 256> table{};
  for (const Run& r : runs)
    for (int c = r.first; c <= r.last; ++c)
      table[static_cast<std::size_t>(c)] = {
          r.handler, r.arg_count, static_cast<std::uint8_t>(r.same_code ? r.code : r.code + (c - r.first))};
  return table;
}

} // namespace

// constinit makes the build fail unless the table is computed at compile time, so other static
// initialisers can read it.
constinit const std::array<SoundCallRow, 256> sound_call_table = build_call_table();

} // namespace tvl::cgm
