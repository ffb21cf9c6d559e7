#include "data/document_json.h"

#include "data/commands.h"

namespace scrivel {
namespace {

void write_f32_member(json::Writer& w, std::string_view key, float value) {
  json::write_key(w, key);
  json::write_f32(w, value);
}

void write_string_member(json::Writer& w, std::string_view key, std::string_view value) {
  json::write_key(w, key);
  json::write_string(w, value);
}

void write_bool_member(json::Writer& w, std::string_view key, bool value) {
  json::write_key(w, key);
  w.Bool(value);
}

// Members of a layer up to its strokes, shared by the full and the summary forms.
void write_layer_head(json::Writer& w, const Layer& layer) {
  write_string_member(w, "id", layer.id);
  write_string_member(w, "name", layer.name);
  write_bool_member(w, "visible", layer.visible);
  write_f32_member(w, "opacity", layer.opacity);
  write_string_member(w, "blendMode", name_of(layer.blendMode));
  write_bool_member(w, "locked", layer.locked);
  write_f32_member(w, "animStrength", layer.animStrength);
  write_f32_member(w, "animSpeed", layer.animSpeed);
  if (layer.effect) {
    json::write_key(w, "effect");
    write_json(w, *layer.effect);
  }
}

void write_images(json::Writer& w, const Layer& layer, bool with_base64) {
  if (!layer.images || layer.images->empty()) return;
  json::write_key(w, "images");
  w.StartArray();
  for (const LayerImage& image : *layer.images) write_json(w, image, with_base64);
  w.EndArray();
}

}  // namespace

void write_json(json::Writer& w, const AnimationParams& params) {
  w.StartObject();
  write_f32_member(w, "amplitude", params.amplitude);
  write_f32_member(w, "speed", params.speed);
  write_f32_member(w, "frequency", params.frequency);
  write_f32_member(w, "wavelength", params.wavelength);
  write_string_member(w, "style", name_of(params.style));
  w.EndObject();
}

void write_json(json::Writer& w, const LayerEffect& effect) {
  w.StartObject();
  write_string_member(w, "kind", name_of(effect.kind));
  write_bool_member(w, "enabled", effect.enabled);
  write_f32_member(w, "speed", effect.speed);
  write_f32_member(w, "amount", effect.amount);
  write_f32_member(w, "extra", effect.extra);
  w.EndObject();
}

void write_json(json::Writer& w, const LayerImage& image, bool with_base64) {
  w.StartObject();
  write_string_member(w, "id", image.id);
  write_string_member(w, "uri", image.uri);
  json::write_key(w, "base64");
  if (with_base64 && image.base64) {
    json::write_string(w, *image.base64);
  } else {
    w.Null();
  }
  write_f32_member(w, "x", image.x);
  write_f32_member(w, "y", image.y);
  write_f32_member(w, "width", image.width);
  write_f32_member(w, "height", image.height);
  write_f32_member(w, "rotation", image.rotation);
  w.EndObject();
}

void write_json(json::Writer& w, const StrokeData& stroke) {
  w.StartObject();
  json::write_key(w, "points");
  w.StartArray();
  for (const StrokePoint& p : stroke.points) {
    w.StartObject();
    write_f32_member(w, "x", p.x);
    write_f32_member(w, "y", p.y);
    write_f32_member(w, "pressure", p.pressure);
    write_f32_member(w, "tilt", p.tilt);
    write_f32_member(w, "azimuth", p.azimuth);
    w.EndObject();
  }
  w.EndArray();
  write_string_member(w, "color", stroke.color.to_hex());
  write_f32_member(w, "strokeWidth", stroke.strokeWidth);
  write_f32_member(w, "opacity", stroke.opacity);
  write_string_member(w, "brushId", stroke.brushId);
  write_bool_member(w, "isEraser", stroke.isEraser);
  if (stroke.animation) {
    json::write_key(w, "animation");
    write_json(w, *stroke.animation);
  }
  if (stroke.renderOverrides) {
    json::write_key(w, "renderOverrides");
    write(w, *stroke.renderOverrides);
  }
  if (stroke.eraserHardness) write_f32_member(w, "eraserHardness", *stroke.eraserHardness);
  w.EndObject();
}

void write_layer_open(json::Writer& w, const Layer& layer) {
  w.StartObject();
  write_layer_head(w, layer);
  json::write_key(w, "strokes");
  w.StartArray();
}

void write_layer_close(json::Writer& w, const Layer& layer) {
  w.EndArray();
  write_images(w, layer, true);
  w.EndObject();
}

void write_json(json::Writer& w, const Layer& layer) {
  write_layer_open(w, layer);
  for (const StrokeData& stroke : layer.strokes) write_json(w, stroke);
  write_layer_close(w, layer);
}

bool read(const json::Value& value, Color& out, std::string& error) {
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
    for (size_t i = 0; i < 5; ++i) {
      if (name != kNames[i] || seen[i]) continue;
      seen[i] = true;
      // Strictly read, an optional null is absent; required nulls fail below.
      if (i >= 3 && nulls == json::Nulls::Strict && member.value.IsNull()) break;
      if (!json::read(member.value, *fields[i], error, nulls)) {
        error = "invalid value for field `" + std::string(name) + "`";
        return false;
      }
      break;
    }
  }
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
  return r.required("points", out.points) && r.required("color", out.color) &&
         r.required("strokeWidth", out.strokeWidth) && r.required("opacity", out.opacity) &&
         r.required("brushId", out.brushId) && r.optional("isEraser", out.isEraser) &&
         r.optional("animation", out.animation) &&
         r.optional("renderOverrides", out.renderOverrides) &&
         r.optional("eraserHardness", out.eraserHardness);
}

bool read(const json::Value& value, StrokeList& out, std::string& error, json::Nulls nulls) {
  std::vector<StrokeData> strokes;
  if (!json::read(value, strokes, error, nulls)) return false;
  out = StrokeList(std::move(strokes));
  return true;
}

bool read(const json::Value& value, SharedText& out, std::string& error) {
  std::string text;
  if (!json::read(value, text, error)) return false;
  out = SharedText(std::move(text));
  return true;
}

bool read(const json::Value& value, LayerImage& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader r(value, error, nulls);
  return r.required("id", out.id) && r.required("uri", out.uri) &&
         r.optional("base64", out.base64) && r.required("x", out.x) && r.required("y", out.y) &&
         r.required("width", out.width) && r.required("height", out.height) &&
         r.optional("rotation", out.rotation);
}

bool read(const json::Value& value, Layer& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader r(value, error, nulls);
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
      json::write_key(w, "strokes");
      w.StartArray();
      w.EndArray();
      write_images(w, layer, false);
      json::write_key(w, "strokeCount");
      w.Uint64(layer.strokes.size());
      json::write_key(w, "imageCount");
      w.Uint64(layer.image_count());
      json::write_key(w, "pointCount");
      w.Uint64(layer.point_count());
      w.EndObject();
    }
    w.EndArray();
  });
}

}  // namespace scrivel
