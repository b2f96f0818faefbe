// Packed 64-bit shell commands and the queue the UI layer drains once per frame.
#pragma once

#include <cstdint>
#include <deque>

namespace tvl {

// Slot numbers of the shell's windows; 255 stands for the window on top of the stack.
enum UiWindowKind : std::uint8_t {
  MainMenu = 0,
  CgmSetupWizard = 1,
  NeovSetupWizard = 2,
  PauseMenu = 3,
  SystemSettings = 4,
  CgmGameSettings = 5,
  NeovGameSettings = 6,
  SaveData = 7,
  ReadMe = 8,
  LicenseAndAttribution = 9,
  TopWindow = 255,
};

inline constexpr std::size_t ui_window_slot_count = 10;

enum class UiActionType : std::uint8_t {
  Quit = 0,
  SelectGame = 1,
  OpenWindow = 2,
  CloseWindow = 3,
  RequestCloseWindow = 4,
  SetInterfaceScale = 5,
  QuitRace = 6,
};

// type in bits 0-7, a valid byte of 1 in bits 8-15, the payload in bits 32-63.
struct UiAction {
  std::uint64_t bits = 0;

  static constexpr UiAction make(UiActionType type, std::uint32_t payload = 0) {
    return UiAction{static_cast<std::uint64_t>(type) | 0x100u | (std::uint64_t{payload} << 32)};
  }
  static constexpr UiAction quit() { return make(UiActionType::Quit); }
  static constexpr UiAction select_game(std::uint8_t game) { return make(UiActionType::SelectGame, game); }
  static constexpr UiAction open_window(std::uint8_t kind) { return make(UiActionType::OpenWindow, kind); }
  static constexpr UiAction close_window(std::uint8_t kind) { return make(UiActionType::CloseWindow, kind); }
  static constexpr UiAction request_close_window(std::uint8_t kind) {
    return make(UiActionType::RequestCloseWindow, kind);
  }
  static UiAction set_interface_scale(float scale);
  static constexpr UiAction quit_race() { return make(UiActionType::QuitRace); }

  constexpr std::uint8_t type() const { return static_cast<std::uint8_t>(bits & 0xff); }
  constexpr std::uint32_t payload() const { return static_cast<std::uint32_t>(bits >> 32); }
  constexpr std::uint8_t payload_byte() const { return static_cast<std::uint8_t>(bits >> 32); }
  float payload_float() const;
};

// Windows push at the back during their draw; only the UI layer pops, from the front.
class UiActionQueue {
public:
  void push(UiAction action) { queue_.push_back(action.bits); }
  bool empty() const { return queue_.empty(); }
  std::size_t size() const { return queue_.size(); }
  UiAction pop_front() {
    UiAction a{queue_.front()};
    queue_.pop_front();
    return a;
  }

private:
  std::deque<std::uint64_t> queue_;
};

} // namespace tvl
