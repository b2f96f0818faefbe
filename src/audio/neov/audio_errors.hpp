// What went wrong on Neovista's audio thread, counted there without a lock, an allocation or a
// log line, and reported from another thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace tvl::neov {

enum class AudioError : std::size_t {
  // A start command whose sound number lies in no bank; the value is the number.
  unknown_sound,
  // A command that raised an error; the value is the command word.
  failed_command,
  // A stream selection of a song that does not exist; the value is the song.
  unknown_song,
  // A music stream that could no longer be read; the value is the song.
  stream_read,
  // A music block the loader had not read ahead in time, played as silence; the value is the
  // song.
  stream_late,
};
inline constexpr std::size_t audio_error_kinds = 5;

class AudioErrors {
public:
  // Audio thread.
  void count(AudioError kind, std::uint16_t value);
  // Any other thread: logs each kind counted since the last report; returns how many errors that
  // was.
  std::uint32_t report();
  std::uint32_t total(AudioError kind) const { return slots_[std::size_t(kind)].count.load(); }
  // Errors counted and not yet reported.
  std::uint32_t unreported();

private:
  struct Slot {
    // Written by the audio thread.
    std::atomic<std::uint32_t> count{0};
    std::atomic<std::uint16_t> last{0};
  };
  std::array<Slot, audio_error_kinds> slots_{};
  // Guards reported_: reporters may be several threads, the audio thread never is one.
  std::mutex report_lock_;
  std::array<std::uint32_t, audio_error_kinds> reported_{};
};

} // namespace tvl::neov
