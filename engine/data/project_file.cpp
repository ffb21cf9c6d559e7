/*
 * Reads and writes projects as JSON in two shapes: the protocol JSON of project_json and
 * parse_project_json, and the file kept in the memfs table by write_project_file and
 * read_project_file. Both readers parse into a rapidjson document and take the layers from
 * "layers" or the older "strokes". They then pass the layers through repair_non_finite and read
 * every setting leniently, so a malformed setting ends up absent or at its default. The file
 * writer first filters, sorts and depth-checks the host metadata, then streams the scene through
 * write_atomic. The file reader keeps the other top-level members as sorted meta_json. Separate
 * helpers make layer ids unique and find the next free layer number.
 */
#include "data/project_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <utility>

#include "data/commands.h"
#include "data/diag.h"
#include "data/document_json.h"

namespace scrivel {
namespace {

using json::Value;

// Members of the file that belong to the engine; host metadata may not use them.
constexpr std::array<std::string_view, 9> kReservedNames = {
    "version", "layers",          "strokes",       "animation",      "camera",
    "canvas",  "backgroundColor", "activeLayerId", "animationAssist"};

// Uses the stored length rather than a terminator, so a name containing NUL bytes is kept whole.
std::string_view name_of_member(const Value& name) {
  return {name.GetString(), name.GetStringLength()};
}

// Null when the name is absent. The pointer lives only as long as the document that holds
// `object`.
const Value* member(const Value& object, std::string_view name) {
  const auto found =
      object.FindMember(Value(name.data(), static_cast<rapidjson::SizeType>(name.size())));
  return found == object.MemberEnd() ? nullptr : &found->value;
}

// Whether a value nests no deeper than the limit (a scalar has depth 0). Walks with its own stack.
bool nesting_within(const Value& root, size_t limit) {
  // The explicit stack means deeply nested input cannot overflow the call stack. Each array or
  // object adds one level: with limit 1, {"a":1} passes but {"a":[1]} fails, because the inner
  // array is at depth 2.
  std::vector<std::pair<const Value*, size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (value->IsArray()) {
      if (depth + 1 > limit) return false;
      for (const Value& element : value->GetArray()) pending.emplace_back(&element, depth + 1);
    } else if (value->IsObject()) {
      if (depth + 1 > limit) return false;
      for (const auto& m : value->GetObject()) pending.emplace_back(&m.value, depth + 1);
    }
  }
  return true;
}

// The members of an object sorted by name (byte order), each name once (its first occurrence),
// leaving out the names `skip` accepts.
template <class Skip>
std::vector<const Value::Member*> sorted_members(const Value& object, Skip&& skip) {
  std::vector<const Value::Member*> members;
  for (const auto& m : object.GetObject())
    if (!skip(name_of_member(m.name))) members.push_back(&m);
  // A stable sort keeps members with equal names in document order, so the unique below keeps the
  // first occurrence of each name.
  std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
    return name_of_member(a->name) < name_of_member(b->name);
  });
  members.erase(std::unique(members.begin(), members.end(),
                            [](const auto* a, const auto* b) {
                              return name_of_member(a->name) == name_of_member(b->name);
                            }),
                members.end());
  return members;
}

// A little more than the text of a typical drawing: a point takes some 75 bytes.
size_t expected_file_size(const Scene& scene) {
  // Used only to reserve the output bytes, so a wrong guess costs reallocation, not correctness.
  size_t size = 4096;
  for (const Layer& layer : scene.layers) {
    size += 256 + layer.point_count() * 80 + layer.strokes.size() * 512;
    if (layer.images)
      for (const LayerImage& image : *layer.images)
        size += 256 + (image.base64 ? image.base64->size() : 0);
  }
  return size;
}

bool is_reserved(std::string_view name) {
  return std::find(kReservedNames.begin(), kReservedNames.end(), name) != kReservedNames.end();
}

// Any read error is discarded, and a malformed value becomes absent.
template <class T>
std::optional<T> read_optional(const Value* value) {
  if (value == nullptr) return std::nullopt;
  T out{};
  std::string ignored;
  if (!read(*value, out, ignored)) return std::nullopt;
  return out;
}

std::optional<CanvasSize> read_canvas(const Value* value) {
  if (value == nullptr) return std::nullopt;
  uint32_t width = 0, height = 0;
  std::string ignored;
  // Accepts either [width, height] or {"width": ..., "height": ...}. Anything else, or a bad
  // number, gives no canvas.
  if (value->IsArray()) {
    if (value->Size() != 2 || !json::read((*value)[0], width, ignored) ||
        !json::read((*value)[1], height, ignored))
      return std::nullopt;
    return CanvasSize{width, height};
  }
  if (!value->IsObject()) return std::nullopt;
  json::ObjectReader r(*value, ignored);
  if (!r.required("width", width) || !r.required("height", height)) return std::nullopt;
  return CanvasSize{width, height};
}

