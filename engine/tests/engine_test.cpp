/*
 * Drives the engine through its JSON command entry point with EngineHarness, then checks the
 * drained event types, the resulting scene and settings, and sometimes the stderr log. A bare call
 * to h.event_types() drains the events emitted so far, so the next assertion sees only what the
 * following commands emit. h.last then reads the newest drained event of a given type. The tests
 * cover rejected input, the clamping of settings, the layer budget, which edits reach the undo
 * history and what undo restores, and an animated export that cannot start.
 */
#include "engine/engine.h"
#include <cmath>
#include "data/stress.h"

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using Types = std::vector<std::string>;

TEST(EngineCommandTest, MalformedCommandIsRejectedAndChangesNothing) {
  EngineHarness h;
  testing::internal::CaptureStderr();
  // The text lacks its closing brace, so parsing fails before any command runs.
  const auto error = h.engine.handle_command_json(R"({"type":"AddLayer")");
  const std::string log = testing::internal::GetCapturedStderr();
  // An engaged result means rejection, and it must carry the message shown to the caller.
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Invalid command JSON: ")) << *error;
  EXPECT_TRUE(log.starts_with("[ENGINE][ERR] command rejected: ")) << log;
  // Only the echoed raw text after the dash separator is checked, since the text before it is the
  // parser's own reason.
  EXPECT_NE(log.find(" \u2014 json: {\"type\":\"AddLayer\""), std::string::npos) << log;
  EXPECT_EQ(h.engine.drain_events(), "[]");
  // A rejected command is not counted.
  EXPECT_EQ(h.engine.command_counter(), 0u);
  // A well-formed command right afterwards still works, so the failure left no state behind. The
  // second drain being empty shows that event_types consumed the events.
  h.send(R"({"type":"AddLayer"})");
  EXPECT_EQ(h.event_types(), (Types{"UndoRedoChanged", "LayersChanged"}));
  EXPECT_EQ(h.engine.drain_events(), "[]");
}

TEST(EngineCommandTest, LogEchoIsCutToTheFirst120Characters) {
  EngineHarness h;
  // 2-byte characters: the echo is 120 characters, 240 bytes.
  std::string padding;
  // 200 two-byte characters make 400 bytes of padding, far past the 120-character limit.
  for (int i = 0; i < 200; ++i) padding += "\xC3\xA9";
  const std::string text = R"({"type":"Nope","p":")" + padding + "\"}";
  testing::internal::CaptureStderr();
  // The return value is ignored; only the logged echo matters here.
  h.engine.handle_command_json(text);
  const std::string log = testing::internal::GetCapturedStderr();
  // The prefix up to the opening quote of "p" is 20 characters, so 100 padding characters (200
  // bytes) complete the 120. The cut counts characters, not bytes, and never splits one.
  const std::string echo = R"({"type":"Nope","p":")" + padding.substr(0, 2 * (120 - 20));
  // The newline must follow the echo directly, so nothing past the 120 characters is printed.
  EXPECT_NE(log.find(" json: " + echo + "\n"), std::string::npos) << log;
}

TEST(EngineCommandTest, StrokeOnHiddenOrLockedLayerIsRejected) {
  // When a layer is both hidden and locked, the hidden reason wins.
  const struct {
    bool hidden, locked;
    const char* reason;
  } cases[] = {
      {true, true, "hiddenLayer"}, {true, false, "hiddenLayer"}, {false, true, "lockedLayer"}};
  for (const auto& c : cases) {
    EngineHarness h;
    h.send(R"({"type":"SetLayerVisibility","id":"layer-0","visible":)" +
           std::string(c.hidden ? "false" : "true") + "}");
    h.send(R"({"type":"SetLayerLocked","id":"layer-0","locked":)" +
           std::string(c.locked ? "true" : "false") + "}");
    // Drains the visibility and lock events so that only the stroke's events remain.
    h.event_types();
    h.stroke(10, 10, 20, 20);
    // A refused stroke emits only the rejection, with no history entry.
    EXPECT_EQ(h.event_types(), (Types{"StrokeRejected"}));
    EXPECT_STREQ((*h.last("StrokeRejected"))["reason"].GetString(), c.reason);
    EXPECT_STREQ((*h.last("StrokeRejected"))["layerId"].GetString(), "layer-0");
    EXPECT_TRUE(h.engine.scene().layers[0].strokes.empty());
  }
}

