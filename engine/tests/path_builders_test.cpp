// The builders beside the envelope: path copies (parallel, echo), round and square dabs, bristles,
// shape morph, shaggy lines, pixel cells and pixel dust; and every catalogue brush drawing.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "brush_fixture.h"
#include "data/random.h"
#include "strokes/bristles.h"
#include "strokes/dabs.h"
#include "strokes/echo.h"
#include "strokes/parallel.h"
#include "strokes/pixel.h"
#include "strokes/pixel_dust.h"
#include "strokes/shaggy.h"
#include "strokes/shape_morph.h"
#include "strokes/stroke_builder.h"

namespace scrivel {
namespace {

using testing_support::parse_brush_render;

// A straight line along +x from (x0, y) in steps of `step` px.
std::vector<StrokePoint> line(float x0, float y, int count, float step, float pressure = 0.5f) {
  std::vector<StrokePoint> points;
  // Each point is x0 + step·i along the row y with one shared pressure. For example, line(10, 20,
  // 11, 5) runs from x 10 to 60, which is a 50 px stroke.
  for (int i = 0; i < count; ++i) points.push_back({x0 + step * float(i), y, pressure, 0, 0});
  return points;
}

// Forty points from x 50 to 206 in 4 px steps, with y swinging within ±10 px of 100 and pressure
// 0.6. Later tests rely on this: the first point (50, 100) sets the morph and pixel seeds, and the
// bounds in the dust test come from this extent.
std::vector<StrokePoint> wavy(int count = 40) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i)
    points.push_back({50.0f + 4.0f * float(i), 100 + 10 * std::sin(float(i) * 0.3f), 0.6f, 0, 0});
  return points;
}

// Runs the full item builder with a fixed colour (b 0.6, alpha 1), width 10 and a 400×300 canvas.
// Each call uses a fresh workspace, so the items depend only on the brush, points, clock and
// animation. The default animation has amplitude 0, so nothing moves unless a test passes one.
std::vector<DrawItem> build_items(const BrushRender& brush, std::span<const StrokePoint> points,
                                  float clock = 0, AnimationParams animation = {.amplitude = 0}) {
  StrokeItemsInput input;
  input.points = points;
  input.color = {0.2f, 0.4f, 0.6f, 1};
  input.width = 10;
  input.brush = &brush;
  input.clock = clock;
  input.animation = animation;
  input.canvas = {400, 300};
  StrokeBuildWorkspace workspace;
  std::vector<DrawItem> items;
  append_stroke_items(input, workspace, items);
  return items;
}

// std::get throws std::bad_variant_access if the item is not a circle batch, so calling this on
// another kind fails the test with an exception.
const std::vector<CircleInstance>& circles_of(const DrawItem& item) {
  return std::get<item::Circles>(item.payload).instances;
}

// Unwraps at most one Blurred layer, and the layer under it must hold a Plain mesh. Any other
// payload makes std::get throw.
const Mesh<StrokeVertex>& mesh_of(const DrawItem& item) {
  if (const auto* blurred = std::get_if<item::Blurred>(&item.payload))
    return std::get<item::Plain>(blurred->inner->payload).mesh;
  return std::get<item::Plain>(item.payload).mesh;
}

// Twice the signed area of a triangle mesh given as x, y pairs.
double mesh_area(const std::vector<float>& positions, const std::vector<uint32_t>& indices) {
  // Each triangle adds its cross product, which is twice its signed area. The absolute value of
  // the total is then halved. For example, (0,0), (1,0), (0,1) gives 1·1 − 0·0 = 1, so the result
  // is 0.5. Triangles wound in opposite directions would cancel out.
  double area = 0;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const float* a = &positions[2 * indices[i]];
    const float* b = &positions[2 * indices[i + 1]];
    const float* c = &positions[2 * indices[i + 2]];
    area += double(b[0] - a[0]) * (c[1] - a[1]) - double(c[0] - a[0]) * (b[1] - a[1]);
  }
  return std::fabs(area) / 2;
}

std::vector<pixel::Run> glitched_runs(const Pixelate& pixelate, std::span<const StrokePoint> points,
                                      float t) {
  // Rasterizes at width 8 with 8 px cells and then glitches with the seed from the first point. A
  // fresh workspace per call means two calls with equal arguments can be compared for equality.
  pixel::Workspace workspace;
  std::vector<pixel::Run> runs;
  pixel::rasterize(points, 8, 8, {400, 300}, workspace, runs);
  pixel::glitch(runs, pixelate, pixel_seed(points[0].x, points[0].y), t);
  return runs;
}

