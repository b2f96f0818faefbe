// The "Music Player" pages of both games' settings windows.
#include "settings/music_player_pages.hpp"

#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "audio/audio_system.hpp"
#include "audio/cgm/sound_call_table.hpp"
#include "audio/neov/master_volume.hpp"
#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_globals.hpp"
#include "cgm/attract_music.hpp"
#include "cgm/sound_calls.hpp"
#include "game/race_state.hpp"
#include "ui/ui_widgets.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace tvl {

namespace {

// Draws an item once off-screen to measure it, then once centred across the window.
template <class Draw>
auto centred(const ui::CenterRegion& region, Draw&& draw) {
  // The draw callback runs twice per frame, so it should do nothing but draw and report. The
  // result of the measuring pass is dropped and only the visible pass counts. The result is
  // stored, so a callback with nothing to report must still return a value.
  ImVec2 saved;
  ui::begin_measure(saved);
  draw();
  const ImVec2 size = ui::end_measure();
  region.begin_item(saved.y, size.x);
  auto result = draw();
  ui::CenterRegion::end_item();
  return result;
}

// Copies only the label pointers, which still refer to the table's own texts.
template <class Table>
std::array<const char*, std::tuple_size_v<Table>> labels_of(const Table& table) {
  std::array<const char*, std::tuple_size_v<Table>> labels{};
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = table[i].label;
  return labels;
}

// The stretched outer columns share the remaining width equally and so keep the fixed middle one
// centred. At a scale of 1.5 it is 690 wide. When this returns false, the caller must not call
// EndTable.
bool begin_player_table(const UiContext& ctx) {
  if (!ImGui::BeginTable("Player", 3)) return false;
  ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch, 1.0f);
  ImGui::TableSetupColumn("##middle", ImGuiTableColumnFlags_WidthFixed, 460.0f * ctx.interface_scale);
  ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch, 1.0f);
  return true;
}

} // namespace

// Called from the destructors of the derived pages, because in the base destructor the virtual
// call would no longer reach their set_player_enabled. Errors are logged here, as an exception
// leaving a noexcept function ends the program.
void MusicPlayerPageBase::switch_off() noexcept {
  if (!enabled) return;
  try {
    // The argument says whether to disable, so true turns the player off.
    set_player_enabled(true);
  } catch (const std::exception& e) {
    spdlog::error("Music player: {}", e.what());
  }
}

void MusicPlayerPageBase::draw_player(std::span<const char* const> labels) {
  const ui::CenterRegion region;
  ui::middle_row();
  centred(region, [] {
    ui::hint_text(false, "Turning on the player will stop all in-game sounds.");
    return 0;
  });
  ImGui::Dummy(ImVec2(0.0f, 1.5f * ImGui::GetStyle().ItemSpacing.y));
  bool on = enabled;
  if (centred(region, [&] { return ImGui::Checkbox("Enable", &on); })) {
    enabled = on;
    // The parameter has the opposite sense of enabled: ticking the box passes false.
    set_player_enabled(!enabled);
  }

  ImGui::BeginDisabled(!enabled);
  ui::middle_row();
  // Keeps the index inside the list before it is used below: with ten labels, 12 becomes 9. The
  // list must not be empty, since the upper bound would then fall below the lower one.
  song = std::clamp<std::int32_t>(song, 0, static_cast<std::int32_t>(labels.size()) - 1);
  centred(region, [&] {
    if (ImGui::BeginCombo("##Song", labels[std::size_t(song)], ImGuiComboFlags_HeightLarge)) {
      for (std::size_t i = 0; i < labels.size(); ++i) {
        const bool selected = static_cast<std::int32_t>(i) == song;
        if (ImGui::Selectable(labels[i], selected)) song = static_cast<std::int32_t>(i);
        if (selected) ImGui::SetItemDefaultFocus();
      }
      ImGui::EndCombo();
    }
    return 0;
  });
  const ImVec2 button = UiMetrics::dialog_button_size;
  // The buttons only report which one was pressed. Acting after both passes keeps the sound calls
  // out of the drawing callback.
  int pressed = centred(region, [&] {
    int which = 0;
    ImGui::BeginGroup();
    if (ImGui::Button("Play", button)) which = 1;
    ImGui::SameLine();
    if (ImGui::Button("Stop", button)) which = 2;
    ImGui::EndGroup();
    return which;
  });
  if (pressed == 1) play_song();
  if (pressed == 2) stop_song();
  ImGui::EndDisabled();
}

} // namespace tvl