TEST(EngineCommandTest, CommittedStrokeKeepsItsSettingsAndOneHistoryEntry) {
  EngineHarness h;
  // The eraser hardness and brush render set before the stroke are copied onto it when it commits.
  h.send(R"({"type":"SetEraserHardness","hardness":0.25})");
  h.send(R"({"type":"SetBrushRender","config":{"blur":3,"taperEnd":2}})");
  // Each bad value here must be replaced. The colour "zz" is not hex and ends up opaque black, the
  // width 1e39 is beyond float range and ends up 4, and opacity 3 ends up 1.
  h.send(
      R"({"type":"BeginStroke","x":10,"y":20,"pressure":0.7,"color":"zz","width":1e39,"opacity":3,"brush_id":"ink","is_eraser":true})");
  // A move to (2000, -5) is clamped into the 1000-wide canvas as (1000, 0), and the NaN arguments
  // leave no NaN in the stored point.
  h.engine.touch_move(2000, -5, NAN, NAN, 0.5f);
  h.engine.touch_end();
  // A committed stroke adds one history entry and emits no LayersChanged.
  EXPECT_EQ(h.event_types(), (Types{"UndoRedoChanged"}));
  const StrokeData& s = h.engine.scene().layers[0].strokes.at(0);
  ASSERT_EQ(s.points.size(), 2u);
  EXPECT_EQ(s.points[0], (StrokePoint{10, 20, 0.7f, 0, 0}));
  EXPECT_EQ(s.points[1], (StrokePoint{1000, 0, 0.5f, 0, 0.5f}));  // clamped to the canvas
  EXPECT_EQ(s.color, (Color{0, 0, 0, 1}));
  EXPECT_EQ(s.strokeWidth, 4.0f);
  EXPECT_EQ(s.opacity, 1.0f);
  EXPECT_EQ(s.brushId, "ink");
  EXPECT_TRUE(s.isEraser);
  EXPECT_EQ(s.eraserHardness, 0.25f);
  EXPECT_EQ(s.animation, AnimationParams{});
  ASSERT_TRUE(s.renderOverrides);
  // The stored overrides equal the engine's current brush render, including the blur of 3 set
  // above.
  EXPECT_EQ(*s.renderOverrides, h.engine.brush_render());
  EXPECT_EQ(s.renderOverrides->blur, 3.0f);
  h.send(R"({"type":"Undo"})");
  EXPECT_EQ(h.event_types(), (Types{"LayersChanged", "HistoryApplied", "UndoRedoChanged"}));
  // Undoing this eraser stroke reports the kind "erase".
  EXPECT_STREQ((*h.last("HistoryApplied"))["kind"].GetString(), "erase");
  EXPECT_TRUE(h.engine.scene().layers[0].strokes.empty());
}

TEST(EngineCommandTest, PressureCurveFollowsSensitivity) {
  EngineHarness h;
  // With the default sensitivity the curve is the identity.
  EXPECT_FLOAT_EQ(h.engine.apply_pressure_curve(0.25f), 0.25f);
  h.send(R"({"type":"SetPressureSensitivity","sensitivity":1})");
  EXPECT_FLOAT_EQ(h.engine.apply_pressure_curve(0.25f), 0.5f);  // 0.25^(1/2)
  h.send(R"({"type":"SetPressureSensitivity","sensitivity":-3})");
  EXPECT_FLOAT_EQ(h.engine.apply_pressure_curve(0.5f), 0.25f);  // 0.5^2
  // Input above 1 comes out as 1, not as 4 squared.
  EXPECT_FLOAT_EQ(h.engine.apply_pressure_curve(4.0f), 1.0f);
}

