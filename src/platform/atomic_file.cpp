// Atomic whole-file replacement through a temporary file and rename(2).
#include "platform/atomic_file.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvl::platform {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

void flushed(const std::filesystem::path& path) {
  if (disk_flush_watch) disk_flush_watch(path);
}

// So that a file just renamed into the folder keeps its name after a power loss. A file system
// that keeps no state of a folder's own (EINVAL) has nothing to flush.
void sync_folder(const std::filesystem::path& folder, const std::filesystem::path& shown) {
  const std::filesystem::path path = folder.empty() ? "." : folder;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw file_write_error(shown, "cannot open its folder: " + std::string(std::strerror(errno)));
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0 && error != EINVAL)
    throw file_write_error(shown, "cannot flush its folder: " + std::string(std::strerror(error)));
  flushed(path);
}

} // namespace

std::function<void(const std::filesystem::path& flushed)> disk_flush_watch;

file_write_error::file_write_error(const std::filesystem::path& file, std::string cause)
    : std::runtime_error("Could not write " + file.string() + ": " + cause), cause_(std::move(cause)) {}

FileWriter::FileWriter(const std::filesystem::path& path, std::filesystem::path shown)
    : shown_(std::move(shown)) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) fail(errno);
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void FileWriter::fail(int error) const { throw file_write_error(shown_, std::strerror(error)); }

void FileWriter::write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FileWriter::sync() {
  if (::fsync(fd_) != 0) fail(errno);
  flushed(shown_);
}

void FileWriter::close() {
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) fail(errno);
}

StagedFile::StagedFile(std::filesystem::path target, std::string_view bytes, mode_t mode)
    : target_(std::move(target)) {
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / (target_.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) fail("open", target_, errno);
  auto give_up = [&](const char* what) {
    int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    fail(what, target_, error);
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
  flushed(target_);
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    fail("close", target_, error);
  }
  temp_ = temp;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})) {}

StagedFile::~StagedFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void StagedFile::place() {
  if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("rename", target_, errno);
  temp_.clear();
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  StagedFile(target, bytes, mode).place();
}

void replace_file_with(const std::filesystem::path& target,
                       const std::function<void(const std::filesystem::path& temp)>& fill) {
  // A name of this call's own: two programs writing the same target never share it.
  std::string name = target.string() + ".part-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw file_write_error(target, std::strerror(errno));
  ::close(fd);
  const std::filesystem::path temp = name;
  try {
    fill(temp);
    std::filesystem::rename(temp, target);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw;
  }
}

void copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw file_write_error(target, "cannot read " + source.string() + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  replace_file_with(target, [&](const std::filesystem::path& temp) {
    FileWriter out(temp, target);
    std::array<char, 65536> block;
    for (;;) {
      const ssize_t n = ::read(in, block.data(), block.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw file_write_error(target, "cannot read " + source.string() + ": " + std::strerror(errno));
      }
      if (n == 0) break;
      out.write(block.data(), static_cast<std::size_t>(n));
    }
    // The source is written over once this returns: its copy must not be lost with the next power
    // cut, nor stand empty under its name.
    out.sync();
    out.close();
  });
  sync_folder(target.parent_path(), target);
}

} // namespace tvl::platform
