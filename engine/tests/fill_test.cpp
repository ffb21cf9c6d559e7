// The flood fill on read-back pixels: region growth with its tolerance, the dilation over the rim
// of the surrounding strokes, the painted image, and the fade-in of a new fill.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/fill.h"

namespace scrivel {
namespace {

using flood_fill::Region;

// A transparent w × h picture (straight RGBA).
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Pixels(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
  void set(uint32_t x, uint32_t y, std::array<uint8_t, 4> color) {
    std::copy(color.begin(), color.end(), &rgba[(size_t(y) * width + x) * 4]);
  }
  std::optional<Region> flood(int64_t x, int64_t y, int tolerance) const {
    return flood_fill::flood_region(rgba, width, height, x, y, tolerance);
  }
};

bool inside(const Region& region, uint32_t width, uint32_t x, uint32_t y) {
  return region.mask[size_t(y) * width + x] != 0;
}

// A 20 × 20 picture with the opaque black outline of the square [5, 14]² (one pixel wide), its
// inner edge anti-aliased by a grey ring inside it; `gap` leaves one outline pixel open.
Pixels outlined_square(bool gap) {
  Pixels p(20, 20);
  for (uint32_t i = 5; i <= 14; ++i)
    for (uint32_t edge : {5u, 14u}) {
      p.set(i, edge, {0, 0, 0, 255});
      p.set(edge, i, {0, 0, 0, 255});
    }
  for (uint32_t i = 6; i <= 13; ++i)
    for (uint32_t edge : {6u, 13u}) {
      p.set(i, edge, {0, 0, 0, 96});
      p.set(edge, i, {0, 0, 0, 96});
    }
  if (gap) {
    p.set(9, 5, {0, 0, 0, 0});
    p.set(9, 6, {0, 0, 0, 0});
  }
  return p;
}

TEST(FloodFillTest, AClosedOutlineKeepsTheFillInsideAndTheRimIsCoveredByTheDilation) {
  const Pixels p = outlined_square(false);
  std::optional<Region> region = p.flood(10, 10, flood_fill::kDefaultTolerance);
  ASSERT_TRUE(region);
  // The grey ring differs by 96 from the transparent inside: it stays out of the flood.
  EXPECT_EQ((std::array{region->min_x, region->min_y, region->max_x, region->max_y}),
            (std::array{7u, 7u, 12u, 12u}));
  flood_fill::dilate(*region, p.width, p.height, 2);
  // Two passes reach over the ring onto the outline, never past it.
  EXPECT_EQ((std::array{region->min_x, region->min_y, region->max_x, region->max_y}),
            (std::array{5u, 5u, 14u, 14u}));
  // Inside: the whole grey ring; on the outline: the pixels next to the ring's straight sides
  // (4-neighbour growth does not reach round the corners).
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 20; ++x) {
      const bool ring_or_inside = x >= 6 && x <= 13 && y >= 6 && y <= 13;
      const bool outline_side =
          ((x == 5 || x == 14) && y >= 7 && y <= 12) || ((y == 5 || y == 14) && x >= 7 && x <= 12);
      EXPECT_EQ(inside(*region, p.width, x, y), ring_or_inside || outline_side) << x << "," << y;
    }
}

TEST(FloodFillTest, OnePixelGapLetsTheFillOutAndASeedOnTheLineFillsTheLine) {
  const Pixels open = outlined_square(true);
  const std::optional<Region> leaked = open.flood(10, 10, flood_fill::kDefaultTolerance);
  ASSERT_TRUE(leaked);
  EXPECT_TRUE(inside(*leaked, 20, 0, 0));
  EXPECT_EQ((std::array{leaked->min_x, leaked->min_y, leaked->max_x, leaked->max_y}),
            (std::array{0u, 0u, 19u, 19u}));

  const Pixels closed = outlined_square(false);
  const std::optional<Region> line = closed.flood(5, 10, flood_fill::kDefaultTolerance);
  ASSERT_TRUE(line);
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 20; ++x) {
      const bool on_outline = (x == 5 || x == 14) && y >= 5 && y <= 14
                                  ? true
                                  : (y == 5 || y == 14) && x >= 5 && x <= 14;
      EXPECT_EQ(inside(*line, 20, x, y), on_outline) << x << "," << y;
    }
}