TEST(EngineCommandTest, CameraAndScreenMapping) {
  EngineHarness h;
  // A zero scale makes the whole camera be refused, translation included.
  h.send(R"({"type":"SetCamera","translate_x":5,"translate_y":6,"scale":0,"rotation":0})");
  EXPECT_EQ(h.engine.scene().camera, Camera{});
  h.send(R"({"type":"Resize","width":200,"height":100,"view_width":200,"view_height":100})");
  h.send(R"({"type":"SetCamera","translate_x":10,"translate_y":20,"scale":2,"rotation":0})");
  // View and canvas are both 200x100, so the centre is (100, 50). Screen x 120 is 20 right of the
  // centre; scale 2 halves that to 10, and subtracting the translate 10 gives 100. Screen y sits
  // on the centre, so subtracting 20 gives 30.
  const StrokePoint p = h.engine.screen_to_canvas(120, 50);
  EXPECT_FLOAT_EQ(p.x, 100 + 20 / 2.0f - 10);
  EXPECT_FLOAT_EQ(p.y, 50 - 20);
  h.send(R"({"type":"SetCamera","translate_x":0,"translate_y":0,"scale":1,"rotation":1.5707964})");
  // Under a quarter turn, a point 10 right of the screen centre maps to 10 above the canvas
  // centre, at (100, 40).
  const StrokePoint q = h.engine.screen_to_canvas(110, 50);
  EXPECT_NEAR(q.x, 100, 1e-4);
  EXPECT_NEAR(q.y, 40, 1e-4);
}

TEST(EngineCommandTest, SettingsAreClampedAsDocumented) {
  EngineHarness h;
  // An unknown tool name leaves the mode at Draw, and matching is case-insensitive, as "pick"
  // shows.
  h.send(R"({"type":"SetToolMode","mode":"LASSO"})");
  EXPECT_EQ(h.engine.tool_mode(), ToolMode::Draw);
  h.send(R"({"type":"SetToolMode","mode":"pick"})");
  EXPECT_EQ(h.engine.tool_mode(), ToolMode::Pick);
  // The mode name matches in any case, and a spacing of 1000 is capped at 512.
  h.send(R"({"type":"SetDrawGuide","mode":"GRID","spacing":1000})");
  EXPECT_EQ(h.engine.draw_guide().mode, GuideMode::Grid);
  EXPECT_EQ(h.engine.draw_guide().spacing, 512.0f);
  h.send(R"({"type":"SetDrawGuide","mode":"Dot"})");
  EXPECT_EQ(h.engine.draw_guide().mode, GuideMode::Dots);
  // An unrecognised guide name resets the mode to None, even though the previous mode was Dots.
  h.send(R"({"type":"SetDrawGuide","mode":"lines"})");
  EXPECT_EQ(h.engine.draw_guide().mode, GuideMode::None);

  // Two poses is raised to the minimum of 4, and cadence 100 is capped at 60.
  h.send(R"({"type":"SetWiggleMode","poses":2,"cadence":100})");
  EXPECT_TRUE(h.engine.wiggle_mode().enabled);
  EXPECT_EQ(h.engine.wiggle_mode().poses, 4u);
  EXPECT_EQ(h.engine.wiggle_mode().cadence, 60.0f);
  h.send(R"({"type":"SetWiggleMode","poses":0})");
  EXPECT_FALSE(h.engine.wiggle_mode().enabled);

  // Here onion_prev 9 becomes onion_before 5, fps 0.5 becomes 1, opacity 2 becomes 1, and the loop
  // mode "bounce" ends up Loop.
  h.send(
      R"({"type":"SetAnimationMode","enabled":true,"onion_prev":9,"fps":0.5,"onion_opacity":2,"loop_mode":"bounce"})");
  EXPECT_EQ(h.engine.animation_mode().onion_before, 5);
  EXPECT_EQ(h.engine.animation_mode().fps, 1.0f);
  EXPECT_EQ(h.engine.animation_mode().onion_opacity, 1.0f);
  EXPECT_EQ(h.engine.animation_mode().loop_mode, LoopMode::Loop);

  h.send(R"({"type":"SetFramePacing","on_demand":true,"animation_fps":-2})");
  EXPECT_TRUE(h.engine.frame_pacing().on_demand);
  // A negative animation_fps leaves the optional rate empty.
  EXPECT_FALSE(h.engine.frame_pacing().animation_fps);

  h.send(R"({"type":"SetEraserHardness","hardness":7})");
  EXPECT_EQ(h.engine.eraser_hardness(), 1.0f);
  // A width of 0 is raised to 1, and a height of 9000 is capped at 8192.
  h.send(R"({"type":"SetCanvasSize","width":0,"height":9000})");
  EXPECT_EQ(h.engine.scene().canvas, (CanvasSize{1, 8192}));

  h.send(R"({"type":"SetLayerAnimation","id":"layer-0","strength":5,"speed":0})");
  EXPECT_EQ(h.engine.scene().layers[0].animStrength, 2.0f);
  EXPECT_EQ(h.engine.scene().layers[0].animSpeed, 0.1f);
  h.send(
      R"({"type":"SetAnimationParams","amplitude":7,"speed":1e39,"frequency":0.5,"wavelength":2})");
  EXPECT_EQ(h.engine.scene().animation, (AnimationParams{7, 2, 0.5f, 2, AnimationStyle::Sine}));
  // None of these setting commands emits an event.
  EXPECT_EQ(h.engine.drain_events(), "[]");
}

