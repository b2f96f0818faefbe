// The music sequencer behind sound-board handler 7: songs of the audio-ROM image played as 16
// parts of priority-ordered track instances, with calls, loops, registers and jumps.
#pragma once

#include "audio/cgm/sound_command.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace tvl::cgm {

class AudioRomImage;
class SoundTimer;
class VoiceBank;
struct Voice;

struct SongTrackStart {
  std::uint32_t address;
  std::uint8_t priority;
  std::uint8_t part;
};

namespace music_type {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t set_variable = 1;
inline constexpr std::uint8_t stop_song = 5;
inline constexpr std::uint8_t start_song = 8;
} // namespace music_type

struct MusicCommandRow {
  std::uint8_t type = music_type::none;
  // The value stored (set variable) or the command code whose song stops (stop song).
  std::uint8_t value = 0;
  std::uint8_t variable = 0;
  std::uint8_t song = 0;
  // 0: a song whose instance leads a part is not started again.
  std::uint8_t check = 255;
  std::span<const SongTrackStart> tracks;
};

inline constexpr int music_command_count = 69;
extern const std::array<MusicCommandRow, music_command_count> music_command_table;

inline constexpr int music_variable_count = 32;
void set_music_variable(int index, int value);
int music_variable(int index);

extern const std::array<std::int32_t, 16> note_durations;
extern const std::array<int, 4> articulation_gain_offsets;
extern const std::array<std::int32_t, 122> builtin_note_table;

struct MusicTrack {
  static constexpr int stack_depth = 5;
  static constexpr int state_stop = -1;
  static constexpr int state_modulation = -2;

  struct Loop {
    std::uint32_t address = 0;
    std::int32_t count = 0;
  };
  struct Modulation {
    std::int32_t counter = 0;
    std::int32_t step = 0;
    std::int32_t phase = 0;
  };

  // One step of the level modulation after a note with length flags a.
  void modulate(int a);
  std::int32_t read_source(std::uint32_t j) const;

  int link = -1;
  std::uint32_t pc = 0;
  std::int32_t value = 0;
  Voice* voice = nullptr;
  std::int32_t duration = 0;
  std::int32_t gate = 0;
  std::int32_t song_id = -1;
  std::int32_t pending = 0;
  std::uint8_t active = 0;
  std::uint8_t priority = 0;
  std::int32_t level = 0;
  std::int32_t articulation = 0;
  std::int32_t transpose = 0;
  // The transpose the current note value was looked up with.
  std::int32_t note_transpose = 0;
  std::int32_t tempo = 0x1000;
  std::int32_t fine = 0;
  std::int32_t portamento = 0;
  std::int32_t slide = 0;
  std::array<std::uint32_t, stack_depth> calls{};
  int call_depth = 0;
  std::array<Loop, stack_depth> loops{};
  int loop_depth = 0;
  Modulation modulation;
  std::int32_t accumulator = 0;
  std::int32_t result = 0;
  std::int32_t record = -1;
  std::int32_t gain_index = 63;
  std::int32_t param_a = 255;
  std::int32_t param_b = 0;
  std::int32_t angle = 0;
  std::int32_t distance = 0;
  std::int32_t owner = 0;
  std::int32_t state = 0;
};

// Board thread only.
class MusicSequencer {
public:
  static constexpr int part_count = 16;
  static constexpr int track_count = 24;
  // Events one instance may run in one step before its track is taken as runaway data and ended.
  static constexpr int event_budget = 4096;

  MusicSequencer(const AudioRomImage& image, VoiceBank& voices, SoundTimer& timer);

  // The built-in note table again, then reset.
  void clear();
  // Every part empty and its voice freed; all instances back in the pool.
  void reset();
  void run_command(const SoundCommand& command);
  // Starts the row's tracks in order, each into its part.
  void start_song(const MusicCommandRow& row);
  // One step of every part, then the changed voices are listed.
  void step();

  const MusicTrack& track(int i) const { return tracks_[static_cast<std::size_t>(i)]; }
  // Instance index at the front of a part (its lowest priority), -1 when empty.
  int part_front(int part) const { return parts_[static_cast<std::size_t>(part)]; }
  int free_count() const;
  std::uint32_t note_table_base() const { return note_table_base_; }
  int current_priority() const { return current_priority_; }

private:
  struct Flags {
    bool start = false;
    bool release = false;
  };
  enum class EventsEnd { note, track_end, step_end };

  bool insert_track(int index, int part, Voice* inherited);
  void step_part(int part);
  EventsEnd run_events(MusicTrack& t, bool tail);
  void end_track(MusicTrack& t, bool tail);
  std::int32_t note_value(std::int32_t n) const;
  int take_from_pool();
  void return_to_pool(int index);
  MusicTrack& at(int i) { return tracks_[static_cast<std::size_t>(i)]; }

  const AudioRomImage& image_;
  VoiceBank& voices_;
  SoundTimer& timer_;
  std::array<int, part_count> parts_{};
  std::array<MusicTrack, track_count> tracks_{};
  int pool_ = -1;
  std::uint32_t note_table_base_ = 0;
  int current_priority_ = 0;
  Flags flags_;
};

} // namespace tvl::cgm
