// Rotation-range control of Logitech, Thrustmaster and Fanatec wheels through vendor HID output
// reports; the configured range is applied and the range found at start set back at the end.
#include "input/wheel_range_controller.hpp"

#include <SDL2/SDL_error.h>
#include <SDL2/SDL_hidapi.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace tvl {

namespace {

using Report = std::array<std::uint8_t, 9>;

// Reports carry 16-bit values low byte first: 900 is 0x0384, so lo gives 0x84 and hi gives 0x03.
// Higher bits are dropped.
std::uint8_t lo(unsigned v) { return static_cast<std::uint8_t>(v & 0xff); }
std::uint8_t hi(unsigned v) { return static_cast<std::uint8_t>((v >> 8) & 0xff); }

class SdlHidReportWriter final : public HidReportWriter {
public:
  bool open(const std::string& path) override {
    SDL_LockJoysticks();
    device = SDL_hid_open_path(path.c_str(), 0);
    // A failed open gives the lock back itself, because close() returns early when there is no
    // device.
    if (device == nullptr) SDL_UnlockJoysticks();
    return device != nullptr;
  }
  int write(std::span<const std::uint8_t> report) override {
    return SDL_hid_write(device, report.data(), report.size());
  }
  void close() override {
    // Keeps lock and unlock paired: without an open device there is no lock to release.
    if (device == nullptr) return;
    SDL_hid_close(device);
    device = nullptr;
    SDL_UnlockJoysticks();
  }
  std::string error() const override {
    const char* e = SDL_GetError();
    return e != nullptr ? e : "";
  }

private:
  SDL_hid_device* device = nullptr;
};

// An empty result stands for a missing joystick or path; the controller's constructor reports it
// and initialise then leaves the wheel unsupported.
std::string joystick_path_of(SDL_Joystick* joystick) {
  const char* path = joystick != nullptr ? SDL_JoystickPath(joystick) : nullptr;
  return path != nullptr ? path : "";
}

} // namespace

std::shared_ptr<HidReportWriter> make_sdl_hid_report_writer() {
  return std::make_shared<SdlHidReportWriter>();
}

WheelRangeController::WheelRangeController(std::uint16_t vendor, std::uint16_t product, std::string name,
                                           SDL_Joystick* joystick)
    : WheelRangeController(vendor, product, std::move(name), joystick_path_of(joystick),
                           make_sdl_hid_report_writer()) {}

// Does not call initialise: during base construction the virtual read_range would not reach the
// vendor's version, so each vendor constructor calls it in its own body.
WheelRangeController::WheelRangeController(std::uint16_t vendor, std::uint16_t product, std::string name,
                                           std::string path, std::shared_ptr<HidReportWriter> writer_)
    : vendor_id(vendor),
      product_id(product),
      vendor_name(std::move(name)),
      joystick_path(std::move(path)),
      writer(std::move(writer_)) {
  if (joystick_path.empty())
    fail("JoystickPath", fmt::format("Error: Failed to get path for device: {}", SDL_GetError()));
}

void WheelRangeController::log(const char* operation, const std::string& text) const {
  spdlog::info("{} Wheel Control: {} - {}", vendor_name, operation, text);
}

// Logs before storing, as the move empties text.
void WheelRangeController::fail(const char* operation, std::string text) {
  log(operation, text);
  last_message = std::move(text);
}

void WheelRangeController::initialise(std::span<const WheelModelInfo> models, std::uint16_t method_mask) {
  auto row = std::find_if(models.begin(), models.end(),
                          [&](const WheelModelInfo& m) { return m.product_id == product_id; });
  model = row != models.end() ? &*row : nullptr;
  // Needs a device path, a table row and at least one method bit shared with the mask. Flags 2
  // against mask 5, for example, share none, so the model is unsupported.
  supported = !joystick_path.empty() && model != nullptr && (model->method_flags & method_mask) != 0 ? 1 : 0;
  if (supported == 0) return;
  // supported must be set by now, since Logitech's read_range checks it. An answer of 0 falls
  // below the limit of 2 and is replaced by the model's maximum, which then serves as the range to
  // restore.
  initial_range = read_range();
  // A range read back from the wheel's software is kept only within the model's limits.
  if (initial_range < 2 || initial_range > model->max_degrees || initial_range < model->min_degrees)
    initial_range = model->max_degrees;
  if (initial_range != 0) log("Initialize", fmt::format("Original range determined to be {}", initial_range));
}

