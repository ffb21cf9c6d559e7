// Strokes into renderer items: which kind each rule gives, opacity and width, layer loops, blur
// wrapping, erasers, the blend ribbon, and the live preview with its symmetry copies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brush_fixture.h"
#include "engine_harness.h"
#include "strokes/item_settings.h"
#include "strokes/stamp_placement.h"
#include "strokes/stroke_builder.h"

namespace scrivel {
namespace {

using testing_support::parse_brush_render;

// Forty points whose x runs from 50 to 206 in steps of 4 while y swings 10 either side of 100, all
// at pressure 0.5; the blur-box check in the layer test relies on x starting at 50.
std::vector<StrokePoint> wavy_line() {
  std::vector<StrokePoint> points;
  for (int i = 0; i < 40; ++i)
    points.push_back({50.0f + 4.0f * float(i), 100 + 10 * std::sin(float(i) * 0.3f), 0.5f, 0, 0});
  return points;
}

// Keeps the items' order, so a comparison checks both how many items there are and the sequence of
// kinds.
std::vector<std::string> kinds(const std::vector<DrawItem>& items) {
  std::vector<std::string> names;
  for (const DrawItem& item : items) names.emplace_back(item.kind_name());
  return names;
}

std::vector<DrawItem> build(const BrushRender& brush, bool eraser = false, float hardness = 1,
                            StrokeBuildWorkspace&& workspace = {}) {
  const std::vector<StrokePoint> points = wavy_line();
  StrokeItemsInput input;
  input.points = points;
  input.color = {1, 0, 0, 1};
  input.width = 10;
  input.opacity = 0.8f;
  input.is_eraser = eraser;
  input.brush = &brush;
  // Multiplies with the opacity above; the alpha checks below build on the product 0.4.
  input.extra_opacity = 0.5f;
  input.eraser_hardness = hardness;
  input.canvas = {400, 300};
  std::vector<DrawItem> items;
  append_stroke_items(input, workspace, items);
  return items;
}

using Kinds = std::vector<std::string>;

// A brush with only an opacity multiplier must give a single untextured mesh whose vertex alpha
// carries every opacity factor.
TEST(StrokeItemsBuildTest, EnvelopeIsOnePlainMeshAtTheEffectiveOpacity) {
  const auto items = build(parse_brush_render(R"({"opacityMultiplier":0.5})"));
  ASSERT_EQ(kinds(items), (Kinds{"plain"}));
  const auto& mesh = std::get<item::Plain>(items[0].payload).mesh;
  ASSERT_FALSE(mesh.indices.empty());
  // 0.5 multiplier × 0.8 opacity × 0.5 extra gives 0.2.
  EXPECT_FLOAT_EQ(mesh.vertices[0].a, 0.5f * 0.8f * 0.5f);
  // The red channel of the input colour reaches the vertices unchanged.
  EXPECT_EQ(mesh.vertices[0].r, 1.0f);
}

TEST(StrokeItemsBuildTest, LayersDrawTheEnvelopeOncePerEntryWithTheirBlur) {
  // The neon brush: two blurred glows under a sharp core.
  const auto items = build(parse_brush_render(
      R"({"layers":[{"widthMultiplier":5,"opacityMultiplier":0.08,"blur":12},
                    {"widthMultiplier":3,"opacityMultiplier":0.2,"blur":5},
                    {"widthMultiplier":1,"opacityMultiplier":1}]})"));
  // Each blurred layer wraps its own envelope, and the unblurred core layer stays plain; output
  // order follows the layer list.
  ASSERT_EQ(kinds(items), (Kinds{"blurred", "blurred", "plain"}));
  const auto& glow = std::get<item::Blurred>(items[0].payload);
  // The wrapper's radius is the layer's blur value as given.
  EXPECT_EQ(glow.radius, 12);
  // The points' box (x 50..206) grown by 2 + 10·5.
  EXPECT_FLOAT_EQ(glow.bounds.min_x, 50 - 52);
  const auto& inner = std::get<item::Plain>(glow.inner->payload).mesh;
  // The base alpha 0.4 scaled by the glow layer's 0.08.
  EXPECT_FLOAT_EQ(inner.vertices[0].a, 0.4f * 0.08f);
  // The core's multiplier of 1 leaves the base 0.4 as it is.
  EXPECT_FLOAT_EQ(std::get<item::Plain>(items[2].payload).mesh.vertices[0].a, 0.4f);
}

// Each line checks which item kinds one brush setting produces for the same stroke.
TEST(StrokeItemsBuildTest, EachRuleGivesItsKind) {
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"blur":1.5})"))), (Kinds{"blurred"}));
  // A blur of 0.1 falls below the point where wrapping starts, while 1.5 is above it.
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"blur":0.1})"))), (Kinds{"plain"}));
  EXPECT_EQ(kinds(build(parse_brush_render(
                R"({"textureGrain":{"scale":40,"strength":0.5},"grain":"fibers",
                                         "canvasTexture":{"scale":20,"strength":0.3}})"))),
            (Kinds{"grain"}));
  // The same texture with a spacing turns into stamps instead of a grain mesh.
  EXPECT_EQ(kinds(build(parse_brush_render(
                R"({"textureGrain":{"scale":40,"strength":0.5},"spacing":0.1})"))),
            (Kinds{"stamps"}));
  // Each parallel copy is its own item, giving three plain meshes for a count of 3.
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"parallel":{"count":3,"spacing":8}})"))),
            (Kinds{"plain", "plain", "plain"}));
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"blend":{"pickup":0.15}})"))), (Kinds{"plain"}));
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"spacing":0.9})"))), (Kinds{"circles"}));
  // Blur still wraps round dabs, so the outer kind is blurred.
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"spacing":0.9,"blur":2})"))), (Kinds{"blurred"}));
  EXPECT_EQ(kinds(build(parse_brush_render(
                R"({"shaggyLines":{"count":3,"spread":0.6,"jitterAmplitude":1,"jitterSpeed":3,
                    "jitterFrequency":0.8}})"))),
            (Kinds{"circles"}));
  // Bristles, square caps, shape morphing and pixelation each still come out as one plain mesh.
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"bristles":7})"))), (Kinds{"plain"}));
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"spacing":0.3,"strokeCap":"square"})"))),
            (Kinds{"plain"}));
  EXPECT_EQ(
      kinds(build(parse_brush_render(R"({"shapeMorph":{"frames":4,"amplitude":2,"period":1}})"))),
      (Kinds{"plain"}));
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"pixelate":{"cellRatio":0.5}})"))),
            (Kinds{"plain"}));
  EXPECT_EQ(kinds(build(parse_brush_render(
                R"({"pixelate":{"cellRatio":0.08,"dust":{"density":0.9,"core":0.3}}})"))),
            (Kinds{"plain"}));
  // Echo copies repeat the dab item, one per copy.
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"spacing":0.9,"echo":{"count":3,"offset":3}})"))),
            (Kinds{"circles", "circles", "circles"}));

  const auto grain = build(parse_brush_render(
      R"({"textureGrain":{"scale":40,"strength":0.5},"grain":"fibers","canvasTexture":{"scale":20,"strength":0.3}})"));
  // The grain settings travel on every vertex; checking the first one is enough to see them.
  const GrainVertex& v = std::get<item::Grain>(grain[0].payload).mesh.vertices[0];
  EXPECT_EQ(v.grain_scale, 40);
  EXPECT_EQ(v.grain_strength, 0.5f);
  EXPECT_EQ(v.grain_cell, 5);  // fibers
  EXPECT_FLOAT_EQ(v.canvas_strength, 0.3f);
}

