// The event vocabulary: one record per event, in protocol order, and the compact serialiser of the
// event queue. Each record lists its fields once, in writing order, in `fields`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace scrivel {

// Per-layer content counts carried by ProjectFileSaved.
struct LayerCounts {
  // Written under the key "id"; each count defaults to 0.
  std::string id;
  uint32_t stroke_count = 0, image_count = 0, point_count = 0;
  // Calls f once per member with its wire key. The comma operator runs the calls left to right, so
  // the JSON member order is exactly this list, and f's results are discarded. events.cpp passes a
  // FieldWriter, but any functor that takes a key and each member type here can walk the same
  // list.
  template <class F>
  void fields(F&& f) const {
    f("id", id), f("stroke_count", stroke_count), f("image_count", image_count),
        f("point_count", point_count);
  }
};

namespace ev {

// Turns the struct's own name into text, so kType of UndoRedoChanged is "UndoRedoChanged";
// write_event puts it first as the "type" member. Renaming a struct therefore changes the type
// text that is sent.
#define SCRIVEL_EVENT(Name) static constexpr std::string_view kType = #Name
// For events with no payload: fields ignores its functor, so the object written holds only "type".
#define SCRIVEL_NO_FIELDS \
  template <class F>      \
  void fields(F&&) const {}

// Event number 0 in EngineEvent; both flags default to false.
struct UndoRedoChanged {
  SCRIVEL_EVENT(UndoRedoChanged);
  bool can_undo = false, can_redo = false;
  template <class F>
  void fields(F&& f) const {
    f("can_undo", can_undo), f("can_redo", can_redo);
  }
};
// Event number 1.
struct LayersChanged {
  SCRIVEL_EVENT(LayersChanged);
  std::string layers_json, active_layer_id;
  template <class F>
  void fields(F&& f) const {
    f("layers_json", layers_json), f("active_layer_id", active_layer_id);
  }
};
// Event number 2. The key list in fields follows the declarations member for member. A new counter
// needs both a member here and a call in fields, or it is never written.
struct PerfStats {
  SCRIVEL_EVENT(PerfStats);
  float fps = 0, frame_time_ms = 0;
  uint32_t static_strokes = 0, animated_strokes = 0, total_vertices = 0;
  std::string tool_mode;
  float bake_scale = 0;
  uint64_t gpu_errors = 0;
  float cpu_ms_p50 = 0, cpu_ms_p95 = 0, cpu_ms_p99 = 0, link_ms_p50 = 0, link_ms_p95 = 0,
        anim_build_ms = 0;
  uint32_t anim_rebuild_every = 0;
  float contour_ms = 0, tess_ms = 0, buffer_ms = 0, encode_ms = 0;
  uint32_t live_strokes = 0, live_strokes_reused = 0, live_points = 0, indices = 0,
           buffers_created = 0, bytes_uploaded = 0, draw_calls = 0, blur_passes = 0,
           flatten_passes = 0, blurred_items_seen = 0, blur_groups_built = 0,
           blur_grouped_items = 0, blur_singleton_groups = 0, max_items_per_blur_group = 0,
           blur_chains_encoded = 0, blur_gpu_passes_encoded = 0, legacy_blur_chains_encoded = 0;
  bool grouped_path_used = false;
  uint32_t blur_break_interleaved = 0, blur_break_radius = 0, blur_break_eraser = 0,
           blur_break_stream_end = 0;
  bool flag_disable_blur = false, flag_group_blur = false;
  template <class F>
  void fields(F&& f) const {
    // Each key string is separate from its member name. A member can be renamed without changing
    // the output, and a mistyped key changes the output without any compile error.
    f("fps", fps), f("frame_time_ms", frame_time_ms), f("static_strokes", static_strokes),
        f("animated_strokes", animated_strokes), f("total_vertices", total_vertices),
        f("tool_mode", tool_mode), f("bake_scale", bake_scale), f("gpu_errors", gpu_errors),
        f("cpu_ms_p50", cpu_ms_p50), f("cpu_ms_p95", cpu_ms_p95), f("cpu_ms_p99", cpu_ms_p99),
        f("link_ms_p50", link_ms_p50), f("link_ms_p95", link_ms_p95),
        f("anim_build_ms", anim_build_ms), f("anim_rebuild_every", anim_rebuild_every),
        f("contour_ms", contour_ms), f("tess_ms", tess_ms), f("buffer_ms", buffer_ms),
        f("encode_ms", encode_ms), f("live_strokes", live_strokes),
        f("live_strokes_reused", live_strokes_reused), f("live_points", live_points),
        f("indices", indices), f("buffers_created", buffers_created),
        f("bytes_uploaded", bytes_uploaded), f("draw_calls", draw_calls),
        f("blur_passes", blur_passes), f("flatten_passes", flatten_passes),
        f("blurred_items_seen", blurred_items_seen), f("blur_groups_built", blur_groups_built),
        f("blur_grouped_items", blur_grouped_items),
        f("blur_singleton_groups", blur_singleton_groups),
        f("max_items_per_blur_group", max_items_per_blur_group),
        f("blur_chains_encoded", blur_chains_encoded),
        f("blur_gpu_passes_encoded", blur_gpu_passes_encoded),
        f("legacy_blur_chains_encoded", legacy_blur_chains_encoded),
        f("grouped_path_used", grouped_path_used),
        f("blur_break_interleaved", blur_break_interleaved),
        f("blur_break_radius", blur_break_radius), f("blur_break_eraser", blur_break_eraser),
        f("blur_break_stream_end", blur_break_stream_end),
        f("flag_disable_blur", flag_disable_blur), f("flag_group_blur", flag_group_blur);
  }
};
// Event number 3.
struct ProjectSaved {
  SCRIVEL_EVENT(ProjectSaved);
  std::string project_json;
  template <class F>
  void fields(F&& f) const {
    f("project_json", project_json);
  }
};
// Event number 4: file totals plus one LayerCounts per layer, each written as a nested object by
// the write_json for LayerCounts in events.cpp.
struct ProjectFileSaved {
  SCRIVEL_EVENT(ProjectFileSaved);
  std::string path;
  bool written = false;
  uint32_t stroke_count = 0, image_count = 0, canvas_width = 0, canvas_height = 0;
  // Like error below, an empty optional is written as null rather than left out, so the object
  // always carries all nine keys.
  std::optional<std::string> first_color;
  std::vector<LayerCounts> layers;
  std::optional<std::string> error;
  template <class F>
  void fields(F&& f) const {
    f("path", path), f("written", written), f("stroke_count", stroke_count),
        f("image_count", image_count), f("canvas_width", canvas_width),
        f("canvas_height", canvas_height), f("first_color", first_color), f("layers", layers),
        f("error", error);
  }
};
// Event number 5; error follows the same null-when-empty rule.
struct ProjectLoaded {
  SCRIVEL_EVENT(ProjectLoaded);
  std::string path;
  bool ok = false;
  std::string meta_json;
  uint32_t stroke_count = 0, image_count = 0;
  std::optional<std::string> error;
  template <class F>
  void fields(F&& f) const {
    f("path", path), f("ok", ok), f("meta_json", meta_json), f("stroke_count", stroke_count),
        f("image_count", image_count), f("error", error);
  }
};
// Event number 6.
struct AnimationFrameChanged {
  SCRIVEL_EVENT(AnimationFrameChanged);
  uint32_t index = 0;
  template <class F>
  void fields(F&& f) const {
    f("index", index);
  }
};
// Event number 7, written with only its type.
struct AnimationPlaybackStopped {
  SCRIVEL_EVENT(AnimationPlaybackStopped);
  SCRIVEL_NO_FIELDS
};
// Event number 8. The defaults are what is written for any member left unset: 12 fps, one onion
// frame at opacity 0.45, tint on and "loop".
struct AnimationAssistLoaded {
  SCRIVEL_EVENT(AnimationAssistLoaded);
  bool enabled = false;
  float fps = 12;
  uint8_t onion_frames = 1;
  float onion_opacity = 0.45f;
  bool color_tint = true;
  std::string loop_mode = "loop";
  template <class F>
  void fields(F&& f) const {
    f("enabled", enabled), f("fps", fps), f("onion_frames", onion_frames),
        f("onion_opacity", onion_opacity), f("color_tint", color_tint), f("loop_mode", loop_mode);
  }
};
// Event number 9.
struct ImageExported {
  SCRIVEL_EVENT(ImageExported);
  std::string base64;
  uint32_t width = 0, height = 0;
  std::string format;
  template <class F>
  void fields(F&& f) const {
    f("base64", base64), f("width", width), f("height", height), f("format", format);
  }
};
// Event number 10.
struct GifExportProgress {
  SCRIVEL_EVENT(GifExportProgress);
  uint32_t frame = 0, total = 0;
  template <class F>
  void fields(F&& f) const {
    f("frame", frame), f("total", total);
  }
};
// Event number 11.
struct GifExported {
  SCRIVEL_EVENT(GifExported);
  std::string path;
  template <class F>
  void fields(F&& f) const {
    f("path", path);
  }
};
// Event number 12.
struct FrameSequenceExported {
  SCRIVEL_EVENT(FrameSequenceExported);
  std::string dir;
  uint32_t frames = 0, fps = 0, width = 0, height = 0;
  template <class F>
  void fields(F&& f) const {
    f("dir", dir), f("frames", frames), f("fps", fps), f("width", width), f("height", height);
  }
};
// Event number 13.
struct StickerExported {
  SCRIVEL_EVENT(StickerExported);
  std::string path;
  uint32_t size_bytes = 0, fps = 0;
  float duration_secs = 0;
  uint32_t fit_steps = 0;
  bool fits = false;
  template <class F>
  void fields(F&& f) const {
    f("path", path), f("size_bytes", size_bytes), f("fps", fps), f("duration_secs", duration_secs),
        f("fit_steps", fit_steps), f("fits", fits);
  }
};
// Event number 14.
struct GifExportFailed {
  SCRIVEL_EVENT(GifExportFailed);
  std::string message;
  template <class F>
  void fields(F&& f) const {
    f("message", message);
  }
};
// Event number 15.
struct LayerThumbnail {
  SCRIVEL_EVENT(LayerThumbnail);
  std::string layer_id, base64;
  template <class F>
  void fields(F&& f) const {
    f("layer_id", layer_id), f("base64", base64);
  }
};
// Event number 16.
struct ProjectThumbnail {
  SCRIVEL_EVENT(ProjectThumbnail);
  std::string base64;
  template <class F>
  void fields(F&& f) const {
    f("base64", base64);
  }
};
// Event number 17.
struct SharePreviewFrame {
  SCRIVEL_EVENT(SharePreviewFrame);
  std::string base64;
  template <class F>
  void fields(F&& f) const {
    f("base64", base64);
  }
};
// Event number 18.
struct BrushPreviewRendered {
  SCRIVEL_EVENT(BrushPreviewRendered);
  std::string id;
  std::vector<std::string> frames;
  template <class F>
  void fields(F&& f) const {
    f("id", id), f("frames", frames);
  }
};
// Event number 19, written with only its type.
struct SceneReady {
  SCRIVEL_EVENT(SceneReady);
  SCRIVEL_NO_FIELDS
};
// Event number 20.
struct RendererReady {
  SCRIVEL_EVENT(RendererReady);
  std::string backend, adapter;
  float build_ms = 0;
  bool attached = false;
  template <class F>
  void fields(F&& f) const {
    f("backend", backend), f("adapter", adapter), f("build_ms", build_ms), f("attached", attached);
  }
};
// Event number 21.
struct RendererFailed {
  SCRIVEL_EVENT(RendererFailed);
  std::string message;
  template <class F>
  void fields(F&& f) const {
    f("message", message);
  }
};
// Event number 22.
struct LayerLimitReached {
  SCRIVEL_EVENT(LayerLimitReached);
  std::string source;
  uint32_t max_layers = 0;
  template <class F>
  void fields(F&& f) const {
    f("source", source), f("max_layers", max_layers);
  }
};
// Event number 23.
struct LayerMergeRefused {
  SCRIVEL_EVENT(LayerMergeRefused);
  std::string reason;
  template <class F>
  void fields(F&& f) const {
    f("reason", reason);
  }
};
// Event number 24.
struct StrokeRejected {
  SCRIVEL_EVENT(StrokeRejected);
  std::string reason, layer_id;
  template <class F>
  void fields(F&& f) const {
    // The key written is "layerId", not the snake_case spelling of the member and of every other
    // key in this file. The key string alone decides the output, so changing it changes what is
    // sent.
    f("reason", reason), f("layerId", layer_id);
  }
};
// Event number 25.
struct HistoryApplied {
  SCRIVEL_EVENT(HistoryApplied);
  std::string action, kind;
  uint32_t count = 0;
  template <class F>
  void fields(F&& f) const {
    f("action", action), f("kind", kind), f("count", count);
  }
};
// Event number 26.
struct SelectionChanged {
  SCRIVEL_EVENT(SelectionChanged);
  bool has_selection = false, has_clipboard = false;
  template <class F>
  void fields(F&& f) const {
    f("has_selection", has_selection), f("has_clipboard", has_clipboard);
  }
};
// Event number 27, written with only its type.
struct SelectionMoved {
  SCRIVEL_EVENT(SelectionMoved);
  SCRIVEL_NO_FIELDS
};
// Event number 28.
struct ColorPicked {
  SCRIVEL_EVENT(ColorPicked);
  std::string color;
  bool preview = false;
  float x = 0, y = 0;
  template <class F>
  void fields(F&& f) const {
    f("color", color), f("preview", preview), f("x", x), f("y", y);
  }
};
// Event number 29, the last alternative.
struct Error {
  SCRIVEL_EVENT(Error);
  std::string message;
  template <class F>
  void fields(F&& f) const {
    f("message", message);
  }
};

#undef SCRIVEL_EVENT
#undef SCRIVEL_NO_FIELDS

}  // namespace ev

