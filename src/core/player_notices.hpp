// Files a game found damaged and went on without (a save file set aside, a data file the game can
// do without): told to the player in the window, whichever thread found them, while the game goes
// on.
#pragma once

#include <string>
#include <vector>

namespace tvl {

struct PlayerNotice {
  std::string title;
  std::string text;
};

// Logs text as an error and keeps it for the shell; notices of the same title are told together.
void tell_player(std::string title, std::string text);
// The notices kept since the last call, oldest first; the main thread takes them.
std::vector<PlayerNotice> take_player_notices();

} // namespace tvl