TEST(StrokeItemsBuildTest, ErasersAreHardEnvelopesOrSoftRibbons) {
  // A hard eraser ignores the 0.8 and 0.5 opacities and draws at full alpha.
  const auto hard = build(BrushRender{}, true, 1);
  ASSERT_EQ(kinds(hard), (Kinds{"eraser"}));
  EXPECT_EQ(std::get<item::Eraser>(hard[0].payload).mesh.vertices[0].a, 1.0f);
  // Width 10 at hardness 0.5: blur 1.75, a ribbon of 17 vertices across.
  const auto soft = build(BrushRender{}, true, 0.5f);
  ASSERT_EQ(kinds(soft), (Kinds{"eraser"}));
  const auto& ribbon = std::get<item::Eraser>(soft[0].payload).mesh;
  // The soft ribbon is built from rows of 17 vertices, so its total is a multiple of 17.
  EXPECT_EQ(ribbon.vertices.size() % 17, 0u);
  // The first vertex sits on the faded edge of the ribbon, at zero alpha.
  EXPECT_EQ(ribbon.vertices[0].a, 0.0f);
  // Blur and opacity settings of the brush do not reach an eraser.
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"blur":4,"opacityMultiplier":0.1})"), true, 1)),
            (Kinds{"eraser"}));
}

