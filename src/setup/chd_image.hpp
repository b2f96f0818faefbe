// A CHD image, optionally a delta over a parent CHD, read as a DiskImage.
#pragma once

#include <memory>
#include <vector>

#include "setup/chd_file.hpp"
#include "setup/disk_image.hpp"

namespace tvl {

class ChdImage : public DiskImage {
public:
  ChdImage(std::filesystem::path path, std::unique_ptr<ChdImage> parent);
  ~ChdImage() override;

  // Throws tvl::chd_file_error with the reader's code on failure.
  void open() override;
  void close() override;
  bool read(std::span<std::uint8_t> destination, std::uint64_t offset, std::uint64_t length) override;

  const ChdHeader* header() const { return header_; }

  // Set when a delta image has been opened over this one: the child uses this handle.
  bool handle_owned_by_child = false;

private:
  std::unique_ptr<ChdFile> handle_;
  const ChdHeader* header_ = nullptr;
  std::unique_ptr<ChdImage> parent_;
  std::vector<std::uint8_t> hunk_buffer_;
};

// Opens a CHD image; `parent` is the opened parent of a delta image or empty.
std::unique_ptr<DiskImage> open_chd_image(std::filesystem::path path, std::unique_ptr<ChdImage> parent);

} // namespace tvl
