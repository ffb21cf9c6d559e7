// The lasso selection and image placement driven through the engine: what a lasso takes out of
// its layer, the frame's drags, the clipboard, committing and the history, saving while a
// selection floats, and placing an imported picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "data/base64.h"
#include "data/image_decode.h"
#include "engine_harness.h"
#include "image/image.h"
#include "image/png_encode.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using Types = std::vector<std::string>;

// Touch-down goes through the JSON command path with a fixed pen at pressure 0.5 and width 4,
// while the helpers below send moves and the lift straight to the engine. What the gesture does
// depends on the tool mode at that moment: ink in draw mode, an outline in lasso mode, or a drag
// on a selection or on a picture being placed.
std::string begin_at(float x, float y) {
  return R"({"type":"BeginStroke","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
         R"(,"pressure":0.5,"color":"#000000","width":4,"opacity":1,"brush_id":"pen","is_eraser":false})";
}

// A closed lasso through the points (the engine closes it).
void draw_lasso(EngineHarness& h, std::vector<std::pair<float, float>> points) {
  // The mode is set first so the gesture that follows traces an outline instead of ink; leaving
  // lasso mode later commits any selection, as LeavingTheLassoToolCommitsTheSelection checks.
  h.send(R"({"type":"SetToolMode","mode":"lasso"})");
  h.send(begin_at(points[0].first, points[0].second));
  // Points after the first go in as moves; a list of fewer than three points still sends a
  // gesture, which the engine answers with an empty selection.
  for (size_t i = 1; i < points.size(); ++i)
    h.engine.touch_move(points[i].first, points[i].second, 0.5f, 0, 0);
  h.engine.touch_end();
}

// Same gesture as draw_lasso but the tool mode is left alone, so it moves the floating selection,
// pulls a frame corner under the transform or distort tool, or moves a picture being placed. The
// net move is the last point minus the first: {500,500} to {530,520} shifts by (30, 20).
void drag(EngineHarness& h, std::vector<std::pair<float, float>> path) {
  h.send(begin_at(path[0].first, path[0].second));
  for (size_t i = 1; i < path.size(); ++i)
    h.engine.touch_move(path[i].first, path[i].second, 0.5f, 0, 0);
  h.engine.touch_end();
}

// A 200 by 400 rectangle from (400, 300) to (600, 700); the strokes and pictures in these tests
// are laid out against its left side at x = 400.
const std::vector<std::pair<float, float>> kBox = {{400, 300}, {600, 300}, {600, 700}, {400, 700}};

// Three strokes: one crossing the box's left side, one inside it, one outside.
void draw_three_strokes(EngineHarness& h) {
  // Runs from x = 200 to x = 500, so it crosses the box's left side and a lasso on kBox splits it;
  // the next lies wholly inside, the last wholly outside.
  h.stroke(200, 500, 500, 520);
  h.stroke(450, 400, 550, 600);
  h.stroke(100, 100, 200, 150);
}

// Holds only while the scene has an active layer; each harness here starts with layer-0.
const Layer& active(const EngineHarness& h) {
  return *h.engine.scene().active_layer();
}

// Needs a live selection, so call it only after a lasso that caught something and before anything
// commits; tests that may have none check selection_tools().state instead.
const selection::State& state(const EngineHarness& h) {
  return *h.engine.selection_tools().state;
}

// Every byte is 200, so each pixel is the same grey with alpha 200; the square is PNG-encoded and
// then base64-encoded to sit in the JSON string of an ImportImage command.
std::string square_png_base64(uint32_t side) {
  RgbaImage image{side, side, std::vector<uint8_t>(size_t(side) * side * 4, 200)};
  return base64::encode(png::encode(image));
}

// x, y, width and height give the box the picture is fitted into with its aspect ratio kept, as
// the placement test shows; the data goes into the JSON unescaped, so it must hold no quotes.
std::string import_command(const std::string& id, float x, float y, float w, float h,
                           const std::string& data) {
  return R"({"type":"ImportImage","id":")" + id + R"(","base64":")" + data + R"(","x":)" +
         std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"width":)" + std::to_string(w) +
         R"(,"height":)" + std::to_string(h) + "}";
}

