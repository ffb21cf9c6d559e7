#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "brush_fixture.h"
#include "data/random.h"
#include "strokes/blend_mix.h"
#include "strokes/discrete.h"
#include "strokes/eraser.h"
#include "strokes/item_settings.h"
#include "strokes/parallel.h"
#include "strokes/path_builder.h"

namespace scrivel {
namespace {

using testing_support::parse_brush_render;

std::vector<StrokePoint> zigzag(int count) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i)
    points.push_back({20.0f + 3.0f * float(i), 40.0f + (i % 2 ? 2.0f : 0.0f), 0.5f, 0.1f, 0.2f});
  return points;
}

// ---- shared generators ---------------------------------------------------------------------

TEST(GeneratorsTest, SaltedHashIsTheFixedMixOfKeyAndSalt) {
  // x = 1 ⊕ 0 = 1; (1 ⊕ 0)·0x7FEB352D = 0x7FEB352D; then (x ⊕ x>>15)·0x846CA68B.
  uint32_t x = 0x7FEB352Du;
  x = (x ^ (x >> 15)) * 0x846CA68Bu;
  EXPECT_EQ(salted_hash(1, 0), float(double((x >> 24) ^ (x >> 8)) / 16777216.0));
  EXPECT_EQ(salted_hash(0, 0), 0.0f);
  float low = 1, high = 0;
  for (uint32_t k = 0; k < 4096; ++k) {
    const float v = salted_hash(k * 0x9E3779B9u, 77);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_GE(low, 0.0f);
  EXPECT_LT(high, 1.0f);
  EXPECT_GT(high - low, 0.99f);
  EXPECT_NE(salted_hash(5, 1), salted_hash(5, 2));
}

// ---- discrete jitter -----------------------------------------------------------------------

TEST(DiscreteTest, SmallDeviationLeavesPointsAlone) {
  const auto points = zigzag(12);
  std::vector<StrokePoint> out;
  discrete::apply_discrete(points, {0.009f, 4}, out);
  EXPECT_EQ(out, points);
  discrete::apply_discrete(std::vector<StrokePoint>{points[0]}, {5, 4}, out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(DiscreteTest, JittersEverySegmentLengthSidewaysFromTheStrokeSeed) {
  // A straight line along x with points 1 px apart and segLength 4: every fourth point moves,
  // only in y, by at most the deviation, with draws of the generator seeded from the first point.
  std::vector<StrokePoint> points;
  for (int i = 0; i <= 20; ++i) points.push_back({10.0f + float(i), 30, 0.4f, 0.5f, 0.6f});
  std::vector<StrokePoint> out;
  discrete::apply_discrete(points, {2, 4}, out);
  ASSERT_EQ(out.size(), points.size());
  Mulberry32 random(stroke_seed(10, 30));
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(out[i].x, points[i].x);
    EXPECT_EQ(out[i].pressure, 0.4f);
    if (i > 0 && i % 4 == 0) {
      // The left normal of a segment along +x is (0, 1): o·dx/len added to y.
      EXPECT_FLOAT_EQ(out[i].y, 30 + 2 * (2 * random.next() - 1)) << i;
    } else {
      EXPECT_EQ(out[i].y, 30) << i;
    }
  }
  std::vector<StrokePoint> again;
  discrete::apply_discrete(points, {2, 4}, again);
  EXPECT_EQ(again, out);
}

// ---- soft eraser ---------------------------------------------------------------------------

TEST(SoftEraserTest, BlurFollowsWidthAndHardness) {
  EXPECT_FLOAT_EQ(soft_eraser::eraser_blur(20, 0.5f), 3.5f);
  EXPECT_FLOAT_EQ(soft_eraser::eraser_blur(20, 1), 0);
  EXPECT_FLOAT_EQ(soft_eraser::eraser_blur(1000, 0), 40);
  EXPECT_FLOAT_EQ(soft_eraser::eraser_blur(std::numeric_limits<float>::infinity(), 0.5f), 40);
  EXPECT_FLOAT_EQ(soft_eraser::eraser_blur(std::numeric_limits<float>::quiet_NaN(), 0.5f), 40);
}

TEST(SoftEraserTest, RibbonHasASolidCoreAndAFeatheredRim) {
  // Width 20, blur 2: radius 13, core 7/13. A 100 px line gives trunc(100/13) = 7 body segments.
  const std::vector<StrokePoint> points{{0, 50, 0.5f, 0, 0}, {100, 50, 0.5f, 0, 0}};
  ribbon::Workspace workspace;
  Mesh<StrokeVertex> mesh;
  soft_eraser::eraser_ribbon(points, 20, 2, workspace, mesh);
  const size_t rings = 6 + 8 + 6;
  ASSERT_EQ(mesh.vertices.size(), rings * 17);
  EXPECT_EQ(mesh.indices.size(), (rings - 1) * 16 * 6);

  const auto ring = [&](size_t r) { return &mesh.vertices[r * 17]; };
  // A body ring: 13 px either side, alpha 1 in the core, 0 at the rim, falling in between.
  const StrokeVertex* body = ring(9);
  EXPECT_NEAR(body[0].y, 50 - 13, 1e-4f);
  EXPECT_NEAR(body[16].y, 50 + 13, 1e-4f);
  EXPECT_EQ(body[8].a, 1.0f);
  EXPECT_EQ(body[0].a, 0.0f);
  EXPECT_EQ(body[16].a, 0.0f);
  for (int k = 1; k < 8; ++k) EXPECT_GE(body[k + 1].a, body[k].a);
  // Round ends: the outermost cap ring is a point 13 px beyond the end, the next one wider.
  EXPECT_NEAR(ring(0)[0].x, -13, 1e-4f);
  EXPECT_NEAR(ring(0)[0].y, ring(0)[16].y, 1e-4f);
  EXPECT_NEAR(ring(rings - 1)[0].x, 113, 1e-4f);
  EXPECT_GT(std::fabs(ring(1)[0].y - 50), 1.0f);
  // The body rings are evenly spread over the length.
  EXPECT_NEAR(ring(6)[8].x, 0, 1e-4f);
  EXPECT_NEAR(ring(13)[8].x, 100, 1e-4f);

  soft_eraser::eraser_ribbon(std::vector<StrokePoint>{points[0]}, 20, 2, workspace, mesh);
  EXPECT_TRUE(mesh.vertices.empty());
}

// ---- spectral paint ------------------------------------------------------------------------

TEST(SpectralMixTest, ColoursSurviveTheRoundTrip) {
  for (RgbBytes c : {RgbBytes{255, 255, 255}, RgbBytes{0, 0, 0}, RgbBytes{255, 0, 0},
                     RgbBytes{30, 144, 255}, RgbBytes{250, 220, 10}, RgbBytes{128, 128, 128}}) {
    const RgbBytes back = spectral::to_bytes(spectral::from_bytes(c));
    EXPECT_NEAR(back.r, c.r, 2);
    EXPECT_NEAR(back.g, c.g, 2);
    EXPECT_NEAR(back.b, c.b, 2);
  }
}

TEST(SpectralMixTest, BlueAndYellowMakeGreen) {
  const spectral::Paint blue = spectral::from_bytes({0, 33, 133});
  const spectral::Paint yellow = spectral::from_bytes({252, 211, 0});
  const RgbBytes mixed = spectral::to_bytes(spectral::mix(blue, yellow, 0.5f));
  EXPECT_GT(mixed.g, mixed.r);
  EXPECT_GT(mixed.g, mixed.b);
  // The ends and a non-finite weight.
  EXPECT_EQ(spectral::to_bytes(spectral::mix(blue, yellow, 0)), spectral::to_bytes(blue));
  EXPECT_EQ(spectral::to_bytes(spectral::mix(blue, yellow, 1)), spectral::to_bytes(yellow));
  EXPECT_EQ(spectral::to_bytes(spectral::mix(blue, yellow, 7)), spectral::to_bytes(yellow));
  EXPECT_EQ(spectral::to_bytes(spectral::mix(blue, yellow, std::nanf(""))),
            spectral::to_bytes(blue));
  // Black has no luminance to weigh against black: the nearer end wins.
  const spectral::Paint black = spectral::from_bytes({0, 0, 0});
  EXPECT_EQ(spectral::to_bytes(spectral::mix(black, black, 0.7f)), (RgbBytes{0, 0, 0}));
}

// ---- blend pick-up -------------------------------------------------------------------------

struct Canvas {
  uint32_t width = 64, height = 64;
  std::vector<uint8_t> rgba = std::vector<uint8_t>(64 * 64 * 4, 0);
  void fill_rows(uint32_t y0, uint32_t y1, RgbBytes c, uint8_t alpha) {
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = &rgba[(y * width + x) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = alpha;
      }
  }
  blend::Snapshot snapshot() const { return {rgba, width, height}; }
};

TEST(BlendPickUpTest, LanesPickUpWhatLiesUnderThem) {
  // Red paint below y = 32, faint paint (alpha 100) above; the stroke runs right along y = 32
  // with width 20, so lanes 3 and 4 (offsets +4 and +8, down on screen) lie over the red.
  Canvas canvas;
  canvas.fill_rows(32, 64, {255, 0, 0}, 255);
  canvas.fill_rows(0, 32, {0, 255, 0}, 100);
  std::vector<StrokePoint> points;
  for (int i = 0; i < 10; ++i) points.push_back({5.0f + 4.0f * float(i), 32, 0.5f, 0, 0});
  const Color blue{0, 0, 1, 1};
  const BlendMix settings{0.15f, 0.45f, 1, {}};
  blend::CarryState state;
  blend::pick_up(points, 20, settings, blue, canvas.snapshot(), state);
  ASSERT_EQ(state.colors.size(), points.size() * 5);

  const spectral::Paint blue_paint = spectral::from_srgb(0, 0, 1);
  const spectral::Paint red_paint = spectral::from_bytes({255, 0, 0});
  // The first point: lanes over nothing usable show the stroke colour; lanes over red show a
  // pick-up mix and take up nothing yet (no distance travelled).
  EXPECT_EQ(state.colors[0], spectral::to_bytes(blue_paint));
  EXPECT_EQ(state.colors[2], state.colors[4]);  // the centre lane sits on y = 32: red
  EXPECT_EQ(state.colors[4], spectral::to_bytes(spectral::mix(blue_paint, red_paint, 0.15f)));
  // Further on, the red lanes carry red into their own paint.
  const RgbBytes late = state.colors[9 * 5 + 4];
  EXPECT_GT(late.r, state.colors[4].r);
  EXPECT_EQ(state.colors[9 * 5 + 0], state.colors[0]);

  // Growing the stroke continues the carry; it gives what one pass over all points gives.
  std::vector<StrokePoint> first_half(points.begin(), points.begin() + 5);
  blend::CarryState growing;
  blend::pick_up(first_half, 20, settings, blue, canvas.snapshot(), growing);
  blend::pick_up(points, 20, settings, blue, canvas.snapshot(), growing);
  EXPECT_EQ(growing.colors, state.colors);
  // Changed points restart it.
  points[2].y += 5;
  blend::pick_up(points, 20, settings, blue, canvas.snapshot(), growing);
  blend::CarryState fresh;
  blend::pick_up(points, 20, settings, blue, canvas.snapshot(), fresh);
  EXPECT_EQ(growing.colors, fresh.colors);
}

TEST(BlendMeshTest, RibbonCarriesTheLaneColours) {
  const std::vector<StrokePoint> points{{0, 10, 0.5f, 0, 0}, {40, 10, 0.5f, 0, 0}};
  // Five lanes per point, dark to light across the brush at the first point, all white at the
  // second.
  std::vector<RgbBytes> colors;
  for (uint8_t k = 0; k < 5; ++k) colors.push_back({uint8_t(k * 60), 0, 0});
  for (uint8_t k = 0; k < 5; ++k) colors.push_back({255, 255, 255});
  ribbon::Workspace workspace;
  Mesh<StrokeVertex> mesh;
  blend::build_mesh(points, 10, 0.8f, {0, 0, 1, 1}, colors, 5, workspace, mesh);
  // N = 40/max(1.2, 0.5) = 33.3 body segments.
  ASSERT_EQ(mesh.vertices.size(), (6 + 34 + 6) * 9u);
  const StrokeVertex* start = &mesh.vertices[6 * 9];
  EXPECT_NEAR(start[4].a, 0.8f, 1e-6f);
  EXPECT_EQ(start[0].a, 0.0f);
  // u = 0 is lane coordinate 2.5: between lanes 2 and 3.
  EXPECT_NEAR(start[4].r, 150 / 255.0f, 1e-5f);
  // u = −1 clamps to lane 0, u = 1 to the last lane.
  EXPECT_NEAR(start[0].r, 0, 1e-6f);
  EXPECT_NEAR(start[8].r, 240 / 255.0f, 1e-5f);
  const StrokeVertex* end = &mesh.vertices[(6 + 33) * 9];
  EXPECT_NEAR(end[4].g, 1, 1e-5f);

  // Without colours for every point, the stroke colour.
  blend::build_mesh(points, 10, 0.8f, {0, 0, 1, 1}, {}, 5, workspace, mesh);
  EXPECT_EQ(mesh.vertices[100].b, 1.0f);
  EXPECT_EQ(mesh.vertices[100].r, 0.0f);
}

// ---- dispatch ------------------------------------------------------------------------------

TEST(PathBuilderTest, TheFirstMatchingRuleDecides) {
  using path_builder::Rule;
  const struct {
    const char* render;
    Rule rule;
  } cases[] = {
      {"{}", Rule::kEnvelope},
      {R"({"blend":{"pickup":0.1},"pixelate":{"cellRatio":0.5}})", Rule::kBlend},
      {R"({"pixelate":{"cellRatio":0.5,"dust":{"density":1,"core":0.3}}})", Rule::kPixelDust},
      {R"({"pixelate":{"cellRatio":0.5},"particles":{"density":1,"spread":1,"size":1,"lifetime":1}})",
       Rule::kPixel},
      {R"({"particles":{"mode":"grass","density":1,"spread":1,"size":1,"lifetime":1}})",
       Rule::kParticles},
      {R"({"textureGrain":{"scale":5,"strength":1}})", Rule::kGrainEnvelope},
      {R"({"textureGrain":{"scale":5,"strength":1},"spacing":0.1})", Rule::kTexturedStamps},
      {R"({"stampImage":{"id":"a","subStrokes":1,"perpSpread":0,"subStrokeOpacity":1,
           "fadeInFraction":0,"fadeOutFraction":0}})",
       Rule::kTexturedStamps},
      {R"({"spacing":0.3,"strokeCap":"square"})", Rule::kEnvelope},
      {R"({"bristles":7})", Rule::kEnvelope},
      {R"({"spacing":0.9})", Rule::kRoundDabs},
      {R"({"shaggyLines":{"count":3,"spread":0.6,"jitterAmplitude":1,"jitterSpeed":3,
           "jitterFrequency":0.8},"spacing":0.15,"strokeCap":"square"})",
       Rule::kShaggyCircles},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_builder::select_rule(parse_brush_render(c.render)), c.rule) << c.render;

  using path_builder::Builder;
  EXPECT_EQ(path_builder::select_builder(parse_brush_render("{}")), Builder::kEnvelope);
  EXPECT_EQ(path_builder::select_builder(parse_brush_render(R"({"bristles":7})")),
            Builder::kBristles);
  EXPECT_EQ(path_builder::select_builder(parse_brush_render(R"({"spacing":0.3,"bristles":7})")),
            Builder::kSquareDabs);
}

