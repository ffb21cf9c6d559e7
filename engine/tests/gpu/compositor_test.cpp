// The composite frame on llvmpipe: item pipelines, erasers, canvas clipping, bake sizes, the
// transparent-background border, blur groups and stamp determinism.
#include <cmath>

#include "gpu_fixture.h"
#include "strokes/stamp_placement.h"

namespace scrivel {
namespace {

using namespace gpu_testing;

// Premultiplied over, in bytes: what the stroke pipeline gives for a straight colour.
Rgba over(const Color& top, Rgba under) {
  // Each colour channel blends the straight top colour weighted by its alpha over the byte below
  // weighted by one minus that alpha. For example, `translucent` (0.2, 0.4, 0.6, 0.5) over white
  // gives a red of 0.2·0.5 + 1·0.5 = 0.6, which `channel` turns into a byte.
  auto mix = [&](float c, int u) { return channel(c * top.a + float(u) / 255.0f * (1 - top.a)); };
  // Alpha follows the same rule, so anything over an opaque colour such as `kWhite` or `kDesk`
  // stays at full alpha.
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b),
          channel(top.a + float(under.a) / 255.0f * (1 - top.a))};
}

constexpr Rgba kWhite{255, 255, 255, 255};
// The tests expect `kDesk` wherever the view shows no canvas, and under the border around a
// transparent background.
constexpr Rgba kDesk{0x36, 0x35, 0x3A, 255};

TEST(CompositorTest, LiveItemsDrawPremultipliedThroughTheirPipelines) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{64, 32};
  // Low memory keeps layer textures at canvas size, as the bake-scale test below checks.
  // `shared_renderer` is shared between tests, so each test that sets the flag clears it again
  // before it ends.
  renderer.set_low_memory(true);
  renderer.set_canvas_size(canvas);
  // Baking an empty layer creates the texture that the composite layer named "base" refers to.
  renderer.bake_layer("base", {});

  const Color translucent{0.2f, 0.4f, 0.6f, 0.5f};
  std::vector<CompositeLayer> layers{layer("base")};
  layers[0].items.push_back(plain_rect(4, 4, 20, 28, translucent));
  item::Circles circles;
  circles.instances.push_back({44, 16, 10, 0, 1, 0, 0, 1});
  layers[0].items.push_back(DrawItem{std::move(circles)});
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  const Picture picture = surface_picture(renderer);

  // (10,10) lies inside the rectangle that spans 4..20 by 4..28, and (2,2) lies outside it.
  EXPECT_NEAR_RGBA(picture.at(10, 10), over(translucent, kWhite));
  EXPECT_NEAR_RGBA(picture.at(2, 2), kWhite);
  // The disc: full colour inside 0.85 of the radius, nothing past it.
  EXPECT_NEAR_RGBA(picture.at(44, 16), (Rgba{255, 0, 0, 255}));
  // The checks treat the instance as a red disc centred at (44,16) with radius 10. (35,7) is about
  // 12.7 from the centre and (54,16) exactly 10, so both are past 0.85 of the radius (8.5) and
  // stay white.
  EXPECT_NEAR_RGBA(picture.at(35, 7), kWhite);
  EXPECT_NEAR_RGBA(picture.at(54, 16), kWhite);
  renderer.set_low_memory(false);
}

TEST(CompositorTest, LayerOpacityAndTintApplyToTheBakedTexture) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{16, 16};
  renderer.set_low_memory(true);
  renderer.set_canvas_size(canvas);
  const std::vector<DrawItem> items{plain_rect(0, 0, 16, 16, Color{0, 0, 1, 1})};
  renderer.bake_layer("faded", items);

  // The checks bear out that the third argument is the layer opacity. Opaque blue at 0.5 over
  // white is expected to match a straight blue of alpha 0.5 over white.
  std::vector<CompositeLayer> layers{layer("faded", 0, 0.5f)};
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  EXPECT_NEAR_RGBA(surface_picture(renderer).at(8, 8), (over(Color{0, 0, 1, 0.5f}, kWhite)));

  layers[0].opacity = 1;
  layers[0].tint = {1, 0, 0};
  // At tint strength 1 the baked blue is replaced by the red tint entirely.
  layers[0].tint_strength = 1;
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  EXPECT_NEAR_RGBA(surface_picture(renderer).at(8, 8), (Rgba{255, 0, 0, 255}));
  renderer.set_low_memory(false);
}

