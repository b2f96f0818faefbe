// Cragmoor's sound board with all 16 voices busy: seconds of audio rendered per CPU second,
// through the stereo path and the four-speaker path with reverb; and a board tick of music and
// engine work.
#include "core/settings_records.hpp"
#include "audio/cgm/command_buffer_registry.hpp"
#include "audio/cgm/music_sequencer.hpp"
#include "audio/cgm/reverb.hpp"
#include "audio/cgm/sound_board.hpp"
#include "audio/cgm/sound_call_table.hpp"
#include "audio/cgm/volume_levels.hpp"

#include "support/cgm_audio_rom_writer.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

using namespace tvl::cgm;

// Writes a tone and sixteen records into a generated ROM image, starts one voice per record, then
// times mixing block after block. The benchmark's argument switches reverb: 0 leaves it off, 1
// turns on the level and also selects a preset and its gains.
void BM_CgmSoundBoard16Voices(benchmark::State& state) {
  tvl::test::CgmAudioRomWriter writer;
  std::vector<std::int16_t> tone;
  // One cycle takes about 126 samples (2 pi / 0.05), so the 4096 samples hold some 32 cycles, and
  // the peak of 12000 stays well inside 16 bits.
  for (int i = 0; i < 4096; ++i) tone.push_back(static_cast<std::int16_t>(12000.0 * std::sin(i * 0.05)));
  const std::uint32_t base = writer.add_samples16(tone);
  // Sixteen looping sounds at different pitches, each with an envelope, so every channel resamples.
  for (int r = 0; r < 16; ++r)
    writer.set_record(r, tvl::test::RomRecord{.format = 1,
                                              .pitch_factor = 0.6f + 0.17f * static_cast<float>(r),
                                              .sample_base = base,
                                              .end = 4096,
                                              .near_radius = 10.0f,
                                              .loop_start = 100,
                                              .loop_end = 4000,
                                              .attack = 0.05f,
                                              .decay = 0.01f,
                                              .sustain = 0.7f,
                                              .release = 0.1f});
  const AudioRomImage image = writer.image();
  tvl::AudioSettings settings;
  VolumeLevels levels(settings);
  levels.game_level = 200;
  levels.reverb = static_cast<std::uint8_t>(state.range(0));
  Reverb reverb;
  CommandBufferRegistry registry;
  BoardSignal signal;
  SoundBoard board(image, registry, levels, reverb, nullptr, signal);
  board.start(false);
  if (state.range(0) != 0) {
    reverb.select_preset(6);
    reverb.target_gain = {1.0f, 1.0f};
  }
  for (int r = 0; r < 16; ++r) {
    // Record, gain, level and position are set before start_note, so the note begins with all of
    // them in place.
    Voice& v = *board.voices().allocate();
    v.set_owner(0);
    v.set_record(r);
    v.set_gain_index(127);
    v.set_level(200);
    v.set_position(static_cast<float>(r), r * 32, 1.0f);
    v.start_note(60);
  }
  board.voices().collect_changed();
  // Room for 64 sample frames of two floats, the block length that the counter below assumes.
  float out[128];
  for (auto _ : state) {
    board.mix_block(out);
    board.run_pending();
    benchmark::DoNotOptimize(out);
  }
  // Each iteration yields 64 / 22050 s, about 2.9 ms of audio, and kIsRate divides the total by
  // CPU time. At 10 µs an iteration the counter reads about 290; above 1 is faster than real time.
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 64.0 / 22050.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CgmSoundBoard16Voices)->Arg(0)->Arg(1)->ArgName("reverb");

// One 4 ms board tick with all 24 music instances in their 16 parts stepping through loops,
// calls and notes, plus a player-engine update, then one mixed block.
void BM_CgmMusicAndEngineTick(benchmark::State& state) {
  tvl::test::CgmAudioRomWriter writer;
  constexpr std::uint32_t program = 0xE00000;
  constexpr std::uint32_t sub = 0xE00100;
  constexpr std::uint32_t pointer = 0xE00200;
  // The program below carries the address of this word, not of sub itself, so sub is reached
  // through one indirection.
  writer.put_words(pointer, {sub});
  writer.put_words(program,
                   {0x80, 0x8000, 0x8E, 0, 0xA9, 1, 0x8D, pointer, 60, 11, 0xA6, 30, 64, 12, 0x8F, 0});
  writer.put_words(sub, {0xAB, 15, 0xB0, 2, 62, 0x8B, 0, 0});
  const AudioRomImage image = writer.image();
  tvl::AudioSettings settings;
  VolumeLevels levels(settings);
  Reverb reverb;
  CommandBufferRegistry registry;
  BoardSignal signal;
  SoundBoard board(image, registry, levels, reverb, nullptr, signal);
  board.start(false);
  // All the tracks run the same program. With k % 16, tracks 16 to 23 share parts 0 to 7 with the
  // first eight.
  std::vector<SongTrackStart> starts;
  for (int k = 0; k < MusicSequencer::track_count; ++k)
    starts.push_back({program, static_cast<std::uint8_t>(40 + k), static_cast<std::uint8_t>(k % 16)});
  MusicCommandRow row;
  row.type = music_type::start_song;
  row.song = 1;
  row.tracks = starts;
  board.sequencer().start_song(row);
  float out[128];
  int rpm = 1000;
  for (auto _ : state) {
    SoundCommand engine;
    engine.code = 0x8033;
    engine.args = {static_cast<std::uint16_t>(rpm), 200};
    engine.arg_count = 2;
    registry.send_command(engine);
    // The value changes on each iteration, so no two commands in a row are equal: it climbs by 37
    // from 1000 to 9029, then starts again.
    rpm = rpm >= 9000 ? 1000 : rpm + 37;
    // Posts one tick by hand to each of the three handlers. This comes after the engine command is
    // sent, so the command is already waiting when run_pending does the work.
    for (int id : {handler_id::music, handler_id::synth, handler_id::sound_effects})
      board.handlers().find(id).pending.fetch_add(1);
    board.run_pending();
    board.mix_block(out);
    board.run_pending();
    benchmark::DoNotOptimize(out);
  }
}

// With no rate counter the result is the time per iteration, to be held against the 4 ms tick
// (4,000,000 ns in the default unit).
BENCHMARK(BM_CgmMusicAndEngineTick);

} // namespace
