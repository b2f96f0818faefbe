// Named mutex as a lock file with flock: shared locks let us tell whether another process holds it.
#include "platform/named_mutex.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace tvl::platform {
namespace {

std::filesystem::path lock_folder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return run;
  return std::filesystem::temp_directory_path();
}

} // namespace

NamedMutex::NamedMutex(const std::string& name) {
  auto path = lock_folder() / (name + "-" + std::to_string(::getuid()) + ".lock");
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // An exclusive lock that fails means another instance holds the file.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) already_existed_ = true;
  ::flock(fd_, LOCK_SH | LOCK_NB);
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);
}

bool create_process_mutex(const std::string& name) {
  // Lives until the process ends, like the handle of a named mutex that is never closed.
  static std::unique_ptr<NamedMutex> mutex;
  if (!mutex) mutex = std::make_unique<NamedMutex>(name);
  return mutex->already_existed();
}

} // namespace tvl::platform
