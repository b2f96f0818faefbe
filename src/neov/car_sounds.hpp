// The newer game's car sounds: the player's engine in four layers, every other car's positional
// engine voice, the view buttons' event sounds and the stops of all of them; also the car-choice
// check of the track music.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

inline constexpr unsigned car_slot_count = 8;
inline constexpr unsigned engine_layer_count = 4;
// Load and engine speed curve points of an engine sound set.
inline constexpr unsigned load_curve_points = 25;
inline constexpr unsigned speed_curve_points = 11;

// One engine sound kind's sounds: the bank's first sound and, read from the bank's parameter
// block, each layer's base engine speed (0 no layer), the pitch factor and the two volume curves
// (0..1). Kinds 2..8 are the engine banks, 9..11 the drone banks; 0 and 1 have no sound.
struct EngineSoundSet {
  std::uint8_t present = 0;
  std::uint16_t first_sound = 0;
  std::array<float, engine_layer_count> base_speed{};
  float pitch_factor = 0.0f;
  std::array<float, load_curve_points> load_curve{};
  std::array<float, speed_curve_points> speed_curve{};
};
inline constexpr unsigned engine_sound_kind_count = 12;
// Filled from the loaded banks at race reset; tests fill it directly. Game threads.
extern std::array<EngineSoundSet, engine_sound_kind_count> engine_sound_sets;
void load_engine_sound_sets();

struct EngineLayer {
  std::uint16_t sound = 0;
  std::uint32_t pitch = 0;
  float volume = 0.0f;
  std::uint8_t volume_pair[2] = {};
  std::uint8_t pan_pair[2] = {};
  bool started = false;
};

// The player's engine: voices 12..15. Game threads, under the simulation mutex.
struct PlayerEngine {
  bool running = false;
  std::int32_t kind = 0;
  std::array<EngineLayer, engine_layer_count> layers{};
  float engine_speed = 0.0f;
  float load = 0.0f;
  std::uint8_t volume_level = 255;
  std::uint8_t pan_level = 255;
};
extern PlayerEngine player_engine;

struct EngineVoiceSlot {
  // 1 while the car's engine voice plays. Game threads only.
  std::uint8_t running = 0;
  std::int32_t kind = 0;
  std::int32_t handle = 0;
  std::uint16_t sound = 0;
  std::uint8_t voice_number = 0;
  bool started = false;
  std::int32_t emitter = 0;
};
extern std::array<EngineVoiceSlot, car_slot_count> engine_voice_slots;

// Per car: the last event word and its event voice.
struct CarEventState {
  std::uint32_t last_event = 0;
  std::int32_t voice = 0;
  std::int32_t loop_voice = 0;
};
extern std::array<CarEventState, car_slot_count> car_event_states;

// The race's time the computer cars' engines fade in from (ms of the millisecond clock).
extern std::int32_t engine_fade_start_ms;

float engine_load_value(std::int32_t load);
std::uint8_t engine_volume_level(std::int32_t kind);
std::uint8_t engine_pan_level(std::int32_t kind);
// The layer's volume 0..1 for the engine speed and load value.
float engine_layer_volume(const EngineSoundSet& set, unsigned layer, float engine_speed, float load);

// False when started.
bool start_player_engine(float engine_speed, std::int32_t load);
void update_player_engine(std::size_t car, float engine_speed, std::int32_t load);
// Reads the viewed car's tachometer and torque; every simulation tick.
void player_engine_tick();
void stop_player_engine();

void start_engine_emitter(std::size_t car);
void update_opponent_engine_sound(std::uint32_t car, std::uint16_t engine_word_1, std::uint16_t engine_word_2,
                                  int main, int subwoofer, std::uint8_t pan_high, std::uint8_t pan_low,
                                  float doppler);
// The two engine words of a car's race record: tachometer and torque.
void car_engine_words(std::uint32_t car, std::uint16_t& word_1, std::uint16_t& word_2);
void stop_opponent_engine_sound(std::uint32_t car);
void stop_all_opponent_engines();
void stop_car_engine_voice(std::uint32_t car);
void stop_car_wheel_sounds(std::uint32_t car);
void stop_car_sounds();

void play_car_event_sound(std::size_t car, std::uint32_t event);
// Each present car's view-button event sounds.
void update_car_event_sounds();
// Engines of a new race: the player's at 250 and load 100, the others' emitters.
void start_race_engines();
// True when a linked car of kind 2 chose the car pair 6 and 7, which swaps the fourth track's
// song for "thecrag".
bool race_has_crag_pair();

} // namespace tvl::neov