TEST(SelectionTest, ALassoOverOneEndOfAStrokeSplitsItAtTheCrossingMidpoint) {
  EngineHarness h;
  h.stroke(100, 500, 900, 500);
  const StrokeData original = active(h).strokes[0];
  // The stroke runs from x = 100 to 900 and the lasso covers x = 500 to 1000, so only the right
  // end lies inside.
  draw_lasso(h, {{500, 400}, {1000, 400}, {1000, 600}, {500, 600}});
  // A lasso that catches something adds a history entry, hence UndoRedoChanged before
  // SelectionChanged.
  EXPECT_EQ(h.event_types(), (Types{"UndoRedoChanged", "SelectionChanged"}));
  EXPECT_TRUE((*h.last("SelectionChanged"))["has_selection"].GetBool());
  // Until the first change the layer keeps everything.
  EXPECT_EQ(active(h).strokes.size(), 1u);
  EXPECT_EQ(state(h).phase, selection::Phase::Pending);

  // Scale 1 leaves everything in place but still counts as the first change, which lifts the
  // caught part out of the layer.
  h.send(R"({"type":"TransformSelection","scale":1})");
  ASSERT_EQ(active(h).strokes.size(), 1u);
  ASSERT_EQ(state(h).strokes.size(), 1u);
  const StrokeData& kept = active(h).strokes[0];
  const StrokeData& lifted = state(h).strokes[0].stroke;
  // The split point ends the kept half and starts the lifted half.
  EXPECT_EQ(kept.points.back(), lifted.points.front());
  // Strictly between the ends at 100 and 900, so the split lies where the stroke meets the lasso,
  // not at an existing end.
  EXPECT_LT(kept.points.back().x, 900);
  EXPECT_GT(kept.points.back().x, 100);
  // That shared point is added to both halves, which is where the two extra points come from.
  EXPECT_EQ(kept.points.size() + lifted.points.size(), original.points.size() + 2);
}

TEST(SelectionTest, ALassoHoldingNothingSelectsNothing) {
  // The first outline lies away from the only stroke; the second has two points and cannot close
  // into an area.
  for (const auto& outline : std::vector<std::vector<std::pair<float, float>>>{
           {{700, 700}, {800, 700}, {800, 800}, {700, 800}},  // empty ground
           {{100, 500}, {900, 500}},                          // fewer than three points
       }) {
    EngineHarness h;
    h.stroke(100, 500, 300, 500);
    // Taking the events here empties what the stroke reported, so the next call sees only what the
    // lasso reports.
    h.event_types();
    draw_lasso(h, outline);
    // An empty lasso still reports SelectionChanged, with has_selection false, but adds no history
    // entry: no UndoRedoChanged.
    EXPECT_EQ(h.event_types(), (Types{"SelectionChanged"}));
    EXPECT_FALSE((*h.last("SelectionChanged"))["has_selection"].GetBool());
    EXPECT_FALSE(h.engine.selection_tools().state);
  }
}

TEST(SelectionTest, ALockedOrHiddenLayerIsNotLassoed) {
  for (const char* command : {R"({"type":"SetLayerLocked","id":"layer-0","locked":true})",
                              R"({"type":"SetLayerVisibility","id":"layer-0","visible":false})"}) {
    EngineHarness h;
    h.stroke(450, 400, 550, 600);
    // Locking or hiding layer-0 makes the lasso gesture refused like a stroke on that layer: no
    // selection, and the stroke stays.
    h.send(command);
    h.event_types();
    draw_lasso(h, kBox);
    EXPECT_EQ(h.event_types(), (Types{"StrokeRejected"}));
    EXPECT_FALSE(h.engine.selection_tools().state);
    EXPECT_EQ(active(h).strokes.size(), 1u);
  }
}