TEST(PathBuilderTest, BuildsTheEnvelopeWithTheBrushSettings) {
  path_builder::Workspace workspace;
  tess::Mesh mesh;
  const auto points = zigzag(30);
  path_builder::build_stroke(points, 8, BrushRender{}, {}, workspace, mesh);
  EXPECT_FALSE(mesh.indices.empty());
  EXPECT_GT(workspace.contour_ns, 0u);

  const BrushRender tapered =
      parse_brush_render(R"({"taperStart":1.5,"taperEnd":2,"thinning":0.9})");
  const envelope::Options options = path_builder::envelope_options(points, 8, tapered);
  EXPECT_EQ(options.taper_start, 12);
  EXPECT_EQ(options.taper_end, 16);
  EXPECT_FLOAT_EQ(options.thinning, 0.9f);
  EXPECT_TRUE(options.simulate_pressure);

  // Jitter changes the outline but not its determinism.
  const BrushRender jittery = parse_brush_render(R"({"discrete":{"deviation":3,"segLength":4}})");
  tess::Mesh plain = mesh, first, second;
  path_builder::build_stroke(points, 8, jittery, {}, workspace, first);
  path_builder::build_stroke(points, 8, jittery, {}, workspace, second);
  EXPECT_EQ(first.positions, second.positions);
  EXPECT_NE(first.positions, plain.positions);

  // Shaggy brushes draw circles only.
  path_builder::build_stroke(points, 8,
                             parse_brush_render(
                                 R"({"shaggyLines":{"count":3,"spread":0.6,"jitterAmplitude":1,
                   "jitterSpeed":3,"jitterFrequency":0.8}})"),
                             {}, workspace, mesh);
  EXPECT_TRUE(mesh.indices.empty());
  path_builder::build_stroke(std::vector<StrokePoint>{points[0]}, 8, BrushRender{}, {}, workspace,
                             mesh);
  EXPECT_TRUE(mesh.indices.empty());
}

}  // namespace
}  // namespace scrivel

