/*
 * Writes the document's records to JSON through the shared json writer helpers and reads them back
 * through ObjectReader. Writers emit members in a fixed order. A layer is written as an open step,
 * the strokes, and a close step, so strokes can be streamed between the two. The summary form
 * writes each layer's head with an empty strokes array, images without their base64, and counts.
 * Readers return false on a value of the wrong type; field failures set error, and the first
 * failing field stops the read.
 */
#include "data/document_json.h"

#include "data/commands.h"

namespace scrivel {
namespace {

// Members of a layer up to its strokes, shared by the full and the summary forms.
void write_layer_head(json::Writer& w, const Layer& layer) {
  // These are written in this order for both forms; effect appears only when the layer has one.
  json::write_member(w, "id", layer.id);
  json::write_member(w, "name", layer.name);
  json::write_member(w, "visible", layer.visible);
  json::write_member(w, "opacity", layer.opacity);
  json::write_member(w, "blendMode", name_of(layer.blendMode));
  json::write_member(w, "locked", layer.locked);
  json::write_member(w, "animStrength", layer.animStrength);
  json::write_member(w, "animSpeed", layer.animSpeed);
  json::write_member_if_present(w, "effect", layer.effect);
}

void write_images(json::Writer& w, const Layer& layer, bool with_base64) {
  // An empty image list is written the same way as no list: the member is left out.
  if (!layer.images || layer.images->empty()) return;
  json::write_key(w, "images");
  w.StartArray();
  // with_base64 false leaves each image's payload out, as the summary needs.
  for (const LayerImage& image : *layer.images) write_json(w, image, with_base64);
  w.EndArray();
}

}  // namespace

void write_json(json::Writer& w, const AnimationParams& params) {
  w.StartObject();
  json::write_member(w, "amplitude", params.amplitude);
  json::write_member(w, "speed", params.speed);
  json::write_member(w, "frequency", params.frequency);
  json::write_member(w, "wavelength", params.wavelength);
  // The style, like the effect kind below, is written as its name from the name tables.
  json::write_member(w, "style", name_of(params.style));
  w.EndObject();
}

void write_json(json::Writer& w, const LayerEffect& effect) {
  w.StartObject();
  json::write_member(w, "kind", name_of(effect.kind));
  json::write_member(w, "enabled", effect.enabled);
  json::write_member(w, "speed", effect.speed);
  json::write_member(w, "amount", effect.amount);
  json::write_member(w, "extra", effect.extra);
  w.EndObject();
}

void write_json(json::Writer& w, const LayerImage& image, bool with_base64) {
  w.StartObject();
  json::write_member(w, "id", image.id);
  json::write_member(w, "uri", image.uri);
  // The member gets an empty optional when payloads are excluded or the image has none.
  json::write_member(
      w, "base64",
      with_base64 && image.base64 ? std::optional<std::string_view>(*image.base64) : std::nullopt);
  json::write_member(w, "x", image.x);
  json::write_member(w, "y", image.y);
  json::write_member(w, "width", image.width);
  json::write_member(w, "height", image.height);
  json::write_member(w, "rotation", image.rotation);
  w.EndObject();
}

// In this namespace (not an unnamed one): the shared member writers find it by argument-dependent
// lookup.
static void write_json(json::Writer& w, const StrokePoint& point) {
  w.StartObject();
  json::write_member(w, "x", point.x);
  json::write_member(w, "y", point.y);
  json::write_member(w, "pressure", point.pressure);
  json::write_member(w, "tilt", point.tilt);
  json::write_member(w, "azimuth", point.azimuth);
  w.EndObject();
}

void write_json(json::Writer& w, const StrokeData& stroke) {
  w.StartObject();
  json::write_member(w, "points", stroke.points);
  // to_hex drops alpha, and channels round to bytes, so r = 0.5 is written as "80" and read back
  // as 128/255.
  json::write_member(w, "color", stroke.color.to_hex());
  json::write_member(w, "strokeWidth", stroke.strokeWidth);
  json::write_member(w, "opacity", stroke.opacity);
  json::write_member(w, "brushId", stroke.brushId);
  json::write_member(w, "isEraser", stroke.isEraser);
  json::write_member_if_present(w, "animation", stroke.animation);
  json::write_member_if_present(w, "renderOverrides", stroke.renderOverrides);
  json::write_member_if_present(w, "eraserHardness", stroke.eraserHardness);
  w.EndObject();
}

// This leaves the layer object and its strokes array open; the caller writes the strokes, then
// calls write_layer_close with the same layer.
void write_layer_open(json::Writer& w, const Layer& layer) {
  w.StartObject();
  write_layer_head(w, layer);
  json::write_key(w, "strokes");
  w.StartArray();
}

void write_layer_close(json::Writer& w, const Layer& layer) {
  w.EndArray();
  // The full form keeps each image's base64.
  write_images(w, layer, true);
  w.EndObject();
}

void write_json(json::Writer& w, const Layer& layer) {
  write_layer_open(w, layer);
  for (const StrokeData& stroke : layer.strokes) write_json(w, stroke);
  write_layer_close(w, layer);
}

bool read(const json::Value& value, Color& out, std::string& error) {
  // A non-string fails without setting error, leaving the message to the caller; a string that is
  // not hex sets error.
  if (!value.IsString()) return false;
  const auto color = Color::from_hex(std::string_view(value.GetString(), value.GetStringLength()));
  if (!color) {
    error = "not a colour";
    return false;
  }
  out = *color;
  return true;
}

bool read(const json::Value& value, StrokePoint& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  // Points are most of a project: one pass over the members instead of a lookup per field. The
  // first of repeated members counts, as with every other record.
  float* const fields[] = {&out.x, &out.y, &out.pressure, &out.tilt, &out.azimuth};
  static constexpr std::string_view kNames[] = {"x", "y", "pressure", "tilt", "azimuth"};
  bool seen[5] = {};
  for (const auto& member : value.GetObject()) {
    const std::string_view name(member.name.GetString(), member.name.GetStringLength());
    // Unknown member names match nothing and are ignored; a repeated name is skipped because seen
    // is already set.
    for (size_t i = 0; i < 5; ++i) {
      if (name != kNames[i] || seen[i]) continue;
      seen[i] = true;
      // Strictly read, an optional null is absent; required nulls fail below.
      if (i >= 3 && nulls == json::Nulls::Strict && member.value.IsNull()) break;
      // The member reader's message is replaced by one naming the field.
      if (!json::read(member.value, *fields[i], error, nulls)) {
        error = "invalid value for field `" + std::string(name) + "`";
        return false;
      }
      break;
    }
  }
  // Only x, y and pressure are required; a missing tilt or azimuth keeps out's prior value.
  for (size_t i = 0; i < 3; ++i) {
    if (!seen[i]) {
      error = "missing field `" + std::string(kNames[i]) + "`";
      return false;
    }
  }
  return true;
}

bool read(const json::Value& value, StrokeData& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader r(value, error, nulls);
  // The && chain reads in order and stops at the first failure, so out may be partly filled when
  // false is returned.
  return r.required("points", out.points) && r.required("color", out.color) &&
         r.required("strokeWidth", out.strokeWidth) && r.required("opacity", out.opacity) &&
         r.required("brushId", out.brushId) && r.optional("isEraser", out.isEraser) &&
         r.optional("animation", out.animation) &&
         r.optional("renderOverrides", out.renderOverrides) &&
         r.optional("eraserHardness", out.eraserHardness);
}

bool read(const json::Value& value, StrokeList& out, std::string& error, json::Nulls nulls) {
  std::vector<StrokeData> strokes;
  // On failure out is left untouched; on success the vector becomes a list filled chunk by chunk.
  if (!json::read(value, strokes, error, nulls)) return false;
  out = StrokeList(std::move(strokes));
  return true;
}

bool read(const json::Value& value, SharedText& out, std::string& error) {
  std::string text;
  if (!json::read(value, text, error)) return false;
  // A plain string is read first, then wrapped so that copies of the image share the text.
  out = SharedText(std::move(text));
  return true;
}

bool read(const json::Value& value, LayerImage& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader r(value, error, nulls);
  // Only base64 and rotation may be absent.
  return r.required("id", out.id) && r.required("uri", out.uri) &&
         r.optional("base64", out.base64) && r.required("x", out.x) && r.required("y", out.y) &&
         r.required("width", out.width) && r.required("height", out.height) &&
         r.optional("rotation", out.rotation);
}

bool read(const json::Value& value, Layer& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader r(value, error, nulls);
  // Strokes are required and read through the StrokeList reader above; images stay absent when the
  // member is missing.
  return r.required("id", out.id) && r.required("name", out.name) &&
         r.required("visible", out.visible) && r.required("opacity", out.opacity) &&
         r.optional("blendMode", out.blendMode) && r.optional("locked", out.locked) &&
         r.optional("animStrength", out.animStrength) && r.optional("animSpeed", out.animSpeed) &&
         r.optional("effect", out.effect) && r.required("strokes", out.strokes) &&
         r.optional("images", out.images);
}

std::string layer_summary_json(const std::vector<Layer>& layers) {
  return json::to_text([&](json::Writer& w) {
    w.StartArray();
    for (const Layer& layer : layers) {
      w.StartObject();
      write_layer_head(w, layer);
      // An empty strokes array keeps the same shape as the full form, while the counts after it
      // give the sizes.
      json::write_key(w, "strokes");
      w.StartArray();
      w.EndArray();
      write_images(w, layer, false);
      // Counts are widened to 64-bit for the writer.
      json::write_member(w, "strokeCount", uint64_t(layer.strokes.size()));
      json::write_member(w, "imageCount", uint64_t(layer.image_count()));
      json::write_member(w, "pointCount", uint64_t(layer.point_count()));
      w.EndObject();
    }
    w.EndArray();
  });
}

}  // namespace scrivel
