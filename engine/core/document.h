// The drawing document: value types, strokes, layers and images.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "strokes/brush_render.h"

namespace scrivel {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  // "#RRGGBB" or "#RRGGBBAA" ("#" optional, either case); nothing on any other text.
  static std::optional<Color> from_hex(std::string_view text);
  // Stroke colour text: "#" and six upper-case digits; alpha is not written.
  std::string to_hex() const;
  // Background colour text: as to_hex, plus two alpha digits when alpha is below 1.
  std::string to_hex_alpha() const;

  bool operator==(const Color&) const = default;
};

// One channel as a byte: value × 255 rounded half away from zero, clamped; NaN gives 0.
uint8_t channel_byte(float value);

struct StrokePoint {
  float x = 0, y = 0, pressure = 0.5f, tilt = 0, azimuth = 0;
  bool operator==(const StrokePoint&) const = default;
};

struct CanvasSize {
  uint32_t width = 1, height = 1;
  bool operator==(const CanvasSize&) const = default;
};

constexpr uint32_t kMaxCanvasSide = 8192;

// Brings each side into 1..8192 and logs when anything changed.
CanvasSize clamp_canvas_dims(uint32_t width, uint32_t height);

enum class AnimationStyle : uint8_t { Sine, Boil, Travel, Shake, Drift, Step, Breathe, Scribble };
inline constexpr std::array<std::string_view, 8> kAnimationStyleNames = {
    "sine", "boil", "travel", "shake", "drift", "step", "breathe", "scribble"};

struct AnimationParams {
  float amplitude = 3.0f;
  float speed = 2.0f;
  float frequency = 0.3f;
  float wavelength = 1.0f;
  AnimationStyle style = AnimationStyle::Sine;
  bool operator==(const AnimationParams&) const = default;
};

enum class LayerBlendMode : uint8_t {
  Normal,
  Multiply,
  Darken,
  ColorBurn,
  LinearBurn,
  DarkerColor,
  Lighten,
  Screen,
  ColorDodge,
  Add,
  LighterColor,
  Overlay,
  SoftLight,
  HardLight,
  VividLight,
  LinearLight,
  PinLight,
  HardMix,
  Difference,
  Exclusion,
  Subtract,
  Divide,
  Hue,
  Saturation,
  Color,
  Luminosity
};
inline constexpr std::array<std::string_view, 26> kBlendModeNames = {
    "normal",     "multiply",  "darken",     "colorBurn",   "linearBurn",   "darkerColor",
    "lighten",    "screen",    "colorDodge", "add",         "lighterColor", "overlay",
    "softLight",  "hardLight", "vividLight", "linearLight", "pinLight",     "hardMix",
    "difference", "exclusion", "subtract",   "divide",      "hue",          "saturation",
    "color",      "luminosity"};

enum class LayerEffectKind : uint8_t { Bounce, Wiggle, Float };
inline constexpr std::array<std::string_view, 3> kLayerEffectKindNames = {"bounce", "wiggle",
                                                                          "float"};

struct LayerEffect {
  LayerEffectKind kind = LayerEffectKind::Bounce;
  bool enabled = true;
  float speed = 0.5f, amount = 0.5f, extra = 0.5f;
  bool operator==(const LayerEffect&) const = default;
};

// Looks a name up in one of the name tables above; nothing when it is not there (exact match).
template <class Enum, size_t N>
std::optional<Enum> enum_from_name(const std::array<std::string_view, N>& names,
                                   std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<Enum>(i);
  return std::nullopt;
}
inline std::string_view name_of(AnimationStyle s) {
  return kAnimationStyleNames[size_t(s)];
}
inline std::string_view name_of(LayerBlendMode m) {
  return kBlendModeNames[size_t(m)];
}
inline std::string_view name_of(LayerEffectKind k) {
  return kLayerEffectKindNames[size_t(k)];
}

struct LayerImage {
  std::string id;
  std::string uri;
  std::optional<std::string> base64;
  float x = 0, y = 0, width = 0, height = 0, rotation = 0;
  // In memory only: a fill result fades in from the animation-clock time it appeared.
  bool appearing = false;
  float appear_start = 0;
  bool operator==(const LayerImage&) const = default;
};

struct StrokeData {
  std::vector<StrokePoint> points;
  Color color;
  float strokeWidth = 4;
  float opacity = 1;
  std::string brushId;
  bool isEraser = false;
  std::optional<AnimationParams> animation;
  std::optional<BrushRender> renderOverrides;
  std::optional<float> eraserHardness;
  bool operator==(const StrokeData&) const = default;
};

struct Layer {
  std::string id;
  std::string name;
  bool visible = true;
  float opacity = 1;
  LayerBlendMode blendMode = LayerBlendMode::Normal;
  bool locked = false;
  float animStrength = 1;
  float animSpeed = 1;
  std::optional<LayerEffect> effect;
  std::vector<StrokeData> strokes;
  std::optional<std::vector<LayerImage>> images;

  size_t image_count() const { return images ? images->size() : 0; }
  size_t point_count() const;
  bool has_content() const { return !strokes.empty() || image_count() > 0; }
  bool operator==(const Layer&) const = default;
};

struct Camera {
  float translateX = 0, translateY = 0, scale = 1, rotation = 0;
  bool operator==(const Camera&) const = default;
};

}  // namespace scrivel
