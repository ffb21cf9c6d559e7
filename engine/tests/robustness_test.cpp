// Random and mutated command texts against one engine: nothing may crash or abort, and the
// document's invariants hold after every step.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <set>
#include <string>
#include <vector>

#include "data/base64.h"
#include "data/json.h"
#include "data/memfs.h"
#include "data/project_file.h"
#include "data/random.h"
#include "engine/engine.h"
#include "engine_harness.h"
#include "image/image.h"
#include "image/png_encode.h"

namespace scrivel {
namespace {

// Well-formed commands spread over most command types, which the fuzzer picks at random and
// mutates. The trailing entries use 1e39, which exceeds float's largest value of about 3.4e38.
// They also use a layer id near the 32-bit limit and nested project JSON, which must all be
// handled without crashing.
const std::vector<std::string> kSeedCommands = {
    R"({"type":"BeginStroke","x":10,"y":10,"pressure":0.5,"color":"#112233","width":5,"opacity":0.8,"brush_id":"pen","is_eraser":false})",
    R"({"type":"AddPoint","x":30,"y":40,"pressure":0.7})",
    R"({"type":"EndStroke"})",
    R"({"type":"CancelStroke"})",
    R"({"type":"SetCamera","translate_x":3,"translate_y":4,"scale":1.5,"rotation":0.3})",
    R"({"type":"SetBrushRender","config":{"blur":2,"discrete":{"deviation":1,"segLength":4}}})",
    R"({"type":"SetAnimationParams","amplitude":3,"speed":2,"frequency":0.3,"wavelength":1,"style":"boil"})",
    R"({"type":"SetAnimationsPaused","paused":true})",
    R"({"type":"Undo"})",
    R"({"type":"Redo"})",
    R"({"type":"Clear"})",
    R"({"type":"ResetScene","canvas_width":640,"canvas_height":480})",
    R"({"type":"SetBackgroundColor","color":"#FF00FF80","record":true})",
    R"({"type":"Resize","width":800,"height":600,"view_width":400,"view_height":300})",
    R"({"type":"SetCanvasSize","width":500,"height":500})",
    R"({"type":"SetLayerAnimation","id":"layer-0","strength":1.5,"speed":2})",
    R"({"type":"SetPerfFlags","disable_blur_passes":false,"group_blur_passes":true,"stats":true})",
    R"({"type":"SetWiggleMode","poses":6,"cadence":8})",
    R"({"type":"SetWiggleMode","poses":12,"cadence":8,"force":true})",
    R"({"type":"StressGen","strokes":5,"points_per_stroke":4,"layers":2,"amplitude":2})",
    R"({"type":"AddLayer"})",
    R"({"type":"DeleteLayer","id":"layer-1"})",
    R"({"type":"SetActiveLayer","id":"layer-2"})",
    R"({"type":"SetLayerVisibility","id":"layer-0","visible":false})",
    R"({"type":"SetLayerOpacity","id":"layer-1","opacity":0.4})",
    R"({"type":"SetLayerBudget","bytes":200000000})",
    R"({"type":"SetLayerBlendMode","id":"layer-0","mode":"overlay"})",
    R"({"type":"RenameLayer","id":"layer-0","name":"Ciel"})",
    R"({"type":"SetLayerLocked","id":"layer-0","locked":true})",
    R"({"type":"SetEraserHardness","hardness":0.3})",
    R"({"type":"SetMemoryClass","low_memory":true})",
    R"({"type":"SetPressureSensitivity","sensitivity":0.9})",
    R"({"type":"SetAnimationMode","enabled":true,"playing":true,"fps":24,"loop_mode":"pingPong"})",
    R"({"type":"SetProjectId","id":"p1"})",
    R"({"type":"ReorderLayer","from":0,"to":1})",
    R"({"type":"DuplicateLayer","id":"layer-0"})",
    R"({"type":"MergeLayerDown","id":"layer-1"})",
    R"({"type":"SetDrawGuide","mode":"grid","spacing":32})",
    R"({"type":"SetFramePacing","on_demand":true,"animation_fps":30})",
    R"({"type":"SetSymmetry","mode":"vertical","branches":6})",
    R"({"type":"SetToolMode","mode":"fill"})",
    R"({"type":"SetToolMode","mode":"draw"})",
    R"({"type":"ColorDrop","x":20,"y":30,"color":"#00FF00","tolerance":40})",
    R"({"type":"TransformSelectionBy","scale_factor":1.1,"rotation_delta":0.2})",
    // Brush settings with numbers beyond float range, and texts with escaped surrogates.
    (R"({"type":"SetBrushRender","config":{"widthMultiplier":1e39,"dash":[2,-1e39],)"
     R"("discrete":{"deviation":1e39,"segLength":4},"pressureCurve":[[0,1e39],[1,1]]}})"),
    (R"({"type":"SetBrushRender","config":{"layers":[{"widthMultiplier":2,"opacityMultiplier":)"
     R"(0.5,"blur":3}],"shapeMorph":{"frames":3,"amplitude":2,"period":1},"taperEnd":0.4}})"),
    (R"({"type":"LoadProject","project_json":"{\"layers\":[{\"id\":\"layer-0\",\"name\":)"
     R"(\"\\ud83d\\ude00\",\"visible\":true,\"opacity\":1,\"strokes\":[{\"points\":[{\"x\":)"
     R"(1,\"y\":2,\"pressure\":0.5}],\"color\":\"#102030\",\"strokeWidth\":3,\"opacity\":1,)"
     R"(\"brushId\":\"pen\",\"renderOverrides\":{\"widthMultiplier\":null,\"discrete\":)"
     R"({\"deviation\":null,\"segLength\":1e39}}}]},{\"id\":\"layer-4294967294\",\"name\":)"
     R"(\"B\",\"visible\":true,\"opacity\":1,\"strokes\":[]}]}"})"),
    R"({"type":"RenameLayer","id":"layer-0","name":"\udc00\ud83d\ude00"})",
    (R"({"type":"BeginStroke","x":10,"y":10,"pressure":0.5,"color":"#112233","width":5,)"
     R"("opacity":0.8,"brush_id":"p\ud800","is_eraser":false})"),
    (R"({"type":"SaveProjectToFile","path":"fuzz/meta.scrivfile","meta_json":"{\"t\":)"
     R"(\"\\udfff\"}","project_id":"p1","allow_empty":true})"),
};

// The lasso, the clipboard and image placement; "PICTURE" stands for a small PNG's base64.
const std::vector<std::string> kSelectionCommands = {
    R"({"type":"SetToolMode","mode":"lasso"})",
    R"({"type":"SetToolMode","mode":"lasso"})",
    R"({"type":"SetSelectionTool","tool":"transform"})",
    R"({"type":"SetSelectionTool","tool":"distort"})",
    R"({"type":"SetSelectionTool","tool":"move"})",
    R"({"type":"DeleteSelection"})",
    R"({"type":"CopySelection"})",
    R"({"type":"CutSelection"})",
    R"({"type":"PasteClipboard"})",
    R"({"type":"FlipSelection"})",
    R"({"type":"TransformSelection","scale":0.5})",
    R"({"type":"ClearSelection"})",
    R"({"type":"ImportImage","id":"pic","base64":"PICTURE","uri":"a.png","x":20,"y":30,"width":80,"height":40})",
    R"({"type":"TransformImportedImage","scale":3,"rotation":1})",
    R"({"type":"TransformImportedImageBy","scale_factor":0.5,"rotation_delta":0.2,"dx":4,"dy":-3})",
    R"({"type":"CommitImportedImage"})",
    R"({"type":"CancelImportedImage"})",
};

// The selection commands are appended after kSeedCommands. The placeholder is filled with a real
// base64 PNG of a 5 by 3 image whose bytes are i·37, wrapping at 256.
std::vector<std::string> seed_commands() {
  std::vector<std::string> seeds = kSeedCommands;
  RgbaImage picture{5, 3, std::vector<uint8_t>(5 * 3 * 4)};
  for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = uint8_t(i * 37);
  const std::string data = base64::encode(png::encode(picture));
  for (std::string command : kSelectionCommands) {
    // Only the first PICTURE, seven characters, is replaced; each selection command holds at most
    // one.
    if (const size_t at = command.find("PICTURE"); at != std::string::npos)
      command.replace(at, 7, data);
    seeds.push_back(std::move(command));
  }
  return seeds;
}

// Replacement tokens that probe types, ranges and non-finite numbers.
const std::vector<std::string> kTokens = {"1e39",        "-1e39",       "-1",
                                          "0",           "4294967296",  "1.5",
                                          "null",        "true",        "\"\"",
                                          "{}",          "[]",          "\"layer-0\"",
                                          "1e-45",       "1e308",       "18446744073709551616",
                                          "-1e300",      "\"\\u0000\"", "\"\xC3\x28\"",
                                          "\"\\udc00\"", "\"\\ud800\"", "\"\\ud83d\\ude00\""};

// Applies 1 to 3 random edits: erasing, inserting a byte, truncating, swapping a value for a
// probing token, duplicating a slice, or overwriting one character. The results range from
// near-valid to broken JSON.
std::string mutate(std::string text, Mulberry32& random) {
  const auto pick = [&](size_t n) {
    // pick scales next() by n. The modulo keeps a product that rounds up to n inside range, and
    // max(n, 1) avoids a modulo by zero.
    return size_t(random.next() * float(n)) % std::max<size_t>(n, 1);
  };
  const int edits = 1 + int(pick(3));
  // Editing stops early once the text has been emptied, since pick(0) would give no valid
  // position.
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = pick(text.size());
    switch (pick(6)) {
      case 0:
        // Removes 1 to 4 characters; erase clamps the count at the end of the text.
        text.erase(at, 1 + pick(4));
        break;
      case 1:
        // Any byte value, NUL and invalid UTF-8 among them.
        text.insert(at, 1, char(pick(256)));
        break;
      case 2:
        text.resize(at);
        break;
      case 3: {
        // Replace the value after a colon with a probing token.
        const size_t colon = text.find(':', at);
        if (colon == std::string::npos) break;
        const size_t end = text.find_first_of(",}", colon);
        text.replace(colon + 1, (end == std::string::npos ? text.size() : end) - colon - 1,
                     kTokens[pick(kTokens.size())]);
        break;
      }
      case 4:
        // Copies up to 19 characters from a random offset (substr clamps at the end) and inserts
        // them at the position chosen.
        text.insert(at, text.substr(pick(text.size()), pick(20)));
        break;
      default:
        // Overwrites one character with a 7-bit value; at is always below the length, because pick
        // returns less than n.
        text[at] = char(pick(128));
        break;
    }
  }
  return text;
}

// ASSERT only leaves this helper, so the caller must check HasFatalFailure. Afterwards the scene
// must have at least one layer, an active layer that exists, distinct ids, canvas sides within 1
// to kMaxCanvasSide, and an undo stack no longer than kMaxEntries.
void expect_invariants(const Engine& engine, const std::string& last_input) {
  const Scene& scene = engine.scene();
  ASSERT_FALSE(scene.layers.empty()) << last_input;
  ASSERT_TRUE(scene.find_layer(scene.active_layer_id)) << last_input;
  std::set<std::string> ids;
  // insert reports false as its second member for an id already seen.
  for (const Layer& layer : scene.layers) ASSERT_TRUE(ids.insert(layer.id).second) << last_input;
  ASSERT_GE(scene.canvas.width, 1u);
  ASSERT_LE(scene.canvas.width, kMaxCanvasSide);
  ASSERT_GE(scene.canvas.height, 1u);
  ASSERT_LE(scene.canvas.height, kMaxCanvasSide);
  ASSERT_LE(scene.history.undo_entries.size(), UndoStack::kMaxEntries);
  // A selection always belongs to a layer of the document.
  if (selection::has_selection(engine.selection_tools())) {
    ASSERT_TRUE(scene.find_layer(engine.selection_tools().state->layer_id)) << last_input;
  }
}

// Events must read back as strict JSON: valid UTF-8 included.
void expect_events_read_back(Engine& engine, const std::string& last_input) {
  rapidjson::Document events;
  std::string error;
  // The drained text must parse and be a JSON array; the error text names the input that came
  // last.
  ASSERT_TRUE(json::parse(engine.drain_events(), events, error))
      << error << " after " << last_input;
  ASSERT_TRUE(events.IsArray());
}

// Whatever the document holds, what a save writes loads again: as a file and as project JSON.
void expect_save_loads(Engine& engine, const std::string& last_input) {
  constexpr std::string_view kPath = "fuzz/round-trip.scrivfile";
  // The project id falls back to "fuzz" when the engine has none.
  const ev::ProjectFileSaved saved = engine.save_project_file(cmd::SaveProjectToFile{
      std::string(kPath), R"({"app":"fuzz"})", true, engine.project_id().value_or("fuzz")});
  ASSERT_TRUE(saved.written) << saved.error.value_or("") << " after " << last_input;
  ProjectContent from_file;
  const auto error = read_project_file(kPath, from_file);
  // The file that was just written must read back without an error.
  ASSERT_FALSE(error) << *error << " after " << last_input;
  memfs::take(kPath);
  ProjectContent from_json;
  std::string json_error;
  // The scene is also serialised with project_json and parsed again, covering the JSON form
  // separately from the file form.
  ASSERT_TRUE(parse_project_json(project_json(engine.scene(), {}), from_json, json_error))
      << json_error << " after " << last_input;
}

// The fixed seed 2024 makes all 12,000 steps repeat exactly. About 30% of steps send a seed
// command verbatim and the rest a mutated one, with touches, read-back arrivals and frames mixed
// in at fixed intervals. Invariants are checked after every step.
TEST(RobustnessTest, RandomAndMutatedCommandsKeepTheDocumentSound) {
  testing_support::EngineHarness h(300, 200);
  testing_support::FakeRenderer* renderer = h.attach_renderer();
  size_t reads_arrived = 0;
  Mulberry32 random(2024);
  // Unlike mutate's pick, this one has no zero guard, and every n passed to it here is positive.
  const auto pick = [&](size_t n) { return size_t(random.next() * float(n)) % n; };
  const std::vector<std::string> seeds = seed_commands();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 12000; ++i) {
    const std::string& seed = seeds[pick(seeds.size())];
    // This draw comes from the same generator before mutate's draws, so the order of calls fixes
    // the whole sequence.
    const std::string text = random.next() < 0.3f ? seed : mutate(seed, random);
    h.engine.handle_command_json(text);
    if (i % 7 == 0)
      h.engine.touch_move(random.next() * 400 - 50, random.next() * 300 - 50, random.next(), 0, 0);
    if (i % 11 == 0) h.engine.touch_end();
    // Read-backs (fills among them) arrive, each once, as one random colour.
    if (i % 13 == 0) {
      // reads_arrived counts the reads already answered, so each pending read arrives once even as
      // new ones are appended.
      for (; reads_arrived < renderer->reads.size(); ++reads_arrived)
        renderer->reads[reads_arrived]->arrive(
            {uint8_t(pick(256)), uint8_t(pick(256)), uint8_t(pick(256)), uint8_t(pick(256))});
    }
    if (i % 5 == 0) h.engine.render_frame(float(i) / 60.0f);
    expect_invariants(h.engine, text);
    // Stops the loop at the first fatal failure in a helper, so that one broken invariant does not
    // flood the log.
    if (::testing::Test::HasFatalFailure()) break;
    // Brush settings and texts are saved and loaded right after they arrive.
    if (text.find("SetBrushRender") != std::string::npos || text.find("\\u") != std::string::npos ||
        i % 40 == 0) {
      // Ends any stroke in progress before saving.
      h.engine.touch_end();
      expect_save_loads(h.engine, text);
      if (::testing::Test::HasFatalFailure()) break;
    }
    if (i % 50 == 0) {
      expect_events_read_back(h.engine, text);
      if (::testing::Test::HasFatalFailure()) break;
    }
  }
  testing::internal::GetCapturedStderr();
}

// Up to 63 random bytes per command, zero length included. Every one must be rejected with an
// error.
TEST(RobustnessTest, RandomBytesAreRejectedCleanly) {
  Engine engine(100, 100);
  Mulberry32 random(7);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4000; ++i) {
    std::string text(size_t(random.next() * 64), '\0');
    for (char& c : text) c = char(random.next() * 256);
    const auto error = engine.handle_command_json(text);
    ASSERT_TRUE(error.has_value());
  }
  testing::internal::GetCapturedStderr();
  // No rejected input may queue an event.
  EXPECT_EQ(engine.drain_events(), "[]");
}

}  // namespace
}  // namespace scrivel