// The camera of project JSON (snake-case keys, all required).
std::optional<Camera> read_camera(const Value* value) {
  if (value == nullptr || !value->IsObject()) return std::nullopt;
  Camera camera;
  std::string ignored;
  json::ObjectReader r(*value, ignored);
  if (!r.required("translate_x", camera.translateX) ||
      !r.required("translate_y", camera.translateY) || !r.required("scale", camera.scale) ||
      !r.required("rotation", camera.rotation))
    return std::nullopt;
  return camera;
}

std::optional<Color> read_background(const Value* value) {
  if (value == nullptr || !value->IsString()) return std::nullopt;
  return Color::from_hex(name_of_member(*value));
}

// The layers of a parsed project: "layers", else a single layer holding the older "strokes".
bool read_layers(const Value& root, std::optional<std::vector<Layer>>& out, std::string& error) {
  // With Nulls::AsNaN, null numbers are read as NaN rather than failing, and the repair that
  // follows gives them their fallbacks.
  json::ObjectReader r(root, error, json::Nulls::AsNaN);
  if (!r.optional("layers", out)) return false;
  // "layers" takes precedence when present, and "strokes" is then not looked at. A malformed
  // "layers" fails the whole read.
  if (out) return true;
  std::optional<std::vector<StrokeData>> strokes;
  if (!r.optional("strokes", strokes)) return false;
  if (strokes) {
    // Legacy strokes go into one default layer with the first layer's id and name. With neither
    // key present, `out` stays empty.
    out.emplace();
    out->push_back(make_default_layer(std::string(kFirstLayerId), std::string(kFirstLayerName)));
    out->back().strokes = StrokeList(std::move(*strokes));
  }
  return true;
}

bool parse_object(std::string_view text, rapidjson::Document& document, std::string& error) {
  if (!json::parse(text, document, error)) return false;
  if (!document.IsObject()) {
    error = "a project must be a JSON object";
    return false;
  }
  return true;
}

// Repairs one float: true when it was not finite and took the fallback.
bool repair(float& value, float fallback) {
  // The bool is summed into the repair count as 0 or 1.
  if (std::isfinite(value)) return false;
  value = fallback;
  return true;
}

bool clamp_effect_value(float& value) {
  // Only a non-finite value counts as repaired. A finite value outside the range is clamped
  // silently: 1.7 becomes 1 and returns false.
  if (!std::isfinite(value)) {
    value = 0.5f;
    return true;
  }
  value = std::clamp(value, 0.0f, 1.0f);
  return false;
}

