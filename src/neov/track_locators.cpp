// The newer game's track locators.
#include "neov/track_locators.hpp"

#include "game/game_clock.hpp"
#include "neov/hud_text.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvl::neov {

// Turns a world position into a distance along the lap and fills a CarLocation with names, height
// and warning state. Tracks 0 to 4 test hand-placed stretches in order, and the first match
// measures: arcs scale an angle round a fixed centre, straights add an offset to a coordinate, and
// neighbouring stretches mostly meet at the same distance. Tracks 5 and 6 and the fallback take
// the distance from the progress file's zones instead. select_track_locator indexes this table by
// track number, so the order here must follow the track numbers.
const std::array<TrackLocator, 7> track_locators{locate_on_track0, locate_on_track1, locate_on_track2,
                                                 locate_on_track3, locate_on_track4, locate_on_track5,
                                                 locate_on_track6};

namespace {

constexpr double pi = std::numbers::pi;
constexpr double unknown = off_track_distance;

// The angle of (x, z) seen from (cx, cz), 0 <= angle < 2 pi.
double theta(double x, double z, double cx, double cz) {
  // atan2 gives 0 towards +x and pi / 2 towards +z; negative results are lifted by a full turn, so
  // a point straight towards -z reads 3 pi / 2.
  const double a = std::atan2(z - cz, x - cx);
  return a < 0.0 ? a + 2.0 * pi : a;
}

// Sets name and number together. CarLocation::clear() empties the name but leaves area_id, so the
// number lasts until the next call here.
void name(CarLocation& l, const char* text, std::int32_t id) {
  l.area_name = text;
  l.area_id = id;
}

// Rows must stand in ascending order of their bound, and the bound itself belongs to the next row.
struct NameRow {
  double below;
  const char* text;
  std::int32_t id;
};

// The first row whose bound lies above d names it.
template <std::size_t N>
void name_below(CarLocation& l, double d, const NameRow (&rows)[N]) {
  // On track 0, d = 3700 passes the bounds 1400 and 3666 and stops at 3939, "Twistiest Street".
  // With no row above d the record stays as it was.
  for (const NameRow& r : rows) {
    if (d < r.below) {
      name(l, r.text, r.id);
      return;
    }
  }
}

// Both ends count, so neighbouring boxes share their edge and the one tested first gets it. A NaN
// is in no range.
bool in(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Tracks 5 and 6 name ranges of the distance and keep the area number.
struct RangeName {
  double from;
  double to;
  const char* text;
};
template <std::size_t N>
bool name_in_range(CarLocation& l, double d, const RangeName (&rows)[N]) {
  // Where ranges touch or overlap the earlier row wins: 10800 on track 5 is still "Park Mercer".
  for (const RangeName& r : rows) {
    if (in(d, r.from, r.to)) {
      l.area_name = r.text;
      return true;
    }
  }
  return false;
}

std::uint32_t rainbow() { return cycle_colour_at(0, 9); }

// Measures track 0 and clears named only where it has set the name itself, so that the caller's
// distance table does not overwrite it.
double track0_distance(CarLocation& l, double x, double y, double z, bool& named) {
  // Half circle round (1700, 1500): pi / 2 gives 0, pi gives 1000 and 3 pi / 2 gives 2000, where
  // the straight x + 300 takes over at x = 1700.
  if (x < 1700 && z > 500) return (theta(x, z, 1700, 1500) - pi / 2) / pi * 2000;
  if (in(x, 1500, 4000) && in(z, 1300, 1600) && ((in(x, 1550, 2570) && in(z, 1420, 1580)) || y < 530)) {
    // While this is non-zero, update_car_track_distance accepts jumps in distance that would
    // otherwise have the car put back; it zeroes the field once the time has passed.
    l.hold_until_ms = static_cast<std::int32_t>(game::millisecond_clock.load()) + 15000;
    name(l, "Orvex Logo", 4);
    l.suppress_wrong_way = 1;
    named = false;
    return x + 300;
  }
  // Two stretches cross here and only height tells them apart: a high point goes to the arc round
  // (2300, 1200), a low one to the straight below it.
  const bool b = y > 625 && x < 3350;
  if (x > 2300 && z >= 1200 && (z > 1300 || b)) return theta(x, z, 2300, 1200) / (pi / 2) * 1000 + 11000;
  if (in(z, 900, 1500) && in(x, 1700, 4000) && (x > 3200 || !b)) return x + 300;
  if (x > 4000 || z < 500) {
    const double t = theta(x, z, 4000, 500);
    // The lap runs against the angle here, so it is turned round to start at pi / 2: just under pi
    // / 2 gives 4300, 0 gives 6300 and pi gives 10300, where z - 500 + 10300 carries on.
    return ((t < pi / 2 ? -t : 2 * pi - t) + pi / 2) / (3 * pi / 2) * 6000 + 4300;
  }
  // The last straight before the line: x = 2300 gives 12000 and x = 1700 gives 12600, the built-in
  // lap length.
  if (z <= 500 || z > 1200) return x < 1700 || x >= 2300 || z < 1500 ? unknown : 2300 - x + 12000;
  return z - 500 + 10300;
}

// Stretches lie above one another, so the tests mix height and slanted lines and their order
// matters. At x = -600, z = 0 a height of 300 gives 5700, while a height of 100 falls through to
// 11700 - z.
double track3_distance(double x, double y, double z) {
  const bool s = x + z - y > 650;
  const double big_d = 9 * x + 4 * z;
  if (in(z, -1300, 500) && x != 0 && 29 * x + 3 * z >= 10200) return z + 1300;
  // x - z = -1100 is the 45 degree ray from the centre (-600, 500), so the angle stays within 0 to
  // pi / 4 and the distance within 1800 to 2600.
  if (z >= 500 && y <= 250 && x - z > -1100 && x + z > 300 && s)
    return theta(x, z, -600, 500) / (pi / 4) * 800 + 1800;
  if (in(z, 1000, 1500) && x - z < -1100 && (z <= 1100 ? (y < 250 && s) : (y < 330 || x < -300)))
    return (5 * pi / 4 - theta(x, z, 400, 1500)) / (pi / 4) * 800 + 2600;
  if (z >= 1500) return (pi - theta(x, z, -300, 1500)) / pi * 800 + 3400;
  const bool high = y > 250 || (x > -400 && y > 230);
  const bool low_side = z < 400 || 10 * x - 5 * z >= -6500 || (y <= 350 && (x >= 200 || z >= 900));
  if (in(z, -1500, 1500) && high && (!low_side || (x <= -500 && z <= 400) || (z <= -600 && big_d < -6900)))
    return 5700 - z;
  if (in(x, -500, 400) && in(z, -2050, -1500) && y > 100)
    return (theta(x, z, -100, -1500) - pi) / pi * 800 + 7200;
  if (in(z, -1500, 500) && std::fabs(x) < 500 && big_d > -6900) return z + 9500;
  if (z > 500) return theta(x, z, -200, 500) / pi * 1200 + 10000;
  if (x < 0 && z > -2000) return 11700 - z;
  if (x < 0) return (theta(x, z, 0, -2000) - pi) / (pi / 2) * 600 + 13700;
  // The closing quarter circle runs from 14300 to 15900, the built-in lap length.
  if (z < -1300) return (theta(x, z, 0, -1300) - 3 * pi / 2) / (pi / 2) * 1600 + 14300;
  return unknown;
}

// Blends two bands from distances measured at their far sides by calling locate_on_track4 again.
// The z values handed over must lie outside both bands, or the recursion would not end.
double track4_distance(CarLocation& l, double x, double y, double z) {
  const auto at = [&](double other_z) {
    return static_cast<double>(
        locate_on_track4(l, {static_cast<float>(x), static_cast<float>(y), static_cast<float>(other_z)}));
  };
  if (in(x, 5500, 6000) && in(z, -1500, -1120)) {
    // The weight grows with the way from z = -1100 towards -1600: z = -1350 gives 0.5, the mean of
    // both distances.
    const double g = (-1100 - z) * 0.002;
    return (1 - g) * at(-1100) + g * at(-1600);
  }
  if (z > -800 && x > 5200 && x - z <= 6800) return (theta(x, z, 6000, -800) - pi / 4) / (3 * pi / 4) * 3300;
  if (in(x, 5300, 5700) && in(z, -1300, -800)) return (theta(x, z, 5750, -800) - pi) / (pi / 2) * 400 + 3300;
  if (in(x, 5700, 6350) && in(z, -1800, -900)) {
    const double e = theta(x, z, 5700, -1300);
    // Folds the angle to run from 0 at the top (pi / 2) through pi / 2 at angle 0 to pi at the
    // bottom. For e = 7 pi / 4, f is 3 pi / 4 and the distance 4975.
    const double f = e < pi / 2 ? pi / 2 - e : e > 3 * pi / 2 ? 2 * pi - e + pi / 2 : pi;
    return f / pi * 1700 + 3700;
  }
  // The + 1 after the negative divisor reverses the arc: 3 pi / 2 gives 5400 and pi gives 7100.
  if (in(x, 4300, 5700) && in(z, -2000, -500))
    return ((theta(x, z, 5700, -500) - pi) / (-pi / 2) + 1) * 1700 + 5400;
  if (z >= -500 && x <= 5200) return theta(x, z, 4300, -500) / pi * 2500 + 7100;
  if (in(z, -2700, -500) && x <= 4300) return -500 - z + 9600;
  if (x <= 4500 && z <= -2700) return (theta(x, z, 4500, -2700) - pi) / (pi / 2) * 1500 + 11800;
  if (in(x, 4500, 6000) && z <= -2500) return x - 4500 + 13300;
  const double e = x + z;
  if (z <= -2500 && x >= 6000 && e <= 3500)
    return (theta(x, z, 6000, -2500) - 3 * pi / 2) / (pi / 4) * 1150 + 14800;
  if (z > -2500 && z < -2000 && x > 6500 && x < 7250) {
    // Same blend between z = -2500 and -2000; the samples sit one unit beyond the edges because
    // the band excludes its ends.
    const double h = (z + 2500) * 0.002;
    return (1 - h) * at(-2501) + h * at(-1999);
  }
  if (in(e, 3500, 4700)) return (e - 3500) * 0.75 + 15950;
  if (z <= -2300 && e >= 4700) return (theta(x, z, 7000, -2300) - 7 * pi / 4) / (pi / 4) * 400 + 16850;
  if (x >= 7200 && z >= -2300) return theta(x, z, 7200, -2300) / (pi / 2) * 950 + 17250;
  if (x <= 7200 && z >= -2300) return ((theta(x, z, 7200, 200) - 5 * pi / 4) / (-pi / 4) + 1) * 1500 + 18200;
  return unknown;
}

} // namespace

// The zones look at x and z only, so the height passed is 0 and roads above one another cannot be
// told apart.
float region_track_distance(float x, float z) { return zone_track_distance({x, 0.0f, z}); }

// The file's own value, 0 when it gives none; unlike lap_length() it does not fall back on the
// built-in lengths.
float progress_lap_length() { return progress_file.lap_length; }

float locate_on_track0(CarLocation& l, game::Vec3 p) {
  l.clear();
  const double x = p.x, y = p.y, z = p.z;
  // Written as a negated "inside" test so that a NaN coordinate is refused as well.
  if (!(in(x, 500, 5500) && in(z, -3000, 2200) && y >= -1000)) return off_track_distance;
  // clear() leaves this flag alone, so it has to be reset before a stretch may set it again.
  l.suppress_wrong_way = 0;
  // Below z = -1200 only the far east and west rule applies; its ends are off the track.
  if (z < -1200 && (x > 3900 || x < 1100)) return off_track_distance;
  bool named = true;
  const double d = track0_distance(l, x, y, z, named);
  if (named) {
    // This street spans the start line, so it takes both the end and the beginning of the lap; the
    // rows below need only cover 600 to 12000.
    if (d >= 12000 || d < 600) {
      name(l, "Harbour Blvd", 1);
    } else {
      static constexpr NameRow rows[] = {{1400, "Ashcombe Avenue", 2},  {3666, "Lanyard Street", 3},
                                         {3939, "Twistiest Street", 5}, {4666, "Lanyard Street", 3},
                                         {5150, "Beacon Tunnel", 6},    {6500, "The Wharfside", 7},
                                         {8580, "Exchange St.", 8},     {9875, "Civic Quarter", 9},
                                         {11000, "Vandermere", 10},     {12000, "Fort Halden", 11}};
      name_below(l, d, rows);
    }
  }
  // Comes after the table so that this name replaces the one the distance gave.
  if (z < -1200 && l.area_id != 0) {
    name(l, "Seismonometron", 12);
    l.suppress_wrong_way = 1;
  }
  return static_cast<float>(d);
}

float locate_on_track1(CarLocation& l, game::Vec3 p) {
  l.clear();
  const double x = p.x, y = p.y, z = p.z;
  if (!(in(x, -2300, 4400) && in(z, -7500, -2000) && y >= -500)) return off_track_distance;
  l.suppress_wrong_way = 0;
  // The whole track is one turn round (1000, -4500), starting towards +x: a point straight towards
  // +z is a quarter round, at 4500.
  const double d = theta(x, z, 1000, -4500) / (2 * pi) * 18000;
  if (d >= 13700 || d <= 1540)
    name(l, "Northbound 410", 31);
  else if (d <= 2925)
    name(l, "Halton", 33);
  else if (d < 7500)
    name(l, "Tarn Gate Park", 30);
  else if (d < 9500)
    name(l, "Westfall Blvd.", 32);
  else if (d < 10500)
    name(l, "Sloane", 34);
  else
    name(l, "Seaward Ave.", 35);
  return static_cast<float>(d);
}

// Does not clear the record first, since height holds the peak of a jump from one call to the
// next.
float locate_on_track2(CarLocation& l, game::Vec3 p) {
  const double x = p.x, y = p.y, z = p.z;
  // Off the track the record keeps what it last knew.
  if (!(in(x, -3100, 4500) && in(z, -3200, 3000) && y >= -500)) return off_track_distance;
  l.suppress_wrong_way = 0;
  l.name_colour = 0xFFFFFFFFu;
  l.second_colour = 0xFFFFFFFFu;
  // Angle round (3400, cz) counted from the +z direction, brought into one turn; s = 0 counts
  // towards +x, otherwise towards -x.
  const auto phi = [&](double cz, int s) {
    double a = std::atan2(z - cz, x - 3400) - pi / 2;
    if (s == 0) a = -a;
    while (a < 0) a += 2 * pi;
    return a;
  };
  if (x <= 1000 && z > 0 && z <= 300) {
    name(l, "Finish line", 13);
    l.height = 0.0f;
    return static_cast<float>(z);
  }
  if (x <= 1000 && z >= 300) {
    const double a = theta(x, z, 1000, 300);
    l.height_mode = 1;
    if (x < -1100) {
      l.suppress_wrong_way = 1;
      name(l, "Tarn Gate Halfpipe", 14);
      l.height_mode = 2;
      // Keeps the highest point over 340 reached so far: y = 400 gives 60, and a later y = 370
      // leaves it at 60. Dropping under 165 starts a new jump.
      l.height = std::max(l.height, static_cast<float>(y - 340));
      if (y < 165) l.height = 0.0f;
      l.name_colour = rainbow();
    } else {
      if (x > 100 && x < 700 && z > 500 && z < 2000 && y > 263)
        name(l, "Bramble Hill", 15);
      else if (z > 1900)
        name(l, "Park Garrison", 18);
      else
        name(l, "Tarn Gate Park", 16);
      l.height = std::max(l.height, static_cast<float>(y - 263));
    }
    // With no height gained the mode goes back to 0, undoing the value set above.
    if (l.height > 0.0f) {
      if (l.height > 97.0f) l.second_colour = rainbow();
    } else {
      l.height_mode = 0;
      l.second_name.clear();
    }
    // The angle falls from pi to pi / 2 as the lap goes on, giving 300 to 3200.
    return static_cast<float>(((a - pi / 2) / (-pi / 2) + 1) * 2900 + 300);
  }
  // Past the jump section the peak is dropped, or it would carry over into the next lap.
  l.height_mode = 0;
  l.second_name.clear();
  l.height = 0.0f;
  if (in(x, 1000, 3400) && z >= 1700) {
    if (x > 2100)
      name(l, "Lantern Quarter", 20);
    else if (x >= 1500 || z <= 2400)
      name(l, "Garrick", 19);
    else
      name(l, "College Campus", 23);
    return static_cast<float>(x - 1000 + 3200);
  }
  if (x >= 3400) {
    const double r = phi(1700, 0) / pi;
    // Past St. Aldric's the stretch is split in thirds of the arc.
    if (x <= 3700)
      name(l, "St. Aldric's", 22);
    else if (r < 1.0 / 3.0)
      name(l, "Gorse", 21);
    else if (r < 2.0 / 3.0)
      name(l, "LOWTOWN", 24);
    else
      name(l, "Castell", 25);
    return static_cast<float>(r * 3100 + 5600);
  }
  if (z >= 300) {
    name(l, "Twin Crowns", 26);
    return static_cast<float>(phi(300, 1) / (pi / 2) * 1000 + 8700);
  }
  if (in(z, -500, 300) && x >= 1000) {
    name(l, "Twin Crowns", 26);
    return static_cast<float>(300 - z + 9700);
  }
  if (z <= -500) {
    if (x > 200)
      name(l, "Portell", 29);
    else
      name(l, "21st Avenue", 17);
    return static_cast<float>(((theta(x, z, 1000, -500) - pi) / (-pi) + 1) * 6000 + 10500);
  }
  if (x <= 1000 && z >= -500) {
    name(l, "21st Avenue", 17);
    // Ends at z = 0 with 17000, the built-in lap length, where the finish line stretch starts
    // again from 0.
    return static_cast<float>(z + 1500 + 15500);
  }
  l.clear();
  return off_track_distance;
}

// Gives a distance only; the area name stays empty on this track.
float locate_on_track3(CarLocation& l, game::Vec3 p) {
  l.clear();
  const double x = p.x, y = p.y, z = p.z;
  if (!(std::fabs(x) <= 1000 && in(z, -2500, 1900) && y >= -500)) return off_track_distance;
  l.suppress_wrong_way = 0;
  return static_cast<float>(track3_distance(x, y, z));
}

float locate_on_track4(CarLocation& l, game::Vec3 p) {
  l.clear();
  const double x = p.x, y = p.y, z = p.z;
  if (!(in(x, 3500, 8100) && in(z, -4000, 700) && y >= -500)) return off_track_distance;
  l.suppress_wrong_way = 0;
  const double d = track4_distance(l, x, y, z);
  // The blended bands call this locator again with the same record and leave names in it, so it is
  // emptied before the final name is set.
  l.clear();
  if (d > 71 && d < 1950) {
    name(l, "Corvus", 36);
  } else {
    // The end of the lap: the last four streets share it in the order they come.
    static constexpr NameRow rows[] = {
        {2111, "Cove", 42},      {3500, "Hale", 37},      {4318, "Jessop", 38},
        {4818, "Prowse", 39},    {6250, "Calder", 40},    {8105, "Lamorna", 41},
        {8592, "Cove", 42},      {12595, "Fellmore", 43}, {13400, "Dunmore", 44},
        {14800, "13th St.", 45}, {17100, "Bryce", 46},    {17500, "The Wharfside", 47},
        {17900, "Exchange", 48}, {18300, "3rd St.", 49},  {1e30, "New Marlowe", 50}};
    name_below(l, d, rows);
  }
  // Distance alone cannot part the two streets here, so z decides, overriding the name already
  // set.
  if (d > 1600 && d < 2323 && z < -190) name(l, "Lanyard", 51);
  return static_cast<float>(d);
}

float locate_on_track5(CarLocation& l, game::Vec3 p) {
  l.clear();
  l.suppress_wrong_way = 0;
  const double d = region_track_distance(p.x, p.z);
  static constexpr RangeName rows[] = {
      {9700, 10800, "Park Mercer"},     {10800, 12300, "Stonebridge"},  {12300, 13200, "St. Florian Woods"},
      {13200, 14000, "Garnet Heights"}, {14000, 14400, "Nolan Valley"}, {14400, 16000, "Chapelry"},
      {16000, 17300, "Portree"}};
  static constexpr RangeName rest[] = {
      {2100, 6000, "Portell"}, {6000, 7700, "Excalibur"}, {7700, 9700, "Ingleby"}};
  if (name_in_range(l, d, rows)) return static_cast<float>(d);
  // The wrap of the lap, the unknown distance included.
  if (d >= 17300 || d <= 2100)
    l.area_name = "Cove View";
  else
    name_in_range(l, d, rest);
  return static_cast<float>(d);
}

float locate_on_track6(CarLocation& l, game::Vec3 p) {
  l.clear();
  l.suppress_wrong_way = 0;
  const double d = region_track_distance(p.x, p.z);
  // Beyond z = 2200 the same distances bear other names: 11000 is "Merrin" here but "Nolan Valley"
  // elsewhere. From 13800 on the common table applies.
  if (p.z > 2200) {
    if (d < 11300) {
      l.area_name = "Merrin";
      return static_cast<float>(d);
    }
    if (d < 13800) {
      l.area_name = "Tarn Gate Bridge";
      return static_cast<float>(d);
    }
  }
  // Tried before the rest, so 13900 is "Garrison" although the "Eyrie Valley" row reaches 14000.
  static constexpr RangeName rows[] = {{13800, 16900, "Garrison"}, {16900, 21000, "Tarn Gate Park"}};
  if (name_in_range(l, d, rows)) return static_cast<float>(d);
  if (d >= 21000 || d <= 2500) {
    l.area_name = "Forrest Rise";
    return static_cast<float>(d);
  }
  static constexpr RangeName rest[] = {{2500, 6800, "Glenholm"},
                                       {6800, 10200, "Berwyn Heights"},
                                       {10200, 13000, "Nolan Valley"},
                                       {13000, 14000, "Eyrie Valley"}};
  name_in_range(l, d, rest);
  return static_cast<float>(d);
}

// For tracks without a locator of their own: distance from the zones, no area name.
float locate_by_regions(CarLocation& l, game::Vec3 p) {
  l.clear();
  l.suppress_wrong_way = 0;
  return region_track_distance(p.x, p.z);
}

void select_track_locator(std::int32_t track) {
  // Any number outside the table, negative ones included, gets the zone locator, so the pointer is
  // not null after this call.
  current_track_locator =
      track >= 0 && track < 7 ? track_locators[static_cast<std::size_t>(track)] : locate_by_regions;
}

} // namespace tvl::neov