// Each family is compared point by point against an eraser made with the default brush, so any
// family that changed the eraser's geometry would show up here.
TEST(StrokeItemsBuildTest, HardErasersDrawThePlainEnvelopeWhateverTheBrush) {
  // The eraser takes the brush that was picked last; none of its families reach the eraser.
  const auto plain = build(BrushRender{}, true, 1);
  ASSERT_EQ(kinds(plain), (Kinds{"eraser"}));
  const auto& expected = std::get<item::Eraser>(plain[0].payload).mesh.vertices;
  for (const char* brush : {
           R"({"spacing":0.9})",                                             // round dabs
           R"({"spacing":0.3,"strokeCap":"square","angleJitter":0.2})",      // square dabs
           R"({"textureGrain":{"scale":40,"strength":0.5},"spacing":0.1})",  // textured stamps
           R"({"bristles":7})",                                              // bristles
           R"({"shaggyLines":{"count":3,"spread":0.6,"jitterAmplitude":1,"jitterSpeed":3,
               "jitterFrequency":0.8}})",                                    // shaggy lines
           R"({"discrete":{"deviation":4,"segLength":3}})",                  // jagged
       }) {
    SCOPED_TRACE(brush);
    const auto items = build(parse_brush_render(brush), true, 1);
    ASSERT_EQ(kinds(items), (Kinds{"eraser"}));
    const auto& vertices = std::get<item::Eraser>(items[0].payload).mesh.vertices;
    // The sizes must match before the loop indexes into both lists.
    ASSERT_EQ(vertices.size(), expected.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
      EXPECT_EQ(vertices[i].x, expected[i].x);
      EXPECT_EQ(vertices[i].y, expected[i].y);
    }
  }
}

// The last brush set is a dotted dab brush; the stroke that follows is an eraser and must still
// preview as an eraser item.
TEST(StrokeItemsBuildTest, AnEraserAfterADabBrushErasesInTheLivePreview) {
  testing_support::EngineHarness h;
  testing_support::FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"SetBrushRender","config":{"spacing":0.9}})");
  h.send(
      R"({"type":"BeginStroke","x":100,"y":100,"pressure":0.5,"color":"#FF0000","width":8,"opacity":1,"brush_id":"dotted","is_eraser":true})");
  // With the begin point these two moves give three points, enough for a preview mesh.
  h.engine.touch_move(160, 130, 0.5f, 0, 0);
  h.engine.touch_move(220, 100, 0.5f, 0, 0);
  h.engine.render_frame(0.016f);
  // One layer is drawn in the frame, holding only the live stroke.
  ASSERT_EQ(renderer->last_frame_layers.size(), 1u);
  EXPECT_EQ(kinds(renderer->last_frame_layers[0].items), (Kinds{"eraser"}));
}

TEST(StrokeItemsBuildTest, JaggedStrokesKeepTheirJagsAsTheyMove) {
  // A shake moves the whole stroke by one offset per step: the jags must move with it, not
  // re-scatter. The outline of each build is left in the workspace.
  const BrushRender jagged = parse_brush_render(R"({"discrete":{"deviation":4,"segLength":3}})");
  const std::vector<StrokePoint> points = wavy_line();
  const auto outline_at = [&](float clock) {
    // A fresh workspace for each clock keeps the two builds from sharing any state.
    StrokeBuildWorkspace workspace;
    std::vector<DrawItem> items;
    StrokeItemsInput input;
    input.points = points;
    input.brush = &jagged;
    input.clock = clock;
    input.animation = {.amplitude = 6, .speed = 1, .style = AnimationStyle::Shake};
    append_stroke_items(input, workspace, items);
    EXPECT_EQ(kinds(items), (Kinds{"plain"}));
    // The lambda returns the outline by value, so both results outlive their workspaces.
    return workspace.paths.outline;
  };
  const auto early = outline_at(0.1f), late = outline_at(0.9f);
  ASSERT_EQ(early.size(), late.size());
  ASSERT_FALSE(early.empty());
  // The first point's shift is the reference; every other point must move by the same amount.
  const float shift_x = late[0].x - early[0].x, shift_y = late[0].y - early[0].y;
  // Without this the test would pass on a stroke that never moved.
  EXPECT_GT(std::hypot(shift_x, shift_y), 0.5f);  // the stroke did move
  for (size_t i = 0; i < early.size(); ++i) {
    EXPECT_NEAR(late[i].x - early[i].x, shift_x, 1e-3f) << i;
    EXPECT_NEAR(late[i].y - early[i].y, shift_y, 1e-3f) << i;
  }
}