namespace scrivel {
namespace {

TEST(ItemSettingsTest, OpacityBreathesWithThePeriod) {
  BrushRender render;
  render.opacityMultiplier = 0.5f;
  EXPECT_FLOAT_EQ(item_settings::effective_opacity(0.8f, 0.5f, render, 3), 0.2f);
  render.opacityBreathing = OpacityBreathing{0.2f, 2};
  EXPECT_FLOAT_EQ(item_settings::effective_opacity(1, 1, render, 0), 0.5f);
  EXPECT_FLOAT_EQ(item_settings::effective_opacity(1, 1, render, 1), 0.5f * 0.8f);  // half a period
  render.opacityBreathing->period = 0.01f;  // too short to breathe
  EXPECT_FLOAT_EQ(item_settings::effective_opacity(1, 1, render, 1.003f), 0.5f);
}

TEST(ItemSettingsTest, ParallelCopiesSitSideBySide) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < 5; ++i) points.push_back({10.0f * float(i), 100, 0.5f, 0, 0});
  std::vector<std::vector<StrokePoint>> copies;
  for (const std::optional<ParallelStrokes>& alone :
       {std::optional<ParallelStrokes>{}, std::optional<ParallelStrokes>{{1, 8}},
        std::optional<ParallelStrokes>{{3, 0}}}) {
    parallel::expand(points, alone, copies);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], points);
  }
  parallel::expand(points, ParallelStrokes{3, 8}, copies);
  ASSERT_EQ(copies.size(), 3u);
  // Left of travel along +x is +y (the normal (−dy, dx)): the first copy is 8 px the other way.
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_FLOAT_EQ(copies[0][i].y, 92);
    EXPECT_FLOAT_EQ(copies[1][i].y, 100);
    EXPECT_FLOAT_EQ(copies[2][i].y, 108);
    EXPECT_EQ(copies[2][i].x, points[i].x);
  }
  parallel::expand(points, ParallelStrokes{4000000000u, 1}, copies);
  EXPECT_EQ(copies.size(), parallel::kMaxCopies);
}