TEST(FloodFillTest, TheToleranceBoundsThePremultipliedDistanceInclusively) {
  // A row of opaque reds that step away from the seed's red by 10 per pixel: pixel k lies at
  // distance 10·k.
  Pixels p(8, 1);
  for (uint32_t x = 0; x < 8; ++x) p.set(x, 0, {uint8_t(200 - 10 * x), 0, 0, 255});
  const struct {
    int tolerance;
    uint32_t last;
  } cases[] = {{0, 0}, {29, 2}, {30, 3}, {31, 3}, {765, 7}};
  for (const auto& c : cases) {
    const std::optional<Region> region = p.flood(0, 0, c.tolerance);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->max_x, c.last) << "tolerance " << c.tolerance;
  }

  // Colours are compared premultiplied: fully transparent pixels are alike whatever colour they
  // carry, and half-transparent ones count their colour at half.
  Pixels q(3, 1);
  q.set(0, 0, {0, 0, 0, 0});
  q.set(1, 0, {255, 255, 255, 0});
  q.set(2, 0, {30, 0, 0, 1});
  EXPECT_EQ(q.flood(0, 0, 0)->max_x, 1u);
  EXPECT_EQ(q.flood(0, 0, 1)->max_x, 2u);  // (30·1 + 127) ÷ 255 = 0 for red, alpha 1
}

TEST(FloodFillTest, ToleranceDefaultsAndBounds) {
  const struct {
    std::optional<float> requested;
    int expected;
  } cases[] = {{std::nullopt, 32}, {NAN, 32},      {-5.0f, 0},     {12.9f, 12},
               {765.0f, 765},      {1000.0f, 765}, {INFINITY, 765}};
  for (const auto& c : cases)
    EXPECT_EQ(flood_fill::tolerance(c.requested), c.expected)
        << (c.requested ? *c.requested : -1.0f);
}

TEST(FloodFillTest, AnEmptyLayerFillsWholeAndASeedOffThePictureFillsNothing) {
  const Pixels empty(6, 4);
  const std::optional<Region> all = empty.flood(2, 2, 0);
  ASSERT_TRUE(all);
  EXPECT_EQ((std::array{all->min_x, all->min_y, all->max_x, all->max_y}),
            (std::array{0u, 0u, 5u, 3u}));
  EXPECT_EQ(std::count(all->mask.begin(), all->mask.end(), 1), 24);
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{6, 0}, std::pair{0, 4}})
    EXPECT_FALSE(empty.flood(x, y, 32)) << x << "," << y;
}

TEST(FloodFillTest, ThePaintedImageCoversTheBoundingBoxOpaqueOnTheRegionOnly) {
  Region region;
  region.mask.assign(5 * 4, 0);
  region.mask[1 * 5 + 2] = region.mask[2 * 5 + 3] = region.mask[2 * 5 + 2] = 1;
  region.min_x = 2;
  region.max_x = 3;
  region.min_y = 1;
  region.max_y = 2;
  const RgbaImage image = flood_fill::region_to_rgba(region, 5, 0x12AB34);
  ASSERT_EQ(image.width, 2u);
  ASSERT_EQ(image.height, 2u);
  const std::vector<uint8_t> expected{0x12, 0xAB, 0x34, 255, 0,    0,    0,    0,
                                      0x12, 0xAB, 0x34, 255, 0x12, 0xAB, 0x34, 255};
  EXPECT_EQ(image.pixels, expected);
}

TEST(FloodFillTest, AFillFadesInOverAQuarterSecondEasingOut) {
  const struct {
    float clock;
    float opacity;
    bool done;
  } cases[] = {{10.0f, 0.0f, false}, {10.125f, 0.875f, false}, {10.2499f, 1.0f, false},
               {10.25f, 1.0f, true}, {9.0f, 0.0f, false},      {NAN, 1.0f, true}};
  for (const auto& c : cases) {
    EXPECT_NEAR(flood_fill::appear_opacity(c.clock, 10), c.opacity, 1e-3) << c.clock;
    EXPECT_EQ(flood_fill::appear_done(c.clock, 10), c.done) << c.clock;
  }
}

}  // namespace
}  // namespace scrivel
