// The wheel models whose rotation range can be set, with their limits and report methods.
#include "input/wheel_range_controller.hpp"

#include <array>

namespace tvl {

namespace {

// Lists, for each maker, product id, lowest and highest range in degrees, and method flags. The
// flag bits are read by that maker's controller, so the same number means different methods in
// different tables.
constexpr std::array<WheelModelInfo, 14> logitech{{
    {0xC24F, 40, 900, 5},
    {0xC260, 40, 900, 4},
    {0xC262, 40, 900, 4},
    {0xC266, 40, 900, 5},
    {0xC267, 40, 900, 5},
    {0xC268, 40, 1080, 4},
    {0xC269, 40, 1080, 4},
    {0xC26D, 40, 900, 4},
    {0xC26E, 40, 900, 4},
    {0xC272, 40, 1080, 4},
    {0xC298, 40, 900, 6},
    {0xC299, 40, 900, 5},
    {0xC29A, 40, 900, 5},
    {0xC29B, 40, 900, 5},
}};

// A row with flags 0 is a known model that can't be set: initialise finds it but leaves supported
// at 0.
constexpr std::array<WheelModelInfo, 11> thrustmaster{{
    {0xB65E, 0, 0, 0},
    {0xB664, 140, 900, 1},
    {0xB669, 140, 900, 1},
    {0xB66D, 40, 1080, 1},
    {0xB66E, 40, 1080, 1},
    {0xB66F, 40, 1080, 1},
    {0xB677, 270, 1080, 2},
    {0xB67F, 270, 900, 2},
    {0xB691, 140, 1080, 1},
    {0xB692, 140, 1080, 1},
    {0xB696, 140, 900, 1},
}};

// The controller accepts flag bits 1 and 4, so rows with 2 or 0 stay unsupported.
constexpr std::array<WheelModelInfo, 10> fanatec{{
    {0x0001, 90, 900, 5},
    {0x0004, 90, 900, 5},
    {0x0005, 90, 1080, 2},
    {0x0006, 90, 2520, 2},
    {0x0007, 90, 2520, 2},
    {0x0011, 90, 900, 1},
    {0x0020, 90, 2520, 2},
    {0x0197, 90, 0, 0},
    {0x038E, 90, 0, 0},
    {0x0E03, 90, 1080, 2},
}};

} // namespace

// The spans view static arrays, so a controller can keep a pointer to its row.
std::span<const WheelModelInfo> logitech_wheel_models() { return logitech; }
std::span<const WheelModelInfo> thrustmaster_wheel_models() { return thrustmaster; }
std::span<const WheelModelInfo> fanatec_wheel_models() { return fanatec; }

} // namespace tvl
