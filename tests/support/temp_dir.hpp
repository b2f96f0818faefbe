// A fresh folder below the system's temporary folder, removed with everything in it on scope exit.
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
};

} // namespace tvl::test
