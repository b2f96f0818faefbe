// The engine synth's command rows, the four player-engine definitions and the opponent engine.
#include "audio/cgm/synth_control.hpp"

namespace tvl::cgm {
namespace {

using LoadCurve = std::array<float, EngineInstrument::load_points>;
using RpmCurve = std::array<float, EngineInstrument::rpm_points>;

// Holds the constant data the engine synth works from: a 16-row command table, four player-engine
// definitions and one opponent engine. The player engines are built by one constexpr helper that
// gives them the same first three load and rpm curves, so they differ only in their numbers and in
// the optional fourth pair. The three tables are constinit, so they are ready before any dynamic
// initialisation runs.
constexpr LoadCurve load0{0, 0, 0.05f, 0.2f, 0.4f, 0.6f, 0.8f, 0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
constexpr LoadCurve load1{0.1f, 0, 0, 0.05f, 0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f, 1.05f, 1.2f, 1.35f};
// Runs against load1: this one falls from 1.2 at index 0 to zero from index 6 on, while load1
// climbs from index 3 to 1.35.
constexpr LoadCurve load2{1.2f, 0.8f, 0.6f, 0.4f, 0.2f, 0.05f, 0, 0, 0, 0, 0, 0, 0};
constexpr LoadCurve load3_v3{0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.6f, 0.6f, 0.6f, 0.7f, 0.8f, 0.9f, 0.9f, 0.3f};
constexpr RpmCurve rpm0{0.2f, 0.4f, 0.55f, 0.65f, 0.7f, 0.68f, 0.6f, 0.52f, 0.43f, 0.35f, 0.29f};
constexpr RpmCurve rpm1{0.5f, 0, 0.15f, 0.36f, 0.5f, 0.62f, 0.75f, 0.87f, 1, 1.1f, 1.2f};
constexpr RpmCurve rpm2{0.6f, 0.5f, 0.42f, 0.4f, 0.45f, 0.54f, 0.63f, 0.72f, 0.81f, 0.9f, 1};
constexpr RpmCurve rpm3_v3{0, 0, 0, 0, 0, 0, 0.1f, 0.3f, 0.7f, 1, 1.8f};

// Left out, the fourth curves are all zero, which goes with a fourth record of -1.
constexpr EngineInstrument instrument(int level, int angle, std::array<int, 4> records,
                                      std::array<float, 4> divisors, LoadCurve load3 = {},
                                      RpmCurve rpm3 = {}) {
  return {level, angle, records, divisors, {load0, load1, load2, load3}, {rpm0, rpm1, rpm2, rpm3}};
}

} // namespace

// The {} rows hold places: player engines 1..4 sit at rows 7..10, and dropping a blank row would
// shift them.
constinit const std::array<SynthCommandRow, 16> synth_command_table{{
    {synth_type::stop_engine, 0},
    {},
    {},
    {},
    {},
    {},
    {synth_type::opponent_engine, 0},
    {synth_type::player_engine, 1},
    {synth_type::player_engine, 2},
    {synth_type::player_engine, 3},
    {synth_type::player_engine, 4},
    {},
    {synth_type::reverb_send, 0},
    {},
    {},
    {synth_type::reverb_preset, 0},
}};

// Only the third engine has a fourth record; the second and fourth differ only in their third
// divisor, 2990 against 3250.
constinit const std::array<EngineInstrument, 4> engine_instruments{{
    instrument(90, 120, {15, 16, 14, -1}, {3000, 3000, 3000, 1}),
    instrument(70, 256, {242, 243, 241, -1}, {3500, 3500, 2990, 1}),
    instrument(70, 120, {182, 181, 180, -1}, {2800, 2800, 3000, 1500}, load3_v3, rpm3_v3),
    instrument(70, 256, {242, 243, 241, -1}, {3500, 3500, 3250, 1}),
}};

// The list dips from 114 to 60 at index 4, then climbs to 255 at index 25.
constinit const OpponentEngine opponent_engine{0.000562f, 0, 7, {114, 95,  80,  67,  60,  62,  69,  75,  82,
                                                                 89,  96,  104, 115, 125, 134, 142, 151, 160,
                                                                 171, 182, 193, 206, 220, 235, 254, 255}};

} // namespace tvl::cgm
