// Counting Neovista's audio-thread errors and reporting them elsewhere.
#include "audio/neov/audio_errors.hpp"

#include <spdlog/spdlog.h>

namespace tvl::neov {

// Counts errors without a lock and lets other threads log them later. The counters only go up;
// report() and unreported() compare them with the totals already reported, which a mutex guards
// among the reporters.
void AudioErrors::count(AudioError kind, std::uint16_t value) {
  Slot& slot = slots_[std::size_t(kind)];
  // Stored before the count rises, so a reporter that sees the new count reads this value or a
  // later one.
  slot.last.store(value);
  slot.count.fetch_add(1);
}

std::uint32_t AudioErrors::unreported() {
  std::lock_guard lock(report_lock_);
  std::uint32_t count = 0;
  // The unsigned difference survives a wrap: 2 counted after 0xFFFFFFFE reported gives 4.
  for (std::size_t k = 0; k < audio_error_kinds; ++k) count += slots_[k].count.load() - reported_[k];
  return count;
}

std::uint32_t AudioErrors::report() {
  // Held through the logging, so two reporters cannot log the same errors twice.
  std::lock_guard lock(report_lock_);
  std::uint32_t reported = 0;
  for (std::size_t k = 0; k < audio_error_kinds; ++k) {
    const std::uint32_t count = slots_[k].count.load();
    const std::uint32_t news = count - reported_[k];
    if (news == 0) continue;
    // Uses the count loaded above, not a fresh one: errors that arrive meanwhile are left for the
    // next report.
    reported_[k] = count;
    reported += news;
    const unsigned last = slots_[k].last.load();
    switch (AudioError(k)) {
      case AudioError::unknown_sound:
        spdlog::error("Audio: {} sound command(s) named a sound in no bank, the last sound {}", news, last);
        break;
      case AudioError::failed_command:
        spdlog::error("Audio: {} sound command(s) failed, the last 0x{:04X}", news, last);
        break;
      case AudioError::unknown_song:
        spdlog::warn("Audio: Ignored {} selection(s) of songs that do not exist, the last song {}", news,
                     last);
        break;
      case AudioError::stream_read:
        spdlog::error("Audio: {} music stream(s) stopped after a read error, the last song {}", news, last);
        break;
      case AudioError::stream_late:
        spdlog::warn("Audio: {} music block(s) were not read in time and played as silence, the last "
                     "song {}",
                     news, last);
        break;
    }
  }
  return reported;
}

} // namespace tvl::neov