TEST(EngineCommandTest, LayerBudgetRefusesTheThirdLayer) {
  // On a 1000x1000 canvas, a 128 MB budget allows 2 layers, so the starting layer plus one added
  // layer fills it.
  EngineHarness h(1000, 1000);
  h.send(R"({"type":"SetLayerBudget","bytes":128000000})");
  h.send(R"({"type":"AddLayer"})");
  EXPECT_EQ(h.engine.scene().layers.size(), 2u);
  h.event_types();
  h.send(R"({"type":"AddLayer"})");
  EXPECT_EQ(h.event_types(), (Types{"LayerLimitReached"}));
  // The source field tells whether an add or a duplicate was refused.
  EXPECT_STREQ((*h.last("LayerLimitReached"))["source"].GetString(), "add");
  EXPECT_EQ((*h.last("LayerLimitReached"))["max_layers"].GetUint(), 2u);
  h.send(R"({"type":"DuplicateLayer","id":"layer-0"})");
  EXPECT_EQ(h.event_types(), (Types{"LayerLimitReached"}));
  EXPECT_STREQ((*h.last("LayerLimitReached"))["source"].GetString(), "duplicate");
  EXPECT_EQ(h.engine.scene().layers.size(), 2u);

  const struct {
    CanvasSize canvas;
    bool low_memory;
    uint64_t budget;
    uint32_t layers;
  } budgets[] = {
      {{1000, 1000}, false, 128'000'000, 2},
      {{1000, 1000}, true, 128'000'000, 32},
      {{1601, 100}, false, 1'000'000, 1},
      {{1601, 100}, false, 64'040'000, 100},
      {{10, 10}, false, 0, 1},
  };
  for (const auto& b : budgets)
    EXPECT_EQ(max_layers_for_budget(b.budget, b.canvas, b.low_memory), b.layers);
}

TEST(EngineCommandTest, LayerCommandsEmitTheirEvents) {
  EngineHarness h;
  // A move onto its own position and an unknown active id both still emit LayersChanged, without
  // recording anything.
  h.send(R"({"type":"ReorderLayer","from":0,"to":0})");
  EXPECT_EQ(h.event_types(), (Types{"LayersChanged"}));
  h.send(R"({"type":"SetActiveLayer","id":"missing"})");
  EXPECT_EQ(h.event_types(), (Types{"LayersChanged"}));
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":1.7})");
  EXPECT_EQ(h.event_types(), (Types{"LayersChanged"}));  // already 1: nothing recorded
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":1e39})");
  EXPECT_EQ(h.event_types(), (Types{}));  // not finite: ignored entirely
  // These two changes emit two UndoRedoChanged events, yet leave a single undo entry between them.
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.5})");
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":1.7})");
  EXPECT_EQ(h.event_types(),
            (Types{"UndoRedoChanged", "LayersChanged", "UndoRedoChanged", "LayersChanged"}));
  EXPECT_EQ(h.engine.scene().layers[0].opacity, 1.0f);
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), 1u);

  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"RenameLayer","id":"layer-1","name":"Sky"})");
  h.send(R"({"type":"SetLayerBlendMode","id":"layer-1","mode":"screen"})");
  h.event_types();
  const rapidjson::Value* layers = nullptr;
  h.send(R"({"type":"SetActiveLayer","id":"layer-0"})");
  h.event_types();
  rapidjson::Document summary;
  // The layer list travels as a JSON string inside the event, so it is parsed separately.
  summary.Parse((*h.last("LayersChanged"))["layers_json"].GetString());
  layers = &summary;
  ASSERT_EQ(layers->Size(), 2u);
  EXPECT_STREQ((*layers)[1]["name"].GetString(), "Sky");
  EXPECT_STREQ((*layers)[1]["blendMode"].GetString(), "screen");
  EXPECT_STREQ((*h.last("LayersChanged"))["active_layer_id"].GetString(), "layer-0");
}

