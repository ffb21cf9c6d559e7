/*
 * Checks the JSON command parser and the event writer. parse_command turns one text message into
 * an EngineCommand variant, or fills an error string, while event_to_json and events_to_json turn
 * EngineEvent values back into compact text. The tests pin the parser's strictness case by case,
 * the defaults it fills in for absent fields, that the variant's alternatives line up in order
 * with the command names, and the exact field order of written events.
 */
#include "data/commands.h"
#include "data/events.h"

#include <gtest/gtest.h>

#include <cmath>

namespace scrivel {
namespace {

// Discards the error text; the callers here only care whether a command came back.
std::optional<EngineCommand> parse(std::string_view text) {
  std::string error;
  return parse_command(text, error);
}

// Extra unknown keys such as "foo" are ignored. The message must still be a JSON object whose
// "type" string names a known command with exact capitalisation, so an array, a non-string type, a
// truncated object or empty text all fail.
TEST(CommandParseTest, StrictnessTable) {
  // Values are not coerced between JSON types: a missing brush_id, a number sent as a string and 0
  // sent for a boolean each fail. Canvas sides of −1, 1.5 and 4294967296 (2^32) are each refused.
  // onion_prev accepts 255 but not 256, and the byte budget accepts the largest 64-bit unsigned
  // value.
  const struct {
    const char* text;
    // Enumerated strings must match exactly: blend mode "colorBurn" passes and "ColorBurn" fails,
    // and an unknown animation style or effect kind fails. A null effect is accepted, a brush
    // config must be an object, a "discrete" entry holding only "deviation" fails, and a layer
    // name whose bytes are not valid UTF-8 is refused.
    bool accepted;
  } cases[] = {
      {R"({"type":"Undo","foo":1})", true},
      {R"({"type":"undo"})", false},
      {R"({"type":"Nope"})", false},
      {R"({"type":5})", false},
      {R"({"kind":"Undo"})", false},
      {R"(["Undo"])", false},
      {R"({"type":"Undo")", false},
      {"", false},
      {R"({"type":"BeginStroke","x":1,"y":2,"pressure":0.5,"color":"#000000","width":4,"opacity":1,"brush_id":"pen","is_eraser":false})",
       true},
      {R"({"type":"BeginStroke","x":1,"y":2,"pressure":0.5,"color":"#000000","width":4,"opacity":1,"is_eraser":false})",
       false},
      {R"({"type":"BeginStroke","x":"1","y":2,"pressure":0.5,"color":"#000000","width":4,"opacity":1,"brush_id":"pen","is_eraser":false})",
       false},
      {R"({"type":"BeginStroke","x":1,"y":2,"pressure":0.5,"color":"#000000","width":4,"opacity":1,"brush_id":"pen","is_eraser":0})",
       false},
      {R"({"type":"ResetScene","canvas_width":-1,"canvas_height":10})", false},
      {R"({"type":"ResetScene","canvas_width":1.5,"canvas_height":10})", false},
      {R"({"type":"ResetScene","canvas_width":4294967296,"canvas_height":10})", false},
      {R"({"type":"SetAnimationMode","enabled":true,"onion_prev":256})", false},
      {R"({"type":"SetAnimationMode","enabled":true,"onion_prev":255})", true},
      {R"({"type":"SetLayerBudget","bytes":18446744073709551615})", true},
      {R"({"type":"SetLayerBlendMode","id":"a","mode":"colorBurn"})", true},
      {R"({"type":"SetLayerBlendMode","id":"a","mode":"ColorBurn"})", false},
      {R"({"type":"SetAnimationParams","amplitude":1,"speed":1,"frequency":1,"wavelength":1,"style":"wobble"})",
       false},
      {R"({"type":"SetLayerEffect","id":"a","effect":{"kind":"bounce","enabled":true,"speed":1,"amount":1}})",
       false},
      {R"({"type":"SetLayerEffect","id":"a","effect":null})", true},
      {R"({"type":"SetBrushRender","config":[]})", false},
      {R"({"type":"SetBrushRender","config":{"blur":2}})", true},
      {R"({"type":"SetBrushRender","config":{"discrete":{"deviation":1}}})", false},
      {"{\"type\":\"RenameLayer\",\"id\":\"a\",\"name\":\"\xC3\x28\"}", false},
  };
  // The message text is streamed into the failure output so a failing row can be found in the
  // table.
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).has_value(), c.accepted) << c.text;
}

