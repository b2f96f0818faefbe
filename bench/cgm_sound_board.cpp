// Cragmoor's sound board with all 16 voices busy: seconds of audio rendered per CPU second,
// through the stereo path and the four-speaker path with reverb.
#include "app/settings_records.hpp"
#include "audio/cgm/command_buffer_registry.hpp"
#include "audio/cgm/reverb.hpp"
#include "audio/cgm/sound_board.hpp"
#include "audio/cgm/volume_levels.hpp"

#include "support/cgm_audio_rom_writer.hpp"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using namespace tvl::cgm;

void BM_CgmSoundBoard16Voices(benchmark::State& state) {
  tvl::test::CgmAudioRomWriter writer;
  std::vector<std::int16_t> tone;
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
    Voice& v = *board.voices().allocate();
    v.set_owner(0);
    v.set_record(r);
    v.set_gain_index(127);
    v.set_level(200);
    v.set_position(static_cast<float>(r), r * 32, 1.0f);
    v.start_note(60);
  }
  board.voices().collect_changed();
  float out[128];
  for (auto _ : state) {
    board.mix_block(out);
    board.run_pending();
    benchmark::DoNotOptimize(out);
  }
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 64.0 / 22050.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CgmSoundBoard16Voices)->Arg(0)->Arg(1)->ArgName("reverb");

} // namespace

BENCHMARK_MAIN();
