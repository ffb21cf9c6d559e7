/*
 * Drives the engine through the test harness with JSON commands and strokes, then reads
 * `scene().history` and the layers to check the undo history. It covers the bound of 50 entries,
 * the clearing of redo, coalescing of layer property edits, and the sharing of strokes and image
 * bytes between entries and layers. It also covers round trips of layer add, delete, reorder,
 * duplicate and rename, the dropping of entries whose layer is gone, and counter-based layer ids
 * and names on a bare `Scene`.
 */
#include <gtest/gtest.h>

#include <variant>

#include "engine/engine.h"
#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;

// Sixty strokes against a bound of 50 drop the ten oldest entries. Those ten strokes stay on the
// layer, so fifty undos leave strokes 0–9, and the last of them starts at x = 9.
TEST(HistoryTest, BoundedAtFiftyEntries) {
  EngineHarness h;
  for (int i = 0; i < 60; ++i) h.stroke(float(i), 1, float(i) + 5, 5);
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), 50u);
  for (int i = 0; i < 50; ++i) h.send(R"({"type":"Undo"})");
  EXPECT_FALSE(h.engine.scene().history.can_undo());
  ASSERT_EQ(h.engine.scene().layers[0].strokes.size(), 10u);
  EXPECT_EQ(h.engine.scene().layers[0].strokes[9].points[0].x, 9.0f);
  // An Undo with nothing left to undo emits no `HistoryApplied` but still reports
  // `UndoRedoChanged`.
  h.event_types();
  h.send(R"({"type":"Undo"})");
  h.event_types();
  EXPECT_EQ(h.last("HistoryApplied"), nullptr);
  EXPECT_NE(h.last("UndoRedoChanged"), nullptr);
  // Redo walks all the way forward again.
  for (int i = 0; i < 50; ++i) h.send(R"({"type":"Redo"})");
  // All 60 strokes come back, because redo only replays the 50 entries that were kept.
  EXPECT_EQ(h.engine.scene().layers[0].strokes.size(), 60u);
  EXPECT_FALSE(h.engine.scene().history.can_redo());
}

// A stroke entry keeps the layer's strokes by reference: every stroke it holds is the very
// object the layer holds, also after entries were dropped at the bound and after an undo.
TEST(HistoryTest, StrokeEntriesShareTheLayersStrokes) {
  EngineHarness h;
  // 150 strokes, then one undo and one new stroke: the layer ends at 150 − 1 + 1 = 150 strokes
  // while the history holds only the bounded number of entries.
  for (int i = 0; i < 150; ++i) h.stroke(float(i % 50), 1, float(i % 50) + 5, 5);
  h.send(R"({"type":"Undo"})");
  h.stroke(7, 7, 9, 9);
  const StrokeList& layer = h.engine.scene().layers[0].strokes;
  ASSERT_EQ(layer.size(), 150u);
  size_t shared = 0;
  // Each entry's stroke list must be a prefix of the layer's, compared by address, not by value.
  // `shared` counts the pairs checked so the test cannot pass with zero of them.
  for (const auto& [tag, entry] : h.engine.scene().history.undo_entries) {
    const auto& content = std::get<undo::LayerContent>(entry);
    ASSERT_LE(content.strokes.size(), layer.size());
    for (size_t i = 0; i < content.strokes.size(); ++i, ++shared)
      ASSERT_EQ(&content.strokes[i], &layer[i]) << "stroke " << i;
  }
  EXPECT_GT(shared, 0u);
}

// Placed images go into every content entry with the strokes; their bytes are shared, not
// copied.
TEST(HistoryTest, StrokeEntriesShareTheLayersImageBytes) {
  EngineHarness h;
  // The loaded project has one layer carrying one placed image `img-1`, so every later stroke
  // entry captures that image list too.
  h.send(R"({"type":"LoadProject","project_json":"{\"version\":2,\"layers\":[{\"id\":\"layer-0\",)"
         R"(\"name\":\"A\",\"visible\":true,\"opacity\":1,\"strokes\":[],\"images\":[{\"id\":)"
         R"(\"img-1\",\"uri\":\"\",\"base64\":\"iVBORw0KGgo=\",\"x\":0,\"y\":0,\"width\":10,)"
         R"(\"height\":10}]}],\"activeLayerId\":\"layer-0\"}"})");
  h.stroke(1, 1, 5, 5);
  h.stroke(2, 2, 6, 6);
  const Layer& layer = h.engine.scene().layers[0];
  ASSERT_EQ(layer.image_count(), 1u);
  ASSERT_EQ(h.engine.scene().history.undo_entries.size(), 2u);
  for (const auto& [tag, entry] : h.engine.scene().history.undo_entries) {
    const auto& content = std::get<undo::LayerContent>(entry);
    ASSERT_TRUE(content.images && content.images->size() == 1);
    // The base64 text is compared by address: each entry points at the same text object the layer
    // holds.
    EXPECT_EQ(&*content.images->front().base64, &*layer.images->front().base64);
  }
}