// Unwraps one level of blur before counting; std::get throws on any item that is not stamps, which
// fails the test.
size_t dab_count(const std::vector<DrawItem>& items) {
  size_t count = 0;
  for (const DrawItem& item : items) {
    const DrawItem& drawn = std::holds_alternative<item::Blurred>(item.payload)
                                ? *std::get<item::Blurred>(item.payload).inner
                                : item;
    count += std::get<item::Stamps>(drawn.payload).instances.size();
  }
  return count;
}

TEST(StrokeItemsBuildTest, DabsPerStrokeStayBounded) {
  const BrushRender stamps =
      parse_brush_render(R"({"textureGrain":{"scale":40,"strength":0.5},"spacing":0.05})");
  const BrushRender copied = parse_brush_render(
      R"({"textureGrain":{"scale":40,"strength":0.5},"spacing":0.05,"parallel":{"count":64,"spacing":3}})");
  std::vector<StrokePoint> long_stroke;
  // 1001 points 1000 px apart, a line a million pixels long at full pressure.
  for (int i = 0; i <= 1000; ++i) long_stroke.push_back({float(i) * 1000, 0, 1, 0, 0});
  const std::vector<StrokePoint> short_stroke = wavy_line();
  struct Case {
    const char* name;
    const BrushRender* brush;
    std::span<const StrokePoint> points;
    float amplitude;
  };
  // One case scatters the dabs with a huge boil amplitude, one is very long, and one multiplies
  // the long stroke by 64 parallel copies.
  for (const Case& c : {Case{"huge amplitude", &stamps, short_stroke, 1e4f},
                        Case{"very long stroke", &stamps, long_stroke, 0},
                        Case{"copies of a very long stroke", &copied, long_stroke, 0}}) {
    SCOPED_TRACE(c.name);
    StrokeBuildWorkspace workspace;
    std::vector<DrawItem> items;
    StrokeItemsInput input;
    input.points = c.points;
    input.color = {0, 0, 0, 1};
    input.brush = c.brush;
    input.animation = {.amplitude = c.amplitude, .speed = 1, .style = AnimationStyle::Boil};
    append_stroke_items(input, workspace, items);
    ASSERT_FALSE(items.empty());
    // The total stays within the cap and also above half of it, so the cap thins out the dabs
    // instead of removing most of them.
    EXPECT_LE(dab_count(items), size_t(kMaxStrokeDabs));
    EXPECT_GT(dab_count(items), size_t(kMaxStrokeDabs) / 2);
  }
  // Past the bound the dabs still reach the end of the path.
  std::vector<StampInstance> dabs;
  place_stamps(long_stroke, long_stroke.front(), 4, stamps, {0, 0, 0, 1}, kMaxStrokeDabs, dabs);
  ASSERT_FALSE(dabs.empty());
  // The last dab lands within 1% of the path's end, so thinning spreads the dabs along the whole
  // path instead of cutting them off at the cap.
  EXPECT_GT(dabs.back().x, 0.99f * long_stroke.back().x);
  // A segment too long for a float walk is skipped, not walked forever.
  dabs.clear();
  // The distance between these x values, 6e38, overflows float to infinity.
  const std::vector<StrokePoint> overflowing{{-3e38f, 0, 1, 0, 0}, {3e38f, 0, 1, 0, 0}};
  place_stamps(overflowing, overflowing.front(), 4, stamps, {0, 0, 0, 1}, kMaxStrokeDabs, dabs);
  // Reaching this line at all shows the walk ended; the size check only guards the bound.
  EXPECT_LE(dabs.size(), size_t(kMaxStrokeDabs));
}

TEST(StrokeItemsBuildTest, LayerEntriesDrawnPerCopyAreBounded) {
  std::string layers;
  // 1000 identical layer entries, far past the limit.
  for (int i = 0; i < 1000; ++i)
    layers += std::string(i ? "," : "") + R"({"widthMultiplier":1,"opacityMultiplier":0.5})";
  const auto items = build(
      parse_brush_render(R"({"layers":[)" + layers + R"(],"parallel":{"count":2,"spacing":5}})"));
  // Each copy draws at most kMaxLayerEntries items, one per entry, and there are two copies.
  EXPECT_EQ(items.size(), 2 * kMaxLayerEntries);
}

