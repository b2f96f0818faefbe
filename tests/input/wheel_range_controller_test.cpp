// Wheel rotation-range control: the vendor reports byte for byte through a recording writer,
// the model limits, support rules and the restore at the end.
#include "input/wheel_range_controller.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tvl {
namespace {

using Report = std::vector<std::uint8_t>;

// Checks the exact bytes that the wheel range classes send, using a writer that records reports in
// place of a device. A set_range() call opens the path, writes its reports in order and closes it;
// afterwards set_range_degrees and last_message tell how it went. Two flags on the writer make
// opening or writing fail. Some tests share one writer between wheels, so they look at the last
// report or clear the list first.
class RecordingWriter final : public HidReportWriter {
public:
  bool open(const std::string& path) override {
    opened.push_back(path);
    return open_ok;
  }
  int write(std::span<const std::uint8_t> report) override {
    // Copies the bytes, since the span refers to the caller's buffer; a report is kept even when
    // the write is set to fail.
    reports.emplace_back(report.begin(), report.end());
    return write_ok ? static_cast<int>(report.size()) : -1;
  }
  void close() override { ++closes; }
  std::string error() const override { return "gone"; }

  bool open_ok = true;
  bool write_ok = true;
  std::vector<std::string> opened;
  std::vector<Report> reports;
  int closes = 0;
};

TEST(WheelRange, LogitechReportsAndLimits) {
  auto writer = std::make_shared<RecordingWriter>();
  LogitechWheelRange g25(0xC24F, "/dev/hidraw3", writer);
  // The gaming software is never found here: its range read fails and the model's maximum is used.
  EXPECT_EQ(g25.supported, 1);
  EXPECT_EQ(g25.initial_range, 900);
  EXPECT_EQ(g25.last_message, "Error: Failed to locate message handler for LGS");
  ASSERT_TRUE(g25.set_range(1080));
  EXPECT_EQ(g25.set_range_degrees, 900);
  ASSERT_EQ(writer->reports.size(), 1u);
  // The request for 1080 was cut to the maximum of 900, which is 0x0384 and stands low byte first
  // as 84 03.
  EXPECT_EQ(writer->reports[0], (Report{0x00, 0xF8, 0x81, 0x84, 0x03, 0, 0, 0, 0}));
  EXPECT_EQ(writer->opened[0], "/dev/hidraw3");
  EXPECT_EQ(writer->closes, 1);

  auto second = std::make_shared<RecordingWriter>();
  LogitechWheelRange g29(0xC298, "/dev/hidraw4", second);
  ASSERT_TRUE(g29.set_range(540));
  ASSERT_EQ(second->reports.size(), 2u);
  EXPECT_EQ(second->reports[0], (Report{0x00, 0xF8, 0x03, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(second->reports[1], (Report{0x00, 0x81, 0x0B, 0x33, 0xCC, 0xFF, 0xA4, 0xFF, 0x00}));
  // Restoring after 540 sends the initial 900, which needs no range bytes.
  second->reports.clear();
  g29.restore_initial_range();
  ASSERT_EQ(second->reports.size(), 2u);
  EXPECT_EQ(second->reports[1], (Report{0x00, 0x81, 0x0B, 0, 0, 0, 0, 0, 0}));
}

TEST(WheelRange, ThrustmasterAndFanatecReports) {
  auto writer = std::make_shared<RecordingWriter>();
  ThrustmasterWheelRange tx(0xB677, "p", writer);
  ASSERT_TRUE(tx.set_range(270));
  EXPECT_EQ(writer->reports.back(), (Report{0x00, 0x40, 0x11, 0x00, 0x40, 0, 0, 0, 0})); // w = 16384
  ThrustmasterWheelRange t300(0xB664, "p", writer);
  ASSERT_TRUE(t300.set_range(900));
  // For this model 900 degrees become 900 * 60 = 54000, or 0xD2F0, sent low byte first as F0 D2.
  EXPECT_EQ(writer->reports.back(), (Report{0x00, 0x08, 0x11, 0xF0, 0xD2, 0, 0, 0, 0})); // w = 54000
  EXPECT_EQ(ThrustmasterWheelRange(0xB65E, "p", writer).supported, 0);

  EXPECT_EQ(FanatecWheelRange(0x0005, "p", writer).supported, 0);
  writer->reports.clear();
  FanatecWheelRange csl(0x0011, "p", writer);
  ASSERT_TRUE(csl.set_range(540));
  ASSERT_EQ(writer->reports.size(), 3u);
  EXPECT_EQ(writer->reports[0], (Report{0x00, 0xF5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(writer->reports[1], (Report{0x00, 0xF8, 0x09, 0x01, 0x06, 0x01, 0, 0, 0}));
  // The range 540 is 0x021C, sent as 1C 02.
  EXPECT_EQ(writer->reports[2], (Report{0x00, 0xF8, 0x81, 0x1C, 0x02, 0, 0, 0, 0}));
}

TEST(WheelRange, FailuresAreStoredAndNothingIsKept) {
  auto writer = std::make_shared<RecordingWriter>();
  LogitechWheelRange no_path(0xC24F, "", writer);
  EXPECT_EQ(no_path.supported, 0);
  // Searching with rfind from position 0 is a prefix test, which leaves the device text after it
  // open.
  EXPECT_EQ(no_path.last_message.rfind("Error: Failed to get path for device: ", 0), 0u);
  EXPECT_FALSE(no_path.set_range(540));

  writer->write_ok = false;
  ThrustmasterWheelRange tx(0xB677, "p", writer);
  EXPECT_FALSE(tx.set_range(540));
  // A failed write leaves the applied range at 0, and the writer's own error text is added to the
  // message.
  EXPECT_EQ(tx.set_range_degrees, 0);
  EXPECT_EQ(tx.last_message, "Error: Failed to write to HID device. gone");
  writer->open_ok = false;
  EXPECT_FALSE(tx.set_range(540));
  EXPECT_EQ(tx.last_message, "Error: Failed to open HID device");
}

} // namespace
} // namespace tvl