// Every change of a selection is undone and redone as one step back to exactly the documents
// before and after.
TEST(SelectionTest, ChangesThenCommitUndoAndRedoGiveBackTheSameDocuments) {
  // Each case is one change made after the lasso; the loop checks that it and the commit after it
  // undo and redo as one history step.
  const struct {
    const char* name;
    std::function<void(EngineHarness&)> change;
  } cases[] = {
      {"move",
       [](EngineHarness& h) {
         drag(h, {{500, 500}, {530, 520}, {560, 540}});
       }},
      {"corner scale",
       [](EngineHarness& h) {
         h.send(R"({"type":"SetSelectionTool","tool":"transform"})");
         // quad[0] is the corner a corner drag holds fixed, as
         // ACornerDragCannotShrinkTheFrameBelowFourPixels checks; quad[2] is dragged here, 40 px
         // right and 60 down.
         const lasso::Point corner = state(h).quad[2];
         drag(h, {{corner.x, corner.y}, {corner.x + 40, corner.y + 60}});
       }},
      {"distort",
       [](EngineHarness& h) {
         h.send(R"({"type":"SetSelectionTool","tool":"distort"})");
         // Distort moves a single corner, quad[1], here 70 right and 30 up, so the frame is no
         // longer a rectangle.
         const lasso::Point corner = state(h).quad[1];
         drag(h, {{corner.x, corner.y}, {corner.x + 70, corner.y - 30}});
       }},
      {"flip", [](EngineHarness& h) { h.send(R"({"type":"FlipSelection"})"); }},
      {"scale, turn and pan",
       [](EngineHarness& h) {
         // The By form applies relative changes: 1.5 times the size, 0.4 added to the rotation and
         // a pan of (12, -7).
         h.send(
             R"({"type":"TransformSelectionBy","scale_factor":1.5,"rotation_delta":0.4,"dx":12,"dy":-7})");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    // A picture under the strokes: the lasso cuts it in two.
    h.send(import_command("pic", 350, 350, 200, 200, square_png_base64(16)));
    h.send(R"({"type":"CommitImportedImage"})");
    draw_three_strokes(h);
    // Taken after the strokes but before the lasso: the document the undo must give back.
    const std::vector<Layer> before = h.engine.scene().layers;
    draw_lasso(h, kBox);
    c.change(h);
    // ClearSelection commits the changed content into the layer; that commit is what the undo
    // below takes back.
    h.send(R"({"type":"ClearSelection"})");
    EXPECT_FALSE(h.engine.selection_tools().state);
    const std::vector<Layer> after = h.engine.scene().layers;
    // Guards the undo check: if the change had left the layers as before, getting them back would
    // prove nothing.
    ASSERT_NE(after, before);
    EXPECT_EQ(after.back().image_count(), 2u) << "the picture in two pieces";
    h.event_types();
    h.send(R"({"type":"Undo"})");
    h.event_types();
    EXPECT_EQ(h.engine.scene().layers, before);
    // One undo returns to the document from before the lasso, reported with kind "selection", so
    // the lasso, the change and the commit form one step.
    ASSERT_TRUE(h.last("HistoryApplied"));
    EXPECT_STREQ((*h.last("HistoryApplied"))["kind"].GetString(), "selection");
    h.send(R"({"type":"Redo"})");
    EXPECT_EQ(h.engine.scene().layers, after);
  }
}

// A flipped picture shows its mirror image, not the same picture moved.
TEST(SelectionTest, FlipMirrorsPicturesPixelByPixel) {
  EngineHarness h;
  // Two pixels, red then blue, both opaque; the 2 by 1 shape fills the 100 by 50 box exactly,
  // inside kBox.
  RgbaImage halves{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};  // red | blue
  h.send(import_command("pic", 420, 400, 100, 50, base64::encode(png::encode(halves))));
  h.send(R"({"type":"CommitImportedImage"})");
  draw_lasso(h, kBox);
  h.send(R"({"type":"FlipSelection"})");
  ASSERT_EQ(state(h).images.size(), 1u);
  const LayerImage& flipped = state(h).images[0];
  // Width stays 100: the flip mirrors the pixels in place instead of resizing the frame.
  EXPECT_FLOAT_EQ(flipped.width, 100);
  auto decoded = decode_layer_image(flipped, AlphaForm::Straight);
  const auto& pixels = std::get<DecodedImage>(decoded).rgba;
  // Two RGBA pixels: byte 2 is the blue channel of the left pixel and byte 4 the red channel of
  // the right one.
  ASSERT_EQ(pixels.size(), 8u);
  EXPECT_EQ(pixels[2], 255) << "blue on the left";
  EXPECT_EQ(pixels[4], 255) << "red on the right";
}

TEST(SelectionTest, CommittingAMovedSelectionPutsItsStrokesBackInTheirPlaces) {
  EngineHarness h;
  h.stroke(100, 100, 200, 150);
  h.stroke(450, 400, 550, 600);
  h.stroke(700, 100, 800, 150);
  const StrokeList before = active(h).strokes;
  draw_lasso(h, kBox);
  drag(h, {{500, 500}, {530, 520}});
  h.send(R"({"type":"ClearSelection"})");
  const StrokeList& after = active(h).strokes;
  ASSERT_EQ(after.size(), 3u);
  // The strokes outside the box are untouched, and the moved one keeps index 1 instead of being
  // appended at the end.
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]);
  ASSERT_EQ(after[1].points.size(), before[1].points.size());
  for (size_t i = 0; i < after[1].points.size(); ++i) {
    // Each point carries the drag's (30, 20) and the count is unchanged, so a stroke wholly inside
    // gets no split points.
    EXPECT_FLOAT_EQ(after[1].points[i].x, before[1].points[i].x + 30);
    EXPECT_FLOAT_EQ(after[1].points[i].y, before[1].points[i].y + 20);
  }
}

