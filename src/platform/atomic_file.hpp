// Replacing a file's whole content so that a failure at any point leaves the old file intact.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tvl::platform {

// A failed write of a new file; what() is "Could not write {file}: {cause}".
class file_write_error : public std::runtime_error {
public:
  file_write_error(const std::filesystem::path& file, std::string cause);
  // The system's text for what went wrong ("No space left on device").
  const std::string& cause() const { return cause_; }

private:
  std::string cause_;
};

// Writes a new file (replacing one of that name) through the system calls, so that a failure
// says which file and why. Errors raise file_write_error naming `shown`, the name the user knows
// the file by (what is written may be a temporary file standing in for it).
class FileWriter {
public:
  FileWriter(const std::filesystem::path& path, std::filesystem::path shown);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void write(const void* data, std::size_t size);
  // Flushes what was written to the disk, so that it outlives a power loss once it is renamed.
  void sync();
  void close();

private:
  [[noreturn]] void fail(int error) const;

  int fd_ = -1;
  std::filesystem::path shown_;
};

// A new content written beside its target under a name of its own, flushed to disk, waiting to
// be renamed over the target. Removed again when it is dropped before that.
class StagedFile {
public:
  // Raises std::filesystem::filesystem_error naming the failed operation and the target.
  StagedFile(std::filesystem::path target, std::string_view bytes, mode_t mode);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Renames the content over the target; raises std::filesystem::filesystem_error ("rename").
  void place();
  const std::filesystem::path& target() const { return target_; }

private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
};

// Told of every flush to the disk made here, in order: a file's content, named by the file it
// becomes, or a folder's entries. Tests set it to see what reaches the disk before what; empty
// otherwise.
extern std::function<void(const std::filesystem::path& flushed)> disk_flush_watch;

// Writes bytes to a new temporary file in the target's folder (created with the given
// permission bits, where the file system keeps them), flushes it to disk and renames it over the target.
// Raises std::filesystem::filesystem_error naming the failed operation; the temporary file is removed on
// failure.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// Has `fill` write the content to a temporary file beside the target (an empty file under a
// name of this call's own, which `fill` overwrites), then renames it over the
// target. When `fill` throws, the temporary file is removed and the target left as it was, so
// an interrupted copy never leaves a half-written file under the target's name.
void replace_file_with(const std::filesystem::path& target,
                       const std::function<void(const std::filesystem::path& temp)>& fill);

// Copies a file to `target` (replacing a file of that name) through replace_file_with, owner-only,
// block by block, so that a file of any size costs no more memory than one block. The copy and its
// folder are on the disk when this returns: the source may be written over next. Raises
// file_write_error naming `target`, whose cause names the source when that could not be read.
void copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace tvl::platform
