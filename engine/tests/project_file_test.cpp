/*
 * Tests how the engine loads and saves project files and project JSON, with files held in the
 * in-memory `memfs` store. Small helpers build the command JSON, send it through `EngineHarness`,
 * capture the engine's stderr log, drain the events and read back what was written. The tests
 * cover byte-identical round trips and member order, the order of load events, repairs of older
 * forms, repeated ids and non-finite numbers, refusal of lone surrogates, an exhausted layer
 * counter, the save rules and project guard, and failed loads. A seeded fuzz test checks that
 * mutated files either load into a valid document or change nothing.
 */
#include "data/project_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>

#include "data/memfs.h"
#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using testing_support::FakeRenderer;
using Types = std::vector<std::string>;

// A project file with every kind of member: two layers (the top one has an effect, an image with
// and one without data, a blend mode), strokes with and without their optional members.
constexpr const char* kFixture = R"({"title":"Boats","version":2,"layers":[
{"id":"layer-0","name":"Sea","visible":true,"opacity":0.75,"blendMode":"multiply","locked":false,
 "animStrength":1.5,"animSpeed":0.5,"strokes":[
  {"points":[{"x":10,"y":20.5,"pressure":0.5,"tilt":0.1,"azimuth":1},{"x":30,"y":40,"pressure":1}],
   "color":"#2A6FDB","strokeWidth":12,"opacity":0.9,"brushId":"ink","isEraser":false,
   "animation":{"amplitude":4,"speed":2,"frequency":0.3,"wavelength":1,"style":"boil"},
   "renderOverrides":{"strokeCap":"round","widthMultiplier":1,"opacityMultiplier":1,"blur":2}},
  {"points":[{"x":1,"y":2,"pressure":0.25}],"color":"#000000","strokeWidth":30,"opacity":1,
   "brushId":"eraser","isEraser":true,"eraserHardness":0.4}]},
{"id":"layer-4","name":"Sky","visible":false,"opacity":1,"locked":true,
 "effect":{"kind":"wiggle","enabled":true,"speed":0.2,"amount":0.7,"extra":0.1},"strokes":[],
 "images":[{"id":"img-1","uri":"file:///a.png","base64":"iVBORw0KGgo=","x":5,"y":6,"width":70,
  "height":80,"rotation":0.5},{"id":"fill-1-2","uri":"","base64":null,"x":0,"y":0,"width":1,
  "height":1}]}],
"animation":{"amplitude":5,"speed":1.5,"frequency":0.25,"wavelength":2,"style":"drift"},
"canvas":{"width":800,"height":600},
"camera":{"translateX":3,"translateY":4,"scale":2,"rotation":0},
"backgroundColor":"#FFEEDD80","activeLayerId":"layer-4",
"animationAssist":{"colorTint":false,"enabled":true,"fps":24,"loopMode":"pingPong","onionFrames":3,
 "onionOpacity":0.3}})";

