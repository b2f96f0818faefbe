// The newer game's master level as sound commands.
#include "audio/neov/master_volume.hpp"

#include "core/settings_records.hpp"
#include "audio/neov/output_volume.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_sender.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

namespace {

// Sends the master level as two-word sound commands, with the first word chosen by the current
// level mode. A mode change goes out before its level, and the level comes from the settings
// unless the caller gives one.
void send_level(std::uint8_t level) {
  const std::uint16_t words[2] = {std::uint16_t(music_state.level_mode == -2 ? 0x550A : 0x5509),
                                  level_word(level)};
  send_sound_command(words, 2);
}

void select_mode(std::int8_t mode) {
  // Stored before any level is sent, because settings_level() and send_level() both read it.
  music_state.level_mode = mode;
  const std::uint16_t words[2] = {0x5508, std::uint16_t(mode == -2 ? LevelMode::attract : LevelMode::game)};
  send_sound_command(words, 2);
}

std::uint8_t settings_level(const AudioSettings& settings) {
  const float volume = music_state.level_mode == -2 ? settings.attract_volume : settings.game_volume;
  // Full volume gives 185, and 0.5 gives 92.5, rounded to 93.
  return std::uint8_t(std::lroundf(volume * 185.0f) & 0xFF);
}

} // namespace

void send_master_volume(const AudioSettings& settings, std::optional<int> value) {
  if (!value) {
    send_level(settings_level(settings));
  } else if (*value == -1 || *value == -2) {
    select_mode(std::int8_t(*value));
    send_level(settings_level(settings));
  } else {
    // 300 is sent as 255 and -5 as 0.
    send_level(std::uint8_t(std::clamp(*value, 0, 255)));
  }
}

} // namespace tvl::neov
