// The names the older game's race looks its car parts and race textures up by, and the cars'
// shadow shapes.
#include "cgm/car_objects.hpp"

namespace tvl::cgm {

// Constant tables read by index: the part names follow the CarPart numbers, the race textures the
// texture constants and the shadow rows the car model number, so an entry can only move together
// with its index.
const std::array<std::string_view, 29> car_part_names{{
    "FRAME1", "WHEEL0", "WBLUR0", "BRAKES1", "D0_WD1", "D0_WF1", "D0_WP1",  "D0_WB1",  "H0_L",    "H0_R",
    "H1_L",   "H1_R",   "H2_L",   "H2_R",    "D0_FR1", "D1_FR1", "D2_FR1",  "D0_FL1",  "D1_FL1",  "D2_FL1",
    "D0_RR1", "D1_RR1", "D2_RR1", "D0_RL1",  "D1_RL1", "D2_RL1", "D0_TOP1", "D1_TOP1", "D2_TOP1",
}};

// Index 6 is the shadow, 8 to 31 the body smoke and 32 to 38 the reflections; a name inserted
// before them would shift them all.
const std::array<std::string_view, 39> race_texture_names{{
    "SPARK01A",    "SPARK02A",     "SPARK03A",     "SPARK04A",    "SPARK05A",   "SPARK06A",   "SHADBLUR",
    "SKID04",      "FBALL00",      "FBALL01",      "FBALL02",     "FBALL03",    "FBALL04",    "FBALL05",
    "FBALL06",     "FBALL08",      "FBALL09",      "FBALL10",     "FBALL12",    "FBALL14",    "FBALL15",
    "FBALL16",     "FBALL18",      "FBALL20",      "FBALL21",     "FBALL22",    "FBALL24",    "FBALL25",
    "FBALL26",     "FBALL27",      "FBALL28",      "FBALL30",     "REF_BCLOUD", "REF_WCLOUD", "REF_BTUNNEL",
    "REF_WTUNNEL", "REF_BTUNNEL2", "REF_WTUNNEL2", "REF_WCLOUDA",
}};

// update_car_shadow clamps car_choice to 0..11 before picking a row, so a choice of 12 gets the
// last one.
const std::array<std::array<float, 3>, 12> car_shadow_shapes{{
    {0.17f, 0.34f, 0.35f},
    {0.19f, 0.34f, 0.40f},
    {0.19f, 0.34f, 0.40f},
    {0.18f, 0.41f, 0.35f},
    {0.19f, 0.34f, 0.40f},
    {0.19f, 0.33f, 0.32f},
    {0.18f, 0.32f, 0.33f},
    {0.19f, 0.34f, 0.40f},
    {0.15f, 0.35f, 0.34f},
    {0.17f, 0.40f, 0.43f},
    {0.16f, 0.35f, 0.40f},
    {0.19f, 0.34f, 0.40f},
}};

} // namespace tvl::cgm