std::string text_of(const memfs::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Stores the text's bytes at `path` in memfs, replacing whatever the harness reads there next.
void put_text(std::string_view path, std::string_view text) {
  memfs::put(path, memfs::Bytes(text.begin(), text.end()));
}

// Takes the entry out of memfs, which leaves the store empty for the `memfs::list` checks. A
// missing entry reads as an empty string.
std::string take_text(std::string_view path) {
  const auto bytes = memfs::take(path);
  return bytes ? text_of(*bytes) : std::string();
}

// Quotes and escapes text through the JSON writer, so paths, meta text and whole projects can be
// spliced into command strings as JSON string values.
std::string json_string(std::string_view text) {
  return json::to_text([&](json::Writer& w) { json::write_string(w, text); });
}

// The project id defaults to "p". The guard test passes another id to see the save refused.
std::string save_command(std::string_view path, std::string_view meta, bool allow_empty = false,
                         std::string_view project = "p") {
  return R"({"type":"SaveProjectToFile","path":)" + json_string(path) + R"(,"meta_json":)" +
         json_string(meta) + R"(,"allow_empty":)" + (allow_empty ? "true" : "false") +
         R"(,"project_id":)" + json_string(project) + "}";
}

std::string load_command(std::string_view path) {
  return R"({"type":"LoadProjectFromFile","path":)" + json_string(path) + "}";
}

// Loads a file text quietly and returns the events; the engine's log goes to `log`.
Types load_text(EngineHarness& h, std::string_view text, std::string* log = nullptr) {
  put_text("tests/load.scrivfile", text);
  testing::internal::CaptureStderr();
  h.send(load_command("tests/load.scrivfile"));
  const std::string captured = testing::internal::GetCapturedStderr();
  if (log) *log = captured;
  memfs::take("tests/load.scrivfile");
  // Draining the events here keeps them out of the caller's next `event_types()` check.
  return h.event_types();
}

// Saves quietly and returns the file text ("" when nothing was written).
std::string save_text(EngineHarness& h, std::string_view meta, bool allow_empty = false) {
  testing::internal::CaptureStderr();
  h.send(save_command("tests/save.scrivfile", meta, allow_empty));
  testing::internal::GetCapturedStderr();
  // Discards the save's events, so a later `event_types()` sees only the events of later commands.
  h.event_types();
  return take_text("tests/save.scrivfile");
}

// Lists the top-level members in the order the text gives them. The text must parse to an object.
std::vector<std::string> member_names(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  std::vector<std::string> names;
  const rapidjson::Value& object = document;
  for (const auto& m : object.GetObject()) names.emplace_back(m.name.GetString());
  return names;
}

TEST(ProjectFileTest, SaveLoadSaveIsByteIdenticalAndKeepsTheMemberOrder) {
  EngineHarness first;
  ASSERT_EQ(load_text(first, kFixture).back(), "ProjectLoaded");
  // The meta that the load reports is passed back to the save, so the saved file holds the loaded
  // file's extra members.
  const std::string meta = first.last("ProjectLoaded")->operator[]("meta_json").GetString();
  const std::string saved = save_text(first, meta);
  ASSERT_FALSE(saved.empty());
  // The saved file keeps the member order of the fixture file.
  EXPECT_EQ(member_names(saved),
            (Types{"title", "version", "layers", "animation", "canvas", "camera", "backgroundColor",
                   "activeLayerId", "animationAssist"}));

  EngineHarness second;
  load_text(second, saved);
  const std::string meta_again = second.last("ProjectLoaded")->operator[]("meta_json").GetString();
  EXPECT_EQ(save_text(second, meta_again), saved);
  // The second save matches the first byte for byte, and the two scenes compare equal.
  EXPECT_EQ(second.engine.scene().layers, first.engine.scene().layers);

  // Project JSON travels the same way.
  first.send(R"({"type":"SaveProject"})");
  first.event_types();
  const std::string project = (*first.last("ProjectSaved"))["project_json"].GetString();
  // Project JSON names its members differently (`animationParams`, `canvasSize`) and lists them in
  // alphabetical order, unlike the file form.
  EXPECT_EQ(member_names(project), (Types{"activeLayerId", "animationAssist", "animationParams",
                                          "backgroundColor", "camera", "canvasSize", "layers"}));
  EngineHarness third;
  third.send(R"({"type":"LoadProject","project_json":)" + json_string(project) + "}");
  third.send(R"({"type":"SaveProject"})");
  third.event_types();
  EXPECT_EQ((*third.last("ProjectSaved"))["project_json"].GetString(), project);
}

TEST(ProjectFileTest, LoadedFileSetsTheDocumentAndEmitsItsEventsInOrder) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"SetToolMode","mode":"fill"})");
  h.send(R"({"type":"SetBrushRender","config":{"blur":3}})");
  h.send(R"({"type":"AddLayer"})");
  h.event_types();
  put_text("tests/f.scrivfile", kFixture);
  testing::internal::CaptureStderr();
  // The view size and padding in the command are what the camera is fitted to. Tool mode and brush
  // were set beforehand to show that a load keeps them.
  h.send(R"({"type":"LoadProjectFromFile","path":"tests/f.scrivfile","view_width":432,)"
         R"("view_height":332,"padding":32})");
  testing::internal::GetCapturedStderr();
  memfs::take("tests/f.scrivfile");
  // A successful file load sends these five events in this order, with `ProjectLoaded` last.
  EXPECT_EQ(h.event_types(), (Types{"AnimationAssistLoaded", "SelectionChanged", "LayersChanged",
                                    "UndoRedoChanged", "ProjectLoaded"}));
  const auto& loaded = *h.last("ProjectLoaded");
  EXPECT_TRUE(loaded["ok"].GetBool());
  EXPECT_EQ(loaded["stroke_count"].GetUint(), 2u);
  EXPECT_EQ(loaded["image_count"].GetUint(), 2u);
  EXPECT_TRUE(loaded["error"].IsNull());
  // The meta holds the file members that are not part of the document itself, in alphabetical
  // order, and leaves out `layers` and `version`.
  EXPECT_EQ(member_names(loaded["meta_json"].GetString()),
            (Types{"activeLayerId", "animation", "animationAssist", "backgroundColor", "camera",
                   "canvas", "title"}));
  const auto& assist = *h.last("AnimationAssistLoaded");
  EXPECT_TRUE(assist["enabled"].GetBool());
  EXPECT_EQ(assist["onion_frames"].GetUint(), 3u);
  EXPECT_STREQ(assist["loop_mode"].GetString(), "pingPong");

  const Scene& scene = h.engine.scene();
  EXPECT_EQ(scene.canvas, (CanvasSize{800, 600}));
  EXPECT_EQ(renderer->canvas, (CanvasSize{800, 600}));
  EXPECT_EQ(scene.active_layer_id, "layer-0");  // the bottom layer, whatever the file says
  EXPECT_EQ(scene.camera, (Camera{-184, -134, 0.5f, 0}));  // fitted, the file's camera unused
  EXPECT_EQ(scene.background, *Color::from_hex("#FFEEDD80"));
  EXPECT_EQ(scene.animation.style, AnimationStyle::Drift);
  // The file's highest id is layer-4, so the next id minted is layer-5, as the `AddLayer` below
  // confirms.
  EXPECT_EQ(scene.layer_counter, 5u);
  // A load starts a fresh history, so there is nothing to undo.
  EXPECT_FALSE(scene.history.can_undo());
  EXPECT_EQ(h.engine.animation_mode().onion_after, 3);
  EXPECT_EQ(h.engine.tool_mode(), ToolMode::Fill);  // another canvas size keeps tool and brush
  EXPECT_EQ(h.engine.brush_render().blur, 3.0f);

  h.engine.render_frame(0.1f);
  // The first frame after the load reports `SceneReady` once, and only that.
  EXPECT_EQ(h.event_types(), (Types{"SceneReady"}));
  h.send(R"({"type":"AddLayer"})");
  h.engine.render_frame(0.2f);
  EXPECT_EQ(h.event_types(), (Types{"UndoRedoChanged", "LayersChanged"}));
  EXPECT_EQ(scene.active_layer_id, "layer-5");
}

