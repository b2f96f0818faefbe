// A raw sector dump of an arcade hard drive read as a DiskImage.
#pragma once

#include <fstream>
#include <memory>

#include "setup/disk_image.hpp"

namespace tvl {

class RawImage : public DiskImage {
public:
  explicit RawImage(std::filesystem::path path) : DiskImage(std::move(path)) {}
  ~RawImage() override;

  void open() override;
  void close() override;
  bool read(std::span<std::uint8_t> destination, std::uint64_t offset, std::uint64_t length) override;

private:
  std::ifstream stream_;
};

// Opens a raw dump; a missing file raises std::filesystem::filesystem_error ("file_size"),
// an unreadable one std::ios_base::failure.
std::unique_ptr<DiskImage> open_raw_image(std::filesystem::path path);

} // namespace tvl
