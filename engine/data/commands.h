// The command vocabulary: one record per command, in protocol order, and the parser that turns one
// JSON text into one of them.
//
// Each record lists its fields once, in `fields`, for the strict reader of core/json.h: required
// members use `required`, members with a default use `optional` on a preset value, and members
// whose absence changes the behaviour are std::optional.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "data/brush_render.h"
#include "data/document.h"
#include "data/json.h"

namespace scrivel {

// Typed reads of document values inside commands and files (files read with Nulls::AsNaN).
bool read(const json::Value& value, AnimationStyle& out, std::string& error);
// Serves `required` and `optional` calls on members of these types. The enum readers go through
// read_enum, so a non-string fails, and an unknown name fails with "unknown variant" plus the
// name.
bool read(const json::Value& value, LayerBlendMode& out, std::string& error);
bool read(const json::Value& value, LayerEffectKind& out, std::string& error);
// Requires all five of kind, enabled, speed, amount and extra. Commands use Strict; files pass
// AsNaN so that null numbers read as NaN.
bool read(const json::Value& value, LayerEffect& out, std::string& error,
          json::Nulls nulls = json::Nulls::Strict);
// Requires amplitude, speed, frequency and wavelength, and takes style as Sine when it is absent.
bool read(const json::Value& value, AnimationParams& out, std::string& error,
          json::Nulls nulls = json::Nulls::Strict);

namespace cmd {

// Stringifies the record's name, so kType is exactly the struct name, e.g. "BeginStroke". That is
// the `type` text parse_command matches and command_name returns.
#define SCRIVEL_COMMAND(Name) static constexpr std::string_view kType = #Name
// For commands that carry nothing but `type`: the record is accepted without reading any member.
#define SCRIVEL_NO_FIELDS            \
  bool fields(json::ObjectReader&) { \
    return true;                     \
  }

// The reads chain with &&, so reading stops at the first failing member and `error` names that
// one. The same holds for every record below. Here tilt and azimuth may be left out and stay 0;
// every other member, is_eraser included, must be present. color and brush_id are taken as any
// string.
struct BeginStroke {
  SCRIVEL_COMMAND(BeginStroke);
  float x = 0, y = 0, pressure = 0, tilt = 0, azimuth = 0;
  std::string color;
  float width = 0, opacity = 0;
  std::string brush_id;
  bool is_eraser = false;
  bool fields(json::ObjectReader& r) {
    return r.required("x", x) && r.required("y", y) && r.required("pressure", pressure) &&
           r.optional("tilt", tilt) && r.optional("azimuth", azimuth) &&
           r.required("color", color) && r.required("width", width) &&
           r.required("opacity", opacity) && r.required("brush_id", brush_id) &&
           r.required("is_eraser", is_eraser);
  }
};
// The point members of BeginStroke without its colour and brush: x, y and pressure are required,
// while tilt and azimuth are 0 when absent.
struct AddPoint {
  SCRIVEL_COMMAND(AddPoint);
  float x = 0, y = 0, pressure = 0, tilt = 0, azimuth = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("x", x) && r.required("y", y) && r.required("pressure", pressure) &&
           r.optional("tilt", tilt) && r.optional("azimuth", azimuth);
  }
};
// EndStroke and CancelStroke carry no members; only their `type` tells them apart.
struct EndStroke {
  SCRIVEL_COMMAND(EndStroke);
  SCRIVEL_NO_FIELDS
};
struct CancelStroke {
  SCRIVEL_COMMAND(CancelStroke);
  SCRIVEL_NO_FIELDS
};
// All four members are required. The defaults here never reach a parsed command, because parse_as
// drops the record whenever a required read fails.
struct SetCamera {
  SCRIVEL_COMMAND(SetCamera);
  float translate_x = 0, translate_y = 0, scale = 1, rotation = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("translate_x", translate_x) && r.required("translate_y", translate_y) &&
           r.required("scale", scale) && r.required("rotation", rotation);
  }
};
// The whole brush record is one required member, read by the BrushRender reader with Strict nulls.
// Any failing field inside it, or an unknown enum name, fails the command, and `error` names the
// nested field.
struct SetBrushRender {
  SCRIVEL_COMMAND(SetBrushRender);
  BrushRender config;
  bool fields(json::ObjectReader& r) { return r.required("config", config); }
};
// The AnimationParams reader presets style to Sine, but here style stays std::optional, so an
// absent style is told apart from one sent explicitly.
struct SetAnimationParams {
  SCRIVEL_COMMAND(SetAnimationParams);
  float amplitude = 0, speed = 0, frequency = 0, wavelength = 0;
  std::optional<AnimationStyle> style;
  bool fields(json::ObjectReader& r) {
    return r.required("amplitude", amplitude) && r.required("speed", speed) &&
           r.required("frequency", frequency) && r.required("wavelength", wavelength) &&
           r.optional("style", style);
  }
};
// paused is required; an object without it fails rather than taking false.
struct SetAnimationsPaused {
  SCRIVEL_COMMAND(SetAnimationsPaused);
  bool paused = false;
  bool fields(json::ObjectReader& r) { return r.required("paused", paused); }
};
// Undo, Redo and Clear carry no members.
struct Undo {
  SCRIVEL_COMMAND(Undo);
  SCRIVEL_NO_FIELDS
};
struct Redo {
  SCRIVEL_COMMAND(Redo);
  SCRIVEL_NO_FIELDS
};
struct Clear {
  SCRIVEL_COMMAND(Clear);
  SCRIVEL_NO_FIELDS
};
// Both canvas sides are required unsigned integers. An object lacking both reports canvas_width,
// because that read comes first.
struct ResetScene {
  SCRIVEL_COMMAND(ResetScene);
  uint32_t canvas_width = 0, canvas_height = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("canvas_width", canvas_width) && r.required("canvas_height", canvas_height);
  }
};
// color is required; record may be left out and is then false.
struct SetBackgroundColor {
  SCRIVEL_COMMAND(SetBackgroundColor);
  std::string color;
  bool record = false;
  bool fields(json::ObjectReader& r) {
    return r.required("color", color) && r.optional("record", record);
  }
};
// width and height are required. The view sizes are std::optional, so a Resize without them is
// told apart from one that sends them, instead of reading as 0.
struct Resize {
  SCRIVEL_COMMAND(Resize);
  uint32_t width = 0, height = 0;
  std::optional<float> view_width, view_height;
  bool fields(json::ObjectReader& r) {
    return r.required("width", width) && r.required("height", height) &&
           r.optional("view_width", view_width) && r.optional("view_height", view_height);
  }
};
// The same two required sides as Resize, without the view sizes.
struct SetCanvasSize {
  SCRIVEL_COMMAND(SetCanvasSize);
  uint32_t width = 0, height = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("width", width) && r.required("height", height);
  }
};
// id is required; strength and speed are optional each on its own, so either, both or neither may
// be sent.
struct SetLayerAnimation {
  SCRIVEL_COMMAND(SetLayerAnimation);
  std::string id;
  std::optional<float> strength, speed;
  bool fields(json::ObjectReader& r) {
    return r.required("id", id) && r.optional("strength", strength) && r.optional("speed", speed);
  }
};
// The three numbers match the view and padding parameters of auto_fit_camera, and here all three
// are required.
struct AutoFitCamera {
  SCRIVEL_COMMAND(AutoFitCamera);
  float view_width = 0, view_height = 0, padding = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("view_width", view_width) && r.required("view_height", view_height) &&
           r.required("padding", padding);
  }
};
// Every member is optional, so a bare {"type":"SetPerfFlags"} parses with both flags false and
// stats absent. stats is std::optional, so its absence differs from false.
struct SetPerfFlags {
  SCRIVEL_COMMAND(SetPerfFlags);
  bool disable_blur_passes = false, group_blur_passes = false;
  std::optional<bool> stats;
  bool fields(json::ObjectReader& r) {
    return r.optional("disable_blur_passes", disable_blur_passes) &&
           r.optional("group_blur_passes", group_blur_passes) && r.optional("stats", stats);
  }
};
// All three members are optional; an empty command gives poses 0, cadence 8 and force false.
struct SetWiggleMode {
  SCRIVEL_COMMAND(SetWiggleMode);
  uint32_t poses = 0;
  float cadence = 8;
  bool force = false;
  bool fields(json::ObjectReader& r) {
    return r.optional("poses", poses) && r.optional("cadence", cadence) &&
           r.optional("force", force);
  }
};
// Only strokes and points_per_stroke are required; the rest keep the defaults below, e.g. layers 1
// and stroke_width 6. style stays std::optional while blend_mode is preset to Normal. Both are
// read by name, so an unknown name fails the command.
struct StressGen {
  SCRIVEL_COMMAND(StressGen);
  uint32_t strokes = 0, points_per_stroke = 0;
  float amplitude = 0;
  std::optional<AnimationStyle> style;
  uint32_t eraser_every = 0;
  float blur = 0;
  uint32_t layers = 1;
  LayerBlendMode blend_mode = LayerBlendMode::Normal;
  float offscreen_fraction = 0, stroke_width = 6;
  uint32_t seed = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("strokes", strokes) && r.required("points_per_stroke", points_per_stroke) &&
           r.optional("amplitude", amplitude) && r.optional("style", style) &&
           r.optional("eraser_every", eraser_every) && r.optional("blur", blur) &&
           r.optional("layers", layers) && r.optional("blend_mode", blend_mode) &&
           r.optional("offscreen_fraction", offscreen_fraction) &&
           r.optional("stroke_width", stroke_width) && r.optional("seed", seed);
  }
};
// AddLayer carries no members.
struct AddLayer {
  SCRIVEL_COMMAND(AddLayer);
  SCRIVEL_NO_FIELDS
};
// Layers are named by their string id here and in most layer commands below. ReorderLayer is the
// exception, taking positions.
struct DeleteLayer {
  SCRIVEL_COMMAND(DeleteLayer);
  std::string id;
  bool fields(json::ObjectReader& r) { return r.required("id", id); }
};
struct SetActiveLayer {
  SCRIVEL_COMMAND(SetActiveLayer);
  std::string id;
  bool fields(json::ObjectReader& r) { return r.required("id", id); }
};
// Both members are required, so the default true never reaches a parsed command.
struct SetLayerVisibility {
  SCRIVEL_COMMAND(SetLayerVisibility);
  std::string id;
  bool visible = true;
  bool fields(json::ObjectReader& r) {
    return r.required("id", id) && r.required("visible", visible);
  }
};
// Both id and opacity are required; the default of 1 is not used by parsing.
struct SetLayerOpacity {
  SCRIVEL_COMMAND(SetLayerOpacity);
  std::string id;
  float opacity = 1;
  bool fields(json::ObjectReader& r) {
    return r.required("id", id) && r.required("opacity", opacity);
  }
};
// bytes is held as uint64_t, the only 64-bit member among the commands, and is required.
struct SetLayerBudget {
  SCRIVEL_COMMAND(SetLayerBudget);
  uint64_t bytes = 0;
  bool fields(json::ObjectReader& r) { return r.required("bytes", bytes); }
};
// effect is std::optional: an absent one stays empty, while a present one must carry all five
// LayerEffect members or the command fails. commit is false when left out.
struct SetLayerEffect {
  SCRIVEL_COMMAND(SetLayerEffect);
  std::string id;
  std::optional<LayerEffect> effect;
  bool commit = false;
  bool fields(json::ObjectReader& r) {
    return r.required("id", id) && r.optional("effect", effect) && r.optional("commit", commit);
  }
};
// mode is read by name through the LayerBlendMode reader; both members are required.
struct SetLayerBlendMode {
  SCRIVEL_COMMAND(SetLayerBlendMode);
  std::string id;
  LayerBlendMode mode = LayerBlendMode::Normal;
  bool fields(json::ObjectReader& r) { return r.required("id", id) && r.required("mode", mode); }
};
// Both members are required; name is taken as any string, including an empty one.
struct RenameLayer {
  SCRIVEL_COMMAND(RenameLayer);
  std::string id, name;
  bool fields(json::ObjectReader& r) { return r.required("id", id) && r.required("name", name); }
};
struct SetLayerLocked {
  SCRIVEL_COMMAND(SetLayerLocked);
  std::string id;
  bool locked = false;
  bool fields(json::ObjectReader& r) {
    return r.required("id", id) && r.required("locked", locked);
  }
};
// hardness is required; its default of 1 is not used by parsing.
struct SetEraserHardness {
  SCRIVEL_COMMAND(SetEraserHardness);
  float hardness = 1;
  bool fields(json::ObjectReader& r) { return r.required("hardness", hardness); }
};
struct SetMemoryClass {
  SCRIVEL_COMMAND(SetMemoryClass);
  bool low_memory = false;
  bool fields(json::ObjectReader& r) { return r.required("low_memory", low_memory); }
};
// sensitivity is required; its default of 0.5 is not used by parsing.
struct SetPressureSensitivity {
  SCRIVEL_COMMAND(SetPressureSensitivity);
  float sensitivity = 0.5f;
  bool fields(json::ObjectReader& r) { return r.required("sensitivity", sensitivity); }
};
// Only enabled is required; the others keep the defaults below, e.g. fps 12 and one onion frame
// before and after at opacity 0.45. loop_mode is free text, not an enum, so any string passes
// parsing.
struct SetAnimationMode {
  SCRIVEL_COMMAND(SetAnimationMode);
  bool enabled = false, playing = false;
  float fps = 12;
  uint8_t onion_prev = 1, onion_next = 1;
  float onion_opacity = 0.45f;
  bool color_tint = true;
  std::string loop_mode = "loop";
  bool fields(json::ObjectReader& r) {
    return r.required("enabled", enabled) && r.optional("playing", playing) &&
           r.optional("fps", fps) && r.optional("onion_prev", onion_prev) &&
           r.optional("onion_next", onion_next) && r.optional("onion_opacity", onion_opacity) &&
           r.optional("color_tint", color_tint) && r.optional("loop_mode", loop_mode);
  }
};
// SaveProject carries no members.
struct SaveProject {
  SCRIVEL_COMMAND(SaveProject);
  SCRIVEL_NO_FIELDS
};
// The project arrives as a JSON string inside the command, not as a nested object, so this parser
// only checks that it is a string.
struct LoadProject {
  SCRIVEL_COMMAND(LoadProject);
  std::string project_json;
  bool fields(json::ObjectReader& r) { return r.required("project_json", project_json); }
};
struct SetProjectId {
  SCRIVEL_COMMAND(SetProjectId);
  std::string id;
  bool fields(json::ObjectReader& r) { return r.required("id", id); }
};
// path, meta_json and project_id are required. allow_empty sits between them in the chain, so a
// missing project_id is reported only after the earlier members read well.
struct SaveProjectToFile {
  SCRIVEL_COMMAND(SaveProjectToFile);
  std::string path, meta_json;
  bool allow_empty = false;
  std::string project_id;
  bool fields(json::ObjectReader& r) {
    return r.required("path", path) && r.required("meta_json", meta_json) &&
           r.optional("allow_empty", allow_empty) && r.required("project_id", project_id);
  }
};
// Only path is required; the view sizes are std::optional and padding is 0 when absent.
struct LoadProjectFromFile {
  SCRIVEL_COMMAND(LoadProjectFromFile);
  std::string path;
  std::optional<float> view_width, view_height;
  float padding = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("path", path) && r.optional("view_width", view_width) &&
           r.optional("view_height", view_height) && r.optional("padding", padding);
  }
};
// from and to are unsigned positions, not layer ids; both are required.
struct ReorderLayer {
  SCRIVEL_COMMAND(ReorderLayer);
  uint32_t from = 0, to = 0;
  bool fields(json::ObjectReader& r) { return r.required("from", from) && r.required("to", to); }
};
// DuplicateLayer and MergeLayerDown each need only the layer id.
struct DuplicateLayer {
  SCRIVEL_COMMAND(DuplicateLayer);
  std::string id;
  bool fields(json::ObjectReader& r) { return r.required("id", id); }
};
struct MergeLayerDown {
  SCRIVEL_COMMAND(MergeLayerDown);
  std::string id;
  bool fields(json::ObjectReader& r) { return r.required("id", id); }
};
// format is free text. quality is an 8-bit value that is 90 when absent, and both flags are false
// when absent.
struct ExportImage {
  SCRIVEL_COMMAND(ExportImage);
  std::string format;
  uint8_t quality = 90;
  bool transparent_background = false, watermark = false;
  bool fields(json::ObjectReader& r) {
    return r.required("format", format) && r.optional("quality", quality) &&
           r.optional("transparent_background", transparent_background) &&
           r.optional("watermark", watermark);
  }
};
// The image arrives as base64 text in the command. uri is std::optional and may be left out; the
// placement numbers x, y, width and height are all required.
struct ImportImage {
  SCRIVEL_COMMAND(ImportImage);
  std::string id, base64;
  std::optional<std::string> uri;
  float x = 0, y = 0, width = 0, height = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("id", id) && r.required("base64", base64) && r.optional("uri", uri) &&
           r.required("x", x) && r.required("y", y) && r.required("width", width) &&
           r.required("height", height);
  }
};
// scale and rotation are both required.
struct TransformImportedImage {
  SCRIVEL_COMMAND(TransformImportedImage);
  float scale = 1, rotation = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("scale", scale) && r.required("rotation", rotation);
  }
};
// scale_factor and rotation_delta are required, while dx and dy may be left out and stay 0.
// TransformSelectionBy has the same four members and rules.
struct TransformImportedImageBy {
  SCRIVEL_COMMAND(TransformImportedImageBy);
  float scale_factor = 1, rotation_delta = 0, dx = 0, dy = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("scale_factor", scale_factor) &&
           r.required("rotation_delta", rotation_delta) && r.optional("dx", dx) &&
           r.optional("dy", dy);
  }
};
// CommitImportedImage and CancelImportedImage carry no members.
struct CommitImportedImage {
  SCRIVEL_COMMAND(CommitImportedImage);
  SCRIVEL_NO_FIELDS
};
struct CancelImportedImage {
  SCRIVEL_COMMAND(CancelImportedImage);
  SCRIVEL_NO_FIELDS
};
// Only path and duration_secs are required; fps is 15 and scale 1 when absent. The two multipliers
// are std::optional, so an absent one differs from one sent as 1.
struct BeginGifExport {
  SCRIVEL_COMMAND(BeginGifExport);
  std::string path;
  float duration_secs = 0;
  uint32_t fps = 15;
  float scale = 1;
  bool transparent_background = false, soften = false, progressive = false;
  std::optional<float> speed_multiplier, wiggle_multiplier;
  bool watermark = false;
  bool fields(json::ObjectReader& r) {
    return r.required("path", path) && r.required("duration_secs", duration_secs) &&
           r.optional("fps", fps) && r.optional("scale", scale) &&
           r.optional("transparent_background", transparent_background) &&
           r.optional("soften", soften) && r.optional("progressive", progressive) &&
           r.optional("speed_multiplier", speed_multiplier) &&
           r.optional("wiggle_multiplier", wiggle_multiplier) && r.optional("watermark", watermark);
  }
};
// The same members as BeginGifExport except soften; a soften member sent with this command is not
// read.
struct BeginApngExport {
  SCRIVEL_COMMAND(BeginApngExport);
  std::string path;
  float duration_secs = 0;
  uint32_t fps = 15;
  float scale = 1;
  bool transparent_background = false, progressive = false;
  std::optional<float> speed_multiplier, wiggle_multiplier;
  bool watermark = false;
  bool fields(json::ObjectReader& r) {
    return r.required("path", path) && r.required("duration_secs", duration_secs) &&
           r.optional("fps", fps) && r.optional("scale", scale) &&
           r.optional("transparent_background", transparent_background) &&
           r.optional("progressive", progressive) &&
           r.optional("speed_multiplier", speed_multiplier) &&
           r.optional("wiggle_multiplier", wiggle_multiplier) && r.optional("watermark", watermark);
  }
};
// CancelGifExport carries no members.
struct CancelGifExport {
  SCRIVEL_COMMAND(CancelGifExport);
  SCRIVEL_NO_FIELDS
};
// There is no fps, scale or flag here. path and duration_secs are required, and only the two
// multipliers are optional.
struct BeginStickerExport {
  SCRIVEL_COMMAND(BeginStickerExport);
  std::string path;
  float duration_secs = 0;
  std::optional<float> speed_multiplier, wiggle_multiplier;
  bool fields(json::ObjectReader& r) {
    return r.required("path", path) && r.required("duration_secs", duration_secs) &&
           r.optional("speed_multiplier", speed_multiplier) &&
           r.optional("wiggle_multiplier", wiggle_multiplier);
  }
};
// Takes a directory `dir` instead of a file path. fps is 30 when absent, where the GIF and APNG
// exports use 15, and there is no transparent_background member.
struct BeginFrameSequenceExport {
  SCRIVEL_COMMAND(BeginFrameSequenceExport);
  std::string dir;
  float duration_secs = 0;
  uint32_t fps = 30;
  float scale = 1;
  bool progressive = false;
  std::optional<float> speed_multiplier, wiggle_multiplier;
  bool watermark = false;
  bool fields(json::ObjectReader& r) {
    return r.required("dir", dir) && r.required("duration_secs", duration_secs) &&
           r.optional("fps", fps) && r.optional("scale", scale) &&
           r.optional("progressive", progressive) &&
           r.optional("speed_multiplier", speed_multiplier) &&
           r.optional("wiggle_multiplier", wiggle_multiplier) && r.optional("watermark", watermark);
  }
};
// x, y and color are required; tolerance is std::optional.
struct ColorDrop {
  SCRIVEL_COMMAND(ColorDrop);
  float x = 0, y = 0;
  std::string color;
  std::optional<float> tolerance;
  bool fields(json::ObjectReader& r) {
    return r.required("x", x) && r.required("y", y) && r.required("color", color) &&
           r.optional("tolerance", tolerance);
  }
};
// No member is required. max_size is 256 when absent, where the layer thumbnail uses 128.
struct RenderProjectThumbnail {
  SCRIVEL_COMMAND(RenderProjectThumbnail);
  uint32_t max_size = 256;
  bool fields(json::ObjectReader& r) { return r.optional("max_size", max_size); }
};
struct RenderLayerThumbnail {
  SCRIVEL_COMMAND(RenderLayerThumbnail);
  std::string layer_id;
  uint32_t max_size = 128;
  bool fields(json::ObjectReader& r) {
    return r.required("layer_id", layer_id) && r.optional("max_size", max_size);
  }
};
// config is read by the BrushRender reader, as in SetBrushRender. animation is optional on a
// preset record, so an absent one keeps its defaults. A present one must hold its four numbers, so
// a partial object fails the command.
struct RenderBrushPreview {
  SCRIVEL_COMMAND(RenderBrushPreview);
  std::string id;
  uint32_t width = 0, height = 0;
  float stroke_width = 0;
  std::string color;
  BrushRender config;
  AnimationParams animation;
  uint32_t frames = 12;
  float fps = 5;
  bool fields(json::ObjectReader& r) {
    return r.required("id", id) && r.required("width", width) && r.required("height", height) &&
           r.required("stroke_width", stroke_width) && r.required("color", color) &&
           r.required("config", config) && r.optional("animation", animation) &&
           r.optional("frames", frames) && r.optional("fps", fps);
  }
};
// No member is required. The five timing and multiplier numbers are std::optional, so each may be
// absent on its own.
struct RenderSharePreview {
  SCRIVEL_COMMAND(RenderSharePreview);
  uint32_t max_size = 300;
  bool transparent_background = false;
  std::optional<float> progress, time, loop_secs, speed_multiplier, wiggle_multiplier;
  bool fields(json::ObjectReader& r) {
    return r.optional("max_size", max_size) &&
           r.optional("transparent_background", transparent_background) &&
           r.optional("progress", progress) && r.optional("time", time) &&
           r.optional("loop_secs", loop_secs) && r.optional("speed_multiplier", speed_multiplier) &&
           r.optional("wiggle_multiplier", wiggle_multiplier);
  }
};
// mode is free text and required; spacing is std::optional.
struct SetDrawGuide {
  SCRIVEL_COMMAND(SetDrawGuide);
  std::string mode;
  std::optional<float> spacing;
  bool fields(json::ObjectReader& r) {
    return r.required("mode", mode) && r.optional("spacing", spacing);
  }
};
// Both members are optional: an empty command gives on_demand false and animation_fps absent.
struct SetFramePacing {
  SCRIVEL_COMMAND(SetFramePacing);
  bool on_demand = false;
  std::optional<float> animation_fps;
  bool fields(json::ObjectReader& r) {
    return r.optional("on_demand", on_demand) && r.optional("animation_fps", animation_fps);
  }
};
// The members match the arguments of Symmetry::from_settings. mode is text, and only the four
// exact names select a mode there. branches is 4 when absent and is not bounded here;
// Symmetry::copies clamps it to 2 through 12 in radial mode.
struct SetSymmetry {
  SCRIVEL_COMMAND(SetSymmetry);
  std::string mode;
  uint32_t branches = 4;
  bool rotational = false;
  bool fields(json::ObjectReader& r) {
    return r.required("mode", mode) && r.optional("branches", branches) &&
           r.optional("rotational", rotational);
  }
};
// mode is free text and required.
struct SetToolMode {
  SCRIVEL_COMMAND(SetToolMode);
  std::string mode;
  bool fields(json::ObjectReader& r) { return r.required("mode", mode); }
};
// DeleteSelection, CopySelection, CutSelection, PasteClipboard and FlipSelection carry no members.
struct DeleteSelection {
  SCRIVEL_COMMAND(DeleteSelection);
  SCRIVEL_NO_FIELDS
};
struct CopySelection {
  SCRIVEL_COMMAND(CopySelection);
  SCRIVEL_NO_FIELDS
};
struct CutSelection {
  SCRIVEL_COMMAND(CutSelection);
  SCRIVEL_NO_FIELDS
};
struct PasteClipboard {
  SCRIVEL_COMMAND(PasteClipboard);
  SCRIVEL_NO_FIELDS
};
struct FlipSelection {
  SCRIVEL_COMMAND(FlipSelection);
  SCRIVEL_NO_FIELDS
};
// Only scale, and it is required; unlike TransformImportedImage there is no rotation member.
struct TransformSelection {
  SCRIVEL_COMMAND(TransformSelection);
  float scale = 1;
  bool fields(json::ObjectReader& r) { return r.required("scale", scale); }
};
// dx and dy stay 0 when absent; scale_factor and rotation_delta must be sent.
struct TransformSelectionBy {
  SCRIVEL_COMMAND(TransformSelectionBy);
  float scale_factor = 1, rotation_delta = 0, dx = 0, dy = 0;
  bool fields(json::ObjectReader& r) {
    return r.required("scale_factor", scale_factor) &&
           r.required("rotation_delta", rotation_delta) && r.optional("dx", dx) &&
           r.optional("dy", dy);
  }
};
// ClearSelection carries no members.
struct ClearSelection {
  SCRIVEL_COMMAND(ClearSelection);
  SCRIVEL_NO_FIELDS
};
// tool is free text and required.
struct SetSelectionTool {
  SCRIVEL_COMMAND(SetSelectionTool);
  std::string tool;
  bool fields(json::ObjectReader& r) { return r.required("tool", tool); }
};

