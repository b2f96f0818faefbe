// The sound-effect table of Cragmoor's sound board.
#include "audio/cgm/sound_effect_table.hpp"

namespace tvl::cgm {
namespace {

// Builds the effect table at compile time: short lists fill the rows that follow a pattern, and
// single calls fill the rest. Each code from 0 to 144 is written exactly once, so the order of the
// groups does not matter. A code left out would stay all zeros, which reads as a fixed sound of
// record 0 at level 0, not as an empty row.
constexpr std::array<SoundEffectRow, sound_effect_count> build_effect_table() {
  using namespace effect_type;
  std::array<SoundEffectRow, sound_effect_count> t{};
  // A code past the end stops the build, because the table has to be a constant expression.
  auto row = [&t](int code) -> SoundEffectRow& { return t[static_cast<std::size_t>(code)]; };
  auto fixed_row = [&](int code, int record, int level, int angle, int priority) {
    row(code) = {fixed, record, level, angle, priority};
  };

  row(0) = {listener, 0, 0, 0, 0};
  row(1) = {stop_all, 0, 0, 0, 0};
  row(2) = {stop_key, 0, 0, 0, 0};
  // The type follows the code: code 3 gets type 6, code 6 gets type 9.
  for (int code = 3; code <= 6; ++code) row(code) = {code + 3, 0, 0, 0, 0};
  row(7) = {opponent_engine, 89, 70, 0, 249};

  // {record, level}, placed by position from code 8, so the seventh pair, {43, 185}, is code 14.
  // Inserting a pair shifts the codes after it, and the loop limit must match the list.
  constexpr int one_shots[][2] = {{8, 210},   {9, 210},   {10, 210}, {11, 210}, {12, 210},
                                  {13, 210},  {43, 185},  {31, 175}, {57, 125}, {127, 220},
                                  {128, 165}, {222, 255}, {57, 25}};
  for (int i = 0; i < 13; ++i) row(8 + i) = {positional, one_shots[i][0], one_shots[i][1], 0, 0};

  // {record, level, angle, priority}, by position from code 21. Record 125 comes three times, at
  // angles 0, 384 and 128, for codes 21, 28 and 29.
  constexpr int loops[][4] = {{125, 95, 0, 0},     {126, 95, 0, 0},      {153, 190, 0, 40},
                              {114, 85, 256, 200}, {115, 105, 256, 200}, {154, 105, 256, 200},
                              {98, 95, 256, 0},    {125, 95, 384, 0},    {125, 95, 128, 0}};
  for (int i = 0; i < 9; ++i) row(21 + i) = {loop, loops[i][0], loops[i][1], loops[i][2], loops[i][3]};

  // {code, record}: each pair names its own code, so their order is free. The level in the row
  // stays 0.
  constexpr int with_level[][2] = {{30, 32},  {31, 33},  {32, 34}, {33, 45},  {34, 29}, {35, 41}, {36, 58},
                                   {37, 105}, {38, 121}, {40, 86}, {41, 150}, {42, 54}, {43, 28}, {123, 150}};
  for (const auto& r : with_level) row(r[0]) = {fixed_with_level, r[1], 0, 0, 160};

  // {code, code it stops}. Most stop the code just below, but 115 to 121 run against 114 down to
  // 108, so 121 stops 108.
  constexpr int stops[][2] = {{39, 38},   {48, 47},   {50, 49},   {56, 55},   {66, 65},   {68, 67},
                              {70, 69},   {72, 71},   {74, 73},   {96, 95},   {98, 97},   {100, 99},
                              {115, 114}, {116, 113}, {117, 112}, {118, 111}, {119, 110}, {120, 109},
                              {121, 108}, {126, 125}, {128, 127}, {134, 133}, {143, 142}};
  for (const auto& r : stops) row(r[0]) = {stop_code, r[1], 0, 0, 0};

  fixed_row(44, 35, 150, 256, 160);
  fixed_row(45, 36, 200, 0, 200);
  fixed_row(46, 17, 105, 0, 200);
  fixed_row(47, 26, 150, 0, 160);
  fixed_row(49, 19, 180, 0, 200);
  fixed_row(51, 124, 145, 0, 160);
  fixed_row(52, 113, 140, 0, 160);
  fixed_row(53, 87, 170, 0, 160);
  fixed_row(54, 44, 140, 0, 160);
  fixed_row(55, 146, 100, 0, 160);
  fixed_row(57, 39, 200, 0, 255);
  fixed_row(58, 40, 205, 0, 255);
  fixed_row(59, 149, 180, 0, 160);
  fixed_row(60, 151, 180, 0, 160);
  fixed_row(61, 95, 180, 0, 160);
  fixed_row(62, 120, 220, 0, 160);
  fixed_row(63, 134, 90, 0, 160);
  fixed_row(64, 183, 140, 0, 160);
  fixed_row(65, 84, 60, 0, 160);
  fixed_row(67, 135, 140, 0, 160);
  for (int code : {69, 71, 73}) fixed_row(code, 136, 120, 0, 160);
  fixed_row(75, 193, 160, 0, 160);
  for (int code = 76; code <= 83; ++code) fixed_row(code, 194 + (code - 76), 140, 0, 160);
  for (int code = 84; code <= 93; ++code) fixed_row(code, 201, 100, 0, 160);
  fixed_row(94, 18, 100, 0, 160);
  fixed_row(95, 20, 20, 0, 160);
  fixed_row(97, 21, 25, 0, 160);
  fixed_row(99, 22, 60, 0, 160);
  fixed_row(101, 232, 130, 0, 160);
  fixed_row(102, 233, 130, 0, 160);
  fixed_row(103, 234, 130, 0, 160);
  fixed_row(104, 232, 140, 256, 160);
  fixed_row(105, 233, 150, 256, 160);
  fixed_row(106, 234, 150, 256, 160);
  fixed_row(107, 4, 180, 0, 160);
  fixed_row(108, 127, 50, 0, 100);
  fixed_row(109, 128, 70, 0, 100);
  fixed_row(110, 42, 70, 256, 100);
  fixed_row(111, 42, 70, 0, 100);
  fixed_row(112, 81, 60, 0, 100);
  fixed_row(113, 81, 100, 256, 100);
  fixed_row(114, 81, 160, 0, 100);
  fixed_row(122, 88, 130, 0, 230);
  fixed_row(124, 129, 50, 0, 160);
  fixed_row(125, 42, 70, 128, 120);
  fixed_row(127, 42, 70, 384, 120);
  // Only these four rows use angle 1024, and levels 448 and 320 do not fit in a byte.
  fixed_row(129, 2, 448, 1024, 255);
  fixed_row(130, 3, 64, 1024, 255);
  fixed_row(131, 0, 320, 1024, 255);
  fixed_row(132, 1, 192, 1024, 255);
  fixed_row(133, 222, 210, 0, 0);
  fixed_row(135, 244, 220, 0, 64);
  for (int code = 136; code <= 141; ++code) fixed_row(code, 245 + (code - 136), 210, 0, 64);
  fixed_row(142, 119, 240, 0, 64);
  fixed_row(144, 118, 255, 0, 64);
  return t;
}

} // namespace

// constinit rules out run-time initialisation, so other static initialisers can already read the
// table.
constinit const std::array<SoundEffectRow, sound_effect_count> sound_effect_table = build_effect_table();

} // namespace tvl::cgm
