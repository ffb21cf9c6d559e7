// The lasso's geometry: strokes split along an outline, the frame's projective map and the
// rules a dragged frame must keep; images cut along an outline and warped into a quad.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/base64.h"
#include "data/image_decode.h"
#include "engine/selection.h"
#include "image/image.h"
#include "image/png_encode.h"
#include "strokes/lasso_geometry.h"

namespace scrivel {
namespace {

using lasso::Point;
using lasso::Quad;
using lasso::Rect;

// Builds an outline from corner points. Every point gets pressure 0.5 and zero for the last two
// fields.
std::vector<StrokePoint> polygon(std::initializer_list<std::pair<float, float>> corners) {
  std::vector<StrokePoint> out;
  for (const auto& [x, y] : corners) out.push_back(StrokePoint{x, y, 0.5f, 0, 0});
  return out;
}

// Pressure rises by 0.05 per point, and the last two fields are derived from it, so each point is
// distinct. This lets the tests find points by equality and check averaged crossing points field
// by field.
StrokeData stroke_through(std::vector<std::pair<float, float>> xy) {
  StrokeData stroke;
  float pressure = 0.1f;
  for (const auto& [x, y] : xy) {
    stroke.points.push_back(StrokePoint{x, y, pressure, pressure / 2, pressure * 3});
    pressure += 0.05f;
  }
  stroke.color = Color{0.2f, 0.4f, 0.6f, 1};
  stroke.strokeWidth = 7;
  stroke.brushId = "ink";
  return stroke;
}

// Sums segment lengths in double precision, so the total of the pieces can be compared to 1e-3.
double length_of(const std::vector<StrokePoint>& points) {
  double total = 0;
  for (size_t i = 1; i < points.size(); ++i)
    total +=
        std::hypot(double(points[i].x) - points[i - 1].x, double(points[i].y) - points[i - 1].y);
  return total;
}

// A U-shaped (concave) outline: the stroke below crosses its two arms and its gap.
const std::vector<StrokePoint> kUShape =
    polygon({{0, 0}, {30, 0}, {30, 80}, {70, 80}, {70, 0}, {100, 0}, {100, 100}, {0, 100}});

// Expected piece counts follow the crossings. For example, the straight path runs outside, into
// the band x 40–60, and out again: one inside piece and two outside pieces.
TEST(LassoGeometryTest, SplitPiecesKeepEveryPointOnTheRightSideAndTheLength) {
  struct Case {
    const char* name;
    std::vector<StrokePoint> outline;
    std::vector<std::pair<float, float>> path;
    size_t inside_pieces, outside_pieces;
  };
  const std::vector<Case> cases = {
      {"straight through the middle",
       polygon({{40, 0}, {60, 0}, {60, 100}, {40, 100}}),
       {{0, 50}, {20, 50}, {45, 50}, {55, 50}, {80, 50}, {100, 50}},
       1,
       2},
      {"zigzag across a concave outline",
       kUShape,
       {{-10, 40}, {10, 40}, {50, 40}, {90, 40}, {110, 40}, {110, 90}, {50, 90}, {-10, 90}},
       3,
       4},
      {"in and out many times",
       polygon({{0, 0},
                {10, 0},
                {10, 10},
                {20, 10},
                {20, 0},
                {30, 0},
                {30, 10},
                {40, 10},
                {40, 0},
                {50, 0},
                {50, 20},
                {0, 20}}),
       {{5, 5}, {15, 5}, {25, 5}, {35, 5}, {45, 5}, {55, 5}},
       3,
       3},
      {"wholly inside", kUShape, {{5, 90}, {95, 90}}, 1, 0},
      {"wholly outside", kUShape, {{40, 10}, {60, 20}}, 0, 1},
      {"a single dot", kUShape, {{10, 10}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StrokeData original = stroke_through(c.path);
    const StrokeList strokes(std::vector<StrokeData>{original});
    const lasso::StrokeSplit split = lasso::split_strokes_indexed(strokes, c.outline);
    ASSERT_EQ(split.inside.size(), c.inside_pieces);
    ASSERT_EQ(split.outside.size(), c.outside_pieces);

    double length = 0;
    std::vector<int> seen(original.points.size(), 0);
    const auto check = [&](const std::vector<lasso::StrokePiece>& pieces, bool inside) {
      for (const lasso::StrokePiece& piece : pieces) {
        EXPECT_EQ(piece.stroke.color, original.color);
        EXPECT_EQ(piece.stroke.strokeWidth, original.strokeWidth);
        EXPECT_EQ(piece.stroke.brushId, original.brushId);
        length += length_of(piece.stroke.points);
        for (const StrokePoint& p : piece.stroke.points) {
          // Points missing from the original are crossing midpoints added by the split. Only
          // original points are counted and checked for their side.
          const auto found = std::find(original.points.begin(), original.points.end(), p);
          if (found != original.points.end()) {
            ++seen[size_t(found - original.points.begin())];
            EXPECT_EQ(lasso::inside_outline(c.outline, p.x, p.y), inside);
          }
        }
      }
    };
    check(split.inside, true);
    check(split.outside, false);
    // The lengths add up to the original, so the split adds points only on the stroke's own
    // segments and never bends it.
    EXPECT_NEAR(length, length_of(original.points), 1e-3);
    for (int count : seen) EXPECT_EQ(count, 1) << "every original point in exactly one piece";

    // Neighbouring pieces meet at a crossing midpoint, all five fields averaged; in tag order
    // they run along the stroke and give back its points.
    std::vector<lasso::StrokePiece> all = split.inside;
    all.insert(all.end(), split.outside.begin(), split.outside.end());
    // Sorted by tag, the inside and outside pieces interleave back into stroke order, with
    // `tag.piece` running 0, 1, 2, … .
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    std::vector<StrokePoint> joined;
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i].tag.piece, i);
      if (i > 0) {
        const StrokePoint& end = all[i - 1].stroke.points.back();
        const StrokePoint& start = all[i].stroke.points.front();
        EXPECT_EQ(end, start);
        // The next-to-last point of a piece is taken to be an original point, and the following
        // original point is the other end of the crossed segment. The shared start must be their
        // midpoint.
        const auto at = std::find(original.points.begin(), original.points.end(),
                                  all[i - 1].stroke.points[all[i - 1].stroke.points.size() - 2]);
        ASSERT_NE(at, original.points.end());
        const StrokePoint& a = *at;
        const StrokePoint& b = *(at + 1);
        EXPECT_FLOAT_EQ(start.x, (a.x + b.x) / 2);
        EXPECT_FLOAT_EQ(start.pressure, (a.pressure + b.pressure) / 2);
        EXPECT_FLOAT_EQ(start.tilt, (a.tilt + b.tilt) / 2);
        EXPECT_FLOAT_EQ(start.azimuth, (a.azimuth + b.azimuth) / 2);
      }
      // Skips the joint point both neighbours hold, so that stitching the pieces gives a single
      // polyline.
      for (const StrokePoint& p : all[i].stroke.points)
        if (joined.empty() || !(joined.back() == p)) joined.push_back(p);
    }
    std::vector<StrokePoint> originals;
    for (const StrokePoint& p : joined)
      if (std::find(original.points.begin(), original.points.end(), p) != original.points.end())
        originals.push_back(p);
    EXPECT_EQ(originals, original.points);
  }
}

// Stroke 0 crosses the band x 40–60, so it splits outside/inside/outside. Stroke 1 lies wholly in
// the band, and stroke 2 wholly outside. Merging must give the three pieces, then strokes 1 and 2,
// in paint order.
TEST(LassoGeometryTest, MergeInOrderRestoresPaintOrderAcrossStrokes) {
  const StrokeList strokes(std::vector<StrokeData>{stroke_through({{0, 50}, {50, 50}, {100, 50}}),
                                                   stroke_through({{50, 10}, {50, 20}}),
                                                   stroke_through({{5, 90}, {10, 95}})});
  const auto outline = polygon({{40, 0}, {60, 0}, {60, 100}, {40, 100}});
  lasso::StrokeSplit split = lasso::split_strokes_indexed(strokes, outline);
  const std::vector<StrokeData> merged =
      lasso::merge_in_order(std::move(split.outside), std::move(split.inside));
  // Stroke 0 in three pieces, then stroke 1 (inside) and stroke 2 (outside), in that order.
  ASSERT_EQ(merged.size(), 5u);
  EXPECT_EQ(merged[0].points.front(), strokes[0].points.front());
  EXPECT_EQ(merged[2].points.back(), strokes[0].points.back());
  EXPECT_EQ(merged[3], strokes[1]);
  EXPECT_EQ(merged[4], strokes[2]);
}

// Each map must send the rectangle's corners onto the quad's corners in order, and `unmap` must
// invert `map` at an inner point. Cases are the identity, a skewed quad and a quarter turn.
TEST(LassoGeometryTest, QuadMapTakesTheRectangleOntoTheQuadAndBack) {
  const Rect source{10, 20, 100, 50};
  const std::vector<Quad> quads = {
      lasso::corners_of(source), Quad{Point{0, 0}, Point{200, 10}, Point{190, 120}, Point{-5, 90}},
      Quad{Point{50, 50}, Point{50, 150}, Point{0, 150}, Point{0, 50}},  // turned a quarter
  };
  for (const Quad& quad : quads) {
    const auto map = lasso::QuadMap::make(source, quad);
    ASSERT_TRUE(map);
    const Quad corners = lasso::corners_of(source);
    for (size_t i = 0; i < 4; ++i) {
      const Point mapped = map->map(corners[i]);
      EXPECT_NEAR(mapped.x, quad[i].x, 1e-3);
      EXPECT_NEAR(mapped.y, quad[i].y, 1e-3);
    }
    const Point inner{37, 41};
    const auto back = map->unmap(map->map(inner));
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, inner.x, 1e-3);
    EXPECT_NEAR(back->y, inner.y, 1e-3);
  }
  // Mapping a 100 × 50 rectangle onto 300 × 150 scales both axes by 3, so the mean scale is 3. A
  // rectangle of zero width gives no map.
  EXPECT_NEAR(lasso::QuadMap::make(source, lasso::corners_of(Rect{0, 0, 300, 150}))->mean_scale(),
              3, 1e-5);
  EXPECT_FALSE(lasso::QuadMap::make(Rect{0, 0, 0, 10}, quads[1]));
}