// ---- the edge cases that break builders ----------------------------------------------------

TEST(PathBuilderEdgeCasesTest, EdgeCases) {
  // Each case runs under SCOPED_TRACE, so a failed expectation reports the case name.
  const struct {
    const char* name;
    std::function<void()> check;
  } cases[] = {
      {"parallel count 1 or spacing 0 is the stroke itself",
       [] {
         const auto points = wavy();
         std::vector<std::vector<StrokePoint>> copies;
         parallel::expand(points, ParallelStrokes{1, 8}, copies);
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_EQ(copies[0], points);
         // The same output vector is reused, so the size check after the second call also shows
         // that expand replaces earlier copies instead of appending to them.
         parallel::expand(points, ParallelStrokes{3, 0}, copies);
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_EQ(copies[0], points);
       }},
      {"echo offset 0 is the stroke itself; count 3 adds two steady jittered copies",
       [] {
         const auto points = wavy();
         std::vector<std::vector<StrokePoint>> copies;
         echo::expand(points, FrameEcho{3, 0}, copies);
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_EQ(copies[0], points);
         echo::expand(points, FrameEcho{3, 3}, copies);
         ASSERT_EQ(copies.size(), 3u);
         EXPECT_EQ(copies[0], points);
         EXPECT_NE(copies[1], points);
         EXPECT_NE(copies[2], points);
         EXPECT_NE(copies[1], copies[2]);
         // Only the first jittered copy is checked point by point. Pressure must pass through
         // unchanged while x and y move.
         for (size_t i = 0; i < points.size(); ++i) {
           // Turned by at most 3·π/720 about the centroid (≤ 1 px here), shifted ≤ 3 px per
           // axis, wobbled ≤ 1.8 px.
           EXPECT_LT(std::hypot(copies[1][i].x - points[i].x, copies[1][i].y - points[i].y), 6.5f);
           EXPECT_EQ(copies[1][i].pressure, points[i].pressure);
         }
         // Through the item builder at two clocks: the same copies every frame.
         const BrushRender brush = parse_brush_render(R"({"echo":{"count":3,"offset":3}})");
         const auto first = build_items(brush, points, 0.1f);
         const auto later = build_items(brush, points, 2.7f);
         ASSERT_EQ(first.size(), 3u);
         for (size_t k = 0; k < 3; ++k)
           EXPECT_EQ(mesh_of(first[k]).vertices.size(), mesh_of(later[k]).vertices.size());
         // The vertex-count checks hold for every copy. One vertex of the third copy is also
         // compared exactly to show that its position does not drift with the clock.
         EXPECT_EQ(mesh_of(first[2]).vertices[5].x, mesh_of(later[2]).vertices[5].x);
       }},
      {"round dabs at spacing 0.9 and width 10 are 9 px apart",
       [] {
         const BrushRender brush = parse_brush_render(R"({"spacing":0.9})");
         std::vector<CircleInstance> dabs;
         // Spacing 0.9 × width 10 gives 9 px between dabs. Along the 50 px line that yields 0, 9,
         // …, 45, which is six dabs. Radius 2.5 is width 10 × pressure 0.5 / 2. The second
         // argument is the stroke's first point, given separately from the list.
         dabs::round_dabs(line(10, 20, 11, 5), line(10, 20, 1, 5)[0], 10, brush, {1, 0, 0, 1}, 1,
                          1000, dabs);
         ASSERT_EQ(dabs.size(), 6u);  // 0, 9, …, 45 along 50 px
         for (size_t i = 0; i < dabs.size(); ++i) {
           EXPECT_FLOAT_EQ(dabs[i].x, 10 + 9 * float(i));
           EXPECT_FLOAT_EQ(dabs[i].y, 20);
           EXPECT_FLOAT_EQ(dabs[i].radius, 2.5f);
         }
       }},
      {"a single-point stroke of round dabs is one circle",
       [] {
         const auto point = line(30, 40, 1, 1, 0.8f);
         std::vector<CircleInstance> dabs;
         // Radius 4 = 10 × 0.8 / 2. Alpha 0.25 is the colour's 0.5 alpha times the 0.5 opacity
         // argument, the same double multiplier checked at the end of the random-sizes test.
         dabs::round_dabs(point, point[0], 10, parse_brush_render(R"({"spacing":0.5})"),
                          {1, 0, 0, 0.5f}, 0.5f, 1000, dabs);
         ASSERT_EQ(dabs.size(), 1u);
         EXPECT_FLOAT_EQ(dabs[0].x, 30);
         EXPECT_FLOAT_EQ(dabs[0].radius, 4);
         EXPECT_FLOAT_EQ(dabs[0].a, 0.25f);
       }},
      {"bristles at pressure 0 collapse onto the path",
       [] {
         // Thirty points 3 px apart along y = 50, all at pressure 0.
         const auto points = line(10, 50, 30, 3, 0);
         bristle::Workspace workspace;
         tess::Mesh mesh;
         bristle::build(points, points[0], 20, 7, workspace, mesh);
         ASSERT_FALSE(mesh.indices.empty());
         // Positions are packed as x, y pairs, so the odd indices are the y values. At pressure 0
         // every one must stay within about half a pixel of the path.
         for (size_t i = 1; i < mesh.positions.size(); i += 2)
           EXPECT_LE(std::fabs(mesh.positions[i] - 50), 0.51f);
         // The workspace and mesh are reused. At pressure 1 with size 20, at least one bristle
         // must spread more than 9 px off the path.
         bristle::build(line(10, 50, 30, 3, 1), points[0], 20, 7, workspace, mesh);
         float spread = 0;
         for (size_t i = 1; i < mesh.positions.size(); i += 2)
           spread = std::max(spread, std::fabs(mesh.positions[i] - 50));
         EXPECT_GT(spread, 9);
       }},
      {"pixel cells: width-based below the canvas floor, ratio-based above it",
       [] {
         const struct {
           float width, ratio;
           CanvasSize canvas;
           int32_t cell;
         } sizes[] = {
             {4, 0.5f, {3200, 2000}, 4},     // 2 < 50: width-based
             {8, 0.5f, {1080, 1920}, 8},     // 4 < 30
             {100, 0.5f, {1080, 1920}, 50},  // 50 ≥ 30
             {1, 0.5f, {64, 64}, 2},         // never below 2
             {30, 1, {1920, 1080}, 30},      // exactly the floor
         };
         // Streaming the width names the failing row of the table.
         for (const auto& s : sizes)
           EXPECT_EQ(pixel::cell_size(s.width, s.ratio, s.canvas), s.cell) << s.width;
       }},
      {"pixel glitch changes 2·glitchRate times every 2 s and repeats every 2 s",
       [] {
         // Rate 2 means a new glitch pattern every 0.5 s, which is four patterns per 2 s loop.
         const Pixelate pixelate{.cellRatio = 1, .glitch = 0.5f, .glitchRate = 2, .dust = {}};
         std::vector<StrokePoint> points;
         // A vertical stroke at x = 20, from y 10 to 271, so each row of cells holds one run.
         for (int i = 0; i < 30; ++i) points.push_back({20, 10 + 9.0f * float(i), 0.5f, 0, 0});
         std::set<std::vector<int32_t>> patterns;
         for (int step = 0; step < 4; ++step) {
           // The sample times 0.1, 0.6, 1.1 and 1.6 fall one in each 0.5 s step. Adding 0.3 stays
           // inside the same step, and adding 2 or 6 lands in a later loop.
           const float t = 0.5f * float(step) + 0.1f;
           const auto runs = glitched_runs(pixelate, points, t);
           EXPECT_EQ(runs, glitched_runs(pixelate, points, t + 0.3f)) << t;  // same step
           EXPECT_EQ(runs, glitched_runs(pixelate, points, t + 2)) << t;     // the loop
           EXPECT_EQ(runs, glitched_runs(pixelate, points, t + 6)) << t;
           std::vector<int32_t> firsts;
           for (const pixel::Run& run : runs) firsts.push_back(run.first);
           patterns.insert(firsts);
         }
         // Four distinct column patterns show that every step of the loop differs from the others.
         EXPECT_EQ(patterns.size(), 4u);
         // Without glitch nothing moves.
         const auto still = glitched_runs(
             {.cellRatio = 1, .glitch = 0, .glitchRate = 0, .dust = {}}, points, 0.7f);
         // Unglitched, x = 20 falls in column 2, the 8 px cell spanning 16 to 24 with its centre
         // at 20. So every run must start there.
         for (const pixel::Run& run : still) EXPECT_EQ(run.first, 2) << run.row;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// ---- dabs ----------------------------------------------------------------------------------

TEST(DabsTest, RandomSizesFollowTheStoredFirstPointNotTheMovedOne) {
  // A shake moves every point by one offset: the dabs must keep their sizes and offsets.
  const BrushRender brush = parse_brush_render(R"({"spacing":0.3,"scatter":0.4,"sizeJitter":0.5})");
  // Both builds use the same points and brush and differ only in the clock, so the shake is the
  // only change between them.
  const auto points = wavy();
  const AnimationParams shake{.amplitude = 6, .speed = 3, .style = AnimationStyle::Shake};
  const auto a = build_items(brush, points, 0.05f, shake);
  const auto b = build_items(brush, points, 0.61f, shake);
  ASSERT_EQ(a.size(), 1u);
  const auto& first = circles_of(a[0]);
  const auto& second = circles_of(b[0]);
  ASSERT_EQ(first.size(), second.size());
  // The first dab's displacement is taken as the shake offset. Every other dab must move by the
  // same vector within 1e-3, and its radius must not change.
  const float dx = second[0].x - first[0].x, dy = second[0].y - first[0].y;
  EXPECT_GT(std::hypot(dx, dy), 0.5f);  // it did move
  std::set<float> radii;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_FLOAT_EQ(first[i].radius, second[i].radius) << i;
    EXPECT_NEAR(second[i].x - first[i].x, dx, 1e-3f) << i;
    EXPECT_NEAR(second[i].y - first[i].y, dy, 1e-3f) << i;
    radii.insert(first[i].radius);
  }
  // More than half the dabs having distinct radii shows that sizeJitter is actually applied.
  EXPECT_GT(radii.size(), first.size() / 2);  // the sizes really vary
  // The catalogue's double opacity multiplier: o already holds it, the dab applies it again.
  const auto faded =
      build_items(parse_brush_render(R"({"spacing":0.3,"opacityMultiplier":0.5})"), points);
  // build_items uses colour alpha 1, so 0.25 is 0.5 × 0.5.
  EXPECT_FLOAT_EQ(circles_of(faded[0])[0].a, 0.25f);
}

TEST(DabsTest, SquareDabsCoverTheirSquaresTurnedOrNot) {
  // Width 4 at pressure 0.5 (half-size 1), spacing 3 (12 px): apart, so the area is 4 per dab.
  const auto points = line(10, 20, 6, 10);  // 50 px: dabs at 0, 12, 24, 36, 48
  dabs::SquareWorkspace workspace;
  tess::Mesh straight, turned;
  // Dabs are at x 10, 22, 34, 46 and 58, each a 2×2 square. The outer edges are therefore 10 − 1 =
  // 9 and 58 + 1 = 59.
  dabs::square_dabs(points, points[0], 4,
                    parse_brush_render(R"({"spacing":3,"strokeCap":"square"})"), workspace,
                    straight);
  EXPECT_NEAR(mesh_area(straight.positions, straight.indices), 5 * 4.0, 1e-3);
  float min_x = 1e9f, max_x = -1e9f;
  for (size_t i = 0; i < straight.positions.size(); i += 2) {
    min_x = std::min(min_x, straight.positions[i]);
    max_x = std::max(max_x, straight.positions[i]);
  }
  EXPECT_FLOAT_EQ(min_x, 9);
  EXPECT_FLOAT_EQ(max_x, 59);
  dabs::square_dabs(points, points[0], 4,
                    parse_brush_render(R"({"spacing":3,"strokeCap":"square","angleJitter":0.2})"),
                    workspace, turned);
  // Turning a square keeps its area, so the total is still 5 × 4 = 20 while the corner positions
  // change.
  EXPECT_NEAR(mesh_area(turned.positions, turned.indices), 5 * 4.0, 1e-3);
  EXPECT_NE(turned.positions, straight.positions);
}

// ---- shape morph ---------------------------------------------------------------------------

TEST(ShapeMorphTest, FramesFollowTheHeldTimeThroughTheLoop) {
  // The expected mix is the smoothstep 3f² − 2f³ of the phase fraction f. For example, f 0.8 gives
  // 1.92 − 1.024 = 0.896, f 0.2 gives 0.104, and f 0.4 gives 0.352.
  const struct {
    ShapeMorph morph;
    float t;
    uint32_t from, to;
    float mix;
  } cases[] = {
      {{4, 2, 1, {}}, 0, 0, 1, 0},
      {{4, 2, 1, {}}, 0.3f, 0, 1, 0.896f},   // held at 0.2 s: phase 0.8
      {{4, 2, 1, {}}, 0.9f, 3, 0, 0.104f},   // phase 3.2 wraps to frame 0
      {{4, 2, 1, {}}, 1.05f, 0, 1, 0},       // the loop repeats each period
      {{4, 2, 1, 10}, 0.15f, 0, 1, 0.352f},  // 10 fps: held at 0.1 s, phase 0.4
      {{0, 2, 1, {}}, 0.5f, 0, 0, 0.352f},   // no frames count as one
      {{4, 2, 1, {}}, NAN, 0, 1, 0},
  };
  // A NaN time must fall back to frame 0 with mix 0 rather than produce an undefined frame index.
  for (const auto& c : cases) {
    const shape_morph::FramePair pair = shape_morph::frames_at(c.morph, c.t);
    EXPECT_EQ(pair.from, c.from) << c.t;
    EXPECT_EQ(pair.to, c.to) << c.t;
    EXPECT_NEAR(pair.mix, c.mix, 1e-3f) << c.t;
  }
}

TEST(ShapeMorphTest, TheOutlineWobblesByHeldFramesAndRestsAtAmplitudeZero) {
  const auto points = wavy();
  const uint32_t seed = shape_morph::morph_seed(points.size(), points[0]);
  // The seed is round(31·count + 73·x + 137·y) using the first point, so the same stroke always
  // gets the same seed.
  EXPECT_EQ(seed, uint32_t(std::lround(31 * 40 + 73 * 50 + 137 * 100)));
  shape_morph::Workspace workspace;
  // The workspace is shared across calls, and each call uses a fresh mesh. Comparing positions
  // then shows that earlier builds leave nothing behind in the workspace.
  const auto outline_at = [&](const ShapeMorph& morph, float t) {
    tess::Mesh mesh;
    shape_morph::build(points, seed, 12, morph, t, workspace, mesh);
    EXPECT_FALSE(mesh.indices.empty());
    return mesh.positions;
  };
  const ShapeMorph morph{4, 3, 1, 4.0f};  // held at quarters of a second
  // 0.3 and 0.45 lie in the same held quarter second, [0.25, 0.5), while 0.55 lies in the next
  // one.
  EXPECT_EQ(outline_at(morph, 0.3f), outline_at(morph, 0.45f));
  EXPECT_NE(outline_at(morph, 0.3f), outline_at(morph, 0.55f));
  EXPECT_EQ(outline_at(morph, 0.3f), outline_at(morph, 1.3f));  // the loop

  // This is the reference outline: the plain tapered envelope at the same size 12 with simulated
  // pressure. The morph must produce exactly this outline at amplitude zero.
  tess::Mesh plain;
  envelope::Workspace envelope;
  std::vector<tess::Point> outline;
  envelope::Options options;
  options.size = 12;
  options.simulate_pressure = true;
  envelope::build_with_taper(points, options, envelope, outline, plain);
  EXPECT_EQ(outline_at({4, 0, 1, {}}, 0.7f), plain.positions);
}

// ---- shaggy lines --------------------------------------------------------------------------

TEST(ShaggyTest, LinesSitSideBySideAndShiverOverTime) {
  const BrushRender still = parse_brush_render(
      R"({"shaggyLines":{"count":3,"spread":0.6,"jitterAmplitude":0,"jitterSpeed":3,
          "jitterFrequency":0.8}})");
  const auto points = line(10, 50, 11, 3, 1);  // 30 px
  std::vector<CircleInstance> discs;
  // Pressure 1 and width 10 give discs of radius 5. Zero jitter amplitude means the clock argument
  // has no effect on this build.
  shaggy::build_instances(points, points[0], 10, still, {0, 0, 0, 1}, 1, 0, 100000, discs);
  // Step max(10·0.15, 1.5) = 1.5: 21 discs per line, lines at −3, 0 and +3 px.
  ASSERT_EQ(discs.size(), 63u);
  for (size_t i = 0; i < discs.size(); ++i) {
    // i / 21 picks the line (0, 1, 2) and i % 21 picks the disc along it, so discs are emitted
    // line by line.
    EXPECT_FLOAT_EQ(discs[i].y, 50 + 3 * (float(i / 21) - 1)) << i;
    EXPECT_FLOAT_EQ(discs[i].x, 10 + 1.5f * float(i % 21)) << i;
    EXPECT_FLOAT_EQ(discs[i].radius, 5);
  }
  // The copy turns on a 1 px shiver and size jitter. The sizes must then vary per disc but stay
  // the same between the two clocks.
  BrushRender shivering = still;
  shivering.shaggyLines->jitterAmplitude = 1;
  shivering.sizeJitter = 0.3f;
  std::vector<CircleInstance> now, later;
  shaggy::build_instances(points, points[0], 10, shivering, {0, 0, 0, 1}, 1, 0.1f, 100000, now);
  shaggy::build_instances(points, points[0], 10, shivering, {0, 0, 0, 1}, 1, 0.2f, 100000, later);
  ASSERT_EQ(now.size(), later.size());
  bool moved = false;
  for (size_t i = 0; i < now.size(); ++i) {
    EXPECT_EQ(now[i].radius, later[i].radius);
    // A jitter amplitude of 1 bounds how far any disc may move from its still position. The small
    // margin allows for float rounding.
    EXPECT_LE(std::fabs(now[i].y - discs[i].y), 1.0001f);
    moved |= now[i].y != later[i].y;
  }
  EXPECT_TRUE(moved);
}

// ---- pixel ---------------------------------------------------------------------------------

TEST(PixelTest, CellsWithinHalfTheWidthOfThePathMergeIntoRuns) {
  pixel::Workspace workspace;
  std::vector<pixel::Run> runs;
  // Width 8, cells 8: the row whose centres lie on the line, columns with centres in 6..54.
  pixel::rasterize(line(10, 20, 2, 40), 8, 8, {400, 300}, workspace, runs);
  // Runs are {row, first, last}. Column c has its centre at 8c + 4, so columns 1 (centre 12)
  // through 6 (centre 52) fall inside 6..54.
  EXPECT_EQ(runs, (std::vector<pixel::Run>{{2, 1, 6}}));
  // A diagonal: every cell whose centre lies within 4 px of the segment, no gaps, by rows.
  const std::vector<StrokePoint> diagonal{{4, 4, 1, 0, 0}, {60, 44, 1, 0, 0}};
  pixel::rasterize(diagonal, 8, 4, {400, 300}, workspace, runs);
  std::vector<pixel::Run> expected;
  // A brute-force reference. It projects each 4 px cell centre onto the segment from (4, 4) to
  // (60, 44), clamps the projection to the segment's ends, and keeps the cell if it lies within
  // the half-width of 4 px. Consecutive kept columns in a row extend the current run. Rows and
  // columns from −1 to 19 cover the segment with a margin.
  for (int32_t row = -1; row < 20; ++row)
    for (int32_t column = -1; column < 20; ++column) {
      const double x = (column + 0.5) * 4, y = (row + 0.5) * 4;
      const double along =
          std::clamp(((x - 4) * 56 + (y - 4) * 40) / (56.0 * 56 + 40 * 40), 0.0, 1.0);
      if (std::hypot(x - 4 - 56 * along, y - 4 - 40 * along) > 4) continue;
      if (!expected.empty() && expected.back().row == row && expected.back().last == column - 1)
        expected.back().last = column;
      else
        expected.push_back({row, column, column});
    }
  EXPECT_EQ(runs, expected);
  // The two legs of a U in one row: apart they stay two runs, side by side they merge.
  const auto u_shape = [](float right) {
    return std::vector<StrokePoint>{
        {4, 4, 1, 0, 0}, {4, 28, 1, 0, 0}, {right, 28, 1, 0, 0}, {right, 4, 1, 0, 0}};
  };
  // With right 28 the legs land in columns 0 and 3. The cells between them, with centres 12 and
  // 20, are farther than 0.5 px away, so the row keeps two runs.
  pixel::rasterize(u_shape(28), 1, 8, {400, 300}, workspace, runs);
  EXPECT_EQ(runs[0], (pixel::Run{0, 0, 0}));
  EXPECT_EQ(runs[1], (pixel::Run{0, 3, 3}));
  // With right 12 the legs fall in adjacent columns 0 and 1, so they merge into one run and the
  // next run belongs to row 1.
  pixel::rasterize(u_shape(12), 1, 8, {400, 300}, workspace, runs);
  EXPECT_EQ(runs[0], (pixel::Run{0, 0, 1}));
  EXPECT_EQ(runs[1].row, 1);
  // Far off the canvas nothing is drawn, however wide.
  pixel::rasterize(line(-9000, -9000, 2, 10), 1e6f, 2, {400, 300}, workspace, runs);
  // A 400×300 canvas in 2 px cells is 200 columns by 150 rows. The runs may extend at most one
  // cell past those limits, however wide the stroke.
  for (const pixel::Run& run : runs) {
    EXPECT_GE(run.row, -1);
    EXPECT_LE(run.row, 150);
    EXPECT_GE(run.first, -1);
    EXPECT_LE(run.last, 200);
  }
}

TEST(PixelTest, StrokesAreCellQuadsInTheStrokeColour) {
  const auto items =
      build_items(parse_brush_render(R"({"pixelate":{"cellRatio":0.8}})"), line(10, 20, 2, 40));
  ASSERT_EQ(items.size(), 1u);
  const auto& mesh = mesh_of(items[0]);
  // Width 10 on a 400 px canvas: cells of round(8) = 8; centre rows at 20 ± 5 → row 2 only.
  ASSERT_EQ(mesh.vertices.size(), 4u);
  EXPECT_EQ(mesh.vertices[0].x, 8);
  EXPECT_EQ(mesh.vertices[0].y, 16);
  EXPECT_EQ(mesh.vertices[2].x, 56);
  EXPECT_EQ(mesh.vertices[2].y, 24);
  // The quad carries the build_items colour unchanged: b 0.6 and alpha 1.
  EXPECT_FLOAT_EQ(mesh.vertices[0].b, 0.6f);
  EXPECT_EQ(mesh.vertices[0].a, 1.0f);
}

// ---- pixel dust ----------------------------------------------------------------------------

TEST(PixelDustTest, TheCoreStaysWhileTheHaloSparkles) {
  const Pixelate sparkling{
      .cellRatio = 0.1f,
      .glitch = 0,
      .glitchRate = 0,
      .dust =
          PixelDust{.density = 0.9f, .core = 0.3f, .big = 0.2f, .light = 0.3f, .sparkleRate = 2}};
  const auto points = wavy();
  const uint32_t seed = pixel_seed(points[0].x, points[0].y);
  pixel_dust::Workspace workspace;
  // Each dust cell is a four-vertex quad. Its first vertex gives the cell corner and alpha, so the
  // comparisons run per cell.
  const auto dust_at = [&](const Pixelate& pixelate, float t) {
    Mesh<StrokeVertex> mesh;
    pixel_dust::build_mesh(points, seed, 40, pixelate, {1, 0, 0, 1}, 0.8f, t, {400, 300}, workspace,
                           mesh);
    std::vector<std::array<float, 3>> cells;
    for (size_t i = 0; i < mesh.vertices.size(); i += 4)
      cells.push_back({mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].a});
    return cells;
  };
  const auto now = dust_at(sparkling, 0.1f);
  ASSERT_GT(now.size(), 50u);
  // Sparkle rate 2 means steps of 0.5 s, so 0.1 and 0.4 share a step. 2.1 is 0.1 one loop later.
  EXPECT_EQ(now, dust_at(sparkling, 0.4f));  // one sparkle step lasts 0.5 s
  EXPECT_EQ(now, dust_at(sparkling, 2.1f));  // the loop
  const auto next = dust_at(sparkling, 0.6f);
  EXPECT_NE(now, next);
  // Cells on the path itself (d' ≤ core) are lit at every step.
  std::set<std::array<float, 2>> lit_now, lit_next;
  for (const auto& cell : now) lit_now.insert({cell[0], cell[1]});
  for (const auto& cell : next) lit_next.insert({cell[0], cell[1]});
  size_t on_path = 0;
  for (const StrokePoint& p : points) {
    // Cells of 4 px (the 400 px canvas floor is round(400/180) = 2, ratio gives 4).
    const std::array<float, 2> cell{std::floor(p.x / 4) * 4, std::floor(p.y / 4) * 4};
    // Only path cells that are lit now are checked. The check after the loop requires more than
    // half the path points to be lit, so this cannot pass trivially.
    if (!lit_now.count(cell)) continue;
    ++on_path;
    EXPECT_TRUE(lit_next.count(cell)) << cell[0] << "," << cell[1];
  }
  EXPECT_GT(on_path, points.size() / 2);
  // Opacity: full and faint cells only; nothing reaches beyond 1.6·R·1.175 + 2 cells.
  for (const auto& cell : now) {
    // Full cells carry the 0.8 opacity argument, and faint cells 0.45 of it. Nothing in between is
    // allowed.
    EXPECT_TRUE(cell[2] == 0.8f || cell[2] == 0.45f * 0.8f) << cell[2];
    // R is 20 from size 40. Only the low x side is bounded, from the stroke's start at x 50, and
    // the high y side, from its top at 110.
    EXPECT_GE(cell[0], 50 - 20 * 1.6f * 1.175f - 8);
    EXPECT_LE(cell[1], 110 + 20 * 1.6f * 1.175f + 8);
  }
  // Without a sparkle rate the halo holds still.
  Pixelate calm = sparkling;
  // dust is optional, so the copy is changed through it. With rate 0 the halo must match at times
  // that fall in different steps when sparkling.
  calm.dust->sparkleRate = 0;
  EXPECT_EQ(dust_at(calm, 0.1f), dust_at(calm, 0.6f));
}

