// Atomic whole-file replacement through a temporary file and rename(2).
#include "platform/atomic_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvl::platform {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

} // namespace

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / (target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) fail("open", target, errno);
  auto give_up = [&](const char* what) {
    int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    fail(what, target, error);
  };
  // File systems without Unix modes (a FAT or exFAT stick holding a portable setup) refuse
  // the change; the file is then as private as that file system allows, and still written.
  if (::fchmod(fd, mode) != 0 && errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
    give_up("chmod");
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      give_up("write");
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) give_up("fsync");
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    fail("close", target, error);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    fail("rename", target, error);
  }
}

void replace_file_with(const std::filesystem::path& target,
                       const std::function<void(const std::filesystem::path& temp)>& fill) {
  std::filesystem::path temp = target;
  temp += ".part";
  try {
    fill(temp);
    std::filesystem::rename(temp, target);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw;
  }
}

} // namespace tvl::platform