// Either winding is accepted. A quad is refused if it crosses itself, has a dent, is flat, repeats
// a corner, or holds a NaN.
TEST(LassoGeometryTest, OnlyConvexUnfoldedQuadsAreAccepted) {
  const float nan = std::nanf("");
  const struct {
    const char* name;
    Quad quad;
    bool accepted;
  } cases[] = {
      {"rectangle", {Point{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
      {"same rectangle, other winding", {Point{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true},
      {"bow tie", {Point{0, 0}, {10, 0}, {0, 10}, {10, 10}}, false},
      {"dented", {Point{0, 0}, {10, 0}, {2, 2}, {0, 10}}, false},
      {"flat", {Point{0, 0}, {10, 0}, {20, 0}, {30, 0}}, false},
      {"two corners together", {Point{0, 0}, {10, 0}, {10, 0}, {0, 10}}, false},
      {"not a number", {Point{0, 0}, {10, 0}, {10, nan}, {0, 10}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(lasso::acceptable_quad(c.quad), c.accepted) << c.name;
}

// The scale is the pointer's projection onto the anchor-to-corner diagonal, divided by the
// diagonal's length, with a floor at the minimum. For example, (−300, −10) projects to (−30000 −
// 500) / 12500 = −2.44, which clamps to 0.08. A zero-length diagonal also gives the minimum.
TEST(LassoGeometryTest, CornerScaleFollowsThePointerDownToItsMinimum) {
  const Point anchor{0, 0}, corner{100, 50};
  EXPECT_FLOAT_EQ(lasso::corner_drag_scale(anchor, corner, {200, 100}, 0.08f), 2);
  // Along the diagonal only: a sideways pointer counts by its projection.
  EXPECT_FLOAT_EQ(lasso::corner_drag_scale(anchor, corner, {50, 25}, 0.08f), 0.5f);
  EXPECT_FLOAT_EQ(lasso::corner_drag_scale(anchor, corner, {-300, -10}, 0.08f), 0.08f);
  EXPECT_FLOAT_EQ(lasso::corner_drag_scale(anchor, anchor, {5, 5}, 0.08f), 0.08f);
}

// A picture with a distinct colour in every pixel.
RgbaImage pattern(uint32_t width, uint32_t height) {
  // Red grows with the column, green with the row (wrapping modulo 256), and blue with their sum.
  // For the 20 × 16 size used here, no two pixels share a colour, so a sampled colour identifies
  // its source pixel.
  RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(x * 11);
      p[1] = uint8_t(y * 23);
      p[2] = uint8_t(100 + x + y);
      p[3] = 255;
    }
  return image;
}

// Stores the pixels as base64 of a PNG, the form a placed image carries, with the given box and
// rotation.
LayerImage placed(const RgbaImage& pixels, float x, float y, float w, float h, float rotation) {
  LayerImage image;
  image.id = "pic";
  image.base64 = SharedText(base64::encode(png::encode(pixels)));
  image.x = x;
  image.y = y;
  image.width = w;
  image.height = h;
  image.rotation = rotation;
  return image;
}

// The canvas point at the centre of pixel (column, row) of a placed picture.
Point pixel_centre(const LayerImage& image, uint32_t columns, uint32_t rows, float column,
                   float row) {
  // Offsets from the image centre in unrotated units, then rotated about the centre by `rotation`
  // in radians.
  const float lx = ((column + 0.5f) / float(columns) - 0.5f) * image.width;
  const float ly = ((row + 0.5f) / float(rows) - 0.5f) * image.height;
  const float c = std::cos(image.rotation), s = std::sin(image.rotation);
  return {image.x + image.width / 2 + c * lx - s * ly,
          image.y + image.height / 2 + s * lx + c * ly};
}

// The colour a piece shows at a canvas point, if the point lies on one of its pixels.
std::optional<std::array<int, 4>> colour_at(const LayerImage& piece, Point at) {
  // Inverts `pixel_centre`: it rotates the point back about the centre and normalises it to 0–1
  // across the box, then floors it to a pixel. Pixels are read with straight alpha, so the colours
  // compare directly with the source.
  auto decoded = decode_layer_image(piece, AlphaForm::Straight);
  const auto& bitmap = std::get<DecodedImage>(decoded);
  const float cx = piece.x + piece.width / 2, cy = piece.y + piece.height / 2;
  const float c = std::cos(piece.rotation), s = std::sin(piece.rotation);
  const float dx = at.x - cx, dy = at.y - cy;
  const float u = (c * dx + s * dy) / piece.width + 0.5f,
              v = (-s * dx + c * dy) / piece.height + 0.5f;
  const int column = int(std::floor(u * float(bitmap.width)));
  const int row = int(std::floor(v * float(bitmap.height)));
  if (column < 0 || row < 0 || column >= int(bitmap.width) || row >= int(bitmap.height))
    return std::nullopt;
  const uint8_t* p = &bitmap.rgba[(size_t(row) * bitmap.width + size_t(column)) * 4];
  return std::array<int, 4>{p[0], p[1], p[2], p[3]};
}

// Inside the triangle (10.3, 10.7) (90.2, 30.1) (30.6, 90.4), by its three half planes.
bool inside_triangle(Point p) {
  // The sign of the cross product tells which side of an edge the point lies on. All three
  // positive or all three negative means inside, for either winding.
  const auto side = [&](Point a, Point b) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  };
  const Point a{10.3f, 10.7f}, b{90.2f, 30.1f}, c{30.6f, 90.4f};
  const float d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

// Each pixel must appear, within 1 per channel, in the piece on its centre's side. The other
// piece, where it covers that point, must be transparent there. An unrotated and a rotated
// placement are both checked.
TEST(LassoImageTest, CutSplitsEveryPixelToTheSideItsCentreLiesOn) {
  const RgbaImage pixels = pattern(20, 16);
  // Corners off the pixel grid, so no pixel centre lies on an edge.
  const auto triangle = polygon({{10.3f, 10.7f}, {90.2f, 30.1f}, {30.6f, 90.4f}});
  const LayerImage cases[] = {
      placed(pixels, 0, 0, 100, 80, 0),
      placed(pixels, 10, 15, 80, 64, 0.6f),
  };
  for (const LayerImage& image : cases) {
    SCOPED_TRACE(image.rotation);
    auto result = selection::cut_image_with_polygon(image, triangle);
    ASSERT_TRUE(std::holds_alternative<selection::ImageCut>(result));
    const auto& cut = std::get<selection::ImageCut>(result);
    ASSERT_TRUE(cut.inside && cut.outside);
    for (uint32_t row = 0; row < pixels.height; ++row)
      for (uint32_t column = 0; column < pixels.width; ++column) {
        const Point centre = pixel_centre(image, 20, 16, float(column), float(row));
        const uint8_t* p = &pixels.pixels[(size_t(row) * 20 + column) * 4];
        const bool inside = inside_triangle(centre);
        const auto in_cut = colour_at(*cut.inside, centre);
        const auto in_rest = colour_at(*cut.outside, centre);
        const auto& shown = inside ? in_cut : in_rest;
        const auto& other = inside ? in_rest : in_cut;
        ASSERT_TRUE(shown) << column << "," << row;
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR((*shown)[ch], p[ch], 1) << column << "," << row;
        // A piece need not cover the whole original box, so the other piece may not reach this
        // point at all.
        if (other) {
          EXPECT_EQ((*other)[3], 0) << column << "," << row;
        }
      }
  }
}

TEST(LassoImageTest, CutOmitsAnEmptySideAndRefusesDataThatDoesNotDecode) {
  const LayerImage image = placed(pattern(8, 8), 0, 0, 8, 8, 0);
  // The outline encloses the whole 8 × 8 image, so the outside piece is absent rather than fully
  // transparent.
  auto all =
      selection::cut_image_with_polygon(image, polygon({{-1, -1}, {20, -1}, {20, 20}, {-1, 20}}));
  const auto& cut = std::get<selection::ImageCut>(all);
  EXPECT_TRUE(cut.inside.has_value());
  EXPECT_FALSE(cut.outside.has_value());
  LayerImage broken = image;
  // Base64 whose bytes are no image makes the cut return an error string.
  broken.base64 = SharedText(std::string("bm90IGEgcGljdHVyZQ=="));
  EXPECT_TRUE(std::holds_alternative<std::string>(
      selection::cut_image_with_polygon(broken, polygon({{0, 0}, {4, 0}, {4, 4}}))));
}

// The quad moves the bottom-right corner from (40, 40) to (40, 80), so the warped box is 40 wide
// and 80 tall.
TEST(LassoImageTest, WarpSamplesThePictureThroughTheQuad) {
  // Four flat quarters on a 40 × 40 rectangle, one pixel per canvas px; the right side of the
  // frame is stretched down.
  RgbaImage pixels{40, 40, std::vector<uint8_t>(40 * 40 * 4)};
  const uint8_t quarters[4][4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 40; ++x)
      std::copy_n(quarters[(y / 20) * 2 + x / 20], 4, &pixels.pixels[(y * 40 + x) * 4]);
  const LayerImage image = placed(pixels, 0, 0, 40, 40, 0);
  const auto map = lasso::QuadMap::make(
      Rect{0, 0, 40, 40}, Quad{Point{0, 0}, Point{40, 0}, Point{40, 80}, Point{0, 40}});
  ASSERT_TRUE(map);
  auto result = selection::warp_image(image, *map);
  ASSERT_TRUE(std::holds_alternative<LayerImage>(result));
  const LayerImage& warped = std::get<LayerImage>(result);
  EXPECT_FLOAT_EQ(warped.width, 40);
  EXPECT_FLOAT_EQ(warped.height, 80);
  // Deep inside each quarter the colour is flat: compare where the map takes the quarters'
  // centres.
  const struct {
    Point source;
    std::array<int, 4> colour;
  } probes[] = {{{8, 8}, {255, 0, 0, 255}},
                {{32, 8}, {0, 255, 0, 255}},
                {{8, 32}, {0, 0, 255, 255}},
                {{32, 32}, {255, 255, 0, 255}}};
  // Probes sit at the quarters' centres, far from colour borders, and are mapped through the quad.
  // Afterwards, (2, 70) lies below the bottom edge, which runs from (0, 40) to (40, 80) and
  // reaches only y = 42 at x = 2, so it must be transparent.
  for (const auto& probe : probes) {
    const auto colour = colour_at(warped, map->map(probe.source));
    ASSERT_TRUE(colour);
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR((*colour)[ch], probe.colour[ch], 1);
  }
  // Below the slanted bottom edge on the left there is nothing.
  EXPECT_EQ((*colour_at(warped, {2, 70}))[3], 0);
}

}  // namespace
}  // namespace scrivel
