// The "Music Player" pages: each game's songs played on demand, from the shell as well as from a
// running game, with the game's own sounds silenced while the player is on. The older game's
// page can also send any known sound-board command.
#pragma once

#include "settings/settings_page.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tvl {

class AudioSystem;

class MusicPlayerPageBase : public SettingsPage {
public:
  MusicPlayerPageBase(UiContext* ctx, Config* config, AudioSystem* audio)
      : SettingsPage(ctx, config, "Music Player", -1), audio(audio) {}

  // Switches the player off (disable) or on.
  virtual void set_player_enabled(bool disable) = 0;

  AudioSystem* audio;
  bool enabled = false;
  std::int32_t song = 0;

protected:
  // What closing the window does to a player still on: each page's destructor calls it, as the
  // base's own destructor can no longer reach the page's switch.
  void switch_off() noexcept;
  // The hint, "Enable", the song choice and Play and Stop; false while the player is off.
  void draw_player(std::span<const char* const> labels);
  virtual void play_song() = 0;
  virtual void stop_song() = 0;
};

} // namespace tvl

namespace tvl::cgm {

struct SongEntry {
  const char* label;
  std::uint16_t call;
};
extern const std::array<SongEntry, 10> song_table;

// The number of argument words the board takes with a call 0x8000..0x80FF (0 for any other word).
unsigned command_argument_count(std::uint16_t command);
// Whether the board has a handler for the call at all.
bool is_known_command(std::uint16_t command);
// The hex fields' filter: a typed character as it is stored, or 0 when it is dropped.
char filter_hex_char(char c);

class MusicPlayerPage final : public MusicPlayerPageBase {
public:
  MusicPlayerPage(UiContext* ctx, Config* config, AudioSystem* audio);
  ~MusicPlayerPage() override;

  void draw() override;
  void set_player_enabled(bool disable) override;
  // Sends the typed command with its arguments, when the board knows it.
  void send_command();

  struct Argument {
    std::uint16_t value = 0;
    std::array<char, 5> text{};
  };
  bool advanced = false;
  std::uint16_t command = 0x8000;
  std::array<char, 5> command_text{'8', '0', '0', '0', '\0'};
  std::array<Argument, 8> arguments{};

private:
  void play_song() override;
  void stop_song() override;
  void draw_arguments(unsigned count);
};

} // namespace tvl::cgm

namespace tvl::neov {

struct SongEntry {
  const char* label;
  std::int32_t music;
};
extern const std::array<SongEntry, 10> song_table;

class MusicPlayerPage final : public MusicPlayerPageBase {
public:
  MusicPlayerPage(UiContext* ctx, Config* config, AudioSystem* audio);
  ~MusicPlayerPage() override;

  void draw() override;
  void set_player_enabled(bool disable) override;

private:
  void play_song() override;
  void stop_song() override;
};

} // namespace tvl::neov