// Limits the request to the model's row: with 40 to 900, a request of 1200 becomes 900 and 20
// becomes 40.
bool WheelRangeController::set_range(std::uint16_t degrees) {
  if (model == nullptr || supported == 0) return false;
  const std::uint16_t r = degrees > model->max_degrees
                              ? model->max_degrees
                              : (degrees < model->min_degrees ? model->min_degrees : degrees);
  set_range_degrees = r;
  if (apply_range(r)) return true;
  // Zero marks that no range is in force through this controller, which is what has_set_range and
  // restore_initial_range test.
  set_range_degrees = 0;
  return false;
}

void WheelRangeController::restore_initial_range() {
  if (initial_range != 0 && set_range_degrees != 0) set_range(initial_range);
}

// Stops at the first failed write. Success means that the writes were accepted; no answer is read
// from the wheel.
bool WheelRangeController::send_reports(std::span<const Report> reports, std::uint16_t r) {
  if (writer == nullptr || !writer->open(joystick_path)) {
    fail("SetRange", "Error: Failed to open HID device");
    return false;
  }
  for (const Report& report : reports) {
    if (writer->write(report) <= 0) {
      // The error text is fetched before close(), whose own SDL calls could replace it. Closing on
      // this path too is what releases the joystick lock.
      fail("SetRange", fmt::format("Error: Failed to write to HID device. {}", writer->error()));
      writer->close();
      return false;
    }
  }
  log("SetRange", fmt::format("Success: Range set to {} degrees via HID API.", r));
  writer->close();
  return true;
}

// Packs two 12-bit values that add up to 0xFFF. For r = 540 the base is 900, a = (360 * 2047 +
// 2047) / 900 = 821 = 0x335 and c = 0xCCA, giving the bytes 0x33, 0xCC, 0xFF, 0xA4. r must not
// exceed 900, or a turns negative; the one model using this report ends at 900.
Report logitech_range_report(std::uint16_t r) {
  // At exactly 200 or 900 the range equals its base, and the value bytes are all zero.
  if (r == 200 || r == 900) return Report{0x00, 0x81, 0x0B, 0, 0, 0, 0, 0, 0};
  const int base = r > 200 ? 900 : 200;
  const int a = ((base - r) * 2047 + 2047) / base;
  const int c = 0xFFF - a;
  return Report{0x00,
                0x81,
                0x0B,
                static_cast<std::uint8_t>((a >> 4) & 0xff),
                static_cast<std::uint8_t>((c >> 4) & 0xff),
                0xFF,
                static_cast<std::uint8_t>(((c & 0x0E) << 4) | (a & 0x0E)),
                0xFF,
                0x00};
}

LogitechWheelRange::LogitechWheelRange(SDL_Joystick* joystick, std::uint16_t product)
    : WheelRangeController(0x046D, product, "Logitech", joystick) {
  initialise(logitech_wheel_models(), 6);
}

LogitechWheelRange::LogitechWheelRange(std::uint16_t product, std::string path,
                                       std::shared_ptr<HidReportWriter> w)
    : WheelRangeController(0x046D, product, "Logitech", std::move(path), std::move(w)) {
  initialise(logitech_wheel_models(), 6);
}

// Always fails, but through fail(), so last_message holds this text after a model's first
// read_range even if reports work later.
bool LogitechWheelRange::gaming_software_call(const char* operation) {
  fail(operation, "Error: Failed to locate message handler for LGS");
  return false;
}

std::uint16_t LogitechWheelRange::read_range() {
  if (model == nullptr || supported == 0 || (model->method_flags & 4) == 0) return 0;
  gaming_software_call("GetRange");
  return 0;
}

