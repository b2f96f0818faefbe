// The names a damaged file is kept under beside itself, and its one copy.
#include "core/bad_file_copy.hpp"

#include "platform/atomic_file.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <fstream>
#include <string>
#include <system_error>

namespace tvl {
namespace {

bool name_taken(const std::filesystem::path& path) {
  std::error_code ec;
  // Links are not followed, so a link whose target is gone still counts as a taken name.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
  // A name whose state cannot be read is not one to put a copy under.
  return ec ? ec != std::errc::no_such_file_or_directory : std::filesystem::exists(status);
}

// `first` for n = 0, else the name with .n before its extension.
std::filesystem::path bad_copy_name(const std::filesystem::path& first, int n) {
  if (n == 0) return first;
  // Only the last extension is split off, so the number lands between "tarnvale.bad" and ".toml".
  return first.parent_path() / (first.stem().string() + "." + std::to_string(n) + first.extension().string());
}

// Compared in blocks: a damaged file may be of any size.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // A missing candidate or a folder ends the comparison here. Sizes come next, so files of
  // different length are told apart without reading them.
  if (!std::filesystem::is_regular_file(b, ec)) return false;
  const std::uintmax_t size = std::filesystem::file_size(a, ec);
  if (ec || std::filesystem::file_size(b, ec) != size || ec) return false;
  std::ifstream in_a(a, std::ios::binary);
  std::ifstream in_b(b, std::ios::binary);
  if (!in_a || !in_b) return false;
  std::array<char, 65536> block_a;
  std::array<char, 65536> block_b;
  // Each read asks for exactly the bytes still due, so a file that shrinks meanwhile fails the
  // read and counts as different. A size of 100000 takes blocks of 65536 and 34464; two empty
  // files skip the loop and are equal.
  for (std::uintmax_t left = size; left > 0;) {
    const auto n = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, block_a.size()));
    if (!in_a.read(block_a.data(), n) || !in_b.read(block_b.data(), n)) return false;
    if (!std::equal(block_a.begin(), block_a.begin() + n, block_b.begin())) return false;
    left -= static_cast<std::uintmax_t>(n);
  }
  return true;
}

} // namespace

// The name is looked up but not reserved; nothing is created here.
std::filesystem::path free_bad_copy_path(const std::filesystem::path& first) {
  for (int n = 0; n <= bad_copy_limit; ++n) {
    std::filesystem::path candidate = bad_copy_name(first, n);
    if (!name_taken(candidate)) return candidate;
  }
  return {};
}

std::filesystem::path same_bad_copy(const std::filesystem::path& file, const std::filesystem::path& first) {
  // A gap in the numbering does not stop the search, so deleting one copy does not hide those with
  // higher numbers.
  for (int n = 0; n <= bad_copy_limit; ++n) {
    std::filesystem::path candidate = bad_copy_name(first, n);
    if (same_bytes(file, candidate)) return candidate;
  }
  return {};
}

BadFileCopy keep_bad_file_copy(const std::filesystem::path& file, const std::filesystem::path& first) {
  BadFileCopy result;
  std::error_code ec;
  // A file whose state cannot be read is not taken as absent: it goes on to the copy attempt, so
  // safe() does not report true merely because the look-up failed.
  if (!std::filesystem::exists(file, ec) && !ec) return result;
  // Earlier copies are compared before a free name is sought, so a repeat of the same damage
  // succeeds even when every name is taken.
  if (std::filesystem::path same = same_bad_copy(file, first); !same.empty()) {
    result.outcome = BadFileCopy::Outcome::already_kept;
    result.copy = std::move(same);
    return result;
  }
  result.copy = free_bad_copy_path(first);
  if (result.copy.empty()) {
    result.outcome = BadFileCopy::Outcome::no_free_name;
    spdlog::error("Save Data: Could not keep a copy of {}: every name for a copy beside it is taken",
                  file.string());
    return result;
  }
  try {
    platform::copy_file_atomically(file, result.copy);
  } catch (const std::exception& e) {
    // The copy member keeps the name that was tried. The error member gets the bare cause when the
    // exception carries one, while the log gets the full message.
    result.outcome = BadFileCopy::Outcome::failed;
    const auto* write_error = dynamic_cast<const platform::file_write_error*>(&e);
    result.error = write_error != nullptr ? write_error->cause() : e.what();
    spdlog::error("Save Data: Could not keep a copy of {} as {}: {}", file.string(),
                  result.copy.filename().string(), e.what());
    return result;
  }
  result.outcome = BadFileCopy::Outcome::copied;
  spdlog::warn("Save Data: Kept the damaged {} as {}", file.filename().string(),
               result.copy.filename().string());
  return result;
}

} // namespace tvl
