// Status messages from the extractor to the wizard: inline and static texts, a full queue.
#include "setup/status_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tvl {
namespace {

TEST(StatusMessage, TextsInlineOrByView) {
  const StatusMessage fixed =
      StatusMessage::with_view(AssetType::AudioU61, StatusMessageKind::Error, "Static text.");
  // A zero inline_length goes with text held by view, yet message_text() still returns it.
  EXPECT_EQ(fixed.inline_length, 0u);
  EXPECT_EQ(fixed.message_text(), "Static text.");
  EXPECT_EQ(fixed.type(), AssetType::AudioU61);

  std::string built = "CHD File not found";
  const StatusMessage copied =
      StatusMessage::with_inline(AssetType::NeovisteDelta, StatusMessageKind::Error, built);
  // Overwriting the source at the same length exposes a message that only points at it: that one
  // would now read as x's.
  built.assign(built.size(), 'x');
  EXPECT_EQ(copied.message_text(), "CHD File not found");

  const std::string long_text(300, 'p');
  const StatusMessage cut =
      StatusMessage::with_inline(AssetType::CragmoorDrive, StatusMessageKind::Progress, long_text);
  // Over-long text is cut without an error: of 300 characters the first 127 stay.
  EXPECT_EQ(cut.inline_length, 127u);
  EXPECT_EQ(cut.message_text(), long_text.substr(0, 127));

  EXPECT_EQ(StatusMessage{}.message_text(), "");
}

TEST(StatusMessageQueue, SixtyFifthMessageIsDroppedQuietly) {
  StatusMessageQueue queue;
  for (int i = 0; i < 65; ++i) {
    const bool pushed = queue.push(
        StatusMessage::with_inline(AssetType::CragmoorDrive, StatusMessageKind::Progress, std::to_string(i)));
    // Pushes 0 to 63 succeed and push 64 returns false. The pops below then yield 0 to 63 in
    // order, so the rejected message displaced no older one.
    EXPECT_EQ(pushed, i < 64) << i;
  }
  StatusMessage message;
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(queue.pop(message));
    EXPECT_EQ(message.message_text(), std::to_string(i));
  }
  EXPECT_FALSE(queue.pop(message));
}

} // namespace
} // namespace tvl
