// The engine synth behind sound-board handler 9: the player's four-layer engine over rpm and load,
// the opponents' engines through the effect player, and the reverb's preset and send gains.
#pragma once

#include "audio/cgm/sound_command.hpp"

#include <array>
#include <cstdint>

namespace tvl::cgm {

class AudioRomImage;
class SoundEffectPlayer;
class SoundHandler;
class VoiceBank;
struct Reverb;
struct Voice;

namespace synth_type {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t stop_engine = 8;
inline constexpr std::uint8_t opponent_engine = 11;
inline constexpr std::uint8_t player_engine = 14;
inline constexpr std::uint8_t reverb_send = 16;
inline constexpr std::uint8_t reverb_preset = 19;
} // namespace synth_type

struct SynthCommandRow {
  std::uint8_t type;
  // 1..4 for the player engine's definitions.
  std::uint8_t definition;
};

// Indexed by the synth's command code.
extern const std::array<SynthCommandRow, 16> synth_command_table;

struct EngineInstrument {
  static constexpr int layer_count = 4;
  static constexpr int load_points = 13;
  static constexpr int rpm_points = 11;

  int level;
  int angle;
  std::array<int, layer_count> layer_records; // -1 = no voice for that layer
  std::array<float, layer_count> pitch_divisors;
  std::array<std::array<float, load_points>, layer_count> load_curves;
  std::array<std::array<float, rpm_points>, layer_count> rpm_curves;
};

struct OpponentEngine {
  float pitch_scale;
  int parameter_b;
  int effect_row;
  std::array<float, 26> level_by_rpm;
};

// Player engine definitions 1..4 at indices 0..3.
extern const std::array<EngineInstrument, 4> engine_instruments;
extern const OpponentEngine opponent_engine;

struct EngineLayer {
  double gain = 0.0;
  float pitch = 0.0f;
  Voice* voice = nullptr;
  int level = 255;
};

struct EngineVoice {
  static constexpr int playing_mode = 6;

  int mode = 0;
  const EngineInstrument* definition = nullptr;
  int load = 0;
  int rpm = 0;
  std::array<EngineLayer, EngineInstrument::layer_count> layers{};

  // Layer i's curve value at the current load and rpm.
  double layer_curve(int i) const;
  void compute_layers();
  void apply_layers();
};

// Board thread only.
class SynthControl {
public:
  static constexpr int instrument_slot_count = 7;

  struct InstrumentSlot {
    int id = -1;
    const OpponentEngine* definition = nullptr;
  };

  SynthControl(const AudioRomImage& image, Reverb& reverb, VoiceBank& voices, SoundEffectPlayer& effects)
      : image_(image), reverb_(reverb), voices_(voices), effects_(effects) {}

  // Engine off, instrument slots free, no voice held.
  void reset();
  void run_command(SoundHandler& self, const SoundHandler& output, const SoundCommand& command);
  // Frees the voices of a stopped engine once their release has finished.
  void end_pass();

  const EngineVoice& engine() const { return engine_; }
  const InstrumentSlot& instrument_slot(int i) const { return slots_[static_cast<std::size_t>(i)]; }

private:
  void play_engine(const EngineInstrument& definition, int rpm, int load);
  void start_layers();
  void stop_engine();
  void play_opponent(const SoundCommand& command);
  void set_reverb_send(const SoundCommand& command);

  const AudioRomImage& image_;
  Reverb& reverb_;
  VoiceBank& voices_;
  SoundEffectPlayer& effects_;
  EngineVoice engine_;
  std::array<InstrumentSlot, instrument_slot_count> slots_{};
  // Released engine-layer voices still sounding their release; at most the whole bank.
  std::array<Voice*, 16> held_{};
  int held_count_ = 0;
};

} // namespace tvl::cgm
