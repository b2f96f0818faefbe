// What a frame of the interface alone puts on screen, written out as bytes: two frames with equal
// keys draw the same pixels, so the second can show the first's picture again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImDrawData;

namespace tvl {

// Everything besides the interface's lists that the picture depends on.
struct InterfaceFrameTarget {
  float clear_red = 0.0f;
  float clear_green = 0.0f;
  float clear_blue = 0.0f;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The swapchain's format, sample count and build (a picture of one is not shown on another).
  std::uint32_t format = 0;
  std::uint32_t samples = 0;
  std::uint64_t swapchain_generation = 0;
};

class InterfaceFrameKey {
public:
  // Writes the key of the lists drawn on the target; false (and an empty key) when the picture
  // cannot be told from its lists: none built, or a list calls back into the program's own code.
  bool build(const ImDrawData* data, const InterfaceFrameTarget& target);
  bool empty() const { return bytes_.empty(); }
  void clear() { bytes_.clear(); }
  // Empty keys are never equal: an unkeyed frame matches nothing.
  bool same_picture(const InterfaceFrameKey& other) const { return !empty() && bytes_ == other.bytes_; }
  void swap(InterfaceFrameKey& other) noexcept { bytes_.swap(other.bytes_); }

private:
  template <typename T>
  void put(const T& value);
  void put_bytes(const void* data, std::size_t size);

  // Reused from frame to frame: building a key allocates only when the lists grow.
  std::vector<std::byte> bytes_;
};

} // namespace tvl
