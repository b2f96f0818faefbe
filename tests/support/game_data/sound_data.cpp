// Synthesized sound banks, music streams and audio ROMs.
#include "support/game_data/sound_data.hpp"

#include <bit>
#include <cmath>
#include <set>
#include <numbers>
#include <string>

#include "audio/cgm/music_sequencer.hpp"
#include "audio/cgm/sound_call_table.hpp"
#include "audio/cgm/synth_control.hpp"
#include "cgm/sound_calls.hpp"
#include "support/cgm_audio_rom_writer.hpp"
#include "support/sound_file_writer.hpp"

namespace tvl::test::game_data {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

std::uint32_t name_seed(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (const char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return h;
}

// A decaying tone: sine plus a little of its octave; frequency in cycles per sample.
std::vector<std::int16_t> tone(double frequency, std::size_t count, double level, bool decay = true) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i);
    const double envelope = decay ? std::exp(-3.0 * t / static_cast<double>(count)) : 1.0;
    const double v = std::sin(two_pi * frequency * t) + 0.3 * std::sin(2.0 * two_pi * frequency * t);
    samples[i] = static_cast<std::int16_t>(std::lround(v * envelope * level * 24000.0));
  }
  return samples;
}

// A loop of whole sawtooth periods, for engines.
std::vector<std::int16_t> sawtooth_loop(int period, int periods) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(period * periods));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(
        -12000 + 24000 * static_cast<int>(i % static_cast<std::size_t>(period)) / period);
  return samples;
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

