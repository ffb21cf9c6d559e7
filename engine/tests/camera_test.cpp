/*
 * Tests for camera placement and symmetry copies, both through the free functions and through
 * engine commands sent via EngineHarness. Canvas-to-screen conversion is checked as a round trip,
 * and auto-fit is checked against exact cameras and against the inputs it refuses. Symmetry is
 * checked per mode and per copy, along with how paths fills the caller's storage and how a
 * committed stroke's copies share one undo entry.
 */
#include "data/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
constexpr float kPi = std::numbers::pi_v<float>;

// Points at the origin, near the view's far corner and beyond the view are mapped to the screen
// and back for a 1280x800 view; the 1e-3 tolerance allows for float rounding through both
// conversions.
TEST(CameraTest, CanvasToScreenInvertsScreenToCanvas) {
  const Camera camera{-35.5f, 12.25f, 0.625f, 0.7f};
  for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1200.0f, 80.0f}, {333.3f, 901.0f}}) {
    const StrokePoint screen = canvas_to_screen(camera, 1280, 800, x, y);
    const StrokePoint back = screen_to_canvas(camera, 1280, 800, screen.x, screen.y);
    EXPECT_NEAR(back.x, x, 1e-3) << x << "," << y;
    EXPECT_NEAR(back.y, y, 1e-3) << x << "," << y;
  }
}

TEST(CameraTest, AutoFitShowsTheWholeCanvasWithoutEnlarging) {
  struct Case {
    CanvasSize canvas;
    float view_width, view_height, padding;
    std::optional<Camera> expected;
  };
  // The 500x400 canvas already fits inside the 1000x800 view, so its scale stays 1 rather than
  // growing, while the 2000-wide canvas is shown at half size in the 1032 view; an expected
  // nullopt means no camera is returned.
  const Case cases[] = {
      {{500, 400}, 1000, 800, 32, Camera{250, 200, 1, 0}},
      {{2000, 1000}, 1032, 1032, 32, Camera{-484, 16, 0.5f, 0}},
      // A padding that leaves no room, or a view that is not a number, changes nothing.
      {{500, 400}, 20, 800, 32, std::nullopt},
      {{500, 400}, NAN, 800, 32, std::nullopt},
  };
  for (const Case& c : cases) {
    // Anything written to stderr during the fit is captured and thrown away so it does not clutter
    // the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(auto_fit_camera(c.canvas, c.view_width, c.view_height, c.padding), c.expected)
        << c.view_width << "x" << c.view_height;
    testing::internal::GetCapturedStderr();
  }
}

TEST(CameraTest, AutoFitCommandLogsTheFitAndKeepsTheCameraWhenThereIsNoRoom) {
  EngineHarness h(2000, 1000);
  testing::internal::CaptureStderr();
  // The logged scale and offsets are the same camera that auto_fit_camera returns for these inputs
  // in the second case above.
  h.send(R"({"type":"AutoFitCamera","view_width":1032,"view_height":1032,"padding":32})");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ENGINE] AutoFitCamera: canvas=2000x1000, view=1032x1032, scale=0.500, tx=-484.0, "
            "ty=16.0\n");
  const Camera fitted = h.engine.scene().camera;
  // A view 30 wide with 32 padding leaves no room, so the command keeps the camera from the
  // previous fit.
  h.send(R"({"type":"AutoFitCamera","view_width":30,"view_height":1032,"padding":32})");
  EXPECT_EQ(h.engine.scene().camera, fitted);
}

TEST(SymmetryTest, CopiesPerMode) {
  using Copy = Symmetry::Copy;
  struct Case {
    const char* mode;
    uint32_t branches;
    bool rotational;
    std::vector<Copy> expected;
  };
  // The expected lists leave out the unchanged original. Quadrant without rotation gives two
  // mirrors and a half turn. Radial gives branches-1 turns, plus one mirror per branch when
  // rotational is false, so 6 branches give 5 or 11 copies and 20 branches are treated as 12,
  // giving 23.
  const Case cases[] = {
      {"none", 4, false, {}},
      {"Vertical", 4, false, {}},  // names are case-sensitive
      {"vertical", 4, false, {{0, true}}},
      {"vertical", 4, true, {{kPi, false}}},
      {"horizontal", 4, false, {{kPi, true}}},
      {"horizontal", 4, true, {{kPi, false}}},
      {"quadrant", 4, false, {{0, true}, {kPi, true}, {kPi, false}}},
      {"quadrant", 4, true, {{kPi / 2, false}, {kPi, false}, {3 * kPi / 2, false}}},
      {"radial", 1, false, {{kPi, false}, {0, true}, {kPi, true}}},  // 1 branch counts as 2
      {"radial", 3, true, {{2 * kPi / 3, false}, {4 * kPi / 3, false}}},
  };
  for (const Case& c : cases) {
    const Symmetry::Copies copies =
        Symmetry::from_settings(c.mode, c.branches, c.rotational).copies();
    ASSERT_EQ(copies.size(), c.expected.size()) << c.mode << " " << c.rotational;
    for (size_t i = 0; i < copies.size(); ++i) {
      EXPECT_FLOAT_EQ(copies[i].angle, c.expected[i].angle) << c.mode << " #" << i;
      EXPECT_EQ(copies[i].mirror, c.expected[i].mirror) << c.mode << " #" << i;
    }
  }
  EXPECT_EQ(Symmetry::from_settings("radial", 6, true).copies().size(), 5u);
  EXPECT_EQ(Symmetry::from_settings("radial", 6, false).copies().size(), 11u);
  EXPECT_EQ(Symmetry::from_settings("radial", 20, false).copies().size(), 23u);  // as 12
}