TEST(ProjectFileTest, OlderFormsAndRepeatedIdsAreRepaired) {
  {
    EngineHarness h;
    // An old-form file has top-level strokes and no layers. Its strokes go into one layer named
    // layer-0, "Calque 1".
    load_text(h, R"({"strokes":[{"points":[{"x":1,"y":2,"pressure":0.5}],"color":"#102030",)"
                 R"("strokeWidth":3,"opacity":1,"brushId":"pen"}]})");
    ASSERT_EQ(h.engine.scene().layers.size(), 1u);
    EXPECT_EQ(h.engine.scene().layers[0].id, "layer-0");
    EXPECT_EQ(h.engine.scene().layers[0].name, "Calque 1");
    EXPECT_EQ(h.engine.scene().layers[0].strokes.size(), 1u);
  }
  {
    EngineHarness h;
    const std::string layer =
        R"({"id":"layer-3","name":"A","visible":true,"opacity":1,"strokes":[]})";
    // Two copies of layer-3 and a layer-3-2: the first copy keeps its id, and the second skips the
    // taken -2 suffix. The counter then mints from 4.
    load_text(h, R"({"layers":[)" + layer + "," + layer + "," +
                     R"({"id":"layer-3-2","name":"B","visible":true,"opacity":1,"strokes":[]}]})");
    const auto& layers = h.engine.scene().layers;
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[1].id, "layer-3-3");  // layer-3-2 is taken by the third layer
    h.send(R"({"type":"AddLayer"})");
    EXPECT_EQ(h.engine.scene().active_layer_id, "layer-4");
  }
  {
    // Many copies of one id cost one pass, not one search per copy.
    std::vector<Layer> layers(20000, make_default_layer("a", "A"));
    // The copies become a, a-2, a-3 and so on up to a-20000.
    make_layer_ids_unique(layers);
    EXPECT_EQ(layers[1].id, "a-2");
    EXPECT_EQ(layers.back().id, "a-20000");
  }
  {
    // The counter never shrinks: a document that minted layer-7 keeps minting from there.
    EngineHarness h;
    // The default document starts with layer-0, so seven adds mint layer-1 to layer-7 and leave
    // the counter at 8. Loading a file whose highest id is layer-2 does not lower it.
    for (int i = 0; i < 7; ++i) h.send(R"({"type":"AddLayer"})");
    load_text(h, R"({"layers":[{"id":"layer-2","name":"A","visible":true,"opacity":1,)"
                 R"("strokes":[]}],"canvas":{"width":1000,"height":1000}})");
    h.send(R"({"type":"AddLayer"})");
    EXPECT_EQ(h.engine.scene().active_layer_id, "layer-8");
  }
}