TEST(CompositorTest, AnEraserClearsItsOwnLayerAndNeverTheLayersBelow) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{32, 32};
  renderer.set_canvas_size(canvas);
  const std::vector<DrawItem> red{plain_rect(0, 0, 32, 32, Color{1, 0, 0, 1})};
  const std::vector<DrawItem> blue{plain_rect(0, 0, 32, 32, Color{0, 0, 1, 1})};
  renderer.bake_layer("below", red);
  renderer.bake_layer("above", blue);

  std::vector<CompositeLayer> layers{layer("below"), layer("above")};
  // The eraser belongs only to the upper layer and covers its left half, so red from the layer
  // below must show there.
  layers[1].items.push_back(eraser_rect(0, 0, 16, 32));
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  // The eraser on the upper layer costs exactly one flatten pass in this frame.
  EXPECT_EQ(renderer.counters().flatten_passes, 1u);
  Picture picture = surface_picture(renderer);
  EXPECT_NEAR_RGBA(picture.at(8, 16), (Rgba{255, 0, 0, 255}));
  EXPECT_NEAR_RGBA(picture.at(24, 16), (Rgba{0, 0, 255, 255}));

  // A blurred eraser goes through the same flattening.
  renderer.set_blur_flags(false, true);
  layers[1].items = {blurred(eraser_rect(0, 0, 16, 32), 2, {0, 0, 16, 32})};
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  picture = surface_picture(renderer);
  // x = 4 and x = 28 are 12 px from the eraser edge at x = 16, which is beyond the reach of a blur
  // of radius 2.
  EXPECT_NEAR_RGBA(picture.at(4, 16), (Rgba{255, 0, 0, 255}));
  EXPECT_NEAR_RGBA(picture.at(28, 16), (Rgba{0, 0, 255, 255}));
  // This puts the shared renderer back to the flag pair that the other tests also restore.
  renderer.set_blur_flags(true, false);
}

TEST(CompositorTest, NothingIsPaintedOutsideTheCanvasWhileTheDeskShows) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{40, 40};
  renderer.set_canvas_size(canvas);
  renderer.bake_layer("ink", {});
  std::vector<CompositeLayer> layers{layer("ink")};
  // The rectangle reaches far past every side of the 40 × 40 canvas, so any green outside the
  // canvas would mean clipping failed.
  layers[0].items.push_back(plain_rect(-100, -100, 200, 200, Color{0, 1, 0, 1}));
  item::Circles circles;
  // The circle centred on the canvas corner with radius 30 also crosses the canvas edge.
  circles.instances.push_back({0, 0, 30, 0, 0, 1, 0, 1});
  layers[0].items.push_back(DrawItem{std::move(circles)});

  // The canvas at half size in the middle of an 80 × 80 view.
  CompositeFrame frame = plain_frame(canvas, layers);
  frame.view_width = frame.view_height = 80;
  // Going by the checks, the canvas covers roughly 30..50 on each axis of the view. (31,31) is
  // just inside that span, and 28 and 51 are just outside it.
  frame.camera = Camera{20, 20, 0.5f, 0};
  ASSERT_TRUE(renderer.draw_frame(frame).presented);
  const Picture picture = surface_picture(renderer);
  EXPECT_NEAR_RGBA(picture.at(40, 40), (Rgba{0, 255, 0, 255}));
  EXPECT_NEAR_RGBA(picture.at(31, 31), (Rgba{0, 255, 0, 255}));
  // These probes lie left, above, right and below the canvas edge, plus two far corners of the
  // view. Each one must show only the desk colour.
  for (auto [x, y] : {std::pair{10, 10}, {28, 40}, {40, 28}, {51, 40}, {40, 51}, {70, 70}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_NEAR_RGBA(picture.at(x, y), kDesk);
  }
}

