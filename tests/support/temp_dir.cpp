// Per-test scratch folders, and the list of them a process that ends early removes.
#include "support/temp_dir.hpp"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

namespace tvl::test {

namespace {

// The folders that stand, each in a slot of its own: claimed with one atomic step and never
// guarded by a lock, as a process ending on a hang cannot count on any lock coming free. More
// folders than slots at once go unlisted and are removed by their destructors alone.
struct LiveFolder {
  enum State : int { empty, claimed, listed };
  std::atomic<int> state{empty};
  char path[PATH_MAX]{};
};
std::array<LiveFolder, 32> live_folders;

int list_folder(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < live_folders.size(); ++i) {
    LiveFolder& slot = live_folders[i];
    int expected = LiveFolder::empty;
    if (!slot.state.compare_exchange_strong(expected, LiveFolder::claimed)) continue;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    slot.state.store(LiveFolder::listed, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

} // namespace

TempDir::TempDir(std::string_view tag) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto name = std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(rd() & 0xffff);
    path_ = base / name;
    if (std::filesystem::create_directory(path_)) break;
  }
  slot_ = list_folder(path_);
}

TempDir::~TempDir() {
  if (slot_ >= 0) live_folders[static_cast<std::size_t>(slot_)].state.store(LiveFolder::empty);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void remove_temp_dirs_left() {
  for (LiveFolder& slot : live_folders) {
    if (slot.state.load(std::memory_order_acquire) != LiveFolder::listed) continue;
    std::error_code ec;
    std::filesystem::remove_all(slot.path, ec);
  }
}

} // namespace tvl::test