TEST(SelectionTest, ADragEndsWithSelectionMoved) {
  EngineHarness h;
  h.stroke(450, 400, 550, 600);
  draw_lasso(h, kBox);
  h.event_types();
  drag(h, {{500, 500}, {510, 500}});
  const Types events = h.event_types();
  // A drag on the selection finishes with SelectionMoved, and the selection stays lifted until
  // something commits it.
  EXPECT_EQ(events.back(), "SelectionMoved");
  EXPECT_EQ(state(h).phase, selection::Phase::Lifted);
}

TEST(SelectionTest, ACornerDragCannotShrinkTheFrameBelowFourPixels) {
  EngineHarness h;
  h.stroke(450, 400, 550, 600);
  draw_lasso(h, kBox);
  h.send(R"({"type":"SetSelectionTool","tool":"transform"})");
  const lasso::Rect source = state(h).source;
  // quad[2] is the dragged corner and quad[0] the anchor opposite it.
  const lasso::Point corner = state(h).quad[2], anchor = state(h).quad[0];
  // Past the anchor: the scale stops at its minimum.
  h.send(begin_at(corner.x, corner.y));
  // The move goes 50 px up and left past the anchor, which would turn the frame inside out; the
  // checks run before touch_end, during the drag.
  h.engine.touch_move(anchor.x - 50, anchor.y - 50, 0.5f, 0, 0);
  // source is the frame before any transform, and the smallest scale makes its shorter side 4 px:
  // for a 100 by 200 frame, 4 / 100 = 0.04, giving 4 by 8.
  const float minimum = 4 / std::min(source.width, source.height);
  const lasso::Quad& quad = state(h).quad;
  // The anchor's x is kept; both sides stop at the smallest scale instead of going negative.
  EXPECT_FLOAT_EQ(quad[0].x, anchor.x);
  EXPECT_NEAR(quad[2].x - quad[0].x, source.width * minimum, 1e-3f);
  EXPECT_NEAR(quad[2].y - quad[0].y, source.height * minimum, 1e-3f);
  h.engine.touch_end();
}

TEST(SelectionTest, ADistortIntoABowTieIsRefusedStepByStep) {
  EngineHarness h;
  h.stroke(450, 400, 550, 600);
  draw_lasso(h, kBox);
  h.send(R"({"type":"SetSelectionTool","tool":"distort"})");
  const lasso::Quad start = state(h).quad;
  h.send(begin_at(start[1].x, start[1].y));
  // A small pull of corner 1 keeps the frame convex and is taken.
  h.engine.touch_move(start[1].x + 20, start[1].y - 10, 0.5f, 0, 0);
  const lasso::Quad convex = state(h).quad;
  ASSERT_NE(convex, start);
  // Corner 1 pulled across to beyond corner 3: the frame would fold.
  h.engine.touch_move(start[3].x - 40, start[3].y + 40, 0.5f, 0, 0);
  // The refused move leaves the last accepted frame, not the frame the drag began with.
  EXPECT_EQ(state(h).quad, convex);
  h.engine.touch_end();
}