TEST(ProjectFileTest, NullNumbersAreRepairedAndLogged) {
  EngineHarness h;
  std::string log;
  load_text(
      h,
      R"({"layers":[{"id":"layer-0","name":"A","visible":true,"opacity":null,"animSpeed":null,)"
      R"("effect":{"kind":"bounce","enabled":true,"speed":null,"amount":7,"extra":0.2},)"
      R"("strokes":[{"points":[{"x":null,"y":2,"pressure":0.5},{"x":4,"y":5,"pressure":null,)"
      R"("tilt":null}],"color":"#102030","strokeWidth":null,"opacity":1,"brushId":"pen",)"
      R"("eraserHardness":null,"animation":{"amplitude":null,"speed":1,"frequency":1,)"
      R"("wavelength":1}},{"points":[{"x":1,"y":null,"pressure":0.5}],"color":"#102030",)"
      R"("strokeWidth":1,"opacity":1,"brushId":"pen"}]}]})",
      &log);
  // The ten repairs are: layer opacity and animSpeed, effect speed, both point x and pressure,
  // tilt, strokeWidth, eraserHardness, amplitude, and the second stroke's y. The first point and
  // the whole second stroke are dropped for their null coordinates.
  EXPECT_EQ(log,
            "[ENGINE] tests/load.scrivfile: repaired 10 non-finite value(s), dropped 1 empty "
            "stroke(s)\n");
  const Layer& layer = h.engine.scene().layers.at(0);
  EXPECT_EQ(layer.opacity, 1);
  EXPECT_EQ(layer.animSpeed, 1);
  // A null effect speed becomes 0.5. The finite amount 7 also comes back as 1.
  EXPECT_EQ(layer.effect, (LayerEffect{LayerEffectKind::Bounce, true, 0.5f, 1, 0.2f}));
  ASSERT_EQ(layer.strokes.size(), 1u);
  const StrokeData& stroke = layer.strokes[0];
  // The remaining point gets the defaults: a null pressure becomes 0.5 and a null tilt becomes 0.
  EXPECT_EQ(stroke.points, (std::vector<StrokePoint>{{4, 5, 0.5f, 0, 0}}));
  EXPECT_EQ(stroke.strokeWidth, 4);
  EXPECT_FALSE(stroke.eraserHardness);
  // The defaults are 4 for stroke width and 3 for amplitude, and the optional hardness is removed.
  EXPECT_EQ(stroke.animation->amplitude, 3);
}

// A brush number that is not finite (null in the file, or beyond float range) takes its default:
// optional numbers are removed, a dash or pressure curve holding one goes. The file loads, with
// the repair's log line, and saves back to a file that loads cleanly.
TEST(ProjectFileTest, NonFiniteBrushNumbersAreRepairedAndLogged) {
  EngineHarness h;
  std::string log;
  const Types events = load_text(
      h,
      R"({"layers":[{"id":"layer-0","name":"A","visible":true,"opacity":1,"strokes":[)"
      R"({"points":[{"x":1,"y":2,"pressure":0.5},{"x":40,"y":50,"pressure":0.5}],)"
      R"("color":"#102030","strokeWidth":3,"opacity":1,"brushId":"pen","renderOverrides":{)"
      R"("widthMultiplier":null,"blur":null,"discrete":{"deviation":null,"segLength":4},)"
      R"("dash":[2,null],"layers":[{"widthMultiplier":1e39,"opacityMultiplier":0.5}],)"
      R"("shapeMorph":{"frames":3,"amplitude":2,"period":-1e39,"internalFps":null},)"
      R"("pressureCurve":[[0,null],[1,1]],"pixelate":{"cellRatio":0.5,)"
      R"("dust":{"density":1,"core":null}},"taperEnd":1e40}}]}]})",
      &log);
  ASSERT_EQ(events.front(), "AnimationAssistLoaded") << log;
  // The ten repairs: widthMultiplier, blur, deviation, the dash, the sub-layer's widthMultiplier,
  // period, internalFps, the pressure curve, core and taperEnd. 1e39 and 1e40 are beyond float
  // range.
  EXPECT_EQ(log,
            "[ENGINE] tests/load.scrivfile: repaired 10 non-finite value(s), dropped 0 empty "
            "stroke(s)\n");
  const BrushRender& brush = *h.engine.scene().layers.at(0).strokes.at(0).renderOverrides;
  BrushRender expected;
  // Required numbers take 0 (deviation, the sub-layer's width, period, the dust core). Optional
  // ones (blur, taperEnd, internalFps) are removed, and the dash and pressure curve are dropped
  // whole.
  expected.discrete = DiscreteEffect{0, 4};
  expected.layers = std::vector<BrushRenderLayer>{{0, 0.5f, std::nullopt}};
  expected.shapeMorph = ShapeMorph{3, 2, 0, std::nullopt};
  expected.pixelate = Pixelate{0.5f, 0, 0, PixelDust{1, 0, 0, 0, 0}};
  EXPECT_EQ(brush, expected) << to_json(brush);

  const std::string saved = save_text(h, "{}");
  ASSERT_FALSE(saved.empty());
  EngineHarness again;
  log.clear();
  // The repaired document saves finite values, so the reload logs nothing and rebuilds the same
  // brush.
  EXPECT_EQ(load_text(again, saved, &log).back(), "ProjectLoaded");
  EXPECT_EQ(log, "");
  EXPECT_EQ(*again.engine.scene().layers.at(0).strokes.at(0).renderOverrides, expected);
}

