// The sound names a dob's text may use and the sound calls they stand for.
#include "neov/dob_sounds.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "core/ignore_case.hpp"

namespace tvl::neov {

// Turns a sound name from a dob's text into a table index, and that index into the call to play.
// The order of the entries is therefore the numbering that callers hold, and rotation_position is
// the only state that changes.
const std::array<DobSoundName, 23> dob_sound_names = {{
    {"LAVA", 2125},       {"TRAMCARBELL", 2048}, {"FIRE", 2116},     {"METROTRAIN", 2117}, {"METROPA", 2118},
    {"FANBLADE", 2119},   {"ROCKFALL", 2120},    {"SEAGULLS", 2115}, {"OCEAN", 2121},      {"AIRWIND", 2122},
    {"FIREENGINE", 2123}, {"PRISONSIREN", 2124}, {"FLYBY", 66},      {"DANGEROUS", 4118},  {"VEXO", 4100},
    {"SPLASH", 27},       {"BEEP1", 30},         {"FENCE", 17},      {"TREE", 16},         {"PMETER", 13},
    {"GLASS", 12},        {"CONES", 11},         {"BUSH", 31},
}};

namespace {

// Game threads only.
unsigned rotation_position = 0;
const game::BootValues dob_sounds_boot_values{boot_resets(), rotation_position};
constexpr SoundCall rotating_calls[4] = {13, 48, 49, 50};

} // namespace

int dob_sound_index(std::string_view name) {
  for (std::size_t i = 0; i < dob_sound_names.size(); ++i)
    if (equals_ignore_case(dob_sound_names[i].name, name)) return int(i);
  return -1;
}

// The -1 of a failed name lookup comes back as call -1, so the two functions can be chained
// without a test between them.
SoundCall dob_sound_call(int index) {
  if (index < 0 || std::size_t(index) >= dob_sound_names.size()) return -1;
  const SoundCall call = dob_sound_names[std::size_t(index)].call;
  // Only PMETER, index 19, holds 13: asked five times after a reset, it gives 13, 48, 49, 50 and
  // 13.
  if (call != 13) return call;
  const SoundCall rotated = rotating_calls[rotation_position];
  rotation_position = (rotation_position + 1) % 4;
  return rotated;
}

void reset_dob_sound_rotation() { rotation_position = 0; }

} // namespace tvl::neov
