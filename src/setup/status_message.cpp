// Building and reading the extractor's status messages.
#include "setup/status_message.hpp"

#include <algorithm>
#include <cstring>

namespace tvl {

// Builds status messages and reads their text back, with the text either pointed at or copied in.
// A zero inline_length means the union holds the view, so builders and reader have to agree on
// that field.
StatusMessage StatusMessage::with_view(AssetType type, StatusMessageKind kind, std::string_view text) {
  StatusMessage message;
  message.asset_type = static_cast<std::uint16_t>(type);
  message.kind = kind;
  message.text.view.data = text.data();
  message.text.view.length = text.size();
  return message;
}

StatusMessage StatusMessage::with_inline(AssetType type, StatusMessageKind kind, std::string_view text) {
  StatusMessage message;
  message.asset_type = static_cast<std::uint16_t>(type);
  message.kind = kind;
  // A 200-byte text is cut to 127 bytes, which leaves the last of the 128 zeroed bytes as a
  // terminator.
  const std::size_t length = std::min(text.size(), max_inline_length);
  // A zero inline_length would mean a view, so an empty text is stored as one.
  if (length == 0) {
    message.text.view.data = "";
    message.text.view.length = 0;
    return message;
  }
  std::memset(message.text.inline_text, 0, text_capacity);
  std::memcpy(message.text.inline_text, text.data(), length);
  message.inline_length = length;
  return message;
}

std::string_view StatusMessage::message_text() const {
  if (inline_length != 0) {
    return {text.inline_text,
            static_cast<std::size_t>(std::min<std::uint64_t>(inline_length, max_inline_length))};
  }
  if (text.view.data == nullptr) {
    return {};
  }
  return {text.view.data, static_cast<std::size_t>(text.view.length)};
}

} // namespace tvl