TEST(SelectionTest, CopyThenPasteTwiceMakesCollageLayersAboveTheActiveOne) {
  EngineHarness h;
  // AddLayer puts layer-1 above layer-0; making layer-0 active again means pastes must land
  // between the two.
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"SetActiveLayer","id":"layer-0"})");
  h.stroke(450, 400, 550, 600);
  const StrokeData copied = active(h).strokes[0];
  draw_lasso(h, kBox);
  h.event_types();
  h.send(R"({"type":"CopySelection"})");
  h.event_types();
  // Copying fills the clipboard and reports it through has_clipboard.
  EXPECT_TRUE((*h.last("SelectionChanged"))["has_clipboard"].GetBool());
  ASSERT_EQ(h.engine.selection_tools().clipboard.size(), 1u);
  // Each paste makes a new layer named Collage with a running number, directly above the active
  // layer, and makes it active, so the second lands above the first.
  for (const char* name : {"Collage 1", "Collage 2"}) {
    h.send(R"({"type":"PasteClipboard"})");
    const auto& layers = h.engine.scene().layers;
    const size_t index = *h.engine.scene().index_of(h.engine.scene().active_layer_id);
    EXPECT_EQ(layers[index].name, name);
    ASSERT_EQ(layers[index].strokes.size(), 1u);
    for (size_t i = 0; i < copied.points.size(); ++i) {
      // Each paste offsets the copy by (10, 10) from the copied stroke, not from the previous
      // paste.
      EXPECT_FLOAT_EQ(layers[index].strokes[0].points[i].x, copied.points[i].x + 10);
      EXPECT_FLOAT_EQ(layers[index].strokes[0].points[i].y, copied.points[i].y + 10);
    }
  }
  const auto& layers = h.engine.scene().layers;
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[0].id, "layer-0");
  EXPECT_EQ(layers[1].name, "Collage 1");
  EXPECT_EQ(layers[2].name, "Collage 2");
  EXPECT_EQ(layers[3].id, "layer-1");
  // The first paste committed the selection: the source layer is whole again.
  EXPECT_EQ(layers[0].strokes.size(), 1u);
  h.event_types();
  h.send(R"({"type":"Undo"})");
  h.event_types();
  // Only the last paste is undone, with kind selectionPaste, leaving three layers.
  EXPECT_STREQ((*h.last("HistoryApplied"))["kind"].GetString(), "selectionPaste");
  EXPECT_EQ(h.engine.scene().layers.size(), 3u);
}

TEST(SelectionTest, PasteIsRefusedByTheLayerBudgetBeforeAnythingChanges) {
  EngineHarness h;
  h.stroke(450, 400, 550, 600);
  draw_lasso(h, kBox);
  h.send(R"({"type":"CopySelection"})");
  // A budget of 1 byte leaves no room for another layer.
  h.send(R"({"type":"SetLayerBudget","bytes":1})");
  h.event_types();
  h.send(R"({"type":"PasteClipboard"})");
  h.event_types();
  EXPECT_EQ(h.engine.scene().layers.size(), 1u);
  EXPECT_TRUE(h.last("LayerLimitReached"));
  EXPECT_STREQ((*h.last("LayerLimitReached"))["source"].GetString(), "paste");
  ASSERT_TRUE(h.engine.selection_tools().state) << "the selection is still there";
  // Still Pending: the refused paste did not commit the selection, unlike a paste that goes
  // through.
  EXPECT_EQ(state(h).phase, selection::Phase::Pending);
}

TEST(SelectionTest, CutAndDeleteTakeTheContentOutAndUndoBringsItBack) {
  for (const char* command : {R"({"type":"CutSelection"})", R"({"type":"DeleteSelection"})"}) {
    EngineHarness h;
    draw_three_strokes(h);
    const StrokeList before = active(h).strokes;
    draw_lasso(h, kBox);
    h.event_types();
    h.send(command);
    const Types events = h.event_types();
    EXPECT_NE(std::find(events.begin(), events.end(), "LayersChanged"), events.end());
    EXPECT_FALSE((*h.last("SelectionChanged"))["has_selection"].GetBool());
    // Only Cut fills the clipboard; Delete leaves it empty.
    const bool cut = std::string(command).find("Cut") != std::string::npos;
    EXPECT_EQ((*h.last("SelectionChanged"))["has_clipboard"].GetBool(), cut);
    // The stroke inside is gone; the crossing one lost its inside end.
    EXPECT_EQ(active(h).strokes.size(), 2u);
    h.send(R"({"type":"Undo"})");
    // One undo gives back all three strokes exactly, the split crossing stroke whole again.
    EXPECT_EQ(active(h).strokes, before);
  }
}

