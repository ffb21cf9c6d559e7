// Brush settings as data: the complete rendering record of a brush. The interface sends it with
// `SetBrushRender`; every committed stroke keeps its own copy so it always redraws the same.
// Fields with a default are always present in memory and always written; an absent optional
// field or group means "feature off" and is not written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/json.h"

namespace scrivel {

enum class StrokeCap : uint8_t { Round, Square, Butt };
inline constexpr std::array<std::string_view, 3> kStrokeCapNames = {"round", "square", "butt"};

enum class TipShape : uint8_t { Round, Squircle };
inline constexpr std::array<std::string_view, 2> kTipShapeNames = {"round", "squircle"};

enum class GrainMode : uint8_t { Soft, Threshold, Contrast };
inline constexpr std::array<std::string_view, 3> kGrainModeNames = {"soft", "threshold",
                                                                    "contrast"};

// The order is the tip atlas's cell order.
enum class TipTexture : uint8_t {
  Pencil,
  Sticky,
  Watercolor,
  Bristle,
  Flat,
  Splatter,
  Rough,
  Blob
};
inline constexpr std::array<std::string_view, 8> kTipTextureNames = {
    "pencil", "sticky", "watercolor", "bristle", "flat", "splatter", "rough", "blob"};

// The order is the grain atlas's cell order.
enum class GrainTexture : uint8_t {
  Paper,
  Canvas,
  Noise,
  Blotch,
  Speckle,
  Fibers,
  Halftone,
  Bayer
};
inline constexpr std::array<std::string_view, 8> kGrainTextureNames = {
    "paper", "canvas", "noise", "blotch", "speckle", "fibers", "halftone", "bayer"};

enum class RenderBlendMode : uint8_t { Normal, Multiply, Screen, Add };
inline constexpr std::array<std::string_view, 4> kRenderBlendModeNames = {"normal", "multiply",
                                                                          "screen", "add"};

enum class ParticleMode : uint8_t { Twinkle, Rise, Rain, Grass, Snow, Lightning, Butterflies };
inline constexpr std::array<std::string_view, 7> kParticleModeNames = {
    "twinkle", "rise", "rain", "grass", "snow", "lightning", "butterflies"};

// Envelope drawn once more with its own width, opacity and blur.
struct BrushRenderLayer {
  float widthMultiplier = 0;
  float opacityMultiplier = 0;
  std::optional<float> blur;
  bool operator==(const BrushRenderLayer&) const = default;
};

// Sideways jitter of the points before the envelope is built.
struct DiscreteEffect {
  float deviation = 0;
  float segLength = 0;
  bool operator==(const DiscreteEffect&) const = default;
};

struct ShapeMorph {
  uint32_t frames = 0;
  float amplitude = 0;
  float period = 0;
  std::optional<float> internalFps;
  bool operator==(const ShapeMorph&) const = default;
};

struct OpacityBreathing {
  float amplitude = 0;
  float period = 0;
  bool operator==(const OpacityBreathing&) const = default;
};

struct ShaggyLines {
  uint32_t count = 0;
  float spread = 0;
  float jitterAmplitude = 0;
  float jitterSpeed = 0;
  float jitterFrequency = 0;
  bool operator==(const ShaggyLines&) const = default;
};

struct ParallelStrokes {
  uint32_t count = 3;
  float spacing = 0;
  bool operator==(const ParallelStrokes&) const = default;
};

struct FrameEcho {
  uint32_t count = 3;
  float offset = 0;
  bool operator==(const FrameEcho&) const = default;
};

// Paper grain and the large-scale canvas texture share one shape.
struct TextureGrain {
  float scale = 0;
  float strength = 0;
  bool operator==(const TextureGrain&) const = default;
};
using CanvasTexture = TextureGrain;

// Dab opacity from pressure.
struct CoverageProfile {
  float min = 0;
  float max = 0;
  float curve = 0.5f;
  uint32_t taperIn = 0;
  bool operator==(const CoverageProfile&) const = default;
};

struct PixelDust {
  float density = 0;
  float core = 0;
  float big = 0;
  float light = 0;
  float sparkleRate = 0;
  bool operator==(const PixelDust&) const = default;
};

struct Pixelate {
  float cellRatio = 0;
  float glitch = 0;
  float glitchRate = 0;
  std::optional<PixelDust> dust;
  bool operator==(const Pixelate&) const = default;
};

// Serialised as [r, g, b].
struct RgbBytes {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const RgbBytes&) const = default;
};