TEST(SymmetryTest, CopyMovesPointsAboutTheCentreAndTurnsTheAzimuth) {
  const StrokePoint point{90, 30, 0.3f, 0.4f, 0.5f};
  // Mirroring about centre x 100 moves x 90 to 110, reflects the azimuth to π − 0.5, and passes
  // pressure and tilt through.
  const StrokePoint mirrored = apply_copy({0, true}, point, 100, 50);
  EXPECT_FLOAT_EQ(mirrored.x, 110);
  EXPECT_FLOAT_EQ(mirrored.y, 30);
  EXPECT_FLOAT_EQ(mirrored.azimuth, kPi - 0.5f);
  EXPECT_EQ(mirrored.pressure, 0.3f);
  EXPECT_EQ(mirrored.tilt, 0.4f);

  // Mirroring combined with a half turn keeps x and reflects y about centre y 50, so y 30 becomes
  // 70.
  const StrokePoint flipped = apply_copy({kPi, true}, point, 100, 50);  // horizontal mirror
  EXPECT_NEAR(flipped.x, 90, 1e-4);
  EXPECT_NEAR(flipped.y, 70, 1e-4);
  // A half turn moves both coordinates through the centre, and the azimuth 5.5 + π passes 2π, so
  // 2π is taken off.
  const StrokePoint turned = apply_copy({kPi, false}, {90, 30, 0.5f, 0, 5.5f}, 100, 50);
  EXPECT_NEAR(turned.x, 110, 1e-4);
  EXPECT_NEAR(turned.y, 70, 1e-4);
  EXPECT_NEAR(turned.azimuth, 5.5f + kPi - 2 * kPi, 1e-5);  // kept within [0, 2π)
}

TEST(SymmetryTest, PathsListTheInputFirstAndReuseTheirStorage) {
  // Quadrant copies about (50,50): copy 1 mirrors x 10 to 90, and copy 3, the half turn, moves y
  // 15 to 85.
  const Symmetry symmetry = Symmetry::from_settings("quadrant", 4, false);
  const std::vector<StrokePoint> points = {{10, 10, 0.5f, 0, 0}, {20, 15, 0.5f, 0, 0}};
  std::vector<std::vector<StrokePoint>> paths;
  symmetry.paths(points, 50, 50, paths);
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths[0], points);
  EXPECT_FLOAT_EQ(paths[1][0].x, 90);
  EXPECT_FLOAT_EQ(paths[3][1].y, 85);
  // On a later call with one point, paths resizes the existing inner vectors instead of replacing
  // them, as the unchanged data pointer of paths[2] shows.
  const StrokePoint* storage = paths[2].data();
  symmetry.paths(std::span(points).first(1), 50, 50, paths);
  EXPECT_EQ(paths[2].size(), 1u);
  EXPECT_EQ(paths[2].data(), storage);
}

TEST(SymmetryTest, CommittedStrokeGetsItsCopiesInOneHistoryEntry) {
  // The centre of the 200x100 canvas is (100,50), so the mirrored copy starts at x 190 and the
  // third copy maps y 30 to 70. All four strokes share the drawn stroke's colour and overrides and
  // go into one undo entry, so a single Undo reports a count of 4 and empties the layer.
  EngineHarness h(200, 100);
  h.send(R"({"type":"SetSymmetry","mode":"quadrant"})");
  h.stroke(10, 10, 20, 30);
  EXPECT_EQ(h.event_types(), std::vector<std::string>{"UndoRedoChanged"});
  const auto& strokes = h.engine.scene().layers[0].strokes;
  ASSERT_EQ(strokes.size(), 4u);
  EXPECT_EQ(strokes[0].points[0].x, 10);  // the drawn stroke comes first, as drawn
  EXPECT_FLOAT_EQ(strokes[1].points[0].x, 190);
  EXPECT_NEAR(strokes[2].points[1].y, 70, 1e-4);
  EXPECT_EQ(strokes[3].color, strokes[0].color);
  EXPECT_EQ(strokes[3].renderOverrides, strokes[0].renderOverrides);
  ASSERT_EQ(h.engine.scene().history.undo_entries.size(), 1u);
  h.send(R"({"type":"Undo"})");
  h.event_types();
  EXPECT_EQ((*h.last("HistoryApplied"))["count"].GetUint(), 4u);
  EXPECT_TRUE(h.engine.scene().layers[0].strokes.empty());
}

}  // namespace
}  // namespace scrivel