TEST(CompositorTest, NewStrokesAreDrawnOverTheBakedTextureWithoutClearingIt) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{16, 8};
  renderer.set_low_memory(true);
  renderer.set_canvas_size(canvas);
  const std::vector<DrawItem> first{plain_rect(0, 0, 8, 8, Color{1, 0, 0, 1})};
  const std::vector<DrawItem> second{plain_rect(8, 0, 16, 8, Color{0, 0, 1, 1})};
  // `draw_into_layer` refuses a layer that has never been baked and returns false.
  EXPECT_FALSE(renderer.draw_into_layer("fresh", second)) << "no texture yet";
  renderer.bake_layer("fresh", first);
  EXPECT_TRUE(renderer.draw_into_layer("fresh", second));
  // With low memory the texture is 16 × 8, so the readback can be indexed with canvas coordinates.
  // Red there proves the first bake was not cleared by the second draw.
  const Picture texels{finish(*renderer.read_layer("fresh")), 16, 8};
  EXPECT_NEAR_RGBA(texels.at(4, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_NEAR_RGBA(texels.at(12, 4), (Rgba{0, 0, 255, 255}));
  renderer.set_low_memory(false);
}

TEST(CompositorTest, LayerTexturesFollowTheBakeScale) {
  GlRenderer& renderer = shared_renderer();
  const struct {
    CanvasSize canvas;
    bool low_memory;
    TextureSize expected;
  } cases[] = {{{1600, 1200}, false, {3200, 2400}},
               {{1601, 900}, false, {1601, 900}},
               {{800, 600}, true, {800, 600}}};
  // Each case sets the memory mode before the canvas size, then rebakes, so the texture is sized
  // under that case's settings.
  for (const auto& c : cases) {
    renderer.set_low_memory(c.low_memory);
    renderer.set_canvas_size(c.canvas);
    renderer.bake_layer("sized", {});
    EXPECT_EQ(renderer.layer_texture_size("sized"), std::optional(c.expected))
        << c.canvas.width << "x" << c.canvas.height;
  }
  renderer.set_low_memory(false);
  // The free function scales each side by 2 and limits each side on its own: 8000·2 = 16000 fits
  // under 16384, and the height becomes 20.
  EXPECT_EQ(bake_texture_size({8000, 10}, 2, 16384), (TextureSize{16000, 20}));
  // With a limit of 4096 only the width is cut, to 4096, while the height still doubles to 20. The
  // aspect ratio is not kept.
  EXPECT_EQ(bake_texture_size({8000, 10}, 2, 4096), (TextureSize{4096, 20}));
}

TEST(CompositorTest, TheBorderShowsOnlyAroundATransparentBackground) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{20, 20};
  renderer.set_canvas_size(canvas);
  renderer.bake_layer("empty", {});
  const std::vector<CompositeLayer> layers{layer("empty")};
  CompositeFrame frame = plain_frame(canvas, layers, Color{1, 1, 1, 1});
  frame.view_width = frame.view_height = 40;
  // With a 40 × 40 view, an offset of 10 and scale 1, the checks place the canvas edge just right
  // of x = 9. An opaque background leaves the desk colour there.
  frame.camera = Camera{10, 10, 1, 0};

  ASSERT_TRUE(renderer.draw_frame(frame).presented);
  EXPECT_NEAR_RGBA(surface_picture(renderer).at(9, 20), kDesk);

  frame.background = Color{1, 1, 1, 0};
  ASSERT_TRUE(renderer.draw_frame(frame).presented);
  const Picture picture = surface_picture(renderer);
  const Color border{0xE9 / 255.0f, 0xEB / 255.0f, 0xEE / 255.0f, 0x7A / 255.0f};
  // With alpha 0 in the background, a border is drawn one pixel outside the canvas on both the
  // left and the top.
  EXPECT_NEAR_RGBA(picture.at(9, 20), over(border, kDesk));
  EXPECT_NEAR_RGBA(picture.at(20, 9), over(border, kDesk));
  // Three pixels out there is no border, so the border is narrower than that.
  EXPECT_NEAR_RGBA(picture.at(7, 20), kDesk);
}

