// The flood fill through the engine: the colour drop and the fill tool queue a read of the active
// layer, the completed fill becomes a new image of the layer with its history entry, and the
// image fades in unless animations are paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include "data/image_decode.h"
#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using testing_support::FakeRenderer;

// Each fill in these tests lands on the front layer of the scene, so the helpers read only that
// one.
const Layer& first_layer(const Engine& engine) {
  return engine.scene().layers.front();
}
// Each committed fill adds one image to the layer, so this count is the number of fills that took
// effect.
size_t image_count(const Engine& engine) {
  return first_layer(engine).image_count();
}

// A hidden layer and a locked layer each refuse a colour drop. The refusal is reported as a
// StrokeRejected event that names the layer and carries the case's reason string, and no GPU read
// is queued.
TEST(FillEngineTest, AHiddenOrLockedLayerRejectsTheDropAndQueuesNothing) {
  const struct {
    const char* command;
    const char* reason;
  } cases[] = {
      {R"({"type":"SetLayerVisibility","id":"layer-0","visible":false})", "hiddenLayer"},
      {R"({"type":"SetLayerLocked","id":"layer-0","locked":true})", "lockedLayer"},
  };
  for (const auto& c : cases) {
    // A fresh harness per case keeps the hidden layer of the first case out of the lock case.
    EngineHarness h(40, 30);
    h.attach_renderer();
    h.send(c.command);
    // This drains the events of the setup command, so the check below sees only what the drop
    // produced.
    h.event_types();
    h.send(R"({"type":"ColorDrop","x":10,"y":10,"color":"#FF0000"})");
    EXPECT_EQ(h.event_types(), std::vector<std::string>{"StrokeRejected"}) << c.reason;
    EXPECT_STREQ((*h.last("StrokeRejected"))["reason"].GetString(), c.reason);
    EXPECT_STREQ((*h.last("StrokeRejected"))["layerId"].GetString(), "layer-0");
    EXPECT_TRUE(h.engine.gpu_jobs().empty()) << c.reason;
  }
}

TEST(FillEngineTest, DropsThatCannotFillDoNothing) {
  EngineHarness h(40, 30);
  // With no renderer attached there are no pixels to read back, and the drop leaves no trace, not
  // even an event.
  h.send(R"({"type":"ColorDrop","x":10,"y":10,"color":"#FF0000"})");  // no renderer
  FakeRenderer* renderer = h.attach_renderer();
  // A 40-wide canvas has columns 0 to 39, so x 40 is one past the edge and x -0.5 lies left of
  // column 0; "red" is not a # colour. None of these queues a read or emits an event, unlike a
  // refusal on a hidden or locked layer.
  for (const char* drop : {R"({"type":"ColorDrop","x":40,"y":10,"color":"#FF0000"})",
                           R"({"type":"ColorDrop","x":-0.5,"y":10,"color":"#FF0000"})",
                           R"({"type":"ColorDrop","x":10,"y":10,"color":"red"})"})
    h.send(drop);
  EXPECT_TRUE(renderer->reads.empty());
  EXPECT_EQ(h.event_types(), std::vector<std::string>{});
}

TEST(FillEngineTest, ACompletedFillIsOneUndoableImageOfTheLayer) {
  EngineHarness h(40, 30);
  FakeRenderer* renderer = h.attach_renderer();
  // The clock of this frame shows up in the fill's id: 2.5 × 1000 = 2500.
  h.engine.render_frame(2.5f);
  h.send(R"({"type":"ColorDrop","x":10.7,"y":3.2,"color":"#00FF00","tolerance":10})");
  ASSERT_EQ(renderer->reads.size(), 1u);
  const FakeRenderer::Read& read = *renderer->reads.back();
  EXPECT_EQ(read.kind, "canvas");
  EXPECT_EQ(read.frame.background.a, 0.0f);  // the layer alone, without the background
  // The read-back stays an outstanding GPU job until its pixels arrive.
  EXPECT_EQ(h.engine.gpu_jobs().size(), 1u);
  h.event_types();

  // An empty layer reads back transparent: the fill covers the whole canvas.
  renderer->reads.back()->arrive({0, 0, 0, 0});
  // The fill is taken up on the next frame, and it is counted as a command like any other edit.
  const uint64_t counter = h.engine.command_counter();
  h.engine.render_frame(2.6f);
  EXPECT_TRUE(h.engine.gpu_jobs().empty());
  EXPECT_GT(h.engine.command_counter(), counter);
  ASSERT_EQ(image_count(h.engine), 1u);
  const LayerImage& image = first_layer(h.engine).images->front();
  EXPECT_EQ(image.id, "fill-0-2500");
  EXPECT_EQ((std::array{image.x, image.y, image.width, image.height, image.rotation}),
            (std::array{0.0f, 0.0f, 40.0f, 30.0f, 0.0f}));
  auto decoded = decode_layer_image(image);
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded));
  const DecodedImage& bitmap = std::get<DecodedImage>(decoded);
  EXPECT_EQ(bitmap.width, 40u);
  // The first pixel is #00FF00 made opaque.
  EXPECT_EQ(std::vector<uint8_t>(bitmap.rgba.begin(), bitmap.rgba.begin() + 4),
            (std::vector<uint8_t>{0, 255, 0, 255}));
  const std::vector<std::string> events = h.event_types();
  EXPECT_NE(std::find(events.begin(), events.end(), "UndoRedoChanged"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "LayersChanged"), events.end());

  // Undo removes the image as one history entry of kind "fill", and Redo brings it back.
  h.send(R"({"type":"Undo"})");
  h.event_types();
  EXPECT_EQ(image_count(h.engine), 0u);
  EXPECT_STREQ((*h.last("HistoryApplied"))["kind"].GetString(), "fill");
  EXPECT_EQ((*h.last("HistoryApplied"))["count"].GetUint(), 1u);
  h.send(R"({"type":"Redo"})");
  EXPECT_EQ(image_count(h.engine), 1u);
}

// A fill belongs to the drawing it was dropped on: pixels that arrive after the document was
// replaced are dropped, even when the new document has a layer of the same id.
TEST(FillEngineTest, AFillThatArrivesAfterTheDocumentWasReplacedIsDropped) {
  EngineHarness h(40, 30);
  FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"ColorDrop","x":10,"y":10,"color":"#00FF00"})");
  ASSERT_EQ(renderer->reads.size(), 1u);
  // The replacement has the same size and also has a layer-0, yet the pending pixels must not land
  // on it.
  h.send(R"({"type":"ResetScene","canvas_width":40,"canvas_height":30})");
  h.event_types();
  renderer->reads.back()->arrive({0, 0, 0, 0});
  // The pixels of the old document arrive and a frame runs, but neither an image nor an event
  // comes of it.
  h.engine.render_frame(1.0f);
  EXPECT_EQ(image_count(h.engine), 0u);
  EXPECT_EQ(h.event_types(), std::vector<std::string>{});
}