// Alternatives in protocol order: the variant index is the event number.
using EngineEvent =
    std::variant<ev::UndoRedoChanged, ev::LayersChanged, ev::PerfStats, ev::ProjectSaved,
                 ev::ProjectFileSaved, ev::ProjectLoaded, ev::AnimationFrameChanged,
                 ev::AnimationPlaybackStopped, ev::AnimationAssistLoaded, ev::ImageExported,
                 ev::GifExportProgress, ev::GifExported, ev::FrameSequenceExported,
                 ev::StickerExported, ev::GifExportFailed, ev::LayerThumbnail, ev::ProjectThumbnail,
                 ev::SharePreviewFrame, ev::BrushPreviewRendered, ev::SceneReady, ev::RendererReady,
                 ev::RendererFailed, ev::LayerLimitReached, ev::LayerMergeRefused,
                 ev::StrokeRejected, ev::HistoryApplied, ev::SelectionChanged, ev::SelectionMoved,
                 ev::ColorPicked, ev::Error>;

// Fixes the alternative count, so adding or removing an event breaks the build until this is
// updated. Inserting one in the middle shifts the number of every event after it.
static_assert(std::variant_size_v<EngineEvent> == 30);

// One event as a compact JSON object starting with "type".
std::string event_to_json(const EngineEvent& event);
// The queue as one compact JSON array, in queue order.
std::string events_to_json(const std::vector<EngineEvent>& events);

}  // namespace scrivel