namespace tvl::cgm {

// The combo index picks the row, so the order here is the order on screen. Choosing the second
// entry and pressing Play sends 0x8052.
const std::array<SongEntry, 10> song_table{{
    {"Select (Track/Car Selection)", 0x8046},
    {"Dry Creek (Track 1)", 0x8052},
    {"Octane (Track 2)", 0x8050},
    {"Kilnworks (Track 3)", 0x8056},
    {"The Crag (Track 4)", 0x80D8},
    {"Overpass (Track 5)", 0x8054},
    {"Rave Vexo (Track 6)", 0x8058},
    {"Grey Haze (Track 7)", 0x805A},
    {"whosit", 0x8042},
    {"Encore", 0x805C},
}};

// The low byte of a command is its row in the call table, so 0x8052 reads row 0x52. Codes outside
// 0x8000 to 0x80FF have no row and count as taking no arguments. The cap of 8 matches the room
// send_command has after the command word.
unsigned command_argument_count(std::uint16_t command) {
  if (command < 0x8000 || command > 0x80FF) return 0;
  return std::min<unsigned>(sound_call_table[command & 0xFF].arg_count, 8);
}

// Calls whose row has no handler, or only the idle one, count as unknown, which disables the Send
// button and stops send_command.
bool is_known_command(std::uint16_t command) {
  if (command < 0x8000 || command > 0x80FF) return false;
  const int handler = sound_call_table[command & 0xFF].handler;
  return handler != 0 && handler != handler_id::idle;
}

// Lower-case digits are turned into capitals, so 'c' becomes 'C'. Anything that is not a hex digit
// gives '\0'.
char filter_hex_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) return c;
  if (c >= 'a' && c <= 'f') return static_cast<char>(c - 'a' + 'A');
  return '\0';
}

namespace {

// Empty text gives 0, and only the low 16 bits are kept, so "12345" would read as 0x2345.
std::uint16_t parse_hex(const char* text) {
  return static_cast<std::uint16_t>(std::strtoul(text, nullptr, 16));
}

} // namespace

MusicPlayerPage::MusicPlayerPage(UiContext* ctx, Config* config, AudioSystem* audio)
    : MusicPlayerPageBase(ctx, config, audio) {}

MusicPlayerPage::~MusicPlayerPage() { switch_off(); }

// Takes over or gives back the sound of game 1. Switching on starts the game's audio if it is not
// there yet, mutes the game's own sounds and stops what is playing. Switching off depends on
// whether the game is running: if not, its audio is shut down again, otherwise the audio stays and
// the game gets its sounds back.
void MusicPlayerPage::set_player_enabled(bool disable) {
  if (audio != nullptr) {
    if (!disable) {
      if (!audio->has_game_audio(1)) {
        audio->start_game_audio(1);
        // Sent only when the audio has just been started here, not when the game's audio was
        // already there.
        send_sound_call(0x8002);
      }
    } else if (active_game.load() != 1 && audio->has_game_audio(1)) {
      audio->stop_game_audio(1);
      game::set_game_sounds_enabled(true);
      advanced = false;
      // The audio has been stopped, so the calls below, which would send it more sound calls, are
      // skipped.
      return;
    }
    if (config != nullptr && config->audio.reverb != 0) audio->cgm_reverb.select_preset(6);
  }
  // The game's sounds are the reverse of the player: off while it is on, and back on when it is
  // switched off.
  game::set_game_sounds_enabled(disable);
  play_sound_call(0x8000, true);
  if (disable) {
    advanced = false;
    // The call above has silenced the running game, so in mode 0 the attract music is started
    // again.
    if (active_game.load() == 1 && game::game_mode == 0) play_next_attract_song();
  }
}

void MusicPlayerPage::play_song() {
  // The stop call goes first, so the new song replaces the old one.
  play_sound_call(0x8000, true);
  play_sound_call(song_table[std::size_t(song)].call, true);
}

void MusicPlayerPage::stop_song() { play_sound_call(0x8000, true); }

void MusicPlayerPage::send_command() {
  // Only calls the board has a handler for, each with exactly the arguments its table row
  // names: a typed word cannot reach a handler in a shape the game never sends.
  if (!is_known_command(command)) return;
  const unsigned n = command_argument_count(command);
  // One word for the command and up to eight for its arguments. Only the first n + 1 are queued,
  // so a command with two arguments sends three words.
  std::array<std::uint16_t, 9> words{};
  words[0] = command;
  for (unsigned i = 0; i < n; ++i) words[i + 1] = arguments[i].value;
  queue_sound_command(std::span<const std::uint16_t>(words.data(), n + 1), true);
}

// Draws all the fields, four to a row, and disables those the command does not take, so the layout
// stays still while a code is typed. A disabled field keeps its value, but send_command does not
// read it.
void MusicPlayerPage::draw_arguments(unsigned count) {
  const float s = ctx->interface_scale;
  ImGui::BeginGroup();
  ImGui::PushItemWidth(80.0f * s);
  for (unsigned i = 0; i < arguments.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (i % 4 != 0) ImGui::SameLine();
    ImGui::BeginDisabled(i >= count);
    Argument& a = arguments[i];
    if (ImGui::InputText("##Arg", a.text.data(), a.text.size(), ImGuiInputTextFlags_CallbackCharFilter,
                         ui::char_filter<filter_hex_char>))
      a.value = parse_hex(a.text.data());
    ImGui::EndDisabled();
    ImGui::PopID();
  }
  ImGui::PopItemWidth();
  ImGui::EndGroup();
}

