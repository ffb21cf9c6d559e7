/*
 * Converts brush render settings between JSON and the BrushRender struct, and repairs numbers that
 * are not finite. Each group type has a reader and a writer that use the same keys. The reader
 * requires an object, or a fixed-length array for colours and pressure points, and pulls members
 * through json::ObjectReader. Enums travel as names looked up in the shared name tables. The
 * top-level read fills a fresh BrushRender and, under strict null handling, refuses any settings
 * that repair_non_finite would have to change. repair_non_finite walks the float fields in a fixed
 * order, puts defaults in place, and records how many fields changed and which came first.
 */
#include "data/brush_render.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "data/document.h"

namespace scrivel {

// Readers of the groups. They live in this namespace (not an unnamed one) because
// `json::ObjectReader` finds them by argument-dependent lookup.
static bool read(const json::Value& value, BrushRenderLayer& out, std::string& error,
                 json::Nulls nulls);
static bool read(const json::Value& value, DiscreteEffect& out, std::string& error,
                 json::Nulls nulls);
static bool read(const json::Value& value, ShapeMorph& out, std::string& error, json::Nulls nulls);
static bool read(const json::Value& value, OpacityBreathing& out, std::string& error,
                 json::Nulls nulls);
static bool read(const json::Value& value, ShaggyLines& out, std::string& error, json::Nulls nulls);
static bool read(const json::Value& value, ParallelStrokes& out, std::string& error,
                 json::Nulls nulls);
static bool read(const json::Value& value, FrameEcho& out, std::string& error, json::Nulls nulls);
static bool read(const json::Value& value, TextureGrain& out, std::string& error,
                 json::Nulls nulls);
static bool read(const json::Value& value, CoverageProfile& out, std::string& error,
                 json::Nulls nulls);
static bool read(const json::Value& value, PixelDust& out, std::string& error, json::Nulls nulls);
static bool read(const json::Value& value, Pixelate& out, std::string& error, json::Nulls nulls);
// Unlike the other group readers, this one takes no null policy and passes none on to its three
// byte reads.
static bool read(const json::Value& value, RgbBytes& out, std::string& error);
static bool read(const json::Value& value, BlendMix& out, std::string& error, json::Nulls nulls);
static bool read(const json::Value& value, Particles& out, std::string& error, json::Nulls nulls);
static bool read(const json::Value& value, StampImageAnimated& out, std::string& error,
                 json::Nulls nulls);
static bool read(const json::Value& value, StampImage& out, std::string& error, json::Nulls nulls);
static bool read(const json::Value& value, PressurePoint& out, std::string& error,
                 json::Nulls nulls);

// Fails on a non-string or an unknown name without touching out or error. Callers only see false,
// so any message must come from whoever called them.
template <class Enum, size_t N>
static bool read_name(const json::Value& value, const std::array<std::string_view, N>& names,
                      Enum& out) {
  if (!value.IsString()) return false;
  const auto found =
      enum_from_name<Enum>(names, std::string_view(value.GetString(), value.GetStringLength()));
  if (!found) return false;
  out = *found;
  return true;
}

// The enum readers ignore the error string; a failed lookup is reported only through the false
// result.
static bool read(const json::Value& value, StrokeCap& out, std::string&) {
  return read_name(value, kStrokeCapNames, out);
}
static bool read(const json::Value& value, TipShape& out, std::string&) {
  return read_name(value, kTipShapeNames, out);
}
static bool read(const json::Value& value, GrainMode& out, std::string&) {
  return read_name(value, kGrainModeNames, out);
}
static bool read(const json::Value& value, TipTexture& out, std::string&) {
  return read_name(value, kTipTextureNames, out);
}
static bool read(const json::Value& value, GrainTexture& out, std::string&) {
  return read_name(value, kGrainTextureNames, out);
}
static bool read(const json::Value& value, RenderBlendMode& out, std::string&) {
  return read_name(value, kRenderBlendModeNames, out);
}
static bool read(const json::Value& value, ParticleMode& out, std::string&) {
  return read_name(value, kParticleModeNames, out);
}

// Members are read left to right and && stops at the first failing one. Members after a failure
// stay as they were, which can leave out partly filled.
static bool read(const json::Value& value, BrushRenderLayer& out, std::string& error,
                 json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  return reader.required("widthMultiplier", out.widthMultiplier) &&
         reader.required("opacityMultiplier", out.opacityMultiplier) &&
         reader.optional("blur", out.blur);
}

static bool read(const json::Value& value, DiscreteEffect& out, std::string& error,
                 json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // Both members are required, so an object missing either one fails the whole group.
  return reader.required("deviation", out.deviation) && reader.required("segLength", out.segLength);
}

static bool read(const json::Value& value, ShapeMorph& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // frames, amplitude and period must all be present; only internalFps may be left out.
  return reader.required("frames", out.frames) && reader.required("amplitude", out.amplitude) &&
         reader.required("period", out.period) && reader.optional("internalFps", out.internalFps);
}

static bool read(const json::Value& value, OpacityBreathing& out, std::string& error,
                 json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  return reader.required("amplitude", out.amplitude) && reader.required("period", out.period);
}

static bool read(const json::Value& value, ShaggyLines& out, std::string& error,
                 json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // All five members are required here, although the writer below also emits all five.
  return reader.required("count", out.count) && reader.required("spread", out.spread) &&
         reader.required("jitterAmplitude", out.jitterAmplitude) &&
         reader.required("jitterSpeed", out.jitterSpeed) &&
         reader.required("jitterFrequency", out.jitterFrequency);
}

static bool read(const json::Value& value, ParallelStrokes& out, std::string& error,
                 json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // Only spacing is required; count may be absent.
  return reader.optional("count", out.count) && reader.required("spacing", out.spacing);
}

static bool read(const json::Value& value, FrameEcho& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // As with ParallelStrokes, only offset is required and count may be absent.
  return reader.optional("count", out.count) && reader.required("offset", out.offset);
}

static bool read(const json::Value& value, TextureGrain& out, std::string& error,
                 json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  return reader.required("scale", out.scale) && reader.required("strength", out.strength);
}

static bool read(const json::Value& value, CoverageProfile& out, std::string& error,
                 json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // min and max are required, while curve and taperIn may be absent. The writer always emits all
  // four, so a round trip makes curve and taperIn explicit.
  return reader.required("min", out.min) && reader.required("max", out.max) &&
         reader.optional("curve", out.curve) && reader.optional("taperIn", out.taperIn);
}

static bool read(const json::Value& value, PixelDust& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // Only density and core are required; big, light and sparkleRate may be absent.
  return reader.required("density", out.density) && reader.required("core", out.core) &&
         reader.optional("big", out.big) && reader.optional("light", out.light) &&
         reader.optional("sparkleRate", out.sparkleRate);
}

static bool read(const json::Value& value, Pixelate& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // Only cellRatio is required. dust is a nested PixelDust group read by its own reader above.
  return reader.required("cellRatio", out.cellRatio) && reader.optional("glitch", out.glitch) &&
         reader.optional("glitchRate", out.glitchRate) && reader.optional("dust", out.dust);
}

static bool read(const json::Value& value, RgbBytes& out, std::string& error) {
  // The colour must be an array of exactly three elements, read in r, g, b order; any other length
  // fails.
  if (!value.IsArray() || value.Size() != 3) return false;
  return json::read(value[0], out.r, error) && json::read(value[1], out.g, error) &&
         json::read(value[2], out.b, error);
}

static bool read(const json::Value& value, BlendMix& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // colors goes through the RgbBytes reader via lookup on its element type.
  return reader.required("pickup", out.pickup) && reader.optional("wet", out.wet) &&
         reader.optional("lanes", out.lanes) && reader.optional("colors", out.colors);
}

static bool read(const json::Value& value, Particles& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // mode is a name read through the ParticleMode reader. Only density, spread, size and lifetime
  // are required.
  return reader.optional("mode", out.mode) && reader.required("density", out.density) &&
         reader.required("spread", out.spread) && reader.required("size", out.size) &&
         reader.optional("sizeJitter", out.sizeJitter) &&
         reader.required("lifetime", out.lifetime) && reader.optional("twinkle", out.twinkle) &&
         reader.optional("rise", out.rise) && reader.optional("sway", out.sway) &&
         reader.optional("glow", out.glow) && reader.optional("speed", out.speed) &&
         reader.optional("trail", out.trail) && reader.optional("count", out.count) &&
         reader.optional("floor", out.floor) && reader.optional("wind", out.wind);
}

static bool read(const json::Value& value, StampImageAnimated& out, std::string& error,
                 json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  return reader.required("drift", out.drift) && reader.required("speed", out.speed) &&
         reader.required("frequency", out.frequency);
}

static bool read(const json::Value& value, StampImage& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader reader(value, error, nulls);
  // grain and animated are nested groups with their own readers and repair helpers.
  return reader.required("id", out.id) && reader.required("subStrokes", out.subStrokes) &&
         reader.required("perpSpread", out.perpSpread) &&
         reader.required("subStrokeOpacity", out.subStrokeOpacity) &&
         reader.required("fadeInFraction", out.fadeInFraction) &&
         reader.required("fadeOutFraction", out.fadeOutFraction) &&
         reader.optional("grain", out.grain) && reader.optional("animated", out.animated);
}

static bool read(const json::Value& value, PressurePoint& out, std::string& error,
                 json::Nulls nulls) {
  // A pressure point is a two-element [x, y] array. Unlike RgbBytes, the null policy is passed on
  // to both coordinate reads.
  if (!value.IsArray() || value.Size() != 2) return false;
  return json::read(value[0], out.x, error, nulls) && json::read(value[1], out.y, error, nulls);
}

// Only this failure sets a message here; member failures rely on what the reader writes into
// error.
bool read(const json::Value& value, BrushRender& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) {
    error = "brush settings must be a JSON object";
    return false;
  }
  // Parsing into a local copy means out is replaced only when every member and the strict check
  // succeed. On failure, out keeps its previous value.
  BrushRender parsed;
  json::ObjectReader reader(value, error, nulls);
  const bool ok =
      reader.optional("strokeCap", parsed.strokeCap) &&
      reader.optional("widthMultiplier", parsed.widthMultiplier) &&
      reader.optional("opacityMultiplier", parsed.opacityMultiplier) &&
      reader.optional("dash", parsed.dash) && reader.optional("blur", parsed.blur) &&
      reader.optional("discrete", parsed.discrete) && reader.optional("layers", parsed.layers) &&
      reader.optional("spacing", parsed.spacing) && reader.optional("scatter", parsed.scatter) &&
      reader.optional("angleJitter", parsed.angleJitter) &&
      reader.optional("sizeJitter", parsed.sizeJitter) &&
      reader.optional("bristles", parsed.bristles) &&
      reader.optional("shapeMorph", parsed.shapeMorph) &&
      reader.optional("opacityBreathing", parsed.opacityBreathing) &&
      reader.optional("shaggyLines", parsed.shaggyLines) &&
      reader.optional("parallel", parsed.parallel) && reader.optional("echo", parsed.echo) &&
      reader.optional("textureGrain", parsed.textureGrain) &&
      reader.optional("stampImage", parsed.stampImage) &&
      reader.optional("particles", parsed.particles) &&
      reader.optional("pixelate", parsed.pixelate) && reader.optional("blend", parsed.blend) &&
      reader.optional("pressureCurve", parsed.pressureCurve) &&
      reader.optional("coverage", parsed.coverage) &&
      reader.optional("tiltSizeBoost", parsed.tiltSizeBoost) &&
      reader.optional("tiltCoverageDamp", parsed.tiltCoverageDamp) &&
      reader.optional("shapeDistort", parsed.shapeDistort) &&
      reader.optional("tipShape", parsed.tipShape) &&
      reader.optional("grainMode", parsed.grainMode) && reader.optional("tip", parsed.tip) &&
      reader.optional("edgeErosion", parsed.edgeErosion) &&
      reader.optional("tipAlongStroke", parsed.tipAlongStroke) &&
      reader.optional("grain", parsed.grain) &&
      reader.optional("grainMoving", parsed.grainMoving) &&
      reader.optional("thinning", parsed.thinning) &&
      reader.optional("hardness", parsed.hardness) &&
      reader.optional("blendMode", parsed.blendMode) &&
      reader.optional("stabilization", parsed.stabilization) &&
      reader.optional("taperStart", parsed.taperStart) &&
      reader.optional("taperEnd", parsed.taperEnd) &&
      reader.optional("canvasTexture", parsed.canvasTexture);
  if (!ok) return false;
  // Settings that arrive as a command are refused; a file's are repaired with its other numbers.
  if (nulls == json::Nulls::Strict) {
    const BrushRepair repair = repair_non_finite(parsed);
    if (repair.count > 0) {
      // Only the first repaired field is named, in the form group.field, for example
      // "discrete.segLength".
      error = "invalid value for field `" + repair.first_field + "`: a number beyond float range";
      return false;
    }
  }
  out = std::move(parsed);
  return true;
}

