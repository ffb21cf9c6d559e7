// Every blend mode over a grid of backdrop and source colours and alphas, against the
// compositing formulas computed on the CPU from the same 8-bit layer textures.
#include <array>
#include <cmath>
#include <functional>

#include "gpu_fixture.h"

namespace scrivel {
namespace {

using namespace gpu_testing;

// Straight (not premultiplied) colour with channels nominally in 0 to 1. The helpers below may
// push channels outside that range before clip_color pulls them back.
struct Rgb {
  double r, g, b;
};

// Weighted luminance: pure red gives 0.3 and white gives 1.
double lum(Rgb c) {
  return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}
// After set_lum has pushed a channel below 0 or above 1, this scales every channel toward the
// luminance l. The extreme channel lands on 0 or 1 while l stays the same, and the 1e-6 floors
// keep the division finite when the extreme equals l.
Rgb clip_color(Rgb c) {
  const double l = lum(c);
  const double n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto apply = [&](std::function<double(double)> f) { return Rgb{f(c.r), f(c.g), f(c.b)}; };
  if (n < 0) c = apply([&](double v) { return l + (v - l) * l / std::max(l - n, 1e-6); });
  if (x > 1) c = apply([&](double v) { return l + (v - l) * (1 - l) / std::max(x - l, 1e-6); });
  return c;
}
// Shifts all three channels by the same amount to reach luminance l, then clips.
Rgb set_lum(Rgb c, double l) {
  const double d = l - lum(c);
  return clip_color({c.r + d, c.g + d, c.b + d});
}
double sat(Rgb c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}
// Stretches c so its smallest channel is 0 and its spread is s, keeping the channel order. A grey
// input, which has no spread, gives black.
Rgb set_sat(Rgb c, double s) {
  const double lo = std::min({c.r, c.g, c.b}), hi = std::max({c.r, c.g, c.b});
  if (hi <= lo) return {0, 0, 0};
  auto f = [&](double v) { return (v - lo) * s / (hi - lo); };
  return {f(c.r), f(c.g), f(c.b)};
}
// Colour-burn term: a backdrop of 1 stays 1, and a source of 0 gives 0. Example b = 0.6, s = 0.8:
// 1 - min(1, 0.4 / 0.8) = 0.5.
double burn(double b, double s) {
  if (b >= 1) return 1;
  if (s <= 0) return 0;
  return 1 - std::min(1.0, (1 - b) / s);
}
// Mirror of burn: b = 0.3, s = 0.4 gives min(1, 0.3 / 0.6) = 0.5.
double dodge(double b, double s) {
  if (b <= 0) return 0;
  if (s >= 1) return 1;
  return std::min(1.0, b / (1 - s));
}
double screen(double b, double s) {
  return b + s - b * s;
}
// Multiplies below s = 0.5 and screens above it, with s doubled so the two halves meet at 0.5.
double hard_light(double b, double s) {
  return s <= 0.5 ? 2 * b * s : screen(b, 2 * s - 1);
}

// Per-channel results for the separable modes, keyed by mode number. Mode 0 and any number not
// listed fall to the default and take the source.
double separable(int mode, double b, double s) {
  switch (mode) {
    case 1:
      return b * s;
    case 2:
      return std::min(b, s);
    case 3:
      return burn(b, s);
    case 4:
      return std::clamp(b + s - 1, 0.0, 1.0);
    case 6:
      return std::max(b, s);
    case 7:
      return screen(b, s);
    case 8:
      return dodge(b, s);
    case 9:
      return std::min(1.0, b + s);
    // The same hard_light with its arguments swapped, so the backdrop picks the branch.
    case 11:
      return hard_light(s, b);
    // Below s = 0.5 this darkens by a share of b(1 - b). Above it, it moves toward sqrt(b), or
    // toward the cubic when b is at most 0.25.
    case 12: {
      if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
      const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
      return b + (2 * s - 1) * (d - b);
    }
    case 13:
      return hard_light(b, s);
    case 14:
      return s <= 0.5 ? burn(b, 2 * s) : dodge(b, 2 * s - 1);
    case 15:
      return std::clamp(b + 2 * s - 1, 0.0, 1.0);
    case 16:
      // In the lower half it takes the darker of b and 2s; in the upper half, the lighter of b and
      // 2s - 1.
      return s <= 0.5 ? std::min(b, 2 * s) : std::max(b, 2 * s - 1);
    case 17:
      // A hard 0-or-1 result, which is why the colour grid keeps b + s away from 1.
      return b + s >= 1 ? 1 : 0;
    case 18:
      return std::abs(b - s);
    case 19:
      return b + s - 2 * b * s;
    case 20:
      return std::max(0.0, b - s);
    case 21:
      // Divides the backdrop by the source; a zero source gives 1.
      return s <= 0 ? 1 : std::min(1.0, b / s);
    default:
      return s;
  }
}

// Modes 5 and 10 choose a whole colour by luminance. Modes 22 to 25 rebuild a colour from the
// saturation and luminance of the two inputs. Every other mode blends each channel on its own.
Rgb blend(int mode, Rgb cb, Rgb cs) {
  switch (mode) {
    case 5:
      return lum(cs) < lum(cb) ? cs : cb;
    case 10:
      return lum(cs) > lum(cb) ? cs : cb;
    case 22:
      return set_lum(set_sat(cs, sat(cb)), lum(cb));
    case 23:
      return set_lum(set_sat(cb, sat(cs)), lum(cb));
    case 24:
      return set_lum(cs, lum(cb));
    case 25:
      return set_lum(cb, lum(cs));
    default:
      return {separable(mode, cb.r, cs.r), separable(mode, cb.g, cs.g),
              separable(mode, cb.b, cs.b)};
  }
}

// The composite of a source texel over a backdrop texel (both premultiplied bytes, as the
// layer textures hold them: dodge-like modes magnify any difference in the inputs, so the
// expectation starts from the very bytes the GPU blends).
Rgba expected_pixel(int mode, Rgba backdrop, Rgba source) {
  const std::array<int, 4> b{backdrop.r, backdrop.g, backdrop.b, backdrop.a};
  const std::array<int, 4> s{source.r, source.g, source.b, source.a};
  const double ba = b[3] / 255.0, sa = s[3] / 255.0;
  // Un-premultiplies a byte: 54 at alpha 0.6 gives 54 / 255 / 0.6 ≈ 0.353. The alpha floor stops a
  // fully transparent texel from dividing by zero, and the clamp absorbs rounding above 1.
  auto straight = [](int premultiplied, double alpha) {
    return std::clamp(premultiplied / 255.0 / std::max(alpha, 1e-4), 0.0, 1.0);
  };
  const Rgb cb{straight(b[0], ba), straight(b[1], ba), straight(b[2], ba)};
  const Rgb cs{straight(s[0], sa), straight(s[1], sa), straight(s[2], sa)};
  Rgb mixed = blend(mode, cb, cs);
  // Clamped because the luminance-based modes can land slightly outside 0 to 1.
  mixed = {std::clamp(mixed.r, 0.0, 1.0), std::clamp(mixed.g, 0.0, 1.0),
           std::clamp(mixed.b, 0.0, 1.0)};
  // Premultiplied result: the source alone where there is no backdrop, the blended colour where
  // both cover, and the backdrop alone where the source is clear.
  auto out = [&](double s_c, double m, double b_c) {
    return int(std::lround(
        std::clamp(sa * (1 - ba) * s_c + sa * ba * m + (1 - sa) * ba * b_c, 0.0, 1.0) * 255));
  };
  // Alpha is the union of the two coverages: sa = 0.3 over ba = 0.6 gives 0.3 + 0.6 × 0.7 = 0.72,
  // which rounds to 184.
  return {out(cs.r, mixed.r, cb.r), out(cs.g, mixed.g, cb.g), out(cs.b, mixed.b, cb.b),
          int(std::lround((sa + ba * (1 - sa)) * 255))};
}

// Channel values stay off every threshold of the formulas (sums of two never near 1, no
// value at 0.5) and the luminances of backdrop and source colours stay well apart.
const std::array<Color, 4> kBackdropColors = {Color{0.1f, 0.35f, 0.85f, 1},
                                              {0.85f, 0.6f, 0.1f, 1},
                                              {0.6f, 0.85f, 0.35f, 1},
                                              {0.35f, 0.1f, 0.6f, 1}};
const std::array<Color, 4> kSourceColors = {Color{0.35f, 0.6f, 0.1f, 1},
                                            {0.1f, 0.1f, 0.35f, 1},
                                            {0.85f, 0.85f, 0.6f, 1},
                                            {0.85f, 0.35f, 0.6f, 1}};
// Rows take every backdrop colour at each backdrop alpha (4 × 2 = 8). Columns take every source
// colour at each source alpha (4 × 3 = 12).
const std::array<float, 2> kBackdropAlphas = {1.0f, 0.6f};
const std::array<float, 3> kSourceAlphas = {1.0f, 0.7f, 0.3f};
// Side of one cell in pixels, which makes the canvas 24 × 16.
constexpr int kCell = 2;

TEST(BlendModesTest, EveryModeMatchesItsFormulaOverAGridOfColoursAndAlphas) {
  GlRenderer& renderer = shared_renderer();
  const int rows = int(kBackdropColors.size() * kBackdropAlphas.size());
  const int columns = int(kSourceColors.size() * kSourceAlphas.size());
  const CanvasSize canvas{uint32_t(columns * kCell), uint32_t(rows * kCell)};
  // Switched on for this test and back off at its end, because the renderer is shared with other
  // tests.
  renderer.set_low_memory(true);
  renderer.set_canvas_size(canvas);

  // Row r uses colour r % 4 and alpha r / 4, so rows 0 to 3 are opaque and rows 4 to 7 have alpha
  // 0.6. Columns work the same way with three alphas.
  auto backdrop_color = [&](int row) {
    Color c = kBackdropColors[size_t(row) % kBackdropColors.size()];
    c.a = kBackdropAlphas[size_t(row) / kBackdropColors.size()];
    return c;
  };
  auto source_color = [&](int column) {
    Color c = kSourceColors[size_t(column) % kSourceColors.size()];
    c.a = kSourceAlphas[size_t(column) / kSourceColors.size()];
    return c;
  };
  item::Plain backdrop, source;
  // Backdrop rectangles are full-width strips, one per row, and source rectangles are full-height
  // strips, one per column. Each cell therefore overlaps exactly one pair.
  for (int row = 0; row < rows; ++row)
    add_rect(backdrop.mesh, 0, float(row * kCell), float(canvas.width), float((row + 1) * kCell),
             backdrop_color(row));
  for (int column = 0; column < columns; ++column)
    add_rect(source.mesh, float(column * kCell), 0, float((column + 1) * kCell),
             float(canvas.height), source_color(column));
  const std::vector<DrawItem> backdrop_items{DrawItem{backdrop}};
  const std::vector<DrawItem> source_items{DrawItem{source}};
  renderer.bake_layer("backdrop", backdrop_items);
  renderer.bake_layer("source", source_items);
  // Reading the baked textures back lets the expectation start from the same rounded bytes the GPU
  // blends.
  const Picture backdrop_texels{finish(*renderer.read_layer("backdrop")), int(canvas.width),
                                int(canvas.height)};
  const Picture source_texels{finish(*renderer.read_layer("source")), int(canvas.width),
                              int(canvas.height)};
  // The layer textures hold what drawing the colours over nothing gives.
  EXPECT_NEAR_RGBA(backdrop_texels.at(0, 0),
                   (Rgba{channel(0.1f), channel(0.35f), channel(0.85f), 255}));

  // Modes 0 to 25, the same range blend() handles.
  for (uint8_t mode = 0; mode < 26; ++mode) {
    SCOPED_TRACE(std::string("mode ") + std::string(kBlendModeNames[mode]));
    const std::vector<CompositeLayer> layers{layer("backdrop"), layer("source", mode)};
    // The clear colour is fully transparent, so only the two layers reach the picture and
    // expected_pixel needs no third term.
    const Picture picture =
        canvas_picture(renderer, plain_frame(canvas, layers, Color{0, 0, 0, 0}));
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column) {
        SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
        const int x = column * kCell, y = row * kCell;
        // Checks the top-left pixel of each 2 × 2 cell.
        EXPECT_NEAR_RGBA(picture.at(x, y),
                         expected_pixel(mode, backdrop_texels.at(x, y), source_texels.at(x, y)));
      }
  }
  renderer.set_low_memory(false);
}

TEST(BlendModesTest, MultiplyOverWhiteKeepsEmptyAreasWhiteAndNeedsABackdropOnlyThen) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{40, 20};
  renderer.set_canvas_size(canvas);
  // The rectangle covers only the left half of the 40 × 20 canvas, leaving the right half empty.
  const std::vector<DrawItem> items{plain_rect(0, 0, 20, 20, Color{0.5f, 0.25f, 1, 1})};
  renderer.bake_layer("ink", items);

  std::vector<CompositeLayer> layers{layer("ink", 1)};
  // Mode 1 multiplies, and the renderer must use its composite target for it.
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  EXPECT_TRUE(renderer.composite_target_used());
  Picture picture = surface_picture(renderer);
  // The empty area stays white, and the ink over white keeps its own colour: 0.5 and 0.25 give 128
  // and 64.
  EXPECT_NEAR_RGBA(picture.at(30, 10), (Rgba{255, 255, 255, 255}));
  EXPECT_NEAR_RGBA(picture.at(10, 10), (Rgba{128, 64, 255, 255}));

  layers[0].blend_mode = 0;
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  // Mode 0 does not need the composite target, and its pixels must match the multiply frame.
  EXPECT_FALSE(renderer.composite_target_used());
  picture = surface_picture(renderer);
  EXPECT_NEAR_RGBA(picture.at(30, 10), (Rgba{255, 255, 255, 255}));
  EXPECT_NEAR_RGBA(picture.at(10, 10), (Rgba{128, 64, 255, 255}));
}

}  // namespace
}  // namespace scrivel
