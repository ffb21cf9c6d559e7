// The path builders' items on llvmpipe: round dabs where their centres and radii say, pixel cells
// exactly on their grid, and every catalogue brush leaving a visible mark.
#include <rapidjson/document.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "../brush_fixture.h"
#include "gpu_fixture.h"
#include "strokes/stroke_builder.h"

namespace scrivel {
namespace {

using namespace gpu_testing;
using testing_support::parse_brush_render;

constexpr Rgba kWhite{255, 255, 255, 255};

// The picture of one stroke of `brush` on a white canvas.
Picture draw_stroke(const BrushRender& brush, std::span<const StrokePoint> points, float width,
                    const Color& color, CanvasSize canvas) {
  // Builds the stroke's draw items into the layer's own item list. The baked "brush" layer is
  // empty, so the picture is those items alone over the frame background.
  StrokeItemsInput input;
  input.points = points;
  input.color = color;
  input.width = width;
  input.brush = &brush;
  input.canvas = canvas;
  StrokeBuildWorkspace workspace;
  std::vector<CompositeLayer> layers{layer("brush")};
  append_stroke_items(input, workspace, layers[0].items);
  GlRenderer& renderer = shared_renderer();
  // The canvas size is set on every call because the renderer is shared between tests.
  renderer.set_canvas_size(canvas);
  renderer.bake_layer("brush", {});
  EXPECT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  return surface_picture(renderer);
}

// Distance from (x, y) to segment ab. The projection onto ab is clamped to 0 to 1, so points
// beyond an end are measured to that end.
double segment_distance(double x, double y, const StrokePoint& a, const StrokePoint& b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double along =
      std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - a.x - along * dx, y - a.y - along * dy);
}

TEST(BrushPixelsTest, RoundDabsAreDiscsAtTheirCentres) {
  // Width 10 at pressure 1 and spacing 3: discs of radius 5 every 30 px from x = 10.
  const CanvasSize canvas{120, 40};
  const std::vector<StrokePoint> points{{10, 20, 1, 0, 0}, {100, 20, 1, 0, 0}};
  const Picture picture =
      draw_stroke(parse_brush_render(R"({"spacing":3})"), points, 10, {0, 0, 1, 1}, canvas);
  int checked = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      double nearest = 1e9;
      for (const float cx : {10.0f, 40.0f, 70.0f, 100.0f})
        nearest = std::min(nearest, std::hypot(x + 0.5 - cx, y + 0.5 - 20));
      // The disc's rim softens between 0.85 and 1 of the radius.
      if (nearest > 4.25 - 0.75 && nearest < 5 + 0.75) continue;
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_NEAR_RGBA(picture.at(x, y), (nearest < 4.25 ? Rgba{0, 0, 255, 255} : kWhite));
      ++checked;
    }
  // Of the 4800 pixels, more than 4000 must fall outside the skipped rims.
  EXPECT_GT(checked, 4000);
}

TEST(BrushPixelsTest, PixelCellsFillExactlyTheirGridCells) {
  // Width 8 with cell ratio 1: cells of 8 px whose centres lie within 4 px of the segment.
  const CanvasSize canvas{96, 48};
  const std::vector<StrokePoint> points{{6, 6, 0.5f, 0, 0}, {80, 40, 0.5f, 0, 0}};
  const Picture picture = draw_stroke(parse_brush_render(R"({"pixelate":{"cellRatio":1}})"), points,
                                      8, {1, 0, 0, 1}, canvas);
  int painted = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 96; ++x) {
      // Centre of the 8-px cell that holds the pixel, with integer division picking the cell: x =
      // 13 gives (1 + 0.5) × 8 = 12.
      const double cx = (x / 8 + 0.5) * 8, cy = (y / 8 + 0.5) * 8;
      const bool inside = segment_distance(cx, cy, points[0], points[1]) <= 4;
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_NEAR_RGBA(picture.at(x, y), (inside ? Rgba{255, 0, 0, 255} : kWhite));
      painted += inside;
    }
  // Requires more than eight cells' worth of painted pixels.
  EXPECT_GT(painted, 64 * 8);
}

TEST(BrushPixelsTest, EveryCatalogueBrushLeavesAVisibleMark) {
  std::ifstream file(SCRIVEL_BRUSH_CATALOGUE);
  // Skipped when no catalogue file exists at the configured path.
  if (!file) GTEST_SKIP() << "no brush catalogue at " << SCRIVEL_BRUSH_CATALOGUE;
  std::stringstream text;
  text << file.rdbuf();
  rapidjson::Document catalogue;
  std::string error;
  ASSERT_TRUE(json::parse(text.str(), catalogue, error)) << error;
  std::vector<StrokePoint> points;
  for (int i = 0; i < 40; ++i)
    points.push_back({40.0f + 5.0f * float(i), 100 + 25 * std::sin(float(i) * 0.2f), 0.7f, 0, 0});
  for (auto& entry : catalogue.GetArray()) {
    const std::string id = entry["id"].GetString();
    SCOPED_TRACE(id);
    BrushRender brush;
    ASSERT_TRUE(read(entry["render"], brush, error)) << error;
    const Picture picture = draw_stroke(brush, points, 12, {0.1f, 0.2f, 0.5f, 1}, {300, 200});
    int marked = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const Rgba p = picture.at(x, y);
        // A pixel counts as marked when its channels together differ from white by more than 24.
        marked += std::abs(p.r - 255) + std::abs(p.g - 255) + std::abs(p.b - 255) > 24;
      }
    EXPECT_GT(marked, 200);
  }
}

}  // namespace
}  // namespace scrivel