// Each way a text reaches the document refuses a lone surrogate escape, of either kind; the
// events stay valid UTF-8 JSON and the document still saves to a file that loads.
TEST(ProjectFileTest, TextEntryPointsRefuseLoneSurrogates) {
  const auto rename = [](std::string_view escape) {
    return R"({"type":"RenameLayer","id":"layer-0","name":"a)" + std::string(escape) + R"("})";
  };
  const auto brush_id = [](std::string_view escape) {
    return R"({"type":"BeginStroke","x":5,"y":5,"pressure":0.5,"color":"#000000","width":4,)"
           R"("opacity":1,"is_eraser":false,"brush_id":")" +
           std::string(escape) + R"("})";
  };
  const auto meta_member = [](std::string_view escape) {
    return save_command("tests/save.scrivfile",
                        R"({"title":"x)" + std::string(escape) + R"(","ok":1})");
  };
  const auto load_project = [](std::string_view escape) {
    return R"({"type":"LoadProject","project_json":)" +
           json_string(R"({"layers":[{"id":"layer-0","name":")" + std::string(escape) +
                       R"(","visible":true,"opacity":1,"strokes":[]}]})") +
           "}";
  };
  const struct {
    const char* entry;
    std::function<std::string(std::string_view)> command;
  } entries[] = {{"layer rename", rename},
                 {"brush_id", brush_id},
                 {"meta_json member", meta_member},
                 {"LoadProject text", load_project}};
  for (const auto& entry : entries) {
    // Two low surrogate escapes and one high surrogate escape, each with nothing to pair with.
    for (const std::string_view escape : {"\\udc00", "\\udfff", "\\ud800"}) {
      SCOPED_TRACE(std::string(entry.entry) + " " + std::string(escape));
      EngineHarness h;
      // A finished stroke gives the document content, so the saves and checks below have something
      // to write.
      h.stroke(10, 10, 40, 40);
      testing::internal::CaptureStderr();
      h.engine.handle_command_json(entry.command(escape));
      // These finish the stroke that an accepted `BeginStroke` would open, so an accepted
      // `brush_id` would reach the stored stroke.
      h.engine.touch_move(60, 60, 0.5f, 0, 0);
      h.engine.touch_end();
      const std::string log = testing::internal::GetCapturedStderr();
      EXPECT_NE(log.find("surrogate pair in string is invalid"), std::string::npos) << log;
      // For the meta entry point, the refused save must write nothing.
      EXPECT_FALSE(memfs::take("tests/save.scrivfile"));
      const std::string drained = h.engine.drain_events();
      rapidjson::Document events;
      std::string error;
      EXPECT_TRUE(json::parse(drained, events, error)) << error;
      for (const Layer& layer : h.engine.scene().layers) {
        EXPECT_TRUE(json::is_valid_utf8(layer.name));
        for (const StrokeData& stroke : layer.strokes)
          EXPECT_TRUE(json::is_valid_utf8(stroke.brushId));
      }
      // `allow_empty` is set so that the save is written whatever the refused command left behind.
      const std::string saved = save_text(h, "{}", true);
      ASSERT_FALSE(saved.empty());
      EngineHarness again;
      EXPECT_EQ(load_text(again, saved).back(), "ProjectLoaded");
      EXPECT_TRUE((*again.last("ProjectLoaded"))["ok"].GetBool()) << saved;
    }
  }
}

// A crafted file can push the layer counter to its end; minting then stops (with an error)
// instead of wrapping round to ids that exist.
TEST(ProjectFileTest, AnExhaustedLayerCounterNeverMintsADuplicateId) {
  EngineHarness h;
  // The id layer-4294967293 moves the counter to 4294967294, so one more id can be minted before
  // the counter runs out.
  load_text(h, R"({"layers":[{"id":"layer-0","name":"A","visible":true,"opacity":1,"strokes":[]},)"
               R"({"id":"layer-4294967293","name":"B","visible":true,"opacity":1,"strokes":[]}]})");
  h.send(R"({"type":"AddLayer"})");
  EXPECT_EQ(h.engine.scene().active_layer_id, "layer-4294967294");
  h.event_types();
  for (const char* command :
       {R"({"type":"AddLayer"})", R"({"type":"DuplicateLayer","id":"layer-0"})",
        R"({"type":"AddLayer"})"}) {
    h.send(command);
    // Once the counter is used up, both adding and duplicating fail with the same error and no
    // other event.
    EXPECT_EQ(h.event_types(), (Types{"Error"})) << command;
    EXPECT_STREQ((*h.last("Error"))["message"].GetString(),
                 "no new layer id is left in this drawing");
  }
  std::set<std::string> ids;
  for (const Layer& layer : h.engine.scene().layers) EXPECT_TRUE(ids.insert(layer.id).second);
  EXPECT_EQ(ids.size(), 3u);
  // Only the one `AddLayer` that succeeded left an undo entry, because the load started a fresh
  // history.
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), 1u);
}