void MusicPlayerPage::draw() {
  if (!begin_player_table(*ctx)) return;
  // The label array is a temporary that lives until this call returns, long enough for the span
  // over it.
  draw_player(labels_of(song_table));

  // draw_player has closed its own disabled block, so the advanced part needs another.
  ImGui::BeginDisabled(!enabled);
  const ui::CenterRegion region;
  ImGui::Dummy(ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
  bool on = advanced;
  if (centred(region, [&] { return ImGui::Checkbox("Advanced", &on); })) {
    advanced = on;
    // Ticking the box starts afresh from 0x8000 with empty arguments. The text and the number must
    // be set together, because the number is otherwise parsed only when the text is edited.
    if (advanced) {
      command = 0x8000;
      command_text = {'8', '0', '0', '0', '\0'};
      arguments = {};
    }
  }
  if (advanced) {
    ui::middle_row();
    ImGui::PushTextWrapPos(0.0f);
    ui::hint_text(false,
                  "Enter a command code to send a specific command. Not all commands are implemented if "
                  "the game itself doesn't use it.\n\nNOTE: Invalid commands or arguments may cause the "
                  "game to crash!");
    ImGui::PopTextWrapPos();
    ui::push_item_width(ctx->interface_scale, 0.5f);
    if (ImGui::InputText("Command (Hex)", command_text.data(), command_text.size(),
                         ImGuiInputTextFlags_CallbackCharFilter, ui::char_filter<filter_hex_char>))
      command = parse_hex(command_text.data());
    ImGui::PopItemWidth();
    // Read after the input field, so the argument fields and the Send button follow an edit in the
    // same frame.
    const unsigned n = command_argument_count(command);
    ImGui::TextUnformatted("Arguments (Hex)");
    draw_arguments(n);
    ImGui::BeginDisabled(!is_known_command(command));
    if (ImGui::Button("Send", UiMetrics::dialog_button_size)) send_command();
    ImGui::EndDisabled();
  }
  ImGui::EndDisabled();
  ImGui::EndTable();
}

} // namespace tvl::cgm

namespace tvl::neov {

// As in the other game's table, the row order is the combo order. The numbers go to play_music and
// need not run in sequence.
const std::array<SongEntry, 10> song_table{{
    {"Select (Track/Car Selection)", 1},
    {"Morning (Track 1)", 2},
    {"Noon (Track 2)", 3},
    {"Sunset (Track 3)", 4},
    {"The Crag (Track 4)", 5},
    {"Night (Track 5)", 6},
    {"Dawn (Track 6)", 7},
    {"Dusk (Track 7)", 8},
    {"The Crag (Remix)", 27},
    {"Game Over", 21},
}};

MusicPlayerPage::MusicPlayerPage(UiContext* ctx, Config* config, AudioSystem* audio)
    : MusicPlayerPageBase(ctx, config, audio) {}

// Must run here rather than in the base, while this class's set_player_enabled can still be
// reached.
MusicPlayerPage::~MusicPlayerPage() { switch_off(); }

// With game 2 not running, the player starts the game's audio and banks itself and tears them down
// again when switched off. With the game running, the audio is left alone: only the music, the
// mixer's player mode and the game's sounds are switched.
void MusicPlayerPage::set_player_enabled(bool disable) {
  const bool running = active_game.load() == 2;
  if (audio != nullptr && !running) {
    if (!disable && !audio->has_game_audio(2)) {
      audio->start_game_audio(2);
      // Asked again because the start may not have produced any audio, and the banks and volume
      // are only set up when it did.
      if (audio->has_game_audio(2)) {
        try {
          // A failure to load is logged and the player still switches on.
          audio->neov_banks.load_all();
        } catch (const std::exception& e) {
          spdlog::error("Music player: {}", e.what());
        }
        if (config != nullptr) send_master_volume(config->audio, -1);
      }
    } else if (disable && audio->has_game_audio(2)) {
      // The music is stopped while the audio still exists, and the banks are cleared only after
      // the audio has been stopped.
      stop_music(true);
      audio->stop_game_audio(2);
      audio->neov_banks.clear();
      audio->neov_mixer.set_music_player_mode(false);
      game::set_game_sounds_enabled(true);
      return;
    }
  }
  stop_music(true);
  if (audio != nullptr) audio->neov_mixer.set_music_player_mode(!disable);
  game::set_game_sounds_enabled(disable);
  // Gives the running game its current song back, since the music was stopped above.
  if (disable && running) play_music(music_state.current_song, true);
}

void MusicPlayerPage::play_song() {
  // Stops the current song before starting the chosen one, as the other player does.
  stop_music(true);
  play_music(song_table[std::size_t(song)].music, true);
}

void MusicPlayerPage::stop_song() { stop_music(true); }

void MusicPlayerPage::draw() {
  if (!begin_player_table(*ctx)) return;
  draw_player(labels_of(song_table));
  ImGui::EndTable();
}

} // namespace tvl::neov