TEST(EngineCommandTest, LayerSummaryTextHasCountsAndNoContent) {
  EngineHarness h;
  h.stroke(1, 1, 5, 5);
  h.send(R"({"type":"SetActiveLayer","id":"layer-0"})");
  h.event_types();
  // The summary keeps the counts but leaves the strokes array empty, so no stroke content travels
  // with it.
  EXPECT_STREQ(
      (*h.last("LayersChanged"))["layers_json"].GetString(),
      R"([{"id":"layer-0","name":"Calque 1","visible":true,"opacity":1,"blendMode":"normal","locked":false,"animStrength":1,"animSpeed":1,"strokes":[],"strokeCount":1,"imageCount":0,"pointCount":2}])");
}

TEST(EngineCommandTest, DeleteOnlyLayerClearsItAndCanBeUndone) {
  EngineHarness h;
  h.stroke(1, 1, 5, 5);
  h.event_types();
  // Deleting the only layer clears it instead of removing it, and records the cleared content for
  // undo.
  h.send(R"({"type":"DeleteLayer","id":"layer-0"})");
  EXPECT_EQ(h.event_types(), (Types{"UndoRedoChanged", "LayersChanged"}));
  ASSERT_EQ(h.engine.scene().layers.size(), 1u);
  EXPECT_TRUE(h.engine.scene().layers[0].strokes.empty());
  h.send(R"({"type":"DeleteLayer","id":"layer-0"})");
  EXPECT_EQ(h.event_types(), (Types{"LayersChanged"}));  // empty: nothing recorded
  h.send(R"({"type":"Undo"})");
  EXPECT_EQ(h.engine.scene().layers[0].strokes.size(), 1u);
  // The comma operator drains the events before h.last reads them.
  EXPECT_STREQ((*(h.event_types(), h.last("HistoryApplied")))["kind"].GetString(), "layerDelete");
}

TEST(EngineCommandTest, ClearAndResetScene) {
  EngineHarness h;
  // Clearing an empty scene still emits both events but leaves nothing to undo.
  h.send(R"({"type":"Clear"})");
  EXPECT_EQ(h.event_types(), (Types{"UndoRedoChanged", "LayersChanged"}));
  EXPECT_FALSE(h.engine.scene().history.can_undo());
  h.stroke(1, 1, 5, 5);
  h.stroke(2, 2, 6, 6);
  h.send(R"({"type":"AddLayer"})");
  h.stroke(3, 3, 7, 7);
  // The clear spans both layers, and one undo restores all 3 strokes.
  h.send(R"({"type":"Clear"})");
  EXPECT_EQ(h.engine.scene().total_strokes(), 0u);
  h.send(R"({"type":"Undo"})");
  h.event_types();
  EXPECT_EQ(h.engine.scene().total_strokes(), 3u);
  EXPECT_EQ((*h.last("HistoryApplied"))["count"].GetUint(), 3u);

  // A non-default tool mode is set first so the reset can be seen returning it to Draw.
  h.send(R"({"type":"SetToolMode","mode":"fill"})");
  testing::internal::CaptureStderr();
  // The log line shows the width of 0 raised to 1.
  h.send(R"({"type":"ResetScene","canvas_width":0,"canvas_height":300})");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[ENGINE] ResetScene: 1x300"),
            std::string::npos);
  // The reset emits these two events in the opposite order to ordinary edits, clears the history
  // and restarts layer ids at layer-0.
  EXPECT_EQ(h.event_types(), (Types{"LayersChanged", "UndoRedoChanged"}));
  EXPECT_EQ(h.engine.scene().layers.size(), 1u);
  EXPECT_EQ(h.engine.scene().layers[0].id, "layer-0");
  EXPECT_EQ(h.engine.tool_mode(), ToolMode::Draw);
  EXPECT_FALSE(h.engine.scene().history.can_undo());
}