namespace {

// Gives each non-finite number its default and notes the first field repaired.
class Repairer {
 public:
  explicit Repairer(BrushRepair& log) : log_(log) {}

  // NaN and both infinities count as non-finite and are replaced by the fallback, which callers
  // take from a default-constructed struct.
  void number(std::string_view group, std::string_view field, float& value, float fallback) {
    if (std::isfinite(value)) return;
    value = fallback;
    note(group, field);
  }
  // For an optional number, a non-finite value empties the optional instead of taking a default;
  // an absent value is left alone.
  void number(std::string_view group, std::string_view field, std::optional<float>& value) {
    if (!value || std::isfinite(*value)) return;
    value.reset();
    note(group, field);
  }
  // One non-finite element drops the whole list, not just that element; an absent or all-finite
  // list is untouched.
  template <class List, class IsFinite>
  void list(std::string_view field, std::optional<List>& values, IsFinite&& is_finite) {
    if (!values || std::all_of(values->begin(), values->end(), is_finite)) return;
    values.reset();
    note({}, field);
  }

 private:
  // The post-increment counts every repair but records a name only for the first one, when count
  // was still 0. An empty group yields the bare field name.
  void note(std::string_view group, std::string_view field) {
    if (log_.count++ > 0) return;
    log_.first_field =
        group.empty() ? std::string(field) : std::string(group) + "." + std::string(field);
  }
  // Held by reference, so the BrushRepair passed in must outlive the Repairer.
  BrushRepair& log_;
};

// These helpers serve groups that appear in more than one place. The group text is then a dotted
// path such as "stampImage.grain", giving names like "stampImage.grain.scale".
void repair_group(Repairer& r, std::string_view g, TextureGrain& grain) {
  const TextureGrain d;
  r.number(g, "scale", grain.scale, d.scale);
  r.number(g, "strength", grain.strength, d.strength);
}

void repair_group(Repairer& r, std::string_view g, PixelDust& dust) {
  const PixelDust d;
  r.number(g, "density", dust.density, d.density);
  r.number(g, "core", dust.core, d.core);
  r.number(g, "big", dust.big, d.big);
  r.number(g, "light", dust.light, d.light);
  r.number(g, "sparkleRate", dust.sparkleRate, d.sparkleRate);
}

void repair_group(Repairer& r, std::string_view g, StampImageAnimated& animated) {
  const StampImageAnimated d;
  r.number(g, "drift", animated.drift, d.drift);
  r.number(g, "speed", animated.speed, d.speed);
  r.number(g, "frequency", animated.frequency, d.frequency);
}

}  // namespace

