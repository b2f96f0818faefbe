// Neovista's sound mixing in seconds of audio per CPU second: all 16 voices looping at assorted
// pitches and pans with the echo on, alone and with the stereo output through the compressor.
#include <benchmark/benchmark.h>

#include "audio/neov/mixer.hpp"
#include "audio/neov/output_stream.hpp"
#include "audio/neov/output_volume.hpp"
#include "audio/stereo_compressor.hpp"
#include "core/settings_records.hpp"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace tvl;
using namespace tvl::neov;

// One block is 256 / 31250 = 0.008192 s of audio, so 1000 iterations in a CPU second report 8.192.
constexpr double block_seconds = 256.0 / 31250.0;

std::shared_ptr<const SoundRecord> looping_tone(std::size_t length, double cycles) {
  std::vector<std::int16_t> samples(length);
  for (std::size_t k = 0; k < length; ++k)
    samples[k] = std::int16_t(12000 * std::sin(2 * 3.141592653589793 * cycles * double(k) / double(length)));
  std::shared_ptr<SoundRecord> record = SoundRecord::owning(std::move(samples));
  // The loop skips the first quarter: a 4000-sample tone repeats from index 1000.
  record->loop_start_index = std::uint32_t(length / 4);
  record->loop_end_index = std::uint32_t(length);
  record->header.sample_rate = full_sample_rate;
  return record;
}

// Members are built in declaration order: settings before the volume made from it, and volume
// before the mixer that takes its address. Reordering them would hand out objects not yet
// constructed.
struct MixRig {
  MixRig() : volume(settings), mixer(&volume, nullptr) {
    volume.current_gain = 32767;
    volume.game_gain = 32767;
    volume.subwoofer_gain = 32767;
    for (std::size_t v = 0; v < voice_count; ++v) {
      MixerVoice& voice = mixer.voice(v);
      // Voices 0, 3, 6, 9, 12 and 15 also take the half-rate flag, so one run covers both kinds.
      voice.flags = voice_active | voice_loop | (v % 3 == 0 ? voice_half_rate : 0);
      voice.volume = std::uint16_t(0xC040 + v);
      // Spreads the pans over the whole 16-bit range: voice 0 gets 0 and voice 15 gets 0xFFFF.
      voice.pan = std::uint16_t(v * 0x1111);
      voice.record = looping_tone(4000 + 300 * v, 40 + double(v));
      // Voice 15 reaches 0x3000 + 0x8700 = 0xB700, still inside 16 bits; a larger step could wrap.
      voice.set_pitch(std::uint16_t(0x3000 + 0x0900 * v));
    }
    mixer.echo().select_preset(1);
    mixer.echo().set_send(0x7FFF, 0x7FFF);
  }
  AudioSettings settings;
  OutputVolume volume;
  Mixer mixer;
};

void BM_MixVoicesWithEcho(benchmark::State& state) {
  MixRig rig;
  for (auto _ : state) {
    rig.mixer.clear_back_block();
    rig.mixer.mix_voices();
    rig.mixer.process_echo();
    benchmark::DoNotOptimize(rig.mixer.back_block().data());
  }
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(double(state.iterations()) * block_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixVoicesWithEcho);

void BM_MixAndCompressStereo(benchmark::State& state) {
  MixRig rig;
  StereoCompressor compressor;
  // The buffer is declared as bytes but aligned for float, so float samples can be stored in it.
  alignas(float) std::uint8_t out[neov::OutputStream::max_block_bytes];
  for (auto _ : state) {
    rig.mixer.clear_back_block();
    rig.mixer.mix_voices();
    rig.mixer.process_echo();
    neov::OutputStream::convert_block(rig.mixer.back_block().data(), 2, &compressor, out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(double(state.iterations()) * block_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixAndCompressStereo);

} // namespace