// Absent optional fields must take fixed defaults, not zero or empty values.
TEST(CommandParseTest, DefaultsAndAbsentAwareFields) {
  auto begin = parse(
      R"({"type":"BeginStroke","x":1,"y":2,"pressure":0.5,"color":"#000000","width":4,"opacity":1,"brush_id":"pen","is_eraser":false})");
  ASSERT_TRUE(begin);
  // std::get throws if the parser returned a different alternative, so this line also checks the
  // command kind.
  const auto& b = std::get<cmd::BeginStroke>(*begin);
  // Neither tilt nor azimuth is in the text, so both fall back to zero.
  EXPECT_EQ(b.tilt, 0.0f);
  EXPECT_EQ(b.azimuth, 0.0f);

  // Only "enabled" is given; every other field takes its default.
  auto mode = parse(R"({"type":"SetAnimationMode","enabled":true})");
  ASSERT_TRUE(mode);
  const auto& m = std::get<cmd::SetAnimationMode>(*mode);
  EXPECT_FALSE(m.playing);
  EXPECT_EQ(m.fps, 12.0f);
  EXPECT_EQ(m.onion_prev, 1);
  EXPECT_EQ(m.onion_next, 1);
  EXPECT_EQ(m.onion_opacity, 0.45f);
  EXPECT_TRUE(m.color_tint);
  EXPECT_EQ(m.loop_mode, "loop");

  auto flags = parse(R"({"type":"SetPerfFlags"})");
  ASSERT_TRUE(flags);
  // For SetPerfFlags, stats stays an empty optional when absent, which keeps "not sent" apart from
  // any value that was sent.
  EXPECT_FALSE(std::get<cmd::SetPerfFlags>(*flags).stats.has_value());

  auto preview = parse(
      R"({"type":"RenderBrushPreview","id":"p","width":10,"height":10,"stroke_width":3,"color":"#fff000","config":{}})");
  ASSERT_TRUE(preview);
  const auto& p = std::get<cmd::RenderBrushPreview>(*preview);
  // An omitted animation equals a value-initialised AnimationParams, and the frame count and rate
  // default to 12 frames at 5 per second.
  EXPECT_EQ(p.animation, AnimationParams{});
  EXPECT_EQ(p.frames, 12u);
  EXPECT_EQ(p.fps, 5.0f);
}

TEST(CommandParseTest, EveryCommandNameIsInTheTableInOrder) {
  const char* names[] = {"BeginStroke",
                         "AddPoint",
                         "EndStroke",
                         "CancelStroke",
                         "SetCamera",
                         "SetBrushRender",
                         "SetAnimationParams",
                         "SetAnimationsPaused",
                         "Undo",
                         "Redo",
                         "Clear",
                         "ResetScene",
                         "SetBackgroundColor",
                         "Resize",
                         "SetCanvasSize",
                         "SetLayerAnimation",
                         "AutoFitCamera",
                         "SetPerfFlags",
                         "SetWiggleMode",
                         "StressGen",
                         "AddLayer",
                         "DeleteLayer",
                         "SetActiveLayer",
                         "SetLayerVisibility",
                         "SetLayerOpacity",
                         "SetLayerBudget",
                         "SetLayerEffect",
                         "SetLayerBlendMode",
                         "RenameLayer",
                         "SetLayerLocked",
                         "SetEraserHardness",
                         "SetMemoryClass",
                         "SetPressureSensitivity",
                         "SetAnimationMode",
                         "SaveProject",
                         "LoadProject",
                         "SetProjectId",
                         "SaveProjectToFile",
                         "LoadProjectFromFile",
                         "ReorderLayer",
                         "DuplicateLayer",
                         "MergeLayerDown",
                         "ExportImage",
                         "ImportImage",
                         "TransformImportedImage",
                         "TransformImportedImageBy",
                         "CommitImportedImage",
                         "CancelImportedImage",
                         "BeginGifExport",
                         "BeginApngExport",
                         "CancelGifExport",
                         "BeginStickerExport",
                         "BeginFrameSequenceExport",
                         "ColorDrop",
                         "RenderProjectThumbnail",
                         "RenderLayerThumbnail",
                         "RenderBrushPreview",
                         "RenderSharePreview",
                         "SetDrawGuide",
                         "SetFramePacing",
                         "SetSymmetry",
                         "SetToolMode",
                         "DeleteSelection",
                         "CopySelection",
                         "CutSelection",
                         "PasteClipboard",
                         "FlipSelection",
                         "TransformSelection",
                         "TransformSelectionBy",
                         "ClearSelection",
                         "SetSelectionTool"};
  // kCommandCount must equal the length of this list, so a command added without being listed here
  // fails at this assertion first.
  ASSERT_EQ(std::size(names), kCommandCount);
  for (size_t i = 0; i < kCommandCount; ++i) {
    std::string error;
    // A bare command either parses (no required fields) or names its first missing field.
    auto command = parse_command(std::string(R"({"type":")") + names[i] + "\"}", error);
    if (command) {
      // The parsed alternative's index must equal the name's position, and command_name must map
      // that alternative back to the same text.
      EXPECT_EQ(command->index(), i);
      EXPECT_EQ(command_name(*command), names[i]);
    } else {
      // A command with required fields must fail with an error beginning "missing field" rather
      // than an unknown-type error, which shows the name itself was recognised.
      EXPECT_TRUE(error.starts_with("missing field")) << names[i] << ": " << error;
    }
  }
}

// Each event is written as compact JSON with no spaces, "type" first and then its fields in a
// fixed order.
TEST(EventTextTest, CompactFieldsInOrder) {
  const struct {
    EngineEvent event;
    const char* text;
  } cases[] = {
      {ev::UndoRedoChanged{true, false},
       R"({"type":"UndoRedoChanged","can_undo":true,"can_redo":false})"},
      {ev::StrokeRejected{"hiddenLayer", "layer-0"},
       R"({"type":"StrokeRejected","reason":"hiddenLayer","layerId":"layer-0"})"},
      {ev::AnimationPlaybackStopped{}, R"({"type":"AnimationPlaybackStopped"})"},
      {ev::ColorPicked{"#FF0000", true, 0.1f, NAN},
       R"({"type":"ColorPicked","color":"#FF0000","preview":true,"x":0.1,"y":null})"},
      {ev::ProjectLoaded{"p\"q", false, "{}", 0, 0, "read: x"},
       R"({"type":"ProjectLoaded","path":"p\"q","ok":false,"meta_json":"{}","stroke_count":0,"image_count":0,"error":"read: x"})"},
      {ev::ProjectFileSaved{
           "f", true, 1, 0, 10, 20, std::nullopt, {{"layer-0", 1, 0, 2}}, std::nullopt},
       R"({"type":"ProjectFileSaved","path":"f","written":true,"stroke_count":1,"image_count":0,"canvas_width":10,"canvas_height":20,"first_color":null,"layers":[{"id":"layer-0","stroke_count":1,"image_count":0,"point_count":2}],"error":null})"},
      {ev::BrushPreviewRendered{"b", {"AA", "BB"}},
       R"({"type":"BrushPreviewRendered","id":"b","frames":["AA","BB"]})"},
      {ev::AnimationAssistLoaded{},
       R"({"type":"AnimationAssistLoaded","enabled":false,"fps":12,"onion_frames":1,"onion_opacity":0.45,"color_tint":true,"loop_mode":"loop"})"},
  };
  // NaN is written as null, the float 0.1f prints as 0.1 rather than a longer expansion, an
  // embedded quote is escaped, and empty optionals become null. AnimationAssistLoaded writes its
  // default values in full.
  for (const auto& c : cases) EXPECT_EQ(event_to_json(c.event), c.text);
  // events_to_json wraps the written events in a JSON array, so no events gives "[]".
  EXPECT_EQ(events_to_json({}), "[]");
  EXPECT_EQ(events_to_json({ev::SceneReady{}, ev::SelectionMoved{}}),
            R"([{"type":"SceneReady"},{"type":"SelectionMoved"}])");
}

// Only the key order is checked here, not the values.
TEST(EventTextTest, PerfStatsFieldOrder) {
  const std::string text = event_to_json(ev::PerfStats{});
  const char* keys[] = {"fps",
                        "frame_time_ms",
                        "static_strokes",
                        "animated_strokes",
                        "total_vertices",
                        "tool_mode",
                        "bake_scale",
                        "gpu_errors",
                        "cpu_ms_p50",
                        "cpu_ms_p95",
                        "cpu_ms_p99",
                        "link_ms_p50",
                        "link_ms_p95",
                        "anim_build_ms",
                        "anim_rebuild_every",
                        "contour_ms",
                        "tess_ms",
                        "buffer_ms",
                        "encode_ms",
                        "live_strokes",
                        "live_strokes_reused",
                        "live_points",
                        "indices",
                        "buffers_created",
                        "bytes_uploaded",
                        "draw_calls",
                        "blur_passes",
                        "flatten_passes",
                        "blurred_items_seen",
                        "blur_groups_built",
                        "blur_grouped_items",
                        "blur_singleton_groups",
                        "max_items_per_blur_group",
                        "blur_chains_encoded",
                        "blur_gpu_passes_encoded",
                        "legacy_blur_chains_encoded",
                        "grouped_path_used",
                        "blur_break_interleaved",
                        "blur_break_radius",
                        "blur_break_eraser",
                        "blur_break_stream_end",
                        "flag_disable_blur",
                        "flag_group_blur"};
  size_t position = 0;
  for (const char* key : keys) {
    // Quoting the key and adding the colon stops a key from matching part of a longer key or a
    // string value. The search starts after the previous match.
    const size_t found = text.find(std::string("\"") + key + "\":", position);
    ASSERT_NE(found, std::string::npos) << key;
    // Moving one past the match means the next key must begin later in the text, so any two keys
    // written out of order fail.
    position = found + 1;
  }
}

}  // namespace
}  // namespace scrivel
