// Strokes into renderer items: which kind each rule gives, opacity and width, layer loops, blur
// wrapping, erasers, the blend ribbon, and the live preview with its symmetry copies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brush_fixture.h"
#include "engine_harness.h"
#include "strokes/stroke_builder.h"

namespace scrivel {
namespace {

using testing_support::parse_brush_render;

std::vector<StrokePoint> wavy_line() {
  std::vector<StrokePoint> points;
  for (int i = 0; i < 40; ++i)
    points.push_back({50.0f + 4.0f * float(i), 100 + 10 * std::sin(float(i) * 0.3f), 0.5f, 0, 0});
  return points;
}

std::vector<std::string> kinds(const std::vector<DrawItem>& items) {
  std::vector<std::string> names;
  for (const DrawItem& item : items) names.emplace_back(item.kind_name());
  return names;
}

std::vector<DrawItem> build(const BrushRender& brush, bool eraser = false, float hardness = 1) {
  const std::vector<StrokePoint> points = wavy_line();
  StrokeItemsInput input;
  input.points = points;
  input.color = {1, 0, 0, 1};
  input.width = 10;
  input.opacity = 0.8f;
  input.is_eraser = eraser;
  input.brush = &brush;
  input.extra_opacity = 0.5f;
  input.eraser_hardness = hardness;
  StrokeBuildWorkspace workspace;
  std::vector<DrawItem> items;
  append_stroke_items(input, workspace, items);
  return items;
}

using Kinds = std::vector<std::string>;

TEST(StrokeItemsBuildTest, EnvelopeIsOnePlainMeshAtTheEffectiveOpacity) {
  const auto items = build(parse_brush_render(R"({"opacityMultiplier":0.5})"));
  ASSERT_EQ(kinds(items), (Kinds{"plain"}));
  const auto& mesh = std::get<item::Plain>(items[0].payload).mesh;
  ASSERT_FALSE(mesh.indices.empty());
  EXPECT_FLOAT_EQ(mesh.vertices[0].a, 0.5f * 0.8f * 0.5f);
  EXPECT_EQ(mesh.vertices[0].r, 1.0f);
}

TEST(StrokeItemsBuildTest, LayersDrawTheEnvelopeOncePerEntryWithTheirBlur) {
  // The neon brush: two blurred glows under a sharp core.
  const auto items = build(parse_brush_render(
      R"({"layers":[{"widthMultiplier":5,"opacityMultiplier":0.08,"blur":12},
                    {"widthMultiplier":3,"opacityMultiplier":0.2,"blur":5},
                    {"widthMultiplier":1,"opacityMultiplier":1}]})"));
  ASSERT_EQ(kinds(items), (Kinds{"blurred", "blurred", "plain"}));
  const auto& glow = std::get<item::Blurred>(items[0].payload);
  EXPECT_EQ(glow.radius, 12);
  // The points' box (x 50..206) grown by 2 + 10·5.
  EXPECT_FLOAT_EQ(glow.bounds.min_x, 50 - 52);
  const auto& inner = std::get<item::Plain>(glow.inner->payload).mesh;
  EXPECT_FLOAT_EQ(inner.vertices[0].a, 0.4f * 0.08f);
  EXPECT_FLOAT_EQ(std::get<item::Plain>(items[2].payload).mesh.vertices[0].a, 0.4f);
}

TEST(StrokeItemsBuildTest, EachRuleGivesItsKind) {
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"blur":1.5})"))), (Kinds{"blurred"}));
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"blur":0.1})"))), (Kinds{"plain"}));
  EXPECT_EQ(kinds(build(parse_brush_render(
                R"({"textureGrain":{"scale":40,"strength":0.5},"grain":"fibers",
                                         "canvasTexture":{"scale":20,"strength":0.3}})"))),
            (Kinds{"grain"}));
  EXPECT_EQ(kinds(build(parse_brush_render(
                R"({"textureGrain":{"scale":40,"strength":0.5},"spacing":0.1})"))),
            (Kinds{"stamps"}));
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"parallel":{"count":3,"spacing":8}})"))),
            (Kinds{"plain", "plain", "plain"}));
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"blend":{"pickup":0.15}})"))), (Kinds{"plain"}));
  // Builders of families not here yet draw nothing rather than something else.
  EXPECT_TRUE(build(parse_brush_render(R"({"spacing":0.9})")).empty());
  EXPECT_TRUE(build(parse_brush_render(R"({"bristles":7})")).empty());
  EXPECT_TRUE(build(parse_brush_render(R"({"pixelate":{"cellRatio":0.5}})")).empty());

  const auto grain = build(parse_brush_render(
      R"({"textureGrain":{"scale":40,"strength":0.5},"grain":"fibers","canvasTexture":{"scale":20,"strength":0.3}})"));
  const GrainVertex& v = std::get<item::Grain>(grain[0].payload).mesh.vertices[0];
  EXPECT_EQ(v.grain_scale, 40);
  EXPECT_EQ(v.grain_strength, 0.5f);
  EXPECT_EQ(v.grain_cell, 5);  // fibers
  EXPECT_FLOAT_EQ(v.canvas_strength, 0.3f);
}

TEST(StrokeItemsBuildTest, ErasersAreHardEnvelopesOrSoftRibbons) {
  const auto hard = build(BrushRender{}, true, 1);
  ASSERT_EQ(kinds(hard), (Kinds{"eraser"}));
  EXPECT_EQ(std::get<item::Eraser>(hard[0].payload).mesh.vertices[0].a, 1.0f);
  // Width 10 at hardness 0.5: blur 1.75, a ribbon of 17 vertices across.
  const auto soft = build(BrushRender{}, true, 0.5f);
  ASSERT_EQ(kinds(soft), (Kinds{"eraser"}));
  const auto& ribbon = std::get<item::Eraser>(soft[0].payload).mesh;
  EXPECT_EQ(ribbon.vertices.size() % 17, 0u);
  EXPECT_EQ(ribbon.vertices[0].a, 0.0f);
  // Blur and opacity settings of the brush do not reach an eraser.
  EXPECT_EQ(kinds(build(parse_brush_render(R"({"blur":4,"opacityMultiplier":0.1})"), true, 1)),
            (Kinds{"eraser"}));
}

TEST(StrokeItemsBuildTest, LivePreviewDrawsEverySymmetryPath) {
  testing_support::EngineHarness h;
  testing_support::FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"SetSymmetry","mode":"quadrant","branches":4,"rotational":false})");
  h.send(
      R"({"type":"BeginStroke","x":100,"y":100,"pressure":0.5,"color":"#FF0000","width":8,"opacity":1,"brush_id":"pen","is_eraser":false})");
  h.engine.render_frame(0.016f);
  ASSERT_EQ(renderer->last_frame_layers.size(), 1u);
  EXPECT_TRUE(renderer->last_frame_layers[0].items.empty());  // one point: nothing yet
  h.engine.touch_move(160, 130, 0.5f, 0, 0);
  h.engine.touch_move(220, 100, 0.5f, 0, 0);
  h.engine.render_frame(0.032f);
  EXPECT_EQ(kinds(renderer->last_frame_layers[0].items),
            (Kinds{"plain", "plain", "plain", "plain"}));
  h.engine.touch_end();
  EXPECT_EQ(h.engine.scene().layers[0].strokes.size(), 4u);
  h.engine.render_frame(0.048f);
  EXPECT_TRUE(renderer->last_frame_layers[0].items.empty());
}

}  // namespace
}  // namespace scrivel