// Undo makes redo available. A fresh stroke must drop it, and the `UndoRedoChanged` event must say
// so.
TEST(HistoryTest, NewEditClearsRedo) {
  EngineHarness h;
  h.stroke(1, 1, 2, 2);
  h.send(R"({"type":"Undo"})");
  EXPECT_TRUE(h.engine.scene().history.can_redo());
  h.stroke(3, 3, 4, 4);
  h.event_types();
  EXPECT_FALSE((*h.last("UndoRedoChanged"))["can_redo"].GetBool());
}

// The three opacity edits on `layer-0` fold into one entry, and a visibility edit opens a second
// one. Undoing the folded entry returns opacity to 1.0, the value before the first of the three
// edits, not to 0.6.
TEST(HistoryTest, MetaEditsCoalescePerLayerAndProperty) {
  EngineHarness h;
  for (const char* opacity : {"0.8", "0.6", "0.4"})
    h.send(std::string(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":)") + opacity + "}");
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), 1u);
  h.send(R"({"type":"SetLayerVisibility","id":"layer-0","visible":false})");
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), 2u);
  h.send(R"({"type":"Undo"})");
  EXPECT_TRUE(h.engine.scene().layers[0].visible);
  EXPECT_FLOAT_EQ(h.engine.scene().layers[0].opacity, 0.4f);
  h.send(R"({"type":"Undo"})");
  EXPECT_FLOAT_EQ(h.engine.scene().layers[0].opacity, 1.0f);
  h.send(R"({"type":"Redo"})");
  EXPECT_FLOAT_EQ(h.engine.scene().layers[0].opacity, 0.4f);
}

// After undoing the stroke, the opacity entry is on top again, so the new opacity edit folds into
// it (one entry). Even so, that edit must still clear the redo of the stroke.
TEST(HistoryTest, CoalescedMetaEditStillClearsRedo) {
  EngineHarness h;
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.5})");
  h.stroke(1, 1, 2, 2);
  h.send(R"({"type":"Undo"})");
  EXPECT_TRUE(h.engine.scene().history.can_redo());
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.3})");
  EXPECT_FALSE(h.engine.scene().history.can_redo());
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), 1u);
}

// The scene starts with `layer-0`, so two adds give `layer-1` and `layer-2`. Redo must bring back
// `layer-2` rather than draw a new counter id such as `layer-3`.
TEST(HistoryTest, AddLayerUndoRedoKeepsTheSameId) {
  EngineHarness h;
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"AddLayer"})");
  EXPECT_EQ(h.engine.scene().active_layer_id, "layer-2");
  h.send(R"({"type":"Undo"})");
  EXPECT_EQ(h.engine.scene().layers.size(), 2u);
  EXPECT_EQ(h.engine.scene().active_layer_id, "layer-1");
  h.send(R"({"type":"Redo"})");
  EXPECT_EQ(h.engine.scene().layers.size(), 3u);
  EXPECT_EQ(h.engine.scene().layers[2].id, "layer-2");
  EXPECT_EQ(h.engine.scene().active_layer_id, "layer-2");
}