TEST(ItemSettingsTest, BlurBoundsReachEverythingTheStrokeDraws) {
  const std::vector<StrokePoint> points{{10, 20, 0.5f, 0, 0}, {110, 60, 0.5f, 0, 0}};
  BrushRender neon = parse_brush_render(
      R"({"layers":[{"widthMultiplier":5,"opacityMultiplier":0.08,"blur":12},
                    {"widthMultiplier":1,"opacityMultiplier":1}],"parallel":{"count":3,"spacing":8}})");
  const auto box = item_settings::blur_bounds(points, 4, neon, 3);
  ASSERT_TRUE(box);
  // 2 + 4·5 + 3 + 8·2/2 = 33.
  EXPECT_FLOAT_EQ(box->min_x, 10 - 33);
  EXPECT_FLOAT_EQ(box->max_y, 60 + 33);
  BrushRender echo = parse_brush_render(R"({"widthMultiplier":2,"echo":{"offset":3}})");
  const auto echoed = item_settings::blur_bounds(points, 4, echo, 0);
  const float length = std::hypot(100.0f, 40.0f);
  EXPECT_NEAR(echoed->max_x, 110 + 2 + 8 + 4.8f + std::sin(3 * 3.14159265f / 720) * length / 2,
              1e-3f);
  EXPECT_FALSE(item_settings::blur_bounds({}, 4, echo, 0));
}

