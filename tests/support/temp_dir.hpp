// A fresh folder below the system's temporary folder, removed with everything in it on scope exit,
// or by a process that ends without its destructors (a hang guard's end) just before it goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace tvl::test {

class TempDir {
public:
  explicit TempDir(std::string_view tag = "tvl");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

private:
  std::filesystem::path path_;
  // This folder's place among the ones remove_temp_dirs_left would remove; -1 when all were taken.
  int slot_ = -1;
};

// Removes every TempDir of this process that still stands, for a process about to end without
// running its destructors. It takes no lock, as the thread that is stuck may hold any.
void remove_temp_dirs_left();

} // namespace tvl::test
