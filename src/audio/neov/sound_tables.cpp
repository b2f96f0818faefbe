// Neovista's music table and the attribute rows of its common and language banks.
#include "audio/neov/music_track.hpp"
#include "audio/neov/sound_attribute.hpp"

namespace tvl::neov {

// Holds the fixed data that songs and sounds are looked up in: one row per song, one per common
// sound, and one per spoken line in each of five languages. Nothing here changes at run time, so
// the tables can be read from different threads without a lock. Rows are found by position alone,
// which makes their order part of the data: a row inserted in the middle renumbers those after it.
// find_music_track and language_attributes are the lookups; the first checks its number, the
// second returns a bare pointer whose index the caller must keep in range.
const std::array<MusicTrack, song_count> music_table = {{
    {"select", 158, 1, 1},   {"track1", 245, 1, 0},    {"track2", 250, 1, 0},    {"track3", 190, 1, 0},
    {"track4", 225, 1, 0},   {"track5", 240, 1, 0},    {"track6", 220, 1, 0},    {"track7", 220, 1, 0},
    {"peelout1", 180, 0, 1}, {"peelout2", 180, 0, 1},  {"peelout3", 210, 0, 1},  {"peelout4", 180, 0, 1},
    {"peelout5", 180, 0, 1}, {"peelout6", 180, 0, 1},  {"peelout7", 180, 0, 1},  {"peelout8", 180, 0, 1},
    {"peelout9", 180, 0, 1}, {"peelout10", 180, 0, 1}, {"peelout11", 180, 0, 1}, {"peelout12", 180, 0, 1},
    {"gameover", 180, 0, 1}, {"finish", 180, 0, 1},    {"finish1", 180, 0, 1},   {"finish2", 180, 0, 1},
    {"finish3", 180, 0, 1},  {"freegame", 200, 0, 1},  {"thecrag", 240, 1, 0},   {"movie1", 240, 0, 1},
    {"orvex", 250, 0, 1},
}};

// Song numbers start at 1 while the table starts at 0: song 1 is "select", song 27 is row 26,
// "thecrag". Song 0 and numbers past the table give null, which callers must test; the sound
// loader answers such a request with an empty stream.
const MusicTrack* find_music_track(unsigned song) {
  // The range test comes first because song - 1 would wrap to a huge index for song 0.
  return song >= 1 && song <= song_count ? &music_table[song - 1] : nullptr;
}

// The first value is the length in milliseconds, as in speech() below. The near-equal rows at
// indices 32 to 43, 202 to 210 ms long, are separate sounds by position and cannot be merged. A
// row too many does not compile, but a missing one would go unnoticed and leave a zeroed row at
// the end.
const SoundAttribute common_attributes[common_attribute_count] = {
    {1536, 213, 0, 0, 127, 127, {}},   {2994, 179, 0, 0, 127, 127, {}},   {1504, 179, 42, 0, 127, 127, {}},
    {1417, 179, 0, 0, 127, 127, {}},   {1283, 179, 255, 0, 127, 127, {}}, {1636, 179, 255, 0, 127, 127, {}},
    {391, 204, 255, 0, 127, 127, {}},  {532, 204, 255, 0, 127, 127, {}},  {645, 204, 255, 0, 127, 127, {}},
    {250, 204, 170, 1, 127, 127, {}},  {442, 255, 255, 0, 127, 127, {}},  {207, 255, 255, 0, 127, 127, {}},
    {1803, 255, 85, 0, 127, 127, {}},  {630, 255, 255, 0, 127, 127, {}},  {542, 255, 255, 0, 127, 127, {}},
    {575, 255, 255, 0, 127, 127, {}},  {500, 255, 255, 0, 127, 127, {}},  {372, 192, 255, 0, 127, 127, {}},
    {532, 192, 255, 0, 127, 127, {}},  {297, 255, 255, 0, 127, 127, {}},  {990, 255, 0, 0, 127, 127, {}},
    {721, 255, 0, 0, 127, 127, {}},    {863, 255, 0, 0, 127, 127, {}},    {826, 255, 0, 0, 127, 127, {}},
    {460, 255, 0, 0, 127, 127, {}},    {424, 255, 149, 0, 127, 0, {}},    {1501, 255, 149, 0, 127, 127, {}},
    {1594, 255, 0, 0, 127, 127, {}},   {4131, 149, 255, 0, 127, 127, {}}, {87, 255, 0, 0, 127, 127, {}},
    {1608, 255, 0, 0, 127, 127, {}},   {131, 255, 0, 0, 127, 127, {}},    {207, 255, 0, 0, 255, 0, {}},
    {205, 255, 0, 0, 255, 0, {}},      {204, 255, 0, 0, 255, 0, {}},      {202, 255, 0, 0, 255, 0, {}},
    {202, 255, 0, 0, 255, 0, {}},      {204, 255, 0, 0, 255, 0, {}},      {203, 255, 0, 0, 255, 0, {}},
    {204, 255, 0, 0, 255, 0, {}},      {204, 255, 0, 0, 255, 0, {}},      {210, 255, 0, 0, 255, 0, {}},
    {203, 255, 0, 0, 255, 0, {}},      {203, 255, 0, 0, 255, 0, {}},      {3978, 255, 255, 0, 127, 127, {}},
    {1109, 255, 255, 0, 127, 127, {}}, {1354, 255, 255, 0, 127, 127, {}}, {2291, 255, 255, 0, 127, 127, {}},
    {1467, 255, 255, 0, 127, 127, {}}, {830, 255, 255, 0, 127, 127, {}},  {762, 255, 255, 0, 127, 127, {}},
    {2409, 255, 0, 0, 127, 127, {}},   {650, 255, 0, 0, 127, 127, {}},    {1028, 255, 0, 0, 127, 127, {}},
    {614, 255, 0, 0, 127, 127, {}},    {758, 255, 0, 0, 127, 127, {}},    {1514, 255, 0, 0, 127, 127, {}},
    {731, 255, 0, 0, 127, 127, {}},    {2171, 255, 255, 0, 127, 127, {}}, {2581, 255, 0, 0, 127, 127, {}},
    {918, 255, 255, 0, 127, 127, {}},  {1076, 255, 0, 0, 127, 127, {}},   {1021, 85, 170, 1, 127, 127, {}},
    {1793, 192, 0, 0, 127, 255, {}},   {12, 170, 0, 0, 255, 0, {}},       {5396, 192, 0, 0, 255, 0, {}},
    {6750, 221, 255, 0, 127, 127, {}}, {3335, 128, 0, 0, 127, 127, {}},   {1898, 255, 0, 0, 127, 127, {}},
    {2593, 255, 255, 0, 127, 127, {}}, {5841, 255, 255, 0, 127, 127, {}}, {1455, 255, 0, 0, 127, 127, {}},
    {1545, 255, 255, 1, 127, 127, {}}, {5236, 255, 0, 0, 127, 127, {}},   {3510, 255, 255, 0, 127, 127, {}},
    {5591, 255, 0, 0, 127, 127, {}},   {3702, 255, 0, 0, 127, 127, {}},   {3623, 255, 255, 0, 127, 127, {}},
    {366, 255, 255, 0, 127, 127, {}},  {1282, 255, 255, 0, 127, 127, {}},
};

namespace {

// Spoken lines differ only in length, so the language tables list just that and share the other
// values from here. A change to one of these constants reaches all five languages.
constexpr SoundAttribute speech(std::uint32_t length_ms) { return {length_ms, 255, 0, 0, 127, 127, {}}; }

// The same index means the same line in each language table, so a line added here needs its row at
// the same place in the other four. Indices 15 and 17 to 21 hold equal lengths in all five (2544,
// then 1835, 1774, 1919, 1776 and 816).
constexpr SoundAttribute english_attributes[language_attribute_count] = {
    speech(816),  speech(494),  speech(439),  speech(476),  speech(815),  speech(720),  speech(1129),
    speech(1144), speech(1052), speech(806),  speech(752),  speech(781),  speech(883),  speech(912),
    speech(1008), speech(2544), speech(1227), speech(1835), speech(1774), speech(1919), speech(1776),
    speech(816),  speech(1205), speech(1034), speech(1801), speech(683),  speech(988),  speech(1119),
    speech(1397), speech(1333), speech(1852), speech(772),  speech(773),  speech(1027), speech(942),
};
// Indices 23 and 29 are both 642 ms; the German, Italian and Spanish tables repeat a length at the
// same two places, the English one does not.
constexpr SoundAttribute french_attributes[language_attribute_count] = {
    speech(888),  speech(523),  speech(386),  speech(397),  speech(790),  speech(1383), speech(1498),
    speech(1469), speech(2158), speech(1835), speech(252),  speech(441),  speech(412),  speech(478),
    speech(617),  speech(2544), speech(656),  speech(1835), speech(1774), speech(1919), speech(1776),
    speech(816),  speech(1127), speech(642),  speech(636),  speech(610),  speech(597),  speech(744),
    speech(1547), speech(642),  speech(857),  speech(455),  speech(677),  speech(649),  speech(521),
};
// Index 9 lasts 1 ms, against 806 to 1835 ms in the other languages. The row still has to be
// there, as it keeps the later lines at their indices.
constexpr SoundAttribute german_attributes[language_attribute_count] = {
    speech(921),  speech(691),  speech(845),  speech(804),  speech(909),  speech(1298), speech(1310),
    speech(1498), speech(1080), speech(1),    speech(1057), speech(1011), speech(1031), speech(1045),
    speech(903),  speech(2544), speech(746),  speech(1835), speech(1774), speech(1919), speech(1776),
    speech(816),  speech(1220), speech(592),  speech(1463), speech(752),  speech(661),  speech(877),
    speech(1919), speech(592),  speech(1048), speech(1028), speech(656),  speech(906),  speech(1222),
};
constexpr SoundAttribute italian_attributes[language_attribute_count] = {
    speech(874),  speech(465),  speech(622),  speech(572),  speech(1173), speech(1167), speech(1550),
    speech(1478), speech(1791), speech(1347), speech(427),  speech(340),  speech(311),  speech(459),
    speech(514),  speech(2544), speech(871),  speech(1835), speech(1774), speech(1919), speech(1776),
    speech(816),  speech(1022), speech(770),  speech(810),  speech(863),  speech(874),  speech(810),
    speech(2128), speech(770),  speech(1229), speech(871),  speech(961),  speech(593),  speech(578),
};
// Reached by language number 5, not 4: the switch below sets the numbers, not the order of the
// tables.
constexpr SoundAttribute spanish_attributes[language_attribute_count] = {
    speech(964),  speech(773),  speech(938),  speech(778),  speech(1278), speech(1431), speech(1466),
    speech(1533), speech(2058), speech(1379), speech(515),  speech(610),  speech(714),  speech(755),
    speech(897),  speech(2544), speech(1167), speech(1835), speech(1774), speech(1919), speech(1776),
    speech(816),  speech(845),  speech(1031), speech(1250), speech(851),  speech(1068), speech(973),
    speech(1600), speech(1031), speech(1437), speech(1054), speech(803),  speech(918),  speech(1042),
};

} // namespace

// Never returns null. The tables have the same size, so one bound, language_attribute_count,
// serves whichever is returned.
const SoundAttribute* language_attributes(std::uint8_t language) {
  switch (language) {
    case 1: return french_attributes;
    case 2: return german_attributes;
    case 3: return italian_attributes;
    case 5: return spanish_attributes;
    // Takes 0, 4 and any number without a table of its own, so an unknown language still gets
    // valid lengths.
    default: return english_attributes;
  }
}

} // namespace tvl::neov