TEST(ProjectFileTest, SavingFollowsTheContentCheckAndTheMetadataRules) {
  struct Case {
    bool content, allow_empty;
    const char* meta;
    bool written;
    const char* error;  // nullptr: none
  };
  const Case cases[] = {
      {false, false, "[]", false, nullptr},  // skipped before the metadata is looked at
      {false, true, "{}", true, nullptr},
      {true, false, "[]", false, "meta_json must be a JSON object"},
      {true, false, "{", false, "invalid meta_json: "},
      {true, false, R"({"layers":1,"version":"x","zz":true,"aa":{"b":[1,2.5]}})", true, nullptr},
  };
  for (const Case& c : cases) {
    EngineHarness h(300, 200);
    // The harness stroke gives two points and colour #FF0000, as checked below.
    if (c.content) h.stroke(10, 10, 20, 20);
    h.event_types();
    testing::internal::CaptureStderr();
    h.send(save_command("tests/s.scrivfile", c.meta, c.allow_empty));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.event_types(), Types{"ProjectFileSaved"});
    const auto& saved = *h.last("ProjectFileSaved");
    EXPECT_EQ(saved["written"].GetBool(), c.written) << c.meta;
    const std::string text = take_text("tests/s.scrivfile");
    EXPECT_EQ(text.empty(), !c.written) << c.meta;
    EXPECT_TRUE(memfs::list("tests").empty());  // no temporary entry is left behind
    if (c.error) {
      ASSERT_TRUE(saved["error"].IsString()) << c.meta;
      EXPECT_TRUE(std::string(saved["error"].GetString()).starts_with(c.error)) << c.meta;
      EXPECT_TRUE(log.starts_with("[ENGINE][ERR] SaveProjectToFile tests/s.scrivfile: " +
                                  std::string(c.error)))
          << log;
    } else {
      EXPECT_TRUE(saved["error"].IsNull()) << c.meta;
    }
    EXPECT_EQ(saved["canvas_width"].GetUint(), 300u);
    EXPECT_EQ(saved["stroke_count"].GetUint(), c.content ? 1u : 0u);
    if (c.written && !c.content) {
      // An empty save still writes the default layer.
      EXPECT_NE(text.find(R"("layers":[{"id":"layer-0","name":"Calque 1",)"), std::string::npos);
    }
    if (c.written && c.content) {
      EXPECT_TRUE(text.starts_with(R"({"aa":{"b":[1,2.5]},"zz":true,"version":2,"layers":[)"))
          << text.substr(0, 80);
      EXPECT_STREQ(saved["first_color"].GetString(), "#FF0000");
      EXPECT_EQ(saved["layers"][0]["point_count"].GetUint(), 2u);
    }
  }
}

TEST(ProjectFileTest, ProjectGuardRefusesAnotherProjectAndLeavesTheTableAlone) {
  EngineHarness h;
  h.stroke(10, 10, 20, 20);
  // Binds the engine to project A, so a save naming project B is refused.
  h.send(R"({"type":"SetProjectId","id":"A"})");
  put_text("tests/g.scrivfile", "previous");
  testing::internal::CaptureStderr();
  h.send(save_command("tests/g.scrivfile", "{}", false, "B"));
  testing::internal::GetCapturedStderr();
  h.event_types();
  EXPECT_FALSE((*h.last("ProjectFileSaved"))["written"].GetBool());
  EXPECT_STREQ((*h.last("ProjectFileSaved"))["error"].GetString(),
               "engine belongs to project A; save for project B refused");
  // The earlier file keeps its content, and the refusal adds no other entry.
  EXPECT_EQ(memfs::list("tests"), std::vector<std::string>{"tests/g.scrivfile"});
  EXPECT_EQ(take_text("tests/g.scrivfile"), "previous");
}

