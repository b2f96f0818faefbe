// The sound names a dob's text may use and the sound calls they stand for.
#pragma once

#include "audio/neov/sound_calls.hpp"

#include <array>
#include <string_view>

namespace tvl::neov {

struct DobSoundName {
  std::string_view name;
  SoundCall call;
};
extern const std::array<DobSoundName, 23> dob_sound_names;

// The first index whose name equals `name` ignoring case, else -1.
int dob_sound_index(std::string_view name);
// The call of an index, -1 above the table. The call 13 is handed out in turn as 13, 48, 49, 50.
SoundCall dob_sound_call(int index);
// The next use of call 13 starts again at 13 (scene reset).
void reset_dob_sound_rotation();

} // namespace tvl::neov