// In fill mode, BeginStroke arms the stroke's colour and a point, a move adds nothing, and
// EndStroke makes exactly one drop. The blue of the stroke becomes the fill colour.
TEST(FillEngineTest, TheFillToolDropsTheArmedColourAtTheArmedPointOnce) {
  EngineHarness h(40, 30);
  FakeRenderer* renderer = h.attach_renderer();
  const std::string begin =
      R"({"type":"BeginStroke","x":5,"y":6,"pressure":1,"color":"#0000FF","width":4,)"
      R"("opacity":1,"brush_id":"pen","is_eraser":false})";
  h.send(R"({"type":"SetToolMode","mode":"fill"})");
  h.send(begin);
  h.engine.touch_move(30, 20, 1, 0, 0);
  EXPECT_TRUE(renderer->reads.empty());
  h.send(R"({"type":"EndStroke"})");
  ASSERT_EQ(renderer->reads.size(), 1u);
  h.send(R"({"type":"EndStroke"})");  // the point was used
  EXPECT_EQ(renderer->reads.size(), 1u);
  renderer->reads.back()->arrive({0, 0, 0, 0});
  h.engine.render_frame(1);
  ASSERT_EQ(image_count(h.engine), 1u);
  const DecodedImage bitmap =
      std::get<DecodedImage>(decode_layer_image(first_layer(h.engine).images->front()));
  EXPECT_EQ(std::vector<uint8_t>(bitmap.rgba.begin(), bitmap.rgba.begin() + 4),
            (std::vector<uint8_t>{0, 0, 255, 255}));

  // Another tool in between forgets the armed point; a cancel does too.
  for (const char* between :
       {R"({"type":"SetToolMode","mode":"draw"})", R"({"type":"CancelStroke"})"}) {
    h.send(R"({"type":"SetToolMode","mode":"fill"})");
    h.send(begin);
    h.send(between);
    h.send(R"({"type":"SetToolMode","mode":"fill"})");
    h.send(R"({"type":"EndStroke"})");
    // Still the single read of the first fill: EndStroke found no armed point.
    EXPECT_EQ(renderer->reads.size(), 1u) << between;
  }
}