TEST(ProjectFileTest, FailedFileLoadLeavesTheDocumentUntouched) {
  const struct {
    const char* text;  // nullptr: no file at all
    const char* error;
  } cases[] = {
      {nullptr, "read: memfs: tests/load.scrivfile not found"},
      {"{\"layers\":[", "parse: "},
      {"[1,2]", "parse: a project must be a JSON object"},
      {R"({"layers":[{"id":"x","name":"A","visible":true,"strokes":[]}]})",
       "parse: invalid value for field `layers`: element 0: missing field `opacity`"},
      {R"({"layers":[{"id":"x","name":"A","visible":true,"opacity":1,"strokes":[{"points":[],)"
       R"("color":"blue","strokeWidth":1,"opacity":1,"brushId":"p"}]}]})",
       "parse: invalid value for field `layers`: element 0: invalid value for field `strokes`: "
       "element 0: invalid value for field `color`: not a colour"},
  };
  for (const auto& c : cases) {
    EngineHarness h;
    h.stroke(10, 10, 20, 20);
    h.send(R"({"type":"SetProjectId","id":"A"})");
    h.event_types();
    // A copy of the scene taken before the load, to show that a failed load changes no layer.
    const Scene before = h.engine.scene();
    if (c.text) put_text("tests/load.scrivfile", c.text);
    testing::internal::CaptureStderr();
    h.send(load_command("tests/load.scrivfile"));
    const std::string log = testing::internal::GetCapturedStderr();
    memfs::take("tests/load.scrivfile");
    EXPECT_EQ(h.event_types(), Types{"ProjectLoaded"});
    const auto& loaded = *h.last("ProjectLoaded");
    EXPECT_FALSE(loaded["ok"].GetBool());
    // A failed load reports "{}" as its meta and keeps the undo history. It also leaves no
    // `SceneReady` pending, because no new document was applied.
    EXPECT_STREQ(loaded["meta_json"].GetString(), "{}");
    EXPECT_TRUE(std::string(loaded["error"].GetString()).starts_with(c.error))
        << loaded["error"].GetString();
    EXPECT_TRUE(log.starts_with("[ENGINE][ERR] LoadProjectFromFile tests/load.scrivfile: "));
    EXPECT_EQ(h.engine.scene().layers, before.layers);
    EXPECT_TRUE(h.engine.scene().history.can_undo());
    EXPECT_FALSE(h.engine.scene_ready_pending());
  }
}

TEST(ProjectFileTest, LoadProjectWithInvalidJsonAppliesAnEmptyProject) {
  EngineHarness h;
  h.stroke(10, 10, 20, 20);
  h.send(R"({"type":"SetAnimationMode","enabled":true,"fps":30})");
  h.event_types();
  testing::internal::CaptureStderr();
  h.send(R"({"type":"LoadProject","project_json":"{oops"})");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.starts_with("[ENGINE][ERR] LoadProject: invalid JSON: ")) << log;
  // Invalid project JSON applies an empty project: the same events as a file load, minus
  // `ProjectLoaded`.
  EXPECT_EQ(h.event_types(), (Types{"AnimationAssistLoaded", "SelectionChanged", "LayersChanged",
                                    "UndoRedoChanged"}));
  // The strokes stay, while history and animation mode are reset: mode off at 12 fps.
  EXPECT_EQ(h.engine.scene().layers[0].strokes.size(), 1u);  // layers stay
  EXPECT_FALSE(h.engine.scene().history.can_undo());
  EXPECT_FALSE(h.engine.animation_mode().enabled);
  EXPECT_EQ(h.engine.animation_mode().fps, 12);
}

// ---- robustness
// ----------------------------------------------------------------------------------

// Checks what every loaded document must satisfy.
void expect_valid_document(const Scene& scene, const std::string& context) {
  // The rules every loaded document keeps: at least one layer, unique ids, finite numbers, no
  // empty strokes, an active layer that exists, and a canvas width from 1 to `kMaxCanvasSide`.
  ASSERT_FALSE(scene.layers.empty()) << context;
  std::set<std::string> ids;
  for (const Layer& layer : scene.layers) {
    EXPECT_TRUE(ids.insert(layer.id).second) << context;
    EXPECT_TRUE(std::isfinite(layer.opacity) && std::isfinite(layer.animStrength) &&
                std::isfinite(layer.animSpeed))
        << context;
    for (const StrokeData& stroke : layer.strokes) {
      EXPECT_FALSE(stroke.points.empty()) << context;
      EXPECT_TRUE(std::isfinite(stroke.strokeWidth) && std::isfinite(stroke.opacity)) << context;
      for (const StrokePoint& p : stroke.points)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.pressure))
            << context;
    }
  }
  EXPECT_TRUE(scene.find_layer(scene.active_layer_id)) << context;
  EXPECT_GE(scene.canvas.width, 1u);
  EXPECT_LE(scene.canvas.width, kMaxCanvasSide);
}

