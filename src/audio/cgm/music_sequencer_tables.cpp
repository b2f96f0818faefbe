// The music commands with the track starts of every song, and the sequencer's note tables.
#include "audio/cgm/music_sequencer.hpp"

namespace tvl::cgm {
namespace {

using T = SongTrackStart;

// Each entry holds a word address in the image, a priority and a part. The low seven bits of the
// priority give the place within the part, so 200 ranks as 72 and stands below 120. Bit 7 keeps a
// playing track from being taken when the pool is empty.
constexpr T song1[] = {{0xEF9D3B, 200, 1}, {0xEF9DCB, 120, 2}, {0xEF9E63, 80, 3}, {0xEF9EFB, 160, 4}};
constexpr T song2[] = {{0xEFB39D, 63, 0}};
constexpr T song3[] = {{0xEF99EA, 245, 1}, {0xEF9A02, 245, 2}, {0xEF9A1A, 245, 3},
                       {0xEF9A3A, 245, 4}, {0xEF9A48, 245, 5}, {0xEF9A56, 245, 6},
                       {0xEF9A64, 245, 7}, {0xEF9A72, 245, 8}, {0xEF9A80, 245, 9}};
constexpr T song4[] = {{0xEFAF9D, 30, 1}};
constexpr T song5[] = {{0xEF9700, 249, 8}};
constexpr T song6[] = {
    {0xEF9A8E, 200, 1}, {0xEF9AB0, 200, 2}, {0xEF9B26, 200, 3}, {0xEF9B88, 200, 4}, {0xEF9C49, 200, 5}};
constexpr T song7[] = {{0xEFB3BD, 30, 1}};
constexpr T song8[] = {
    {0xEF971A, 245, 5}, {0xEF976A, 245, 6}, {0xEF97B2, 245, 7}, {0xEF982A, 245, 8}, {0xEF9934, 245, 9}};
constexpr T song9[] = {
    {0xEFAFED, 249, 10}, {0xEFB00D, 249, 11}, {0xEFB03B, 249, 12}, {0xEFB06F, 249, 13}, {0xEFB0A9, 249, 14}};
constexpr T song10[] = {{0xEFB40F, 220, 1}, {0xEFB42B, 200, 2}};
constexpr T song11[] = {{0xEFB453, 249, 3}, {0xEFB469, 249, 4}};
// Priority 30 ranks below the 249 of song 9, which counts as 121, so in parts 11 and 12 these
// tracks run unheard while song 9 plays there.
constexpr T song12[] = {{0xEFB485, 30, 11}, {0xEFB49B, 30, 12}};
constexpr T song13[] = {{0xEFB0C1, 195, 1}, {0xEFB0DD, 120, 2}, {0xEFB1AF, 160, 3}, {0xEFB357, 80, 4}};
constexpr T song14[] = {{0xEFA0E5, 195, 1}, {0xEFA12B, 120, 2}, {0xEFA1BD, 160, 3}};
// The same four addresses as song 1, with 195 in place of 200 for the first track. Its own id lets
// it be stopped apart from song 1.
constexpr T song15[] = {{0xEF9D3B, 195, 1}, {0xEF9DCB, 120, 2}, {0xEF9E63, 80, 3}, {0xEF9EFB, 160, 4}};
constexpr T song16[] = {
    {0xEFA35D, 195, 1}, {0xEFA381, 40, 2}, {0xEFA41F, 80, 3}, {0xEFA4B3, 160, 4}, {0xEFA4F3, 120, 5}};
constexpr T song17[] = {
    {0xEFA59B, 195, 1}, {0xEFA64F, 160, 2}, {0xEFA99D, 120, 3}, {0xEFAAE7, 80, 4}, {0xEFAE05, 40, 5}};
constexpr T song18[] = {{0xEFB4B1, 195, 1}, {0xEFB4DD, 120, 2}, {0xEFB677, 160, 3}, {0xEFB8F9, 80, 4}};
constexpr T song19[] = {{0xEFB92F, 200, 1}, {0xEFB949, 200, 2}, {0xEFB963, 200, 3},
                        {0xEFBA17, 200, 4}, {0xEFBAAB, 200, 5}, {0xEFBB45, 200, 6}};
constexpr T song20[] = {{0xEFBBD5, 249, 8}, {0xEFBBED, 249, 9}};
constexpr T song21[] = {
    {0xEFBC0D, 100, 1}, {0xEFBCF9, 180, 2}, {0xEFBD47, 80, 3}, {0xEFBF49, 160, 4}, {0xEFC079, 120, 5}};
constexpr T song40[] = {
    {0xEFC339, 200, 1}, {0xEFC382, 200, 2}, {0xEFC438, 200, 3}, {0xEFC4BC, 200, 4}, {0xEFC69B, 200, 5}};
constexpr T song41[] = {{0xEFC79D, 249, 8}, {0xEFC7B3, 249, 9}};
constexpr T song42[] = {{0xEFC7D1, 245, 1}, {0xEFC7E9, 245, 2}, {0xEFC801, 245, 3},
                        {0xEFC821, 245, 4}, {0xEFC83D, 245, 5}, {0xEFC85F, 245, 6},
                        {0xEFC86D, 245, 7}, {0xEFC87B, 245, 8}, {0xEFC889, 245, 9}};
constexpr T song43[] = {{0xEFC897, 249, 8}, {0xEFC8AF, 249, 9}, {0xEFC8C9, 249, 10}};

// Songs 22 to 39: one track each, 0x1E words apart.
constexpr std::array<T, 18> make_short_songs() {
  // At i = 9 the address is 0xEFC11D + 0x10E = 0xEFC22B and the priority drops from 255 to 230.
  // All of these songs use part 1, so they compete for one voice.
  std::array<T, 18> t{};
  for (int i = 0; i < 18; ++i)
    t[static_cast<std::size_t>(i)] = {0xEFC11Du + 0x1Eu * static_cast<std::uint32_t>(i),
                                      static_cast<std::uint8_t>(i < 9 ? 255 : 230), 1};
  return t;
}
// Kept at namespace scope because the command rows hold spans into it, not copies.
constexpr std::array<T, 18> short_songs = make_short_songs();

// With check at 255 a song already playing is not skipped: insert_track() replaces its tracks by
// new ones from the beginning. tracks must outlive the table, since the row stores only a view.
constexpr MusicCommandRow song(int id, std::span<const T> tracks) {
  return {music_type::start_song, 0, 0, static_cast<std::uint8_t>(id), 255, tracks};
}
// code is the command that starts the song, not the song's id: stop(5) leads to row 5 and so stops
// song 3.
constexpr MusicCommandRow stop(int code) {
  MusicCommandRow r;
  r.type = music_type::stop_song;
  r.value = static_cast<std::uint8_t>(code);
  return r;
}
// The variable index keeps its default of 0, so the row stores 1 in variable 0, which song data
// reads as source 6.
constexpr MusicCommandRow set_var0() {
  MusicCommandRow r;
  r.type = music_type::set_variable;
  r.value = 1;
  return r;
}

constexpr std::array<MusicCommandRow, music_command_count> make_table() {
  // Rows 0 to 2 are not filled below and keep type none, which run_command() ignores.
  std::array<MusicCommandRow, music_command_count> t{};
  t[3] = song(1, song1);
  t[4] = song(2, song2);
  t[5] = song(3, song3);
  t[6] = stop(5);
  t[7] = song(4, song4);
  t[8] = stop(7);
  t[9] = song(5, song5);
  t[10] = stop(9);
  t[11] = song(6, song6);
  t[12] = stop(11);
  t[13] = song(7, song7);
  t[14] = stop(13);
  t[15] = song(8, song8);
  t[16] = stop(15);
  t[17] = song(9, song9);
  t[18] = song(10, song10);
  t[19] = stop(18);
  t[20] = song(11, song11);
  t[21] = stop(20);
  t[22] = song(12, song12);
  t[23] = stop(22);
  t[24] = set_var0();
  t[25] = song(13, song13);
  t[26] = stop(25);
  t[27] = song(14, song14);
  t[28] = stop(27);
  t[29] = song(15, song15);
  t[30] = stop(29);
  t[31] = song(16, song16);
  t[32] = stop(31);
  t[33] = song(17, song17);
  t[34] = stop(33);
  t[35] = song(18, song18);
  t[36] = stop(35);
  t[37] = song(19, song19);
  t[38] = stop(37);
  t[39] = set_var0();
  t[40] = song(20, song20);
  t[41] = song(21, song21);
  t[42] = stop(41);
  // Commands 43 to 60 start songs 22 to 39, each row viewing a single element: command 52 starts
  // song 31.
  for (int i = 0; i < 18; ++i)
    t[static_cast<std::size_t>(43 + i)] =
        song(22 + i, std::span(short_songs).subspan(static_cast<std::size_t>(i), 1));
  t[61] = song(40, song40);
  t[62] = stop(61);
  t[63] = set_var0();
  t[64] = set_var0();
  t[65] = song(41, song41);
  t[66] = song(42, song42);
  t[67] = stop(66);
  t[68] = song(43, song43);
  return t;
}

constexpr std::array<std::int32_t, 122> make_builtin_note_table() {
  // Numbers 1 to 116 give the values 12 to 127, so 49 gives 60. Entry 0, the rest, and entries 117
  // to 121 stay 0.
  std::array<std::int32_t, 122> t{};
  for (int n = 1; n <= 116; ++n) t[static_cast<std::size_t>(n)] = n + 11;
  return t;
}

} // namespace

constinit const std::array<MusicCommandRow, music_command_count> music_command_table = make_table();

// Indexed by the low nibble of a note's second word and counted down by the tempo: entry 1 lasts
// 0x3C0 = 960 steps at tempo 0x1000. Entries 1 to 4 halve from one to the next, and so do 5 to 7,
// which begin at a third of entry 1.
constinit const std::array<std::int32_t, 16> note_durations{
    0,       0x3C0000, 0x1E0000, 0xF0000, 0x78000, 0x140000, 0xA0000, 0x50000,
    0xC0000, 0x3C000,  0x1E000,  0xF000,  0x7800,  0x28000,  0x14000, 0x60000};

// Indexed by bits 4 and 5 of a note's second word and added to the track's gain index, with the
// sum limited to 0..127.
constinit const std::array<int, 4> articulation_gain_offsets{0, 0, 20, 40};

constinit const std::array<std::int32_t, 122> builtin_note_table = make_builtin_note_table();

} // namespace tvl::cgm