// This returns the first image item drawn live on the front composite layer. A null result means
// the fill is no longer drawn on its own and lives only in the bake.
const DrawItem* live_image(const FakeRenderer& renderer) {
  for (const DrawItem& item : renderer.last_frame_layers.front().items)
    if (std::holds_alternative<item::Image>(item.payload)) return &item;
  return nullptr;
}

// The fill lands at clock 1 with `appearing` set. Halfway through the quarter-second fade, at
// 1.125, it is drawn live at 0.875 and not yet baked. At 1.25 the fade is done, so the flag clears
// and the image moves into the bake.
TEST(FillEngineTest, ANewFillFadesInLiveThenSettlesIntoTheBake) {
  EngineHarness h(40, 30);
  FakeRenderer* renderer = h.attach_renderer();
  h.engine.render_frame(1);
  h.send(R"({"type":"ColorDrop","x":10,"y":10,"color":"#FF0000"})");
  renderer->reads.back()->arrive({0, 0, 0, 0});
  h.engine.render_frame(1);
  ASSERT_EQ(image_count(h.engine), 1u);
  EXPECT_TRUE(first_layer(h.engine).images->front().appearing);
  const size_t bakes = renderer->baked.size();

  h.engine.render_frame(1.125f);
  const DrawItem* item = live_image(*renderer);
  ASSERT_TRUE(item);
  EXPECT_NEAR(std::get<item::Image>(item->payload).opacity, 0.875f, 1e-4);
  EXPECT_EQ(renderer->baked.size(), bakes);  // not baked while it fades in

  h.engine.render_frame(1.25f);
  EXPECT_FALSE(first_layer(h.engine).images->front().appearing);
  EXPECT_EQ(live_image(*renderer), nullptr);
  EXPECT_GT(renderer->baked.size(), bakes);
}

// While animations are paused the fill skips the fade. It lands settled and baked in the very
// frame that takes it up.
TEST(FillEngineTest, AFillWhilePausedAppearsAtOnce) {
  EngineHarness h(40, 30);
  FakeRenderer* renderer = h.attach_renderer();
  h.engine.render_frame(1);
  h.send(R"({"type":"SetAnimationsPaused","paused":true})");
  h.send(R"({"type":"ColorDrop","x":10,"y":10,"color":"#FF0000"})");
  renderer->reads.back()->arrive({0, 0, 0, 0});
  const size_t bakes = renderer->baked.size();
  h.engine.render_frame(5);
  ASSERT_EQ(image_count(h.engine), 1u);
  EXPECT_FALSE(first_layer(h.engine).images->front().appearing);
  EXPECT_EQ(live_image(*renderer), nullptr);
  EXPECT_GT(renderer->baked.size(), bakes);
}

}  // namespace
}  // namespace scrivel