TEST(CompositorTest, AdjacentBlurredItemsOfOneRadiusShareABlurGroup) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{64, 64};
  renderer.set_canvas_size(canvas);
  renderer.bake_layer("soft", {});
  renderer.set_blur_flags(false, true);
  const Color ink{0, 0, 0, 1};
  const DrawItem a = blurred(plain_rect(8, 8, 16, 16, ink), 4, {8, 8, 16, 16});
  // Both items use radius 4 and nothing is drawn between them, which is the condition for sharing
  // one group.
  const DrawItem b = blurred(plain_rect(40, 40, 48, 48, ink), 4, {40, 40, 48, 48});

  std::vector<CompositeLayer> layers{layer("soft")};
  layers[0].items = {a, b};
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  EXPECT_EQ(renderer.counters().blur_groups_built, 1u);
  EXPECT_EQ(renderer.counters().blur_grouped_items, 2u);
  // Two passes for one group match the horizontal and vertical passes that `blurred_rect_alpha`
  // models.
  EXPECT_EQ(renderer.counters().blur_passes, 2u);
  // The blur spreads ink past the rectangle and softens its inside edge.
  const Picture picture = surface_picture(renderer);
  // (6,12) is 2 px left of the rectangle's edge at x = 8, yet it picks up ink. The edge pixel
  // itself is no longer full black.
  EXPECT_LT(picture.at(6, 12).r, 250);
  EXPECT_GT(picture.at(8, 12).r, 5);

  // An unblurred rectangle between `a` and `b` splits them into two groups and counts one
  // interleaved break.
  layers[0].items = {a, plain_rect(30, 30, 32, 32, ink), b};
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  EXPECT_EQ(renderer.counters().blur_groups_built, 2u);
  EXPECT_EQ(renderer.counters().blur_break_interleaved, 1u);

  // With blur passes off the inner items are drawn as they are.
  renderer.set_blur_flags(true, false);
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  EXPECT_EQ(renderer.counters().blur_passes, 0u);
  EXPECT_EQ(renderer.counters().blurred_items_seen, 2u);
  // With passes off, the blurred items are still counted but drawn unblurred, so no ink spreads to
  // (6,12).
  EXPECT_NEAR_RGBA(surface_picture(renderer).at(6, 12), kWhite);
}

// Black coverage of a pixel-aligned rectangle blurred as the two blur passes do at bake scale 1:
// a Gaussian of min(ceil(2.5σ), 40) taps each side, edge texels repeated past the texture, each
// pass stored in bytes.
std::vector<float> blurred_rect_alpha(CanvasSize canvas, std::array<int, 4> rect, float sigma) {
  const int w = int(canvas.width), h = int(canvas.height);
  // The floor of 0.1 keeps `2·s·s` in the exponent from reaching zero.
  const float s = std::max(sigma, 0.1f);
  // Sigma 1 gives ceil(2.5) = 3 taps each side, and sigma 4 gives 10. The cap of 40 applies from
  // sigma 16 up.
  const int taps = std::min(int(std::ceil(2.5f * s)), 40);
  std::vector<float> weights;
  float total = 0;
  for (int i = -taps; i <= taps; ++i)
    total += weights.emplace_back(std::exp(-float(i * i) / (2 * s * s)));
  auto stored = [](float v) { return float(channel(v)) / 255.0f; };
  auto pass = [&](const std::vector<float>& in, int dx, int dy) {
    std::vector<float> out(in.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int i = -taps; i <= taps; ++i) {
          // Clamping the sample coordinates repeats the edge texel past the texture.
          const int sx = std::clamp(x + i * dx, 0, w - 1), sy = std::clamp(y + i * dy, 0, h - 1);
          sum += in[size_t(sy * w + sx)] * weights[size_t(i + taps)];
        }
        // Dividing by `total` makes the weights sum to 1. `stored` then rounds through a byte, as
        // a pass that writes to a byte texture would.
        out[size_t(y * w + x)] = stored(sum / total);
      }
    return out;
  };
  std::vector<float> coverage(size_t(w * h));
  for (int y = rect[1]; y < rect[3]; ++y)
    for (int x = rect[0]; x < rect[2]; ++x) coverage[size_t(y * w + x)] = 1;
  // The horizontal pass runs first and the vertical pass reads its byte-rounded output.
  return pass(pass(coverage, 1, 0), 0, 1);
}

