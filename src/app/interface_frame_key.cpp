// The key of a frame of the interface alone.
#include "app/interface_frame_key.hpp"

#include <imgui.h>

#include <cstring>
#include <type_traits>

namespace tvl {

// Flattens the interface's draw data and its target into one run of bytes, so that comparing two
// frames is comparing two vectors. build() starts from an empty vector and appends through put()
// and put_bytes() in a fixed order: the target, the display's geometry, then each list's vertices,
// indices and commands.
void InterfaceFrameKey::put_bytes(const void* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t at = bytes_.size();
  bytes_.resize(at + size);
  std::memcpy(bytes_.data() + at, data, size);
}

template <typename T>
void InterfaceFrameKey::put(const T& value) {
  // The raw bytes are compared, not the values: 0.0 and -0.0 give different keys, which costs no
  // more than another draw.
  static_assert(std::is_trivially_copyable_v<T>);
  put_bytes(&value, sizeof value);
}

bool InterfaceFrameKey::build(const ImDrawData* data, const InterfaceFrameTarget& target) {
  bytes_.clear();
  if (data == nullptr || !data->Valid) return false;
  // Field by field, so no padding byte takes part.
  put(target.clear_red);
  put(target.clear_green);
  put(target.clear_blue);
  put(target.width);
  put(target.height);
  put(target.format);
  put(target.samples);
  put(target.swapchain_generation);
  put(data->DisplayPos.x);
  put(data->DisplayPos.y);
  put(data->DisplaySize.x);
  put(data->DisplaySize.y);
  put(data->FramebufferScale.x);
  put(data->FramebufferScale.y);
  put(data->CmdListsCount);
  static_assert(sizeof(ImDrawVert) == sizeof(ImVec2) * 2 + sizeof(ImU32), "vertices hold no padding");
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    // Each size goes in before its data, so vertex bytes in one key cannot pass for index bytes in
    // another.
    put(list->VtxBuffer.Size);
    put_bytes(list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    put(list->IdxBuffer.Size);
    put_bytes(list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    put(list->CmdBuffer.Size);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback != nullptr) {
        // What was written so far must go too: a partial key could equal that of another frame
        // stopped at the same callback.
        bytes_.clear();
        return false;
      }
      put(cmd.ClipRect.x);
      put(cmd.ClipRect.y);
      put(cmd.ClipRect.z);
      put(cmd.ClipRect.w);
      put(cmd.TextureId);
      put(cmd.VtxOffset);
      put(cmd.IdxOffset);
      put(cmd.ElemCount);
    }
  }
  return true;
}

} // namespace tvl
