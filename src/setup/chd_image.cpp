// CHD-backed drive reads: whole hunks decoded and copied piecewise into the caller's range.
#include "setup/chd_image.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "setup/chd_file_error.hpp"

namespace tvl {

namespace {

// Ranges covering at least this many whole hunks are decoded straight into the destination,
// spread over threads; smaller ones go through the one hunk buffer.
constexpr std::uint64_t parallel_hunk_threshold = 4;

} // namespace

ChdImage::ChdImage(std::filesystem::path path, std::unique_ptr<ChdImage> parent)
    : DiskImage(std::move(path)), parent_(std::move(parent)) {}

ChdImage::~ChdImage() {
  close();
  hunk_buffer_.clear();
  hunk_buffer_.shrink_to_fit();
  parent_.reset();
}

void ChdImage::open() {
  ChdFile* parent_handle = nullptr;
  if (parent_) {
    parent_->handle_owned_by_child = true;
    parent_handle = parent_->handle_.get();
  }
  auto handle = std::make_unique<ChdFile>();
  const ChdError err = handle->open(path_, parent_handle);
  if (err != ChdError::none) {
    throw chd_file_error(static_cast<std::int32_t>(err));
  }
  handle_ = std::move(handle);
  header_ = &handle_->header();
  size_ = static_cast<std::uint64_t>(header_->hunk_bytes) * header_->total_hunks;
  // A delta holds only what changed; the rest of its drive is its parent's.
  std::error_code ec;
  const std::uint64_t own = std::filesystem::file_size(path_, ec);
  stored_size_ = (ec ? 0 : own) + (parent_ ? parent_->stored_size() : 0);
  hunk_buffer_.resize(header_->hunk_bytes);
}

void ChdImage::close() {
  if (handle_) {
    // A child reads through this handle until it is closed itself; the child is always
    // destroyed first, so the handle is only released here.
    if (!handle_owned_by_child) {
      handle_->close();
    }
    handle_.reset();
  }
  header_ = nullptr;
}

bool ChdImage::read(std::span<std::uint8_t> destination, std::uint64_t offset, std::uint64_t length) {
  if (!range_valid(offset, length) || destination.size() < length) {
    return false;
  }
  if (length == 0) {
    return true;
  }
  if (!handle_) {
    throw chd_file_error(static_cast<std::int32_t>(ChdError::invalid_state));
  }
  const std::uint64_t h = header_->hunk_bytes;
  const std::uint64_t end = offset + length;
  std::uint64_t hunk = offset / h;
  const std::uint64_t last = (end - 1) / h;
  std::uint64_t pos = offset;
  std::uint8_t* out = destination.data();

  auto copy_through_buffer = [&](std::uint64_t index) {
    const ChdError err = handle_->read_hunk(static_cast<std::uint32_t>(index), hunk_buffer_);
    if (err != ChdError::none) {
      throw chd_file_error(static_cast<std::int32_t>(err));
    }
    const std::uint64_t in_hunk = pos - index * h;
    const std::uint64_t take = std::min(h - in_hunk, end - pos);
    std::memcpy(out, hunk_buffer_.data() + in_hunk, take);
    out += take;
    pos += take;
  };

  // A partial leading hunk.
  if (pos % h != 0) {
    copy_through_buffer(hunk);
    ++hunk;
  }
  // Whole hunks in the middle straight into the destination.
  if (hunk <= last && pos < end) {
    const std::uint64_t whole = (end - pos) / h;
    if (whole >= parallel_hunk_threshold) {
      const ChdError err =
          handle_->read_hunks(static_cast<std::uint32_t>(hunk), static_cast<std::uint32_t>(whole),
                              std::span<std::uint8_t>(out, whole * h));
      if (err != ChdError::none) {
        throw chd_file_error(static_cast<std::int32_t>(err));
      }
      out += whole * h;
      pos += whole * h;
      hunk += whole;
    }
  }
  while (pos < end) {
    copy_through_buffer(hunk);
    ++hunk;
  }
  return true;
}

std::unique_ptr<DiskImage> open_chd_image(std::filesystem::path path, std::unique_ptr<ChdImage> parent) {
  auto image = std::make_unique<ChdImage>(std::move(path), std::move(parent));
  image->open();
  return image;
}

} // namespace tvl
