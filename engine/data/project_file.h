// Projects as JSON: the project JSON carried by SaveProject/LoadProject, and the project file the
// engine writes into and reads from its file table. The format is described for people in
// docs/project-format.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/document.h"
#include "data/events.h"
#include "data/json.h"
#include "data/loop_mode.h"
#include "data/memfs.h"
#include "data/scene.h"

namespace scrivel {

inline constexpr uint32_t kProjectFileVersion = 2;

// Metadata and other free-form members nested deeper than this are refused: writing them back
// recurses once per level.
inline constexpr size_t kMaxMetadataDepth = 128;

// Frame-by-frame settings kept with a project.
struct AnimationAssist {
  bool enabled = false;
  float fps = 12;
  uint8_t onion_frames = 1;
  float onion_opacity = 0.45f;
  bool color_tint = true;
  LoopMode loop_mode = LoopMode::Loop;
  bool operator==(const AnimationAssist&) const = default;
};

// The "animationAssist" object with its defaults: a member of the wrong type takes its default;
// fps is clamped to 1..60, onion frames to at most 5, onion opacity to 0..1.
AnimationAssist read_animation_assist(const json::Value* value);

// The document settings a project carries. Each is absent when the project lacks it or it is not
// well formed; the canvas size is as stored (not yet clamped).
struct ProjectSettings {
  std::optional<std::string> active_layer_id;
  std::optional<AnimationParams> animation;
  std::optional<Camera> camera;
  std::optional<CanvasSize> canvas;
  std::optional<Color> background;
  AnimationAssist assist;
};

struct ProjectContent {
  std::optional<std::vector<Layer>> layers;  // nothing: the project names no layers
  ProjectSettings settings;
  std::string meta_json;  // file reads only: every top-level member but the layers, sorted
};

// Project JSON for ProjectSaved.
std::string project_json(const Scene& scene, const AnimationAssist& assist);
// Reads project JSON (the form of project_json; "version", "layers" and the older "strokes" are
// recognised as in files). Repairs the layers. False with the reason on any failure.
bool parse_project_json(std::string_view text, ProjectContent& out, std::string& error);

// Reads a project file from the file table and repairs its layers. The active layer is the
// bottom one; the file's camera is not used. Errors: "read: {message}", "parse: {message}".
std::optional<std::string> read_project_file(std::string_view path, ProjectContent& out);

// Writes the project file for a document with the host's metadata (a JSON object; reserved names
// are dropped). Errors: "invalid meta_json: {message}", "meta_json must be a JSON object" and those
// of write_atomic. The file table is unchanged on any failure.
std::optional<std::string> write_project_file(std::string_view path, const Scene& scene,
                                              const AnimationAssist& assist,
                                              std::string_view meta_json);

// The text of a file being written: a 1 MiB buffer for the writer, handed on to the file's bytes
// whenever it is full. The bytes are reserved up front from an expected size, so that a large file
// is not copied again and again as it grows.
class ProjectWriteBuffer {
 public:
  static constexpr size_t kCapacity = 1 << 20;
  explicit ProjectWriteBuffer(size_t expected_size) { bytes_.reserve(expected_size); }
  json::Writer& writer() { return writer_; }
  void flush_if_full() {
    if (buffer_.GetSize() >= kCapacity) flush();
  }
  void flush();
  memfs::Bytes take_bytes() {
    flush();
    return std::move(bytes_);
  }

 private:
  memfs::Bytes bytes_;
  rapidjson::StringBuffer buffer_{nullptr, kCapacity + kCapacity / 4};
  json::Writer writer_{buffer_};
};

// Writes a file atomically: `serialize` writes the whole value with the buffer's writer (calling
// `flush_if_full` between large pieces); the text becomes the entry "{path}.tmp", which is then
// renamed onto the path. On failure the temporary entry is removed and the previous contents of
// the path stay.
template <class Serialize>
std::optional<std::string> write_atomic(std::string_view path, size_t expected_size,
                                        Serialize&& serialize) {
  ProjectWriteBuffer out(expected_size);
  serialize(out);
  if (!out.writer().IsComplete()) return "serialize: incomplete JSON value";
  const std::string temporary = std::string(path) + ".tmp";
  memfs::put(temporary, out.take_bytes());
  if (const auto error = memfs::rename(temporary, path)) {
    memfs::remove_file(temporary);
    return "rename: " + *error;
  }
  return std::nullopt;
}

// Cleans freshly read layers: non-finite layer opacity and animation factors become 1, effect
// values are clamped to 0..1 (non-finite 0.5), points without finite x and y are dropped and the
// others get default pressure, tilt and azimuth where those are not finite, non-finite stroke
// widths become 4 and opacities 1, a non-finite eraser hardness is removed, non-finite stroke
// animation values get their defaults, brush settings are repaired by their own rule
// (`repair_non_finite(BrushRender&)`), and strokes left without points are dropped. Logs
// "[ENGINE] {label}: repaired {n} non-finite value(s), dropped {m} empty stroke(s)" when anything
// changed.
struct RepairCounts {
  size_t repaired = 0, dropped_strokes = 0;
};
RepairCounts repair_non_finite(std::vector<Layer>& layers, std::string_view label);

// Gives a layer whose id repeats an earlier one the id followed by "-" and the first free number
// from 2.
void make_layer_ids_unique(std::vector<Layer>& layers);
// 1 + the largest N among ids "layer-N" (N decimal), or 1 without such ids.
uint32_t layer_counter_for(const std::vector<Layer>& layers);

// What ProjectFileSaved reports about a document besides the outcome.
ev::ProjectFileSaved project_save_summary(std::string path, const Scene& scene);

}  // namespace scrivel
