// The random route marker: drawn between two neighbouring entries, never past the table.
#include "neov/route_markers.hpp"

#include "game/random_numbers.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

class RouteMarkersTest : public ::testing::Test {
protected:
  void SetUp() override {
    route_markers = {};
    max_route_marker = 1000;
    game::seed_random_uniform(7);
  }
  void TearDown() override {
    route_markers = {};
    max_route_marker = 0;
  }
};

TEST_F(RouteMarkersTest, DrawsBetweenNeighboursAndKeepsTheChoice) {
  route_markers.marker[0] = 10;
  route_markers.marker[1] = 20;
  route_markers.count = 2;
  const std::int32_t first = pick_random_route_marker();
  EXPECT_GE(first, 10);
  EXPECT_LT(first, 20);
  EXPECT_EQ(route_markers.chosen_entry, 0);
  EXPECT_EQ(pick_random_route_marker(), first);
}

// A full table (or a count past it) never pairs the last entry with what lies beyond; the count's
// own entry is never drawn.
TEST_F(RouteMarkersTest, FullTableStaysInsideAndNoValidDrawCachesZero) {
  for (std::size_t i = 0; i < route_marker_capacity; ++i)
    route_markers.marker[i] = static_cast<std::int16_t>(100 * (i + 1));
  route_markers.count = 25;
  max_route_marker = 5000;
  for (int k = 0; k < 200; ++k) {
    route_markers.cached = -1;
    const std::int32_t c = pick_random_route_marker();
    EXPECT_LT(route_markers.chosen_entry, static_cast<std::int32_t>(route_marker_capacity) - 1);
    EXPECT_GE(c, 100);
    EXPECT_LT(c, 2000);
  }

  route_markers = {};
  route_markers.marker[0] = 30;
  route_markers.marker[1] = 5;
  route_markers.count = 2;
  EXPECT_EQ(pick_random_route_marker(), 0);
  route_markers.marker[1] = 50;
  EXPECT_EQ(pick_random_route_marker(), 0) << "cached until cleared";
}

} // namespace
} // namespace tvl::neov
