// Raw dump reads through one binary input stream.
#include "setup/raw_image.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace tvl {

RawImage::~RawImage() { close(); }

void RawImage::open() {
  size_ = std::filesystem::file_size(path_);
  // A sparse dump stores only the blocks that were written.
  struct stat info {};
  stored_size_ = ::stat(path_.c_str(), &info) == 0
                     ? std::min(size_, static_cast<std::uint64_t>(info.st_blocks) * 512)
                     : size_;
  stream_.open(path_, std::ios::in | std::ios::binary);
  // From here every stream failure, including a failed open, raises std::ios_base::failure.
  stream_.exceptions(std::ios::failbit | std::ios::badbit);
}

void RawImage::close() {
  if (stream_.is_open()) {
    // A destructor must not throw, so failures while closing are not raised.
    stream_.exceptions(std::ios::goodbit);
    stream_.close();
  }
}

bool RawImage::read(std::span<std::uint8_t> destination, std::uint64_t offset, std::uint64_t length) {
  if (!range_valid(offset, length) || destination.size() < length) {
    return false;
  }
  if (length == 0) {
    return true;
  }
  // A read that failed (a dump that ended early, a disk error) leaves the stream failed; the
  // next range may well be readable, so each read starts from a good stream.
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(offset));
  stream_.read(reinterpret_cast<char*>(destination.data()), static_cast<std::streamsize>(length));
  return true;
}

std::unique_ptr<DiskImage> open_raw_image(std::filesystem::path path) {
  auto image = std::make_unique<RawImage>(std::move(path));
  image->open();
  return image;
}

} // namespace tvl