std::vector<std::string> mutations_of(const std::string& base, uint32_t seed, size_t count) {
  // A fixed seed makes the mutated texts the same on every run.
  std::mt19937 random(seed);
  const auto pick = [&](size_t n) {
    // Picks uniformly from 0 to n − 1. Each mutation starts from the full fixture, so n is never
    // zero.
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  const char* const replacements[] = {"1e39", "-1e39",        "1e400",   "-5", "4294967296",
                                      "null", "\"x\"",        "[]",      "{}", "true",
                                      "0",    "\"\xff\xfe\"", "\"\xc3\""};
  std::vector<std::string> texts;
  for (size_t i = 0; i < count; ++i) {
    std::string text = base;
    switch (i % 4) {
      case 0:  // truncated
        text.resize(pick(text.size()));
        break;
      case 1:  // a byte changed, possibly into invalid UTF-8
        text[pick(text.size())] = char(pick(256));
        break;
      case 2: {  // a value replaced by another of any type or a huge number
        size_t at = pick(text.size());
        while (at < text.size() && text[at] != ':') ++at;
        if (at == text.size()) break;
        size_t end = at + 1;
        while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']') ++end;
        text.replace(at + 1, end - at - 1, replacements[pick(std::size(replacements))]);
        break;
      }
      case 3: {  // a layer or stroke repeated, or its ids made to collide
        // Renaming the first layer-4 to layer-0 makes two layer ids collide. A random byte is then
        // changed as well.
        const size_t at = text.find("layer-4");
        if (at != std::string::npos) text.replace(at, 7, "layer-0");
        text[pick(text.size())] = char(pick(256));
        break;
      }
    }
    texts.push_back(std::move(text));
  }
  // The last texts nest 200000 levels deep (bare, inside meta, inside a layer member), then a lone
  // surrogate written as raw bytes.
  const std::string deep(200000, '[');
  texts.push_back(deep);
  texts.push_back(R"({"title":)" + deep + "1" + std::string(200000, ']') + "}");
  texts.push_back(R"({"layers":[{"id":"a","name":"b","visible":true,"opacity":1,"strokes":[],)"
                  R"("junk":)" +
                  deep + std::string(200000, ']') + "}]}");
  texts.push_back(R"({"title":")" + std::string("\xed\xa0\x80") + R"("})");  // a lone surrogate
  return texts;
}

TEST(ProjectFileRobustnessTest, MutatedFilesNeverCrashOrPartlyApply) {
  size_t loaded = 0, refused = 0;
  EngineHarness h;
  load_text(h, kFixture);
  for (const std::string& text : mutations_of(kFixture, 7, 600)) {
    const std::string context = text.substr(0, 60);
    // A save taken before each load records the document, so a refused load can be shown to change
    // nothing.
    const std::string before = save_text(h, "{}", true);
    const Types events = load_text(h, text);
    ASSERT_FALSE(events.empty()) << context;
    ASSERT_EQ(events.back(), "ProjectLoaded") << context;
    if ((*h.last("ProjectLoaded"))["ok"].GetBool()) {
      ++loaded;
      expect_valid_document(h.engine.scene(), context);
      // Whatever loaded saves and loads again.
      const std::string saved =
          save_text(h, (*h.last("ProjectLoaded"))["meta_json"].GetString(), true);
      ASSERT_FALSE(saved.empty()) << context;
      EngineHarness again;
      load_text(again, saved);
      EXPECT_TRUE((*again.last("ProjectLoaded"))["ok"].GetBool()) << context;
    } else {
      ++refused;
      EXPECT_EQ(events, Types{"ProjectLoaded"}) << context;
      // A refused load sends only `ProjectLoaded` and leaves the saved text byte for byte the
      // same.
      EXPECT_EQ(save_text(h, "{}", true), before) << context;  // nothing of it was applied
    }
    // The same text as project JSON: a text that does not read applies an empty project.
    testing::internal::CaptureStderr();
    h.engine.handle_command_json(R"({"type":"LoadProject","project_json":)" + json_string(text) +
                                 "}");
    testing::internal::GetCapturedStderr();
    // Whether or not the text parses, `LoadProject` must leave a valid document.
    expect_valid_document(h.engine.scene(), context);
    h.event_types();
    // Reloading the fixture makes each mutation start from the same document.
    load_text(h, kFixture);
  }
  // The mutations reach both outcomes often enough to mean something.
  EXPECT_GT(loaded, 50u);
  EXPECT_GT(refused, 50u);
}

TEST(ProjectFileRobustnessTest, DeeplyNestedMetadataIsRefusedOnSave) {
  EngineHarness h;
  h.stroke(1, 1, 2, 2);
  const std::string meta = R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  testing::internal::CaptureStderr();
  h.send(save_command("tests/deep.scrivfile", meta));
  testing::internal::GetCapturedStderr();
  h.event_types();
  // The save names the member that nests too deep and the 128-level limit, and writes no file.
  EXPECT_STREQ((*h.last("ProjectFileSaved"))["error"].GetString(),
               "invalid meta_json: member `a` nests deeper than 128 levels");
  EXPECT_TRUE(memfs::list("tests").empty());
}

}  // namespace
}  // namespace scrivel