TEST(CompositorTest, ABlurGroupReadsNothingAnEarlierGroupLeftInTheScratchTextures) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{64, 64};
  renderer.set_low_memory(true);
  renderer.set_blur_flags(false, true);
  const struct {
    const char* layout;
    std::array<int, 4> first, second;  // x0, y0, x1, y1
  } cases[] = {{"side by side", {0, 0, 22, 64}, {40, 24, 48, 40}},
               {"one above the other", {0, 0, 64, 22}, {24, 40, 40, 48}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    renderer.set_canvas_size(canvas);
    renderer.bake_layer("soft", {});
    // A slight blur of a wide block, then a wide blur of a small one next to it: the second
    // group's passes reach into where the first one worked.
    auto item = [](std::array<int, 4> r, float radius) {
      const float x0 = float(r[0]), y0 = float(r[1]), x1 = float(r[2]), y1 = float(r[3]);
      return blurred(plain_rect(x0, y0, x1, y1, Color{0, 0, 0, 1}), radius, {x0, y0, x1, y1});
    };
    std::vector<CompositeLayer> layers{layer("soft")};
    // The differing radii 1 and 4 force two groups, which the next assertion requires before the
    // pixels are compared.
    layers[0].items = {item(c.first, 1), item(c.second, 4)};
    ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
    // The test passes the item radius as the sigma of the model.
    ASSERT_EQ(renderer.counters().blur_groups_built, 2u);
    const Picture picture = surface_picture(renderer);

    const std::vector<float> first = blurred_rect_alpha(canvas, c.first, 1);
    const std::vector<float> second = blurred_rect_alpha(canvas, c.second, 4);
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const size_t i = size_t(y * 64 + x);
        const int after_first = channel(1 - first[i]);
        // The expected grey is white darkened by the first coverage, rounded to a byte, then
        // darkened again by the second, matching black drawn over black in sequence.
        const int grey = channel(float(after_first) / 255.0f * (1 - second[i]));
        const Rgba got = picture.at(x, y);
        // A pixel passes if its red is within 1 of the model and its alpha is within 1 of opaque.
        if (std::abs(got.r - grey) <= 1 && std::abs(got.a - 255) <= 1) continue;
        // Only the first three mismatches are reported, while `wrong` still counts all of them.
        if (++wrong <= 3)
          ADD_FAILURE() << "(" << x << "," << y << "): " << got.r << " for " << grey;
      }
    EXPECT_EQ(wrong, 0);
  }
  renderer.set_blur_flags(true, false);
  renderer.set_low_memory(false);
}

TEST(CompositorTest, AnItemIsUploadedOnceAndKeepsItsBuffersUntilItGoes) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{32, 32};
  renderer.set_low_memory(true);
  renderer.set_canvas_size(canvas);
  renderer.bake_layer("kept", {});
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  std::vector<CompositeLayer> layers{layer("kept")};
  item::Circles circles;
  circles.instances.push_back({24, 24, 6, 0, 0, 1, 0, 1});
  layers[0].items = {plain_rect(0, 0, 16, 16, red), DrawItem{std::move(circles)}};
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  // The rectangle uploads 4 vertices and 6 indices (two triangles), and the circles upload one
  // instance.
  EXPECT_EQ(renderer.counters().bytes_uploaded,
            4 * sizeof(StrokeVertex) + 6 * sizeof(uint32_t) + sizeof(CircleInstance));

  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  // The counters cover a single frame, so an unchanged second frame uploads zero bytes yet still
  // draws both items.
  EXPECT_EQ(renderer.counters().bytes_uploaded, 0u);
  EXPECT_NEAR_RGBA(surface_picture(renderer).at(8, 8), (Rgba{255, 0, 0, 255}));
  EXPECT_NEAR_RGBA(surface_picture(renderer).at(24, 24), (Rgba{0, 255, 0, 255}));

  // A copy changed in place and a new item are uploaded; the unchanged circles are not.
  DrawItem recoloured = layers[0].items[0];
  // Setting blue to 1 on the copied red vertices makes it magenta, which is checked at (8,8).
  for (StrokeVertex& v : std::get<item::Plain>(recoloured.payload).mesh.vertices) v.b = 1;
  layers[0].items[0] = plain_rect(16, 0, 32, 16, blue);
  layers[0].items.push_back(std::move(recoloured));
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  // The new blue rectangle and the recoloured copy each upload one rectangle's bytes, and the
  // unchanged circles upload nothing.
  EXPECT_EQ(renderer.counters().bytes_uploaded,
            2 * (4 * sizeof(StrokeVertex) + 6 * sizeof(uint32_t)));
  const Picture picture = surface_picture(renderer);
  EXPECT_NEAR_RGBA(picture.at(8, 8), (Rgba{255, 0, 255, 255}));
  EXPECT_NEAR_RGBA(picture.at(24, 8), (Rgba{0, 0, 255, 255}));

  // Items that go give their buffers back to the pool by the next frame.
  const size_t pooled = renderer.pooled_buffer_bytes();
  layers[0].items.clear();
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  EXPECT_GT(renderer.pooled_buffer_bytes(), pooled);
  renderer.set_low_memory(false);
}