// ---- every catalogue brush -----------------------------------------------------------------

TEST(CatalogueBrushesTest, EveryBrushDrawsItsStroke) {
  std::ifstream file(SCRIVEL_BRUSH_CATALOGUE);
  // The catalogue path comes from the build. Without the file the test is skipped rather than
  // failed.
  if (!file) GTEST_SKIP() << "no brush catalogue at " << SCRIVEL_BRUSH_CATALOGUE;
  std::stringstream text;
  text << file.rdbuf();
  rapidjson::Document catalogue;
  std::string error;
  ASSERT_TRUE(json::parse(text.str(), catalogue, error)) << error;
  // The brush count is fixed, so adding or removing a catalogue brush must also change this
  // number.
  ASSERT_EQ(catalogue.Size(), 37u);
  const auto points = wavy();
  for (auto& entry : catalogue.GetArray()) {
    const std::string id = entry["id"].GetString();
    SCOPED_TRACE(id);
    BrushRender brush;
    ASSERT_TRUE(read(entry["render"], brush, error)) << error;
    // Each brush is drawn at two clocks with a 3 px animation, so animated paths are exercised
    // too.
    for (const float clock : {0.0f, 0.77f}) {
      const auto items = build_items(brush, points, clock, {.amplitude = 3});
      ASSERT_FALSE(items.empty()) << clock;
      for (const DrawItem& item : items) {
        // A Blurred item is checked through the item it wraps.
        const DrawItem& inner = std::holds_alternative<item::Blurred>(item.payload)
                                    ? *std::get<item::Blurred>(item.payload).inner
                                    : item;
        std::visit(
            [&](const auto& payload) {
              using Payload = std::decay_t<decltype(payload)>;
              // Instance batches must hold at least one instance. Meshes must have indices and at
              // least one vertex with alpha above 0, so a fully transparent mesh counts as nothing
              // drawn.
              if constexpr (std::is_same_v<Payload, item::Circles> ||
                            std::is_same_v<Payload, item::Stamps>) {
                EXPECT_FALSE(payload.instances.empty());
              } else if constexpr (std::is_same_v<Payload, item::Plain> ||
                                   std::is_same_v<Payload, item::Grain>) {
                EXPECT_FALSE(payload.mesh.indices.empty());
                EXPECT_TRUE(std::any_of(payload.mesh.vertices.begin(), payload.mesh.vertices.end(),
                                        [](const auto& v) { return v.a > 0; }));
              } else {
                // Any other payload kind fails here, so a new kind of item must be added to this
                // check.
                ADD_FAILURE() << "unexpected kind " << inner.kind_name();
              }
            },
            inner.payload);
      }
    }
  }
}

}  // namespace
}  // namespace scrivel
