// Byte-range reads over an arcade hard-drive image, whatever form the image file has.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace tvl {

// Images are always held and destroyed through std::unique_ptr<DiskImage>.
class DiskImage {
public:
  explicit DiskImage(std::filesystem::path path) : path_(std::move(path)) {}
  virtual ~DiskImage() = default;
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  virtual void open() = 0;
  virtual void close() = 0;
  // Copies `length` bytes of the drive from `offset` to the start of `destination` (sized
  // by the caller to at least `length`). A range past the end returns false and copies
  // nothing; a range ending exactly at size() is valid. File errors are thrown (a CHD's as
  // tvl::chd_file_error, a raw dump's as std::ios_base::failure); a failed read leaves later
  // reads possible.
  virtual bool read(std::span<std::uint8_t> destination, std::uint64_t offset, std::uint64_t length) = 0;

  const std::filesystem::path& path() const { return path_; }
  // Drive size in bytes; 0 until open() succeeds.
  std::uint64_t size() const { return size_; }
  // Bytes the image's own files take on the host (a CHD's and its parent's): all the data it can
  // really hold, however large a drive it stands for. 0 until open() succeeds.
  std::uint64_t stored_size() const { return stored_size_; }

protected:
  // True when [offset, offset + length) lies inside the drive, without overflow.
  bool range_valid(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  std::filesystem::path path_;
  std::uint64_t size_ = 0;
  std::uint64_t stored_size_ = 0;
};

} // namespace tvl