#undef SCRIVEL_COMMAND
#undef SCRIVEL_NO_FIELDS

}  // namespace cmd

// Alternatives in protocol order: the variant index is the command number.
using EngineCommand = std::variant<
    cmd::BeginStroke, cmd::AddPoint, cmd::EndStroke, cmd::CancelStroke, cmd::SetCamera,
    cmd::SetBrushRender, cmd::SetAnimationParams, cmd::SetAnimationsPaused, cmd::Undo, cmd::Redo,
    cmd::Clear, cmd::ResetScene, cmd::SetBackgroundColor, cmd::Resize, cmd::SetCanvasSize,
    cmd::SetLayerAnimation, cmd::AutoFitCamera, cmd::SetPerfFlags, cmd::SetWiggleMode,
    cmd::StressGen, cmd::AddLayer, cmd::DeleteLayer, cmd::SetActiveLayer, cmd::SetLayerVisibility,
    cmd::SetLayerOpacity, cmd::SetLayerBudget, cmd::SetLayerEffect, cmd::SetLayerBlendMode,
    cmd::RenameLayer, cmd::SetLayerLocked, cmd::SetEraserHardness, cmd::SetMemoryClass,
    cmd::SetPressureSensitivity, cmd::SetAnimationMode, cmd::SaveProject, cmd::LoadProject,
    cmd::SetProjectId, cmd::SaveProjectToFile, cmd::LoadProjectFromFile, cmd::ReorderLayer,
    cmd::DuplicateLayer, cmd::MergeLayerDown, cmd::ExportImage, cmd::ImportImage,
    cmd::TransformImportedImage, cmd::TransformImportedImageBy, cmd::CommitImportedImage,
    cmd::CancelImportedImage, cmd::BeginGifExport, cmd::BeginApngExport, cmd::CancelGifExport,
    cmd::BeginStickerExport, cmd::BeginFrameSequenceExport, cmd::ColorDrop,
    cmd::RenderProjectThumbnail, cmd::RenderLayerThumbnail, cmd::RenderBrushPreview,
    cmd::RenderSharePreview, cmd::SetDrawGuide, cmd::SetFramePacing, cmd::SetSymmetry,
    cmd::SetToolMode, cmd::DeleteSelection, cmd::CopySelection, cmd::CutSelection,
    cmd::PasteClipboard, cmd::FlipSelection, cmd::TransformSelection, cmd::TransformSelectionBy,
    cmd::ClearSelection, cmd::SetSelectionTool>;

// Also the size of the name table in commands.cpp, which command_name indexes by variant index.
inline constexpr size_t kCommandCount = std::variant_size_v<EngineCommand>;
// Pins the count, so adding or removing an alternative stops the build until this is updated.
// Because the variant index is the command number, an alternative inserted anywhere but the end
// renumbers every later command.
static_assert(kCommandCount == 71);

// Parses one command text. Nothing on failure, with the reason in `error`.
std::optional<EngineCommand> parse_command(std::string_view text, std::string& error);

// The command's name ("type" member).
std::string_view command_name(const EngineCommand& command);

}  // namespace scrivel