TEST(EngineCommandTest, BackgroundColourRecordsOnlyWhenAsked) {
  EngineHarness h;
  h.send(R"({"type":"SetBackgroundColor","color":"nothex","record":true})");
  h.send(R"({"type":"SetBackgroundColor","color":"#FFFFFF","record":true})");
  // Neither the non-hex colour nor this white produces an event.
  EXPECT_EQ(h.event_types(), (Types{}));
  h.send(R"({"type":"SetBackgroundColor","color":"#000000"})");
  // Without record the colour changes silently. The undo below lands on this black, which shows
  // the change was applied.
  EXPECT_EQ(h.event_types(), (Types{}));
  h.send(R"({"type":"SetBackgroundColor","color":"#FF0000","record":true})");
  // An eight-digit colour with alpha is accepted.
  h.send(R"({"type":"SetBackgroundColor","color":"#00FF0080","record":true})");
  EXPECT_EQ(h.event_types(), (Types{"UndoRedoChanged", "UndoRedoChanged"}));
  // The two recorded changes share one undo entry, so one undo returns to the colour from before
  // both.
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), 1u);
  h.send(R"({"type":"Undo"})");
  EXPECT_EQ(h.engine.scene().background, (Color{0, 0, 0, 1}));
}

TEST(EngineCommandTest, StressGenBuildsAValidSceneWithinItsCap) {
  EngineHarness h;
  h.send(
      R"({"type":"StressGen","strokes":30,"points_per_stroke":0,"layers":3,"amplitude":2,"style":"boil","eraser_every":10,"blend_mode":"multiply","offscreen_fraction":5})");
  const Scene& scene = h.engine.scene();
  ASSERT_EQ(scene.layers.size(), 3u);
  EXPECT_EQ(scene.total_strokes(), 30u);
  EXPECT_EQ(scene.layers[1].blendMode, LayerBlendMode::Multiply);
  EXPECT_EQ(scene.layers[0].strokes[0].points.size(), 2u);
  EXPECT_EQ(scene.layers[0].strokes[0].animation->style, AnimationStyle::Boil);
  EXPECT_EQ(h.event_types(), (Types{"LayersChanged", "UndoRedoChanged"}));
  // The generated scene still accepts another layer.
  h.send(R"({"type":"AddLayer"})");
  EXPECT_EQ(h.engine.scene().layers.size(), 4u);
  // Both counts at the largest 32-bit value test the generator's cap.
  h.send(R"({"type":"StressGen","strokes":4294967295,"points_per_stroke":4294967295})");
  EXPECT_LE(h.engine.scene().total_strokes() * 4294967295ull, kStressMaxPoints * 4294967295ull);
}

// An animated export that cannot start fails at once with its own message, logged with the
// export-failure prefix, and leaves the document as it was.
TEST(EngineExportTest, AnExportThatCannotStartFailsAtOnceAndChangesNothing) {
  // All four kinds share one failure event type and one message format, naming the empty path or
  // folder.
  const char* const commands[] = {
      R"({"type":"BeginGifExport","path":"","duration_secs":1})",
      R"({"type":"BeginApngExport","path":"","duration_secs":1})",
      R"({"type":"BeginStickerExport","path":"","duration_secs":1})",
      R"({"type":"BeginFrameSequenceExport","dir":"","duration_secs":1})",
  };
  for (const char* command : commands) {
    EngineHarness h;
    h.stroke(10, 10, 40, 40);
    h.event_types();
    testing::internal::CaptureStderr();
    h.send(command);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.event_types(), (Types{"GifExportFailed"})) << command;
    const rapidjson::Value* failed = h.last("GifExportFailed");
    ASSERT_NE(failed, nullptr);
    EXPECT_STREQ((*failed)["message"].GetString(), "cannot create : empty path");
    EXPECT_EQ(log, "[ENGINE] gif export failed: cannot create : empty path\n");
    // No pending GPU work means nothing keeps the host ticking after the refusal.
    EXPECT_FALSE(h.engine.gpu_work_pending());
    EXPECT_EQ(h.engine.scene().total_strokes(), 1u);
  }
}

}  // namespace
}  // namespace scrivel
