// The finish banners of a track: the list keeps ten, the surplus is logged once, and showing the
// FINISH picture empties it. The texture change itself is shown on the generated older-game track.
#include "game/finish_lines.hpp"

#include "support/log_capture.hpp"

#include <gtest/gtest.h>

namespace tvl::game {
namespace {

TEST(FinishLines, TheListKeepsTenEntriesAndLogsTheSurplusOnce) {
  clear_finish_lines();
  test::LogCapture log;
  for (std::int32_t i = 0; i < 13; ++i) register_finish_line(no_asset, i, 0);
  EXPECT_EQ(finish_lines.count, finish_line_capacity);
  EXPECT_EQ(finish_lines.entries[9].node, 9);
  EXPECT_EQ(log.count("finish-line objects"), 1u);
  show_finish_texture();
  EXPECT_EQ(finish_lines.count, 0u);
  clear_finish_lines();
}

} // namespace
} // namespace tvl::game