// An undo while a selection floats restores the layer from before the lift; the redo brings back
// the moved content instead of a layer with a hole.
TEST(SelectionTest, UndoWhileFloatingKeepsTheMovedContentForRedo) {
  EngineHarness h;
  draw_three_strokes(h);
  const StrokeList before = active(h).strokes;
  draw_lasso(h, kBox);
  drag(h, {{500, 500}, {540, 500}});
  // layers_for_save gives the layers as they would be with the floating selection committed, here
  // the lifted content 40 px to the right.
  const std::vector<Layer> committed = h.engine.layers_for_save();
  h.event_types();
  h.send(R"({"type":"Undo"})");
  // The undo drops the floating selection instead of leaving it over the restored layer.
  EXPECT_FALSE(h.engine.selection_tools().state);
  EXPECT_EQ(active(h).strokes, before);
  h.send(R"({"type":"Redo"})");
  // The redo gives the committed form, with the moved content in place.
  EXPECT_EQ(h.engine.scene().layers, committed);
}

TEST(SelectionTest, ASaveWhileASelectionFloatsWritesItAsCommitted) {
  EngineHarness h;
  draw_three_strokes(h);
  draw_lasso(h, kBox);
  drag(h, {{500, 500}, {520, 480}});
  h.event_types();
  h.send(R"({"type":"SaveProject"})");
  h.event_types();
  const std::string floating = (*h.last("ProjectSaved"))["project_json"].GetString();
  // The document itself still has the selection floating.
  EXPECT_TRUE(selection::is_lifted(h.engine.selection_tools()));
  // Two strokes stay on the layer: the kept half of the crossing stroke and the outside one; the
  // rest is in the selection.
  EXPECT_EQ(active(h).strokes.size(), 2u);
  h.send(R"({"type":"ClearSelection"})");
  h.event_types();
  h.send(R"({"type":"SaveProject"})");
  h.event_types();
  // The save made while floating equals the one after the commit, so saving writes the selection
  // as committed without committing it.
  EXPECT_EQ(floating, (*h.last("ProjectSaved"))["project_json"].GetString());
  // Loading drops the selection and keeps the clipboard.
  draw_lasso(h, kBox);
  h.send(R"({"type":"CopySelection"})");
  h.event_types();
  // Loading an empty project object drops the selection but keeps what CopySelection put on the
  // clipboard.
  h.send(R"({"type":"LoadProject","project_json":"{}"})");
  h.event_types();
  EXPECT_FALSE(h.engine.selection_tools().state);
  EXPECT_FALSE((*h.last("SelectionChanged"))["has_selection"].GetBool());
  EXPECT_TRUE((*h.last("SelectionChanged"))["has_clipboard"].GetBool());
}

TEST(SelectionTest, LeavingTheLassoToolCommitsTheSelection) {
  EngineHarness h;
  draw_three_strokes(h);
  draw_lasso(h, kBox);
  drag(h, {{500, 500}, {540, 500}});
  const std::vector<Layer> committed = h.engine.layers_for_save();
  // Switching to draw mode commits the moved selection, giving exactly the layers layers_for_save
  // predicted.
  h.send(R"({"type":"SetToolMode","mode":"draw"})");
  EXPECT_FALSE(h.engine.selection_tools().state);
  EXPECT_EQ(h.engine.scene().layers, committed);
}

TEST(SelectionTest, AMergeCommitsTheSelectionAndAPendingImportRefusesIt) {
  EngineHarness h;
  h.stroke(100, 100, 200, 150);
  h.send(R"({"type":"AddLayer"})");
  draw_three_strokes(h);
  draw_lasso(h, kBox);
  drag(h, {{500, 500}, {540, 500}});
  // The upper layer as it will be once the move is committed; its stroke count is what the merge
  // must add to layer-0's one stroke.
  const Layer upper = h.engine.layers_for_save()[1];
  // Merging the layer that holds the floating selection commits it first, so the merged layer gets
  // the moved strokes and not a layer with a hole.
  h.send(R"({"type":"MergeLayerDown","id":"layer-1"})");
  ASSERT_EQ(h.engine.scene().layers.size(), 1u);
  EXPECT_FALSE(h.engine.selection_tools().state);
  EXPECT_EQ(active(h).strokes.size(), 1 + upper.strokes.size());

  h.send(R"({"type":"AddLayer"})");
  h.send(import_command("pic", 0, 0, 100, 100, square_png_base64(4)));
  h.event_types();
  h.send(R"({"type":"MergeLayerDown","id":"layer-2"})");
  h.event_types();
  // While a picture import is pending the merge is refused with reason importPending and both
  // layers remain.
  EXPECT_STREQ((*h.last("LayerMergeRefused"))["reason"].GetString(), "importPending");
  EXPECT_EQ(h.engine.scene().layers.size(), 2u);
}