// Deleting the active middle layer hands "active" to the layer that slides into index 1. Undo puts
// `layer-1` back at index 1 with its stroke and makes it active again.
TEST(HistoryTest, DeleteMiddleLayerUndoRestoresIndexAndActive) {
  EngineHarness h;
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"SetActiveLayer","id":"layer-1"})");
  h.stroke(1, 1, 2, 2);
  h.send(R"({"type":"DeleteLayer","id":"layer-1"})");
  EXPECT_EQ(h.engine.scene().active_layer_id, "layer-2");  // the layer that took its index
  h.send(R"({"type":"Undo"})");
  ASSERT_EQ(h.engine.scene().layers.size(), 3u);
  EXPECT_EQ(h.engine.scene().layers[1].id, "layer-1");
  EXPECT_EQ(h.engine.scene().layers[1].strokes.size(), 1u);
  EXPECT_EQ(h.engine.scene().active_layer_id, "layer-1");

  h.send(R"({"type":"SetActiveLayer","id":"layer-0"})");
  h.send(R"({"type":"DeleteLayer","id":"layer-2"})");
  EXPECT_EQ(h.engine.scene().active_layer_id, "layer-0");  // a non-active delete keeps it
}

TEST(HistoryTest, ReorderDuplicateAndRenameRoundTrip) {
  EngineHarness h;
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"ReorderLayer","from":0,"to":2})");
  // Joins the layer ids in order, each followed by a space, so the expected strings end with a
  // space.
  const auto ids = [&] {
    std::string out;
    for (const Layer& layer : h.engine.scene().layers) out += layer.id + " ";
    return out;
  };
  EXPECT_EQ(ids(), "layer-1 layer-2 layer-0 ");
  h.send(R"({"type":"Undo"})");
  EXPECT_EQ(ids(), "layer-0 layer-1 layer-2 ");
  h.send(R"({"type":"Redo"})");
  EXPECT_EQ(ids(), "layer-1 layer-2 layer-0 ");

  // The copy of `layer-0` (named "Calque 1") lands right after it, at index 3.
  h.send(R"({"type":"DuplicateLayer","id":"layer-0"})");
  EXPECT_EQ(ids(), "layer-1 layer-2 layer-0 layer-3 ");
  EXPECT_EQ(h.engine.scene().layers[3].name, "Calque 1 copy");
  EXPECT_EQ(h.engine.scene().active_layer_id, "layer-2");  // not in animation mode
  h.send(R"({"type":"Undo"})");
  EXPECT_EQ(ids(), "layer-1 layer-2 layer-0 ");

  // Two renames of the same layer are undone by a single Undo, back to the original name.
  h.send(R"({"type":"RenameLayer","id":"layer-0","name":"Ink"})");
  h.send(R"({"type":"RenameLayer","id":"layer-0","name":"Ink 2"})");
  h.send(R"({"type":"Undo"})");
  EXPECT_EQ(h.engine.scene().find_layer("layer-0")->name, "Calque 1");
}

// The entry names `layer-9`, which the scene does not have. Undo yields nothing and drops the
// entry, so neither undo nor redo remains.
TEST(HistoryTest, EntryForAVanishedLayerIsDiscarded) {
  Scene scene = Scene::create({100, 100});
  scene.history.push(1, HistoryKind::Stroke, undo::LayerContent{"layer-9", {}, std::nullopt});
  EXPECT_FALSE(scene.undo().has_value());
  EXPECT_FALSE(scene.history.can_undo());
  EXPECT_FALSE(scene.history.can_redo());
}

// A new scene has `layer-0` named "Calque 1". Added layers take the next counter id, and their
// names number every layer by position.
TEST(HistoryTest, ScenesAddLayersWithCounterIdsAndNames) {
  Scene scene = Scene::create({100, 100});
  EXPECT_EQ(scene.add_layer(), "layer-1");
  EXPECT_EQ(scene.add_layer(), "layer-2");
  EXPECT_EQ(scene.add_layer(), "layer-3");
  std::string names;
  for (const Layer& layer : scene.layers) names += layer.name + ",";
  EXPECT_EQ(names, "Calque 1,Calque 2,Calque 3,Calque 4,");
  scene.active_layer_id = "layer-0";
  // The duplicate takes the next counter id, `layer-4`, and sits directly after its source at
  // index 1. An unknown id yields an empty result.
  EXPECT_EQ(scene.duplicate_layer("layer-0"), "layer-4");
  EXPECT_EQ(scene.layers[1].name, "Calque 1 copy");
  EXPECT_FALSE(scene.duplicate_layer("nope"));
  scene.active_layer_id = "gone";
  // With the active id pointing at no layer, the new layer is appended at the end.
  EXPECT_EQ(scene.add_layer(), "layer-5");
  EXPECT_EQ(scene.layers.back().id, "layer-5");
}

}  // namespace
}  // namespace scrivel