uint32_t saturate_u32(size_t count) {
  // Caps counts above the uint32 range at its maximum instead of wrapping.
  return uint32_t(std::min<size_t>(count, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

// ---- reading
// -------------------------------------------------------------------------------------

AnimationAssist read_animation_assist(const Value* value) {
  AnimationAssist assist;
  if (value == nullptr || !value->IsObject()) return assist;
  std::string ignored;
  // Reads into a copy, so a member of the wrong type leaves the default in place.
  const auto take = [&](std::string_view name, auto& field) {
    if (const Value* v = member(*value, name)) {
      auto parsed = field;
      if (json::read(*v, parsed, ignored)) field = parsed;
    }
  };
  take("enabled", assist.enabled);
  take("colorTint", assist.color_tint);
  float fps = assist.fps, onion_opacity = assist.onion_opacity;
  take("fps", fps);
  take("onionOpacity", onion_opacity);
  // A non-finite value keeps the default. Otherwise 90 becomes 60 and 0 becomes 1.
  if (std::isfinite(fps)) assist.fps = std::clamp(fps, 1.0f, 60.0f);
  if (std::isfinite(onion_opacity)) assist.onion_opacity = std::clamp(onion_opacity, 0.0f, 1.0f);
  uint32_t onion_frames = assist.onion_frames;
  take("onionFrames", onion_frames);
  // Capped at 5 while still 32 bits wide, so 300 gives 5 rather than its low byte.
  assist.onion_frames = uint8_t(std::min<uint32_t>(onion_frames, 5));
  std::string loop_mode;
  take("loopMode", loop_mode);
  // The name is empty when the member is absent or not a string, and loop_mode_from_name decides
  // what that maps to.
  assist.loop_mode = loop_mode_from_name(loop_mode);
  return assist;
}

bool parse_project_json(std::string_view text, ProjectContent& out, std::string& error) {
  rapidjson::Document document;
  // Everything is read into a local value and moved into `out` only on success, so `out` is
  // untouched on failure.
  if (!parse_object(text, document, error)) return false;
  ProjectContent parsed;
  if (!read_layers(document, parsed.layers, error)) return false;
  if (parsed.layers) repair_non_finite(*parsed.layers, "LoadProject");
  ProjectSettings& settings = parsed.settings;
  // The protocol carries the active layer by id, but only a string is taken.
  if (const Value* id = member(document, "activeLayerId"); id && id->IsString())
    settings.active_layer_id = std::string(name_of_member(*id));
  settings.animation = read_optional<AnimationParams>(member(document, "animationParams"));
  settings.camera = read_camera(member(document, "camera"));
  settings.canvas = read_canvas(member(document, "canvasSize"));
  settings.background = read_background(member(document, "backgroundColor"));
  settings.assist = read_animation_assist(member(document, "animationAssist"));
  out = std::move(parsed);
  return true;
}

std::optional<std::string> read_project_file(std::string_view path, ProjectContent& out) {
  const memfs::OpenResult opened = memfs::open(path);
  if (!opened.reader) return "read: " + opened.error;
  // The reader holds its own copy of the contents, which the parser reads in place.
  const memfs::Bytes& bytes = opened.reader->bytes();
  std::string error;
  rapidjson::Document document;
  if (!parse_object(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    document, error))
    return "parse: " + error;
  ProjectContent parsed;
  if (!read_layers(document, parsed.layers, error)) return "parse: " + error;

  // Every top-level member except the layer data and the version. This list feeds both the depth
  // check and meta_json, so they cover the same members.
  const auto rest = sorted_members(document, [](std::string_view name) {
    return name == "version" || name == "layers" || name == "strokes";
  });
  for (const Value::Member* m : rest) {
    // Checked before anything is kept, because writing the members back recurses once per level.
    // One deep member fails the whole read.
    if (!nesting_within(m->value, kMaxMetadataDepth))
      return "parse: member `" + std::string(name_of_member(m->name)) + "` nests deeper than " +
             std::to_string(kMaxMetadataDepth) + " levels";
  }

  if (parsed.layers) repair_non_finite(*parsed.layers, path);
  ProjectSettings& settings = parsed.settings;
  // The file's own activeLayerId is not read; the first layer in the list is chosen.
  if (parsed.layers && !parsed.layers->empty())
    settings.active_layer_id = parsed.layers->front().id;
  settings.animation = read_optional<AnimationParams>(member(document, "animation"));
  settings.canvas = read_canvas(member(document, "canvas"));
  settings.background = read_background(member(document, "backgroundColor"));
  settings.assist = read_animation_assist(member(document, "animationAssist"));
  // The kept members are re-serialised as one object in name order, with repeated names reduced to
  // their first occurrence.
  parsed.meta_json = json::to_text([&](json::Writer& w) {
    w.StartObject();
    for (const Value::Member* m : rest) {
      m->name.Accept(w);
      m->value.Accept(w);
    }
    w.EndObject();
  });
  out = std::move(parsed);
  return std::nullopt;
}

// ---- writing
// -------------------------------------------------------------------------------------

// In this namespace (not an unnamed one): the shared member writers find them by
// argument-dependent lookup.
static void write_json(json::Writer& w, CanvasSize size) {
  // Writes the object form, which read_canvas also accepts.
  w.StartObject();
  json::write_member(w, "width", size.width);
  json::write_member(w, "height", size.height);
  w.EndObject();
}

static void write_json(json::Writer& w, const AnimationAssist& assist) {
  // Keys are in name order and match the names that read_animation_assist looks for.
  w.StartObject();
  json::write_member(w, "colorTint", assist.color_tint);
  json::write_member(w, "enabled", assist.enabled);
  json::write_member(w, "fps", assist.fps);
  json::write_member(w, "loopMode", name_of(assist.loop_mode));
  json::write_member(w, "onionFrames", assist.onion_frames);
  json::write_member(w, "onionOpacity", assist.onion_opacity);
  w.EndObject();
}

// The file's camera keys differ from the protocol's.
static void write_camera(json::Writer& w, const Camera& camera, bool file_keys) {
  // File keys are camelCase; protocol keys are snake_case, which is what read_camera expects.
  json::write_key(w, "camera");
  w.StartObject();
  json::write_member(w, file_keys ? "translateX" : "translate_x", camera.translateX);
  json::write_member(w, file_keys ? "translateY" : "translate_y", camera.translateY);
  json::write_member(w, "scale", camera.scale);
  json::write_member(w, "rotation", camera.rotation);
  w.EndObject();
}

void ProjectWriteBuffer::flush() {
  // Appends the buffered text to the file bytes and empties the buffer, so the buffer never has to
  // grow much past kCapacity.
  const auto* text = reinterpret_cast<const uint8_t*>(buffer_.GetString());
  bytes_.insert(bytes_.end(), text, text + buffer_.GetSize());
  buffer_.Clear();
}

std::string project_json(const Scene& scene, const AnimationAssist& assist) {
  return json::to_text([&](json::Writer& w) {
    // The keys are in name order and use the protocol names ("animationParams", "canvasSize") that
    // parse_project_json reads.
    w.StartObject();
    json::write_member(w, "activeLayerId", scene.active_layer_id);
    json::write_member(w, "animationAssist", assist);
    json::write_member(w, "animationParams", scene.animation);
    json::write_member(w, "backgroundColor", scene.background.to_hex_alpha());
    write_camera(w, scene.camera, false);
    json::write_member(w, "canvasSize", scene.canvas);
    json::write_member(w, "layers", scene.layers);
    w.EndObject();
  });
}

std::optional<std::string> write_project_file(std::string_view path, const Scene& scene,
                                              const AnimationAssist& assist,
                                              std::string_view meta_json) {
  rapidjson::Document meta;
  std::string error;
  // The metadata is validated before anything is written, so a bad value leaves the file
  // untouched.
  if (!json::parse(meta_json, meta, error)) return "invalid meta_json: " + error;
  if (!meta.IsObject()) return "meta_json must be a JSON object";
  // Reserved names are dropped, so no metadata member repeats a key that the engine writes below.
  const auto metadata = sorted_members(meta, is_reserved);
  for (const Value::Member* m : metadata) {
    if (!nesting_within(m->value, kMaxMetadataDepth))
      return "invalid meta_json: member `" + std::string(name_of_member(m->name)) +
             "` nests deeper than " + std::to_string(kMaxMetadataDepth) + " levels";
  }

  // Metadata comes first, then the engine's members. Flushing after each stroke and each layer
  // keeps the buffer near its capacity even for a huge drawing.
  return write_atomic(path, expected_file_size(scene), [&](ProjectWriteBuffer& out) {
    json::Writer& w = out.writer();
    w.StartObject();
    for (const Value::Member* m : metadata) {
      m->name.Accept(w);
      m->value.Accept(w);
    }
    json::write_member(w, "version", kProjectFileVersion);
    json::write_key(w, "layers");
    w.StartArray();
    for (const Layer& layer : scene.layers) {
      write_layer_open(w, layer);
      for (const StrokeData& stroke : layer.strokes) {
        write_json(w, stroke);
        out.flush_if_full();
      }
      write_layer_close(w, layer);
      out.flush_if_full();
    }
    w.EndArray();
    json::write_member(w, "animation", scene.animation);
    json::write_member(w, "canvas", scene.canvas);
    write_camera(w, scene.camera, true);
    json::write_member(w, "backgroundColor", scene.background.to_hex_alpha());
    json::write_member(w, "activeLayerId", scene.active_layer_id);
    json::write_member(w, "animationAssist", assist);
    w.EndObject();
  });
}

ev::ProjectFileSaved project_save_summary(std::string path, const Scene& scene) {
  ev::ProjectFileSaved saved;
  saved.path = std::move(path);
  saved.stroke_count = saturate_u32(scene.total_strokes());
  saved.image_count = saturate_u32(scene.total_images());
  saved.canvas_width = scene.canvas.width;
  saved.canvas_height = scene.canvas.height;
  for (const Layer& layer : scene.layers) {
    // The colour is that of the first stroke of the first visible layer that has strokes. It stays
    // absent when there is no such layer.
    if (!saved.first_color && layer.visible && !layer.strokes.empty())
      saved.first_color = layer.strokes.front().color.to_hex();
    saved.layers.push_back(LayerCounts{layer.id, saturate_u32(layer.strokes.size()),
                                       saturate_u32(layer.image_count()),
                                       saturate_u32(layer.point_count())});
  }
  return saved;
}

// ---- repair
// --------------------------------------------------------------------------------------

RepairCounts repair_non_finite(std::vector<Layer>& layers, std::string_view label) {
  RepairCounts counts;
  // A default AnimationParams supplies the fallbacks for a stroke's animation values.
  const AnimationParams defaults;
  for (Layer& layer : layers) {
    counts.repaired +=
        repair(layer.opacity, 1) + repair(layer.animStrength, 1) + repair(layer.animSpeed, 1);
    if (layer.effect) {
      counts.repaired += clamp_effect_value(layer.effect->speed) +
                         clamp_effect_value(layer.effect->amount) +
                         clamp_effect_value(layer.effect->extra);
    }
    for (size_t i = 0; i < layer.strokes.size(); ++i) {
      StrokeData& stroke = layer.strokes.mutate(i);
      const size_t before = stroke.points.size();
      // A point without a finite position cannot be repaired, so it is removed, and each removal
      // counts once.
      std::erase_if(stroke.points, [](const StrokePoint& p) {
        return !std::isfinite(p.x) || !std::isfinite(p.y);
      });
      counts.repaired += before - stroke.points.size();
      for (StrokePoint& point : stroke.points) {
        counts.repaired +=
            repair(point.pressure, 0.5f) + repair(point.tilt, 0) + repair(point.azimuth, 0);
      }
      counts.repaired += repair(stroke.strokeWidth, 4) + repair(stroke.opacity, 1);
      if (stroke.renderOverrides)
        counts.repaired += repair_non_finite(*stroke.renderOverrides).count;
      // A non-finite hardness is removed rather than replaced, which leaves the stroke as if it
      // had none.
      if (stroke.eraserHardness && !std::isfinite(*stroke.eraserHardness)) {
        stroke.eraserHardness.reset();
        ++counts.repaired;
      }
      if (stroke.animation) {
        AnimationParams& a = *stroke.animation;
        counts.repaired +=
            repair(a.amplitude, defaults.amplitude) + repair(a.speed, defaults.speed) +
            repair(a.frequency, defaults.frequency) + repair(a.wavelength, defaults.wavelength);
      }
    }
    // Runs after the points are cleaned, so a stroke that lost all its points is dropped along
    // with one that was already empty.
    counts.dropped_strokes +=
        layer.strokes.erase_if([](const StrokeData& stroke) { return stroke.points.empty(); });
  }
  // Logs only when something changed, so clean input stays silent.
  if (counts.repaired > 0 || counts.dropped_strokes > 0) {
    diag::line("[ENGINE] " + std::string(label) + ": repaired " + std::to_string(counts.repaired) +
               " non-finite value(s), dropped " + std::to_string(counts.dropped_strokes) +
               " empty stroke(s)");
  }
  return counts;
}

void make_layer_ids_unique(std::vector<Layer>& layers) {
  // `taken` holds every original id up front, so a generated id never collides with one that
  // appears later in the list. The first holder of an id keeps it.
  std::set<std::string, std::less<>> taken;
  for (const Layer& layer : layers) taken.insert(layer.id);
  std::set<std::string, std::less<>> seen;
  // Where the search for a free number goes on for each repeated id, so that a file with many
  // copies of one id costs no more than one pass.
  std::map<std::string, uint64_t, std::less<>> next_number;
  for (Layer& layer : layers) {
    if (seen.insert(layer.id).second) continue;
    // The counter persists per id. For ids a, a, a-2, a: the second a tries a-2 (taken) and
    // becomes a-3; a-2 stays; the last a resumes at 3 and becomes a-4.
    uint64_t& n = next_number.try_emplace(layer.id, 2).first->second;
    for (;; ++n) {
      std::string candidate = layer.id + "-" + std::to_string(n);
      if (taken.contains(candidate)) continue;
      taken.insert(candidate);
      seen.insert(candidate);
      layer.id = std::move(candidate);
      break;
    }
  }
}

uint32_t layer_counter_for(const std::vector<Layer>& layers) {
  constexpr std::string_view kPrefix = "layer-";
  uint32_t counter = 1;
  for (const Layer& layer : layers) {
    const std::string_view id = layer.id;
    // Requires at least one character after the prefix, and only digits: "layer-" and "layer-3b"
    // are skipped.
    if (!id.starts_with(kPrefix) || id.size() == kPrefix.size()) continue;
    const std::string_view digits = id.substr(kPrefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // An id beyond the counter's range cannot be reached by minting; it is not reserved.
    if (ec != std::errc() || n == std::numeric_limits<uint32_t>::max()) continue;
    // For example, ids layer-7 and layer-12 give 13.
    counter = std::max(counter, n + 1);
  }
  return counter;
}

}  // namespace scrivel
