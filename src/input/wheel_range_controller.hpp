// Rotation-range control of Logitech, Thrustmaster and Fanatec wheels through vendor HID output
// reports; the configured range is applied and the range found at start set back at the end.
#pragma once

#include <SDL2/SDL_joystick.h>

#include <array>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tvl {

struct WheelModelInfo {
  std::uint16_t product_id = 0;
  std::uint16_t min_degrees = 0;
  std::uint16_t max_degrees = 0;
  std::uint16_t method_flags = 0;
};

// Where the reports go: SDL's HID functions on the wheel's device path, or a test's recorder.
class HidReportWriter {
public:
  virtual ~HidReportWriter() = default;
  // Holds SDL's joystick lock from open to close.
  virtual bool open(const std::string& path) = 0;
  // Bytes written; 0 or less is a failure.
  virtual int write(std::span<const std::uint8_t> report) = 0;
  virtual void close() = 0;
  virtual std::string error() const = 0;
};

std::shared_ptr<HidReportWriter> make_sdl_hid_report_writer();

class WheelRangeController {
public:
  WheelRangeController(std::uint16_t vendor_id, std::uint16_t product_id, std::string vendor_name,
                       SDL_Joystick* joystick);
  // A wheel at a known device path with a given report writer (tests).
  WheelRangeController(std::uint16_t vendor_id, std::uint16_t product_id, std::string vendor_name,
                       std::string path, std::shared_ptr<HidReportWriter> writer);
  virtual ~WheelRangeController() = default;

  // Sets the range in degrees, limited to the model's range; true on success.
  bool set_range(std::uint16_t degrees);
  // The current range, 0 when it cannot be told (only Logitech's software can tell it).
  virtual std::uint16_t read_range() { return 0; }
  virtual const WheelModelInfo* model_info() const { return model; }

  // Sets the range found at start back, when this controller changed it.
  void restore_initial_range();
  bool has_set_range() const { return set_range_degrees != 0; }

  std::uint16_t vendor_id;
  std::uint16_t product_id;
  std::uint8_t supported = 0;
  std::uint16_t initial_range = 0;
  std::uint16_t set_range_degrees = 0;
  std::string vendor_name;
  std::string joystick_path;
  std::string last_message;
  const WheelModelInfo* model = nullptr;

protected:
  // Model, support and initial range; each vendor's constructor calls it.
  void initialise(std::span<const WheelModelInfo> models, std::uint16_t method_mask);
  // Tries the vendor's methods in order for a limited range r.
  virtual bool apply_range(std::uint16_t r) = 0;
  // Opens the wheel, writes the reports in order, closes it; logs and stores failures.
  bool send_reports(std::span<const std::array<std::uint8_t, 9>> reports, std::uint16_t r);
  void log(const char* operation, const std::string& text) const;
  void fail(const char* operation, std::string text);

  std::shared_ptr<HidReportWriter> writer;
};

class LogitechWheelRange : public WheelRangeController {
public:
  LogitechWheelRange(SDL_Joystick* joystick, std::uint16_t product_id);
  LogitechWheelRange(std::uint16_t product_id, std::string path, std::shared_ptr<HidReportWriter> writer);
  std::uint16_t read_range() override;

private:
  bool apply_range(std::uint16_t r) override;
  // The vendor's gaming software exists only on Windows: here it is never found.
  bool gaming_software_call(const char* operation);
};

class ThrustmasterWheelRange : public WheelRangeController {
public:
  ThrustmasterWheelRange(SDL_Joystick* joystick, std::uint16_t product_id);
  ThrustmasterWheelRange(std::uint16_t product_id, std::string path, std::shared_ptr<HidReportWriter> writer);

private:
  bool apply_range(std::uint16_t r) override;
};

class FanatecWheelRange : public WheelRangeController {
public:
  FanatecWheelRange(SDL_Joystick* joystick, std::uint16_t product_id);
  FanatecWheelRange(std::uint16_t product_id, std::string path, std::shared_ptr<HidReportWriter> writer);

private:
  bool apply_range(std::uint16_t r) override;
};

// The controller for a vendor id, or null for other makers.
std::unique_ptr<WheelRangeController>
make_wheel_range_controller(std::uint16_t vendor_id, std::uint16_t product_id, SDL_Joystick* joystick);

// The model tables of the three makers.
std::span<const WheelModelInfo> logitech_wheel_models();
std::span<const WheelModelInfo> thrustmaster_wheel_models();
std::span<const WheelModelInfo> fanatec_wheel_models();

// The second report of Logitech's two-report sequence for range r.
std::array<std::uint8_t, 9> logitech_range_report(std::uint16_t r);

} // namespace tvl