TEST(ItemSettingsTest, LayerAnimationScalesThePeriodicSettings) {
  const BrushRender render = parse_brush_render(
      R"({"opacityBreathing":{"amplitude":0.1,"period":2},
          "shaggyLines":{"count":3,"spread":0.6,"jitterAmplitude":1,"jitterSpeed":3,"jitterFrequency":0.8},
          "particles":{"mode":"rain","density":1,"spread":1,"size":1,"lifetime":1,"rise":30,"sway":0.5,"speed":1}})");
  const BrushRender scaled = item_settings::scaled_for_layer(render, 0.5f, 2);
  EXPECT_FLOAT_EQ(scaled.opacityBreathing->amplitude, 0.05f);
  EXPECT_FLOAT_EQ(scaled.opacityBreathing->period, 1);
  EXPECT_FLOAT_EQ(scaled.shaggyLines->jitterAmplitude, 0.5f);
  EXPECT_FLOAT_EQ(scaled.shaggyLines->jitterSpeed, 6);
  EXPECT_FLOAT_EQ(scaled.particles->speed, 2);
  EXPECT_FLOAT_EQ(scaled.particles->sway, 0.25f);
  EXPECT_FLOAT_EQ(scaled.particles->rise, 30);  // rain keeps its height
  EXPECT_FLOAT_EQ(item_settings::scaled_for_layer(render, 1, 0).opacityBreathing->period, 200);
  const AnimationParams animation = item_settings::scaled_for_layer(AnimationParams{}, 0.5f, 2);
  EXPECT_FLOAT_EQ(animation.amplitude, 1.5f);
  EXPECT_FLOAT_EQ(animation.speed, 4);
}

}  // namespace
}  // namespace scrivel