TEST(CompositorTest, TheSameStampStrokeRebuiltGivesIdenticalPixels) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{96, 64};
  renderer.set_canvas_size(canvas);
  BrushRender brush;
  // The grain, jitter, scatter, distortion and erosion settings all vary dabs, so two identical
  // results show that those variations are deterministic.
  brush.textureGrain = TextureGrain{6, 0.8f};
  brush.spacing = 0.25f;
  brush.scatter = 0.3f;
  brush.sizeJitter = 0.4f;
  brush.angleJitter = 1;
  brush.tip = TipTexture::Rough;
  brush.grain = GrainTexture::Noise;
  brush.shapeDistort = 0.5f;
  brush.edgeErosion = 0.3f;
  const std::vector<StrokePoint> points{
      {10, 30, 0.8f, 0, 0}, {50, 20, 1, 0, 0}, {85, 45, 0.6f, 0, 0}};

  auto bake = [&](const std::string& id) {
    item::Stamps stamps;
    // Both bakes place stamps from the same points, first point, size, brush, colour and dab
    // limit.
    place_stamps(points, points.front(), 14, brush, Color{0.2f, 0.1f, 0.5f, 1}, kMaxStrokeDabs,
                 stamps.instances);
    const std::vector<DrawItem> items{DrawItem{std::move(stamps)}};
    renderer.bake_layer(id, items);
    return finish(*renderer.read_layer(id));
  };
  const std::vector<uint8_t> first = bake("first"), second = bake("second");
  // The two layers, baked under different ids, must match byte for byte.
  EXPECT_EQ(first, second);
  size_t inked = 0;
  // Starting at index 3 and stepping by 4 reads every alpha byte of the RGBA readback.
  for (size_t i = 3; i < first.size(); i += 4) inked += first[i] > 0;
  // At least 5% of the pixels must carry ink: `first.size() / 4` is the pixel count, and dividing
  // by 20 gives the threshold.
  EXPECT_GT(inked, first.size() / 4 / 20) << "the stroke leaves ink";
}

TEST(CompositorTest, GrainItemsAndTheGuideDrawOnTheirPipelines) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{64, 64};
  renderer.set_canvas_size(canvas);
  renderer.bake_layer("grain", {});
  item::Grain grain;
  for (auto [x, y] : {std::pair{4.0f, 4.0f}, {60.0f, 4.0f}, {60.0f, 60.0f}, {4.0f, 60.0f}})
    grain.mesh.vertices.push_back({x, y, 0, 0, 0, 1, 6, 1, 7, 0});
  grain.mesh.indices = {0, 1, 2, 2, 3, 0};
  std::vector<CompositeLayer> layers{layer("grain")};
  layers[0].items.push_back(DrawItem{std::move(grain)});
  CompositeFrame frame = plain_frame(canvas, layers);
  frame.guide_mode = 1;
  frame.guide_spacing = 16;
  frame.symmetry_kind = 1;
  ASSERT_TRUE(renderer.draw_frame(frame).presented);
  const Picture picture = surface_picture(renderer);
  // Bayer grain at full strength: dark where the matrix is high, light where it is low.
  int lightest = 0, darkest = 255;
  // A 16 px run of row 20 lies inside the grain quad and spans several repeats of the pattern.
  for (int x = 8; x < 24; ++x) {
    lightest = std::max(lightest, picture.at(x, 20).r);
    darkest = std::min(darkest, picture.at(x, 20).r);
  }
  EXPECT_GT(lightest - darkest, 100);
  // The vertical symmetry axis through the centre is tinted blue.
  const Rgba axis = picture.at(32, 2);
  EXPECT_GT(axis.b, axis.r + 20);
}

}  // namespace
}  // namespace scrivel
