// Messages from the asset extractor's tasks to the setup wizard, and their fixed-size queue.
#pragma once

#include <boost/lockfree/queue.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "core/asset_types.hpp"

namespace tvl {

enum class StatusMessageKind : std::uint32_t {
  Error = 1,
  Verified = 3,
  Progress = 4,
};

// Trivially copyable so the lock-free queue can hold it by value. The text is either inline
// (texts built at run time) or a view of a static text.
struct StatusMessage {
  static constexpr std::size_t text_capacity = 128;
  static constexpr std::size_t max_inline_length = text_capacity - 1;

  std::uint16_t asset_type = 0;
  StatusMessageKind kind = StatusMessageKind::Error;
  // 0: the text is `view`; otherwise the length of the inline text.
  std::uint64_t inline_length = 0;
  union Text {
    char inline_text[text_capacity];
    struct {
      const char* data;
      std::uint64_t length;
    } view;
  } text{};

  // `text` must outlive every copy of the message (string literals).
  static StatusMessage with_view(AssetType type, StatusMessageKind kind, std::string_view text);
  // Copies at most 127 bytes of `text`.
  static StatusMessage with_inline(AssetType type, StatusMessageKind kind, std::string_view text);

  std::string_view message_text() const;
  AssetType type() const { return static_cast<AssetType>(asset_type); }
};

static_assert(std::is_trivially_copyable_v<StatusMessage>);

class StatusMessageQueue {
public:
  static constexpr std::size_t capacity = 64;

  // Fails, dropping the message, when the queue is full.
  bool push(const StatusMessage& message) { return queue.bounded_push(message); }
  bool pop(StatusMessage& message) { return queue.pop(message); }

private:
  boost::lockfree::queue<StatusMessage, boost::lockfree::capacity<capacity>> queue;
};

} // namespace tvl