// The box of everything the items draw: dabs with their radius, mesh vertices.
BoundingBox drawn_box(const std::vector<DrawItem>& items) {
  // The box starts inverted, so the first point added sets all four sides.
  BoundingBox box{1e9f, 1e9f, -1e9f, -1e9f};
  const auto add = [&](float x, float y, float reach) {
    box = {std::min(box.min_x, x - reach), std::min(box.min_y, y - reach),
           std::max(box.max_x, x + reach), std::max(box.max_y, y + reach)};
  };
  for (const DrawItem& item : items) {
    // std::get assumes every item here is blurred; any other kind throws and fails the test.
    const DrawItem& inner = *std::get<item::Blurred>(item.payload).inner;
    if (const auto* stamps = std::get_if<item::Stamps>(&inner.payload))
      for (const StampInstance& dab : stamps->instances) add(dab.x, dab.y, dab.radius);
    if (const auto* plain = std::get_if<item::Plain>(&inner.payload))
      for (const StrokeVertex& v : plain->mesh.vertices) add(v.x, v.y, 0);
  }
  return box;
}

TEST(StrokeItemsBuildTest, BlurBoxesOfEveryCopyCoverAllTheCopies) {
  // Three blurred copies 30 px apart: each copy's box must hold what all of them draw.
  for (const char* brush : {
           R"({"textureGrain":{"scale":40,"strength":0.5},"spacing":0.1,"blur":3,
               "widthMultiplier":1.5,"parallel":{"count":3,"spacing":30}})",
           R"({"blur":3,"widthMultiplier":1.5,"parallel":{"count":3,"spacing":30}})",
       }) {
    SCOPED_TRACE(brush);
    const auto items = build(parse_brush_render(brush));
    // Three copies give three blurred wrappers, one per copy.
    ASSERT_EQ(kinds(items), (Kinds{"blurred", "blurred", "blurred"}));
    const BoundingBox drawn = drawn_box(items);
    for (const DrawItem& item : items) {
      // Each copy's blur bounds are compared with the union of all copies, not just its own
      // drawing.
      const BoundingBox& box = std::get<item::Blurred>(item.payload).bounds;
      EXPECT_LE(box.min_x, drawn.min_x);
      EXPECT_LE(box.min_y, drawn.min_y);
      EXPECT_GE(box.max_x, drawn.max_x);
      EXPECT_GE(box.max_y, drawn.max_y);
    }
  }
}

TEST(StrokeItemsBuildTest, LivePreviewDrawsEverySymmetryPath) {
  testing_support::EngineHarness h;
  testing_support::FakeRenderer* renderer = h.attach_renderer();
  // Quadrant symmetry with four branches, so every stroke point has four mirrored copies.
  h.send(R"({"type":"SetSymmetry","mode":"quadrant","branches":4,"rotational":false})");
  h.send(
      R"({"type":"BeginStroke","x":100,"y":100,"pressure":0.5,"color":"#FF0000","width":8,"opacity":1,"brush_id":"pen","is_eraser":false})");
  h.engine.render_frame(0.016f);
  ASSERT_EQ(renderer->last_frame_layers.size(), 1u);
  // A lone begin point yields no items, though the layer is still sent.
  EXPECT_TRUE(renderer->last_frame_layers[0].items.empty());  // one point: nothing yet
  h.engine.touch_move(160, 130, 0.5f, 0, 0);
  h.engine.touch_move(220, 100, 0.5f, 0, 0);
  h.engine.render_frame(0.032f);
  // One plain mesh per symmetry branch.
  EXPECT_EQ(kinds(renderer->last_frame_layers[0].items),
            (Kinds{"plain", "plain", "plain", "plain"}));
  h.engine.touch_end();
  // Ending the stroke stores the four branches as separate strokes on the first layer.
  EXPECT_EQ(h.engine.scene().layers[0].strokes.size(), 4u);
  h.engine.render_frame(0.048f);
  // Once committed, the strokes leave the live preview, which draws nothing more.
  EXPECT_TRUE(renderer->last_frame_layers[0].items.empty());
}

}  // namespace
}  // namespace scrivel