// The order of the checks below decides which field is reported as first_field, and the strict
// read reports exactly that one.
BrushRepair repair_non_finite(BrushRender& render) {
  BrushRepair log;
  Repairer r(log);
  const BrushRender d;
  r.number({}, "widthMultiplier", render.widthMultiplier, d.widthMultiplier);
  r.number({}, "opacityMultiplier", render.opacityMultiplier, d.opacityMultiplier);
  r.list("dash", render.dash, [](float v) { return std::isfinite(v); });
  r.number({}, "blur", render.blur);
  if (render.discrete) {
    const DiscreteEffect g;
    r.number("discrete", "deviation", render.discrete->deviation, g.deviation);
    r.number("discrete", "segLength", render.discrete->segLength, g.segLength);
  }
  if (render.layers) {
    const BrushRenderLayer g;
    // Every layer reports under the same "layers" prefix, with no index, so the name does not say
    // which layer was repaired.
    for (BrushRenderLayer& layer : *render.layers) {
      r.number("layers", "widthMultiplier", layer.widthMultiplier, g.widthMultiplier);
      r.number("layers", "opacityMultiplier", layer.opacityMultiplier, g.opacityMultiplier);
      r.number("layers", "blur", layer.blur);
    }
  }
  // These calls pass three arguments, so they resolve to the optional overload. A non-finite value
  // here removes the setting rather than restoring a default.
  for (auto [field, value] : {std::pair{"spacing", &render.spacing},
                              {"scatter", &render.scatter},
                              {"angleJitter", &render.angleJitter},
                              {"sizeJitter", &render.sizeJitter},
                              {"tiltSizeBoost", &render.tiltSizeBoost},
                              {"tiltCoverageDamp", &render.tiltCoverageDamp},
                              {"shapeDistort", &render.shapeDistort},
                              {"edgeErosion", &render.edgeErosion},
                              {"thinning", &render.thinning},
                              {"hardness", &render.hardness},
                              {"stabilization", &render.stabilization},
                              {"taperStart", &render.taperStart},
                              {"taperEnd", &render.taperEnd}})
    r.number({}, field, *value);
  // Fallbacks for nested groups come from a default-constructed instance of that group.
  if (render.shapeMorph) {
    const ShapeMorph g;
    r.number("shapeMorph", "amplitude", render.shapeMorph->amplitude, g.amplitude);
    r.number("shapeMorph", "period", render.shapeMorph->period, g.period);
    r.number("shapeMorph", "internalFps", render.shapeMorph->internalFps);
  }
  if (render.opacityBreathing) {
    const OpacityBreathing g;
    r.number("opacityBreathing", "amplitude", render.opacityBreathing->amplitude, g.amplitude);
    r.number("opacityBreathing", "period", render.opacityBreathing->period, g.period);
  }
  // A pointer to the contained group, or null when the group is absent, so the block runs only for
  // settings that are present.
  if (ShaggyLines* shaggy = render.shaggyLines ? &*render.shaggyLines : nullptr) {
    const ShaggyLines g;
    r.number("shaggyLines", "spread", shaggy->spread, g.spread);
    r.number("shaggyLines", "jitterAmplitude", shaggy->jitterAmplitude, g.jitterAmplitude);
    r.number("shaggyLines", "jitterSpeed", shaggy->jitterSpeed, g.jitterSpeed);
    r.number("shaggyLines", "jitterFrequency", shaggy->jitterFrequency, g.jitterFrequency);
  }
  if (render.parallel)
    r.number("parallel", "spacing", render.parallel->spacing, ParallelStrokes{}.spacing);
  if (render.echo) r.number("echo", "offset", render.echo->offset, FrameEcho{}.offset);
  if (render.textureGrain) repair_group(r, "textureGrain", *render.textureGrain);
  if (StampImage* stamp = render.stampImage ? &*render.stampImage : nullptr) {
    const StampImage g;
    r.number("stampImage", "perpSpread", stamp->perpSpread, g.perpSpread);
    r.number("stampImage", "subStrokeOpacity", stamp->subStrokeOpacity, g.subStrokeOpacity);
    r.number("stampImage", "fadeInFraction", stamp->fadeInFraction, g.fadeInFraction);
    r.number("stampImage", "fadeOutFraction", stamp->fadeOutFraction, g.fadeOutFraction);
    if (stamp->grain) repair_group(r, "stampImage.grain", *stamp->grain);
    if (stamp->animated) repair_group(r, "stampImage.animated", *stamp->animated);
  }
  if (Particles* particles = render.particles ? &*render.particles : nullptr) {
    const Particles g;
    // Each tuple copies its fallback out of g and points at the live member. A single loop then
    // repairs every listed particle number, each reported under "particles".
    for (auto [field, value, fallback] : {std::tuple{"density", &particles->density, g.density},
                                          {"spread", &particles->spread, g.spread},
                                          {"size", &particles->size, g.size},
                                          {"sizeJitter", &particles->sizeJitter, g.sizeJitter},
                                          {"lifetime", &particles->lifetime, g.lifetime},
                                          {"twinkle", &particles->twinkle, g.twinkle},
                                          {"rise", &particles->rise, g.rise},
                                          {"sway", &particles->sway, g.sway},
                                          {"glow", &particles->glow, g.glow},
                                          {"speed", &particles->speed, g.speed},
                                          {"trail", &particles->trail, g.trail},
                                          {"floor", &particles->floor, g.floor},
                                          {"wind", &particles->wind, g.wind}})
      r.number("particles", field, *value, fallback);
  }
  if (Pixelate* pixelate = render.pixelate ? &*render.pixelate : nullptr) {
    const Pixelate g;
    r.number("pixelate", "cellRatio", pixelate->cellRatio, g.cellRatio);
    r.number("pixelate", "glitch", pixelate->glitch, g.glitch);
    r.number("pixelate", "glitchRate", pixelate->glitchRate, g.glitchRate);
    if (pixelate->dust) repair_group(r, "pixelate.dust", *pixelate->dust);
  }
  if (render.blend) {
    const BlendMix g;
    r.number("blend", "pickup", render.blend->pickup, g.pickup);
    r.number("blend", "wet", render.blend->wet, g.wet);
  }
  // A point counts as finite only when both coordinates are finite; any other point drops the
  // whole curve.
  r.list("pressureCurve", render.pressureCurve,
         [](const PressurePoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
  if (render.coverage) {
    const CoverageProfile g;
    r.number("coverage", "min", render.coverage->min, g.min);
    r.number("coverage", "max", render.coverage->max, g.max);
    r.number("coverage", "curve", render.coverage->curve, g.curve);
  }
  // canvasTexture goes through the repair_group overload for its type, and is reported as
  // "canvasTexture." plus the field name.
  if (render.canvasTexture) repair_group(r, "canvasTexture", *render.canvasTexture);
  return log;
}

// Writers of the groups and names. They live in this namespace (not an unnamed one) because the
// shared member writers find them by argument-dependent lookup; each comes before the first writer
// that writes a member of its type.
static void write_json(json::Writer& writer, StrokeCap value) {
  // The enum value indexes the same name table the readers search, so a written name reads back as
  // the same value. The value must be within the table.
  json::write_string(writer, kStrokeCapNames[size_t(value)]);
}
static void write_json(json::Writer& writer, TipShape value) {
  json::write_string(writer, kTipShapeNames[size_t(value)]);
}
static void write_json(json::Writer& writer, GrainMode value) {
  json::write_string(writer, kGrainModeNames[size_t(value)]);
}
static void write_json(json::Writer& writer, TipTexture value) {
  json::write_string(writer, kTipTextureNames[size_t(value)]);
}
static void write_json(json::Writer& writer, GrainTexture value) {
  json::write_string(writer, kGrainTextureNames[size_t(value)]);
}
static void write_json(json::Writer& writer, RenderBlendMode value) {
  json::write_string(writer, kRenderBlendModeNames[size_t(value)]);
}
static void write_json(json::Writer& writer, ParticleMode value) {
  json::write_string(writer, kParticleModeNames[size_t(value)]);
}

// blur is emitted only when present, matching its optional read.
static void write_json(json::Writer& writer, const BrushRenderLayer& value) {
  writer.StartObject();
  json::write_member(writer, "widthMultiplier", value.widthMultiplier);
  json::write_member(writer, "opacityMultiplier", value.opacityMultiplier);
  json::write_member_if_present(writer, "blur", value.blur);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const DiscreteEffect& value) {
  writer.StartObject();
  json::write_member(writer, "deviation", value.deviation);
  json::write_member(writer, "segLength", value.segLength);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const ShapeMorph& value) {
  writer.StartObject();
  json::write_member(writer, "frames", value.frames);
  json::write_member(writer, "amplitude", value.amplitude);
  json::write_member(writer, "period", value.period);
  json::write_member_if_present(writer, "internalFps", value.internalFps);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const OpacityBreathing& value) {
  writer.StartObject();
  json::write_member(writer, "amplitude", value.amplitude);
  json::write_member(writer, "period", value.period);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const ShaggyLines& value) {
  writer.StartObject();
  // count is written unconditionally, so a group read without count still writes one out, taken
  // from whatever the struct holds.
  json::write_member(writer, "count", value.count);
  json::write_member(writer, "spread", value.spread);
  json::write_member(writer, "jitterAmplitude", value.jitterAmplitude);
  json::write_member(writer, "jitterSpeed", value.jitterSpeed);
  json::write_member(writer, "jitterFrequency", value.jitterFrequency);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const ParallelStrokes& value) {
  writer.StartObject();
  json::write_member(writer, "count", value.count);
  json::write_member(writer, "spacing", value.spacing);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const FrameEcho& value) {
  writer.StartObject();
  json::write_member(writer, "count", value.count);
  json::write_member(writer, "offset", value.offset);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const TextureGrain& value) {
  writer.StartObject();
  json::write_member(writer, "scale", value.scale);
  json::write_member(writer, "strength", value.strength);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const CoverageProfile& value) {
  writer.StartObject();
  json::write_member(writer, "min", value.min);
  json::write_member(writer, "max", value.max);
  json::write_member(writer, "curve", value.curve);
  json::write_member(writer, "taperIn", value.taperIn);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const PixelDust& value) {
  writer.StartObject();
  json::write_member(writer, "density", value.density);
  json::write_member(writer, "core", value.core);
  json::write_member(writer, "big", value.big);
  json::write_member(writer, "light", value.light);
  json::write_member(writer, "sparkleRate", value.sparkleRate);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const Pixelate& value) {
  writer.StartObject();
  json::write_member(writer, "cellRatio", value.cellRatio);
  json::write_member(writer, "glitch", value.glitch);
  json::write_member(writer, "glitchRate", value.glitchRate);
  json::write_member_if_present(writer, "dust", value.dust);
  writer.EndObject();
}

// The colour is written as a three-element array of unsigned numbers, the shape the RgbBytes
// reader expects.
static void write_json(json::Writer& writer, const RgbBytes& value) {
  writer.StartArray();
  writer.Uint(value.r);
  writer.Uint(value.g);
  writer.Uint(value.b);
  writer.EndArray();
}

static void write_json(json::Writer& writer, const BlendMix& value) {
  writer.StartObject();
  json::write_member(writer, "pickup", value.pickup);
  json::write_member(writer, "wet", value.wet);
  // lanes and colors are written even when they were absent on read.
  json::write_member(writer, "lanes", value.lanes);
  json::write_member(writer, "colors", value.colors);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const Particles& value) {
  writer.StartObject();
  // mode goes out as a name through the ParticleMode writer above. count is the only particle
  // member that may be omitted.
  json::write_member(writer, "mode", value.mode);
  json::write_member(writer, "density", value.density);
  json::write_member(writer, "spread", value.spread);
  json::write_member(writer, "size", value.size);
  json::write_member(writer, "sizeJitter", value.sizeJitter);
  json::write_member(writer, "lifetime", value.lifetime);
  json::write_member(writer, "twinkle", value.twinkle);
  json::write_member(writer, "rise", value.rise);
  json::write_member(writer, "sway", value.sway);
  json::write_member(writer, "glow", value.glow);
  json::write_member(writer, "speed", value.speed);
  json::write_member(writer, "trail", value.trail);
  json::write_member_if_present(writer, "count", value.count);
  json::write_member(writer, "floor", value.floor);
  json::write_member(writer, "wind", value.wind);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const StampImageAnimated& value) {
  writer.StartObject();
  json::write_member(writer, "drift", value.drift);
  json::write_member(writer, "speed", value.speed);
  json::write_member(writer, "frequency", value.frequency);
  writer.EndObject();
}

static void write_json(json::Writer& writer, const StampImage& value) {
  writer.StartObject();
  json::write_member(writer, "id", value.id);
  json::write_member(writer, "subStrokes", value.subStrokes);
  json::write_member(writer, "perpSpread", value.perpSpread);
  json::write_member(writer, "subStrokeOpacity", value.subStrokeOpacity);
  json::write_member(writer, "fadeInFraction", value.fadeInFraction);
  json::write_member(writer, "fadeOutFraction", value.fadeOutFraction);
  json::write_member_if_present(writer, "grain", value.grain);
  json::write_member_if_present(writer, "animated", value.animated);
  writer.EndObject();
}

// Coordinates go through write_f32, while the rest of the file writes numbers through
// write_member.
static void write_json(json::Writer& writer, const PressurePoint& value) {
  writer.StartArray();
  json::write_f32(writer, value.x);
  json::write_f32(writer, value.y);
  writer.EndArray();
}

// strokeCap, widthMultiplier and opacityMultiplier are always written. Every other member is
// written only when present, so an absent setting reads back as absent.
void write_json(json::Writer& writer, const BrushRender& render) {
  writer.StartObject();
  json::write_member(writer, "strokeCap", render.strokeCap);
  json::write_member(writer, "widthMultiplier", render.widthMultiplier);
  json::write_member(writer, "opacityMultiplier", render.opacityMultiplier);
  json::write_member_if_present(writer, "dash", render.dash);
  json::write_member_if_present(writer, "blur", render.blur);
  json::write_member_if_present(writer, "discrete", render.discrete);
  json::write_member_if_present(writer, "layers", render.layers);
  json::write_member_if_present(writer, "spacing", render.spacing);
  json::write_member_if_present(writer, "scatter", render.scatter);
  json::write_member_if_present(writer, "angleJitter", render.angleJitter);
  json::write_member_if_present(writer, "sizeJitter", render.sizeJitter);
  json::write_member_if_present(writer, "bristles", render.bristles);
  json::write_member_if_present(writer, "shapeMorph", render.shapeMorph);
  json::write_member_if_present(writer, "opacityBreathing", render.opacityBreathing);
  json::write_member_if_present(writer, "shaggyLines", render.shaggyLines);
  json::write_member_if_present(writer, "parallel", render.parallel);
  json::write_member_if_present(writer, "echo", render.echo);
  json::write_member_if_present(writer, "textureGrain", render.textureGrain);
  json::write_member_if_present(writer, "stampImage", render.stampImage);
  json::write_member_if_present(writer, "particles", render.particles);
  json::write_member_if_present(writer, "pixelate", render.pixelate);
  json::write_member_if_present(writer, "blend", render.blend);
  json::write_member_if_present(writer, "pressureCurve", render.pressureCurve);
  json::write_member_if_present(writer, "coverage", render.coverage);
  json::write_member_if_present(writer, "tiltSizeBoost", render.tiltSizeBoost);
  json::write_member_if_present(writer, "tiltCoverageDamp", render.tiltCoverageDamp);
  json::write_member_if_present(writer, "shapeDistort", render.shapeDistort);
  json::write_member_if_present(writer, "tipShape", render.tipShape);
  json::write_member_if_present(writer, "grainMode", render.grainMode);
  json::write_member_if_present(writer, "tip", render.tip);
  json::write_member_if_present(writer, "edgeErosion", render.edgeErosion);
  json::write_member_if_present(writer, "tipAlongStroke", render.tipAlongStroke);
  json::write_member_if_present(writer, "grain", render.grain);
  json::write_member_if_present(writer, "grainMoving", render.grainMoving);
  json::write_member_if_present(writer, "thinning", render.thinning);
  json::write_member_if_present(writer, "hardness", render.hardness);
  json::write_member_if_present(writer, "blendMode", render.blendMode);
  json::write_member_if_present(writer, "stabilization", render.stabilization);
  json::write_member_if_present(writer, "taperStart", render.taperStart);
  json::write_member_if_present(writer, "taperEnd", render.taperEnd);
  json::write_member_if_present(writer, "canvasTexture", render.canvasTexture);
  writer.EndObject();
}

std::string to_json(const BrushRender& render) {
  // The lambda captures render by reference and serialises it through the overload above.
  return json::to_text([&](json::Writer& writer) { write_json(writer, render); });
}

}  // namespace scrivel