void put_float(std::vector<std::uint8_t>& out, std::size_t n, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  for (std::size_t b = 0; b < 4; ++b) out[4 * n + b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

// An engine bank's parameters: two layers (low and high engine speed), pitch factor 1, a load
// curve rising from 0.3 to 0.9 and an engine-speed curve from 0.1 to 0.4.
std::vector<std::uint8_t> engine_sound_parameters(int engine) {
  std::vector<std::uint8_t> out(400, 0);
  put_float(out, 0, 1000.0f + 100.0f * static_cast<float>(engine));
  put_float(out, 2, 3000.0f + 100.0f * static_cast<float>(engine));
  put_float(out, 4, 1.0f);
  for (std::size_t i = 0; i < 25; ++i) put_float(out, 5 + i, 0.3f + 0.6f * static_cast<float>(i) / 24.0f);
  for (std::size_t i = 0; i < 11; ++i) put_float(out, 30 + i, 0.1f + 0.03f * static_cast<float>(i));
  return out;
}

// A drone bank's parameters: pitch 1 at 2500 engine speed and a load curve from 0.4 to 1.
std::vector<std::uint8_t> drone_sound_parameters() {
  std::vector<std::uint8_t> out(108, 0);
  put_float(out, 0, 0.0004f);
  for (std::size_t i = 0; i < 25; ++i) put_float(out, 1 + i, 0.4f + 0.6f * static_cast<float>(i) / 24.0f);
  return out;
}

} // namespace

std::vector<std::uint8_t> neov_bank(std::string_view name) {
  const auto rate = static_cast<double>(31250);
  if (name.starts_with("engine")) {
    const int e = name.back() - '0';
    std::vector<BankSound> sounds;
    for (int layer = 0; layer < 4; ++layer) {
      BankSound s;
      s.samples = sawtooth_loop(200 - 15 * e - 10 * layer, 40);
      s.loop = std::pair<std::uint32_t, std::uint32_t>{0u, static_cast<std::uint32_t>(s.samples.size())};
      sounds.push_back(std::move(s));
    }
    return bytes_of(write_bank("AENG", sounds, engine_sound_parameters(e)).bytes);
  }
  if (name.starts_with("drone")) {
    const int d = name.back() - '0';
    std::vector<BankSound> sounds;
    for (int layer = 0; layer < 2; ++layer) {
      BankSound s;
      s.samples = sawtooth_loop(140 - 15 * d - 30 * layer, 40);
      s.loop = std::pair<std::uint32_t, std::uint32_t>{0u, static_cast<std::uint32_t>(s.samples.size())};
      sounds.push_back(std::move(s));
    }
    return bytes_of(write_bank("AMAN", sounds, drone_sound_parameters()).bytes);
  }
  // Effects and speech: a short tone per sound, each a semitone above the one before.
  const bool common = name == "common";
  const std::size_t count = common ? 128 : 35;
  const double base = common ? 220.0 : 110.0 * (1.0 + static_cast<double>(name_seed(name) % 4) / 4.0);
  std::vector<BankSound> sounds;
  for (std::size_t k = 0; k < count; ++k) {
    BankSound s;
    s.samples = tone(base * std::pow(2.0, static_cast<double>(k % 36) / 12.0) / rate, 2400, 0.6);
    sounds.push_back(std::move(s));
  }
  return bytes_of(write_bank("ASND", sounds).bytes);
}

std::vector<std::uint8_t> neov_stream(std::string_view name) {
  // Eight notes of a pentatonic tune picked by the name, melody in the two first channels and
  // a bass an octave and a fifth down in the others.
  constexpr int steps[5] = {0, 2, 4, 7, 9};
  constexpr std::size_t note_frames = 800;
  const double rate = 31250.0;
  std::uint32_t seed = name_seed(name);
  std::vector<StreamFrame> frames;
  frames.reserve(note_frames * 8);
  for (int note = 0; note < 8; ++note) {
    seed = seed * 1664525u + 1013904223u;
    const double f = 330.0 * std::pow(2.0, steps[(seed >> 24) % 5] / 12.0) / rate;
    const std::vector<std::int16_t> melody = tone(f, note_frames, 0.5);
    const std::vector<std::int16_t> bass = tone(f / 3.0, note_frames, 0.4, false);
    for (std::size_t i = 0; i < note_frames; ++i)
      frames.push_back({melody[i], melody[i], bass[i], bass[i], static_cast<std::int16_t>(bass[i] / 2)});
  }
  return bytes_of(write_stream(frames));
}

namespace {

// A short synthesized tune for the radio's songs, so that music can be heard on this data: a
// melody of eight pentatonic eighth notes over a bass of two half notes, both repeated for ever
// and both played on `record` (a looped tone whose own pitch is note 60). Each song's first
// track jumps to the melody and its second to the bass; its other tracks end at once.
void add_radio_tune(CgmAudioRomWriter& rom, std::uint32_t record) {
  // Words nothing else in the image uses: the second pair of chips holds no samples here.
  constexpr std::uint32_t melody = 0xE00000;
  constexpr std::uint32_t bass = 0xE00040;
  constexpr std::uint32_t set_record = 0x9D, set_level = 0x82, set_tempo = 0x80, loop = 0x8E, loop_end = 0x8F,
                          jump = 0x99;
  constexpr std::uint32_t eighth = 4, half = 2, tempo = 0x2000; // an eighth lasts 240 ms
  // Note 49 is note value 60, the record's own pitch (middle C).
  rom.put_words(melody, {set_record, record, set_level, 200,    set_tempo, tempo,  loop,     0,  49,
                         eighth,     51,     eighth,    53,     eighth,    56,     eighth,   58, eighth,
                         56,         eighth, 53,        eighth, 51,        eighth, loop_end, 0});
  rom.put_words(
      bass, {set_record, record, set_level, 160, set_tempo, tempo, loop, 0, 25, half, 32, half, loop_end, 0});
  for (const std::uint16_t call : cgm::music_start_calls) {
    const cgm::MusicCommandRow& row =
        cgm::music_command_table.at(cgm::sound_call_table.at(call & 0x7FFF).code);
    rom.put_words(row.tracks[0].address, {jump, melody});
    if (row.tracks.size() > 1) rom.put_words(row.tracks[1].address, {jump, bass});
  }
}

} // namespace

CgmAudioRomWriter cgm_audio_rom() {
  // The player engines' layers loop, as an engine's sound must; every other record is a
  // decaying one-shot.
  std::set<int> looped;
  for (const cgm::EngineInstrument& engine : cgm::engine_instruments)
    for (const int record : engine.layer_records)
      if (record >= 0) looped.insert(record);
  CgmAudioRomWriter rom;
  for (int k = 0; k < 256; ++k) {
    const double frequency = (110.0 * std::pow(2.0, (k % 48) / 12.0)) / 32000.0;
    const bool loop = looped.contains(k);
    // A loop holds whole periods.
    const auto period = static_cast<std::size_t>(std::lround(1.0 / frequency));
    const std::vector<std::int16_t> samples =
        loop ? tone(1.0 / static_cast<double>(period), period * 8, 0.6, false) : tone(frequency, 1200, 0.6);
    const std::uint32_t base = rom.add_samples16(samples);
    const auto last = static_cast<std::int32_t>(samples.size() - 1);
    rom.set_record(k, RomRecord{.format = 1,
                                .sample_base = base,
                                .end = last,
                                .near_radius = 50.0f,
                                .loop_start = 0,
                                .loop_end = loop ? last : 0,
                                .base_note = 60});
  }
  add_radio_tune(rom, static_cast<std::uint32_t>(cgm::engine_instruments[0].layer_records[0]));
  return rom;
}

std::vector<std::vector<std::uint8_t>> cgm_audio_roms() {
  std::vector<std::uint32_t> words = cgm_audio_rom().words;
  words.resize(2 * 0x100000, 0);
  // Each pair of chips holds half the words: the low chip their low halves, the high chip their
  // high halves, little-endian.
  std::vector<std::vector<std::uint8_t>> files(4, std::vector<std::uint8_t>(2 * 0x100000));
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::uint32_t w = words[k];
    std::uint8_t* lo = files[k < 0x100000 ? 0 : 2].data() + 2 * (k % 0x100000);
    std::uint8_t* hi = files[k < 0x100000 ? 1 : 3].data() + 2 * (k % 0x100000);
    lo[0] = static_cast<std::uint8_t>(w);
    lo[1] = static_cast<std::uint8_t>(w >> 8);
    hi[0] = static_cast<std::uint8_t>(w >> 16);
    hi[1] = static_cast<std::uint8_t>(w >> 24);
  }
  return files;
}

} // namespace tvl::test::game_data
