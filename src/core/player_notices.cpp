// The notices the shell tells the player while a game goes on.
#include "core/player_notices.hpp"

#include <spdlog/spdlog.h>

#include <mutex>
#include <utility>

namespace tvl {

namespace {

// A handful at most: one per damaged file, taken every frame.
std::mutex notices_mutex;
std::vector<PlayerNotice> notices;

} // namespace

void tell_player(std::string title, std::string text) {
  spdlog::error("{}: {}", title, text);
  const std::lock_guard lock(notices_mutex);
  notices.push_back({std::move(title), std::move(text)});
}

std::vector<PlayerNotice> take_player_notices() {
  const std::lock_guard lock(notices_mutex);
  return std::exchange(notices, {});
}

} // namespace tvl