// Paint pick-up; `colors` is filled by the engine when the stroke is committed.
struct BlendMix {
  float pickup = 0;
  float wet = 0.5f;
  uint8_t lanes = 1;
  std::vector<RgbBytes> colors;
  bool operator==(const BlendMix&) const = default;
};

struct Particles {
  ParticleMode mode = ParticleMode::Twinkle;
  float density = 0;
  float spread = 0;
  float size = 0;
  float sizeJitter = 0;
  float lifetime = 0;
  float twinkle = 0;
  float rise = 0;
  float sway = 0;
  float glow = 0;
  float speed = 1;
  float trail = 0;
  std::optional<uint32_t> count;
  float floor = 0;
  float wind = 0;
  bool operator==(const Particles&) const = default;
};

struct StampImageAnimated {
  float drift = 0;
  float speed = 0;
  float frequency = 0;
  bool operator==(const StampImageAnimated&) const = default;
};

struct StampImage {
  std::string id;
  uint32_t subStrokes = 0;
  float perpSpread = 0;
  float subStrokeOpacity = 0;
  float fadeInFraction = 0;
  float fadeOutFraction = 0;
  std::optional<TextureGrain> grain;
  std::optional<StampImageAnimated> animated;
  bool operator==(const StampImage&) const = default;
};

// One point of the pressure remapping; serialised as [x, y].
struct PressurePoint {
  float x = 0, y = 0;
  bool operator==(const PressurePoint&) const = default;
};

// Members are in serialisation order.
struct BrushRender {
  StrokeCap strokeCap = StrokeCap::Round;
  float widthMultiplier = 1;
  float opacityMultiplier = 1;
  std::optional<std::vector<float>> dash;
  std::optional<float> blur;
  std::optional<DiscreteEffect> discrete;
  std::optional<std::vector<BrushRenderLayer>> layers;
  std::optional<float> spacing;
  std::optional<float> scatter;
  std::optional<float> angleJitter;
  std::optional<float> sizeJitter;
  std::optional<uint32_t> bristles;
  std::optional<ShapeMorph> shapeMorph;
  std::optional<OpacityBreathing> opacityBreathing;
  std::optional<ShaggyLines> shaggyLines;
  std::optional<ParallelStrokes> parallel;
  std::optional<FrameEcho> echo;
  std::optional<TextureGrain> textureGrain;
  std::optional<StampImage> stampImage;
  std::optional<Particles> particles;
  std::optional<Pixelate> pixelate;
  std::optional<BlendMix> blend;
  std::optional<std::vector<PressurePoint>> pressureCurve;
  std::optional<CoverageProfile> coverage;
  std::optional<float> tiltSizeBoost;
  std::optional<float> tiltCoverageDamp;
  std::optional<float> shapeDistort;
  std::optional<TipShape> tipShape;
  std::optional<GrainMode> grainMode;
  std::optional<TipTexture> tip;
  std::optional<float> edgeErosion;
  std::optional<bool> tipAlongStroke;
  std::optional<GrainTexture> grain;
  std::optional<bool> grainMoving;
  std::optional<float> thinning;
  std::optional<float> hardness;
  std::optional<RenderBlendMode> blendMode;
  std::optional<float> stabilization;
  std::optional<float> taperStart;
  std::optional<float> taperEnd;
  std::optional<CanvasTexture> canvasTexture;
  bool operator==(const BrushRender&) const = default;
};

// Reads a brush settings object. A missing required field of a present group, a wrong JSON type
// or an unknown name fails the whole record; `error` then names the field, e.g.
// "invalid value for field `discrete`: missing field `segLength`". Unknown members are ignored.
// Strictly read (commands), a number beyond float range fails it too: stored, it would be written
// as null. Read from a file (`Nulls::AsNaN`), null numbers read as NaN, for the file's repair.
// This is also the reader `json::ObjectReader` picks for a `BrushRender` member.
bool read(const json::Value& value, BrushRender& out, std::string& error,
          json::Nulls nulls = json::Nulls::Strict);

// Repairs the numbers that are not finite: each takes its default (optional numbers are removed,
// the others take their record's default) and a dash or pressure curve holding one is removed.
// Reports how many were repaired and the first one's field, e.g. "discrete.deviation".
struct BrushRepair {
  size_t count = 0;
  std::string first_field;
};
BrushRepair repair_non_finite(BrushRender& render);

// Compact JSON in member order.
void write_json(json::Writer& writer, const BrushRender& render);
std::string to_json(const BrushRender& render);

}  // namespace scrivel