TEST(SelectionTest, AnImportedPictureIsFittedIntoItsBoxAndPlacedOnANewTopLayer) {
  EngineHarness h;
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"SetActiveLayer","id":"layer-0"})");
  // An 8 px square fitted into a 200 by 100 box keeps its shape: 100 by 100, centred across, so x
  // = 300 + (200 - 100) / 2 = 350 and y = 200.
  h.send(import_command("pic", 300, 200, 200, 100, square_png_base64(8)));
  EXPECT_EQ(h.engine.tool_mode(), ToolMode::ImageTransform);
  // A reference into the pending image, so the checks below read it again after each command.
  const LayerImage& shown = h.engine.selection_tools().pending_image->image;
  EXPECT_FLOAT_EQ(shown.x, 350);
  EXPECT_FLOAT_EQ(shown.y, 200);
  EXPECT_FLOAT_EQ(shown.width, 100);
  EXPECT_FLOAT_EQ(shown.height, 100);

  // Scale 2 is taken against the fitted size and about the centre (400, 250): width 200, x = 400 -
  // 100 = 300, y = 150; the rotation is set, not added.
  h.send(R"({"type":"TransformImportedImage","scale":2,"rotation":0.5})");
  EXPECT_FLOAT_EQ(shown.width, 200);
  EXPECT_FLOAT_EQ(shown.x, 300);
  EXPECT_FLOAT_EQ(shown.rotation, 0.5f);
  // The By form adds: a pan of (10, 5) moves x from 300 to 310 and y from 150 to 155.
  h.send(
      R"({"type":"TransformImportedImageBy","scale_factor":1,"rotation_delta":0,"dx":10,"dy":5})");
  EXPECT_FLOAT_EQ(shown.x, 310);
  EXPECT_FLOAT_EQ(shown.y, 155);
  // A factor of 100 asks for 20000 px; the clamp holds the width at 2000.
  h.send(R"({"type":"TransformImportedImageBy","scale_factor":100,"rotation_delta":0})");
  EXPECT_FLOAT_EQ(shown.width, 100 * 20) << "at most 20 times the fitted size";

  h.event_types();
  h.send(R"({"type":"CommitImportedImage"})");
  EXPECT_EQ(h.event_types(), (Types{"LayersChanged", "UndoRedoChanged"}));
  EXPECT_EQ(h.engine.tool_mode(), ToolMode::Draw);
  // The picture goes on a new layer at the top even though layer-0, not the top one, was active,
  // and that layer becomes active.
  const Layer& top = h.engine.scene().layers.back();
  EXPECT_EQ(top.name, "Image 1");
  EXPECT_EQ(h.engine.scene().active_layer_id, top.id);
  ASSERT_EQ(top.image_count(), 1u);
  EXPECT_EQ((*top.images)[0].id, "pic");
  EXPECT_FLOAT_EQ((*top.images)[0].rotation, 0.5f);
  // Undo removes the image layer and gives back the active layer from before the import.
  h.send(R"({"type":"Undo"})");
  h.event_types();
  EXPECT_STREQ((*h.last("HistoryApplied"))["kind"].GetString(), "imageImport");
  EXPECT_EQ(h.engine.scene().layers.size(), 2u);
  EXPECT_EQ(h.engine.scene().active_layer_id, "layer-0");
}

TEST(SelectionTest, ADraggedPictureSnapsToANearCanvasEdge) {
  EngineHarness h;
  // An 8 px square fitted into a 100 by 100 box at (100, 100), so it starts at x = 100.
  h.send(import_command("pic", 100, 100, 100, 100, square_png_base64(8)));
  // 100 px from the left edge; dragged 91 px left it is 9 px away, within the 12 px reach.
  drag(h, {{150, 150}, {100, 150}, {59, 150}});
  const LayerImage& shown = h.engine.selection_tools().pending_image->image;
  EXPECT_FLOAT_EQ(shown.x, 0);
  // y stays 100: only the edge within reach pulls.
  EXPECT_FLOAT_EQ(shown.y, 100);
  // Out of reach it follows the pointer again.
  drag(h, {{100, 150}, {130, 150}});
  EXPECT_FLOAT_EQ(shown.x, 30);
}