// Methods are tried in order, and a failed one falls through to the next the model has. set_range
// has already checked that model is not null.
bool LogitechWheelRange::apply_range(std::uint16_t r) {
  const std::uint16_t flags = model->method_flags;
  if ((flags & 1) != 0) {
    const Report report{0x00, 0xF8, 0x81, lo(r), hi(r), 0, 0, 0, 0};
    if (send_reports(std::span(&report, 1), r)) return true;
  }
  if ((flags & 2) != 0) {
    // The first report picks the mode with the same r > 200 test by which logitech_range_report
    // picks its base; the two must agree.
    const std::array<Report, 2> reports{
        Report{0x00, 0xF8, static_cast<std::uint8_t>(r > 200 ? 0x03 : 0x02), 0, 0, 0, 0, 0, 0},
        logitech_range_report(r)};
    if (send_reports(reports, r)) return true;
  }
  if ((flags & 4) != 0 && gaming_software_call("SetRange")) return true;
  return false;
}

ThrustmasterWheelRange::ThrustmasterWheelRange(SDL_Joystick* joystick, std::uint16_t product)
    : WheelRangeController(0x044F, product, "Thrustmaster", joystick) {
  initialise(thrustmaster_wheel_models(), 3);
}

ThrustmasterWheelRange::ThrustmasterWheelRange(std::uint16_t product, std::string path,
                                               std::shared_ptr<HidReportWriter> w)
    : WheelRangeController(0x044F, product, "Thrustmaster", std::move(path), std::move(w)) {
  initialise(thrustmaster_wheel_models(), 3);
}

bool ThrustmasterWheelRange::apply_range(std::uint16_t r) {
  const std::uint16_t flags = model->method_flags;
  if ((flags & 1) != 0) {
    // Sixty units per degree: 900 gives 54000 = 0xD2F0, sent as 0xF0, 0xD2. The largest range in
    // the table, 1080, gives 64800 and still fits 16 bits.
    const unsigned w = static_cast<unsigned>(r) * 60u;
    const Report report{0x00, 0x08, 0x11, lo(w), hi(w), 0, 0, 0, 0};
    if (send_reports(std::span(&report, 1), r)) return true;
  }
  if ((flags & 2) != 0 && model->max_degrees != 0) {
    const unsigned max = model->max_degrees;
    // Scales the range to the full 16 bits, with max / 2 added to round to nearest. For 540 of
    // 1080 the result is 32768, and the maximum itself gives 65535.
    const unsigned w = (static_cast<unsigned>(r) * 65535u + max / 2u) / max;
    const Report report{0x00, 0x40, 0x11, lo(w), hi(w), 0, 0, 0, 0};
    if (send_reports(std::span(&report, 1), r)) return true;
  }
  return false;
}

FanatecWheelRange::FanatecWheelRange(SDL_Joystick* joystick, std::uint16_t product)
    : WheelRangeController(0x0EB7, product, "Fanatec", joystick) {
  initialise(fanatec_wheel_models(), 5);
}

FanatecWheelRange::FanatecWheelRange(std::uint16_t product, std::string path,
                                     std::shared_ptr<HidReportWriter> w)
    : WheelRangeController(0x0EB7, product, "Fanatec", std::move(path), std::move(w)) {
  initialise(fanatec_wheel_models(), 5);
}

// All three reports go out in one open, in this order, and only the last carries the range. Every
// table row that passes the mask of 5 also has bit 1, so supported models get past this test.
bool FanatecWheelRange::apply_range(std::uint16_t r) {
  if ((model->method_flags & 1) == 0) return false;
  const std::array<Report, 3> reports{Report{0x00, 0xF5, 0, 0, 0, 0, 0, 0, 0},
                                      Report{0x00, 0xF8, 0x09, 0x01, 0x06, 0x01, 0, 0, 0},
                                      Report{0x00, 0xF8, 0x81, lo(r), hi(r), 0, 0, 0, 0}};
  return send_reports(reports, r);
}

// An unlisted product of a known maker still gets a controller, but with supported at 0, so its
// set_range returns false.
std::unique_ptr<WheelRangeController>
make_wheel_range_controller(std::uint16_t vendor_id, std::uint16_t product_id, SDL_Joystick* joystick) {
  switch (vendor_id) {
    case 0x046D: return std::make_unique<LogitechWheelRange>(joystick, product_id);
    case 0x044F: return std::make_unique<ThrustmasterWheelRange>(joystick, product_id);
    case 0x0EB7: return std::make_unique<FanatecWheelRange>(joystick, product_id);
    default: return nullptr;
  }
}

} // namespace tvl