TEST(SelectionTest, AnImportThatCannotBePlacedChangesNothing) {
  // Four ways an import fails: data that is not base64, base64 that is not a picture, a box of
  // zero width, and a picture over a 1 byte layer budget.
  const struct {
    const char* name;
    std::string command, budget;
  } cases[] = {
      {"not base64", import_command("pic", 0, 0, 10, 10, "%%%"), ""},
      {"not a picture", import_command("pic", 0, 0, 10, 10, "bm90IGEgcGljdHVyZQ=="), ""},
      {"no box", import_command("pic", 0, 0, 0, 10, square_png_base64(4)), ""},
      {"over the layer budget", import_command("pic", 0, 0, 10, 10, square_png_base64(4)),
       R"({"type":"SetLayerBudget","bytes":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.stroke(450, 400, 550, 600);
    draw_lasso(h, kBox);
    if (!c.budget.empty()) h.send(c.budget);
    h.event_types();
    // Whatever goes to stderr while the failing command runs is captured and dropped, keeping it
    // out of the test log.
    testing::internal::CaptureStderr();
    h.send(c.command);
    testing::internal::GetCapturedStderr();
    const Types events = h.event_types();
    // Exactly one event: Error for bad data or box, LayerLimitReached for the budget.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], c.budget.empty() ? "Error" : "LayerLimitReached");
    EXPECT_FALSE(h.engine.selection_tools().pending_image);
    EXPECT_EQ(h.engine.tool_mode(), ToolMode::Lasso);
    // The lasso tool and its Pending selection survive: a failed import neither switches to image
    // placement nor commits the selection.
    EXPECT_EQ(state(h).phase, selection::Phase::Pending);
  }
}

TEST(SelectionTest, TheFloatingSelectionIsDrawnAboveItsLayerAndItsFrameOnScreenOnly) {
  EngineHarness h;
  // The attached renderer records what each render_frame hands it: overlay items, composite layers
  // and uploaded images.
  auto* renderer = h.attach_renderer();
  // Still strokes: the layer has no moving parts of its own.
  h.send(
      R"({"type":"SetAnimationParams","amplitude":0,"speed":2,"frequency":0.3,"wavelength":1,"style":"sine"})");
  draw_three_strokes(h);
  draw_lasso(h, kBox);
  h.engine.render_frame(0.1f);
  EXPECT_EQ(renderer->last_frame_overlay.size(), 2u) << "the lasso outline, twice drawn";
  drag(h, {{500, 500}, {540, 500}});
  h.engine.render_frame(0.2f);
  // After the drag lifts the content, the one layer is drawn with extra parts; the last holds the
  // floating content live instead of from a baked slot.
  ASSERT_EQ(renderer->last_frame_layers.size(), 1u);
  const CompositeLayer& layer = renderer->last_frame_layers[0];
  EXPECT_TRUE(layer.whole);
  ASSERT_FALSE(layer.parts.empty());
  EXPECT_FALSE(layer.parts.back().baked_slot);
  EXPECT_FALSE(layer.parts.back().live.empty());
  h.send(R"({"type":"ClearSelection"})");
  h.engine.render_frame(0.3f);
  // After the commit there is no overlay and no extra part.
  EXPECT_TRUE(renderer->last_frame_overlay.empty());
  EXPECT_TRUE(renderer->last_frame_layers[0].parts.empty());

  // The picture being placed is shown above the layers, uploaded once.
  h.send(import_command("pic", 0, 0, 100, 100, square_png_base64(4)));
  h.engine.render_frame(0.4f);
  // The pending picture is one overlay item of the Image kind, drawn above the layers.
  ASSERT_EQ(renderer->last_frame_overlay.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<item::Image>(renderer->last_frame_overlay[0].payload));
  EXPECT_EQ(renderer->uploaded_images.back().id, "pic");
}

}  // namespace
}  // namespace scrivel
