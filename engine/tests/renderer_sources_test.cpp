// Checks that need no GPU: the shader sources keep to WebGL2, dabs are placed as documented,
// and the engine hands bakes and layers to its renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>

#include "engine_harness.h"
#include "renderer/buffer_pool.h"
#include "renderer/shaders.h"
#include "strokes/stamp_placement.h"

namespace scrivel {
namespace {

// kForbidden holds GLSL ES 1.0 spellings and features outside WebGL2. Every vertex and fragment
// stage must open with the ES 3.00 version line, declare highp float, and contain none of these
// words.
TEST(ShaderSourcesTest, EveryStageIsGlslEs300WithinWebGl2) {
  const char* const kForbidden[] = {"#extension",  "gl_FragColor", "texture2D(",
                                    "gl_FragData", "attribute ",   "varying ",
                                    "lowp",        "samplerCube",  "texelFetchOffset"};
  // The program count is pinned, so adding or removing a program fails here until the number is
  // updated.
  ASSERT_EQ(shaders::all_programs().size(), 10u);
  for (const shaders::ProgramSource* program : shaders::all_programs()) {
    for (std::string_view stage : {program->vertex, program->fragment}) {
      // SCOPED_TRACE names the program in any failure from the checks below it.
      SCOPED_TRACE(std::string(program->name));
      EXPECT_TRUE(stage.starts_with("#version 300 es\n"));
      EXPECT_NE(stage.find("precision highp float;"), std::string_view::npos);
      for (const char* word : kForbidden)
        EXPECT_EQ(stage.find(word), std::string_view::npos) << word;
    }
  }
}

// Sizes round up to the next power of two, with 256 as the floor. 5,000,000 lies between 2^22
// (4,194,304) and 2^23, so it lands in 8,388,608.
TEST(BufferPoolTest, SizeClassesArePowersOfTwoFrom256) {
  EXPECT_EQ(buffer_size_class(0), 256u);
  EXPECT_EQ(buffer_size_class(256), 256u);
  EXPECT_EQ(buffer_size_class(257), 512u);
  EXPECT_EQ(buffer_size_class(5'000'000), 8'388'608u);
}

// Places stamps for the whole point list, seeded from its first point, in opaque black and under
// the kMaxStrokeDabs cap. points must not be empty, because front is called on it.
std::vector<StampInstance> dabs(const std::vector<StrokePoint>& points, float width,
                                const BrushRender& brush) {
  std::vector<StampInstance> out;
  place_stamps(points, points.front(), width, brush, Color{0, 0, 0, 1}, kMaxStrokeDabs, out);
  return out;
}

// Spacing 0.05 on a width of 2 asks for a step far below a pixel. The step is held at one pixel,
// so a 10 px segment gives 11 dabs at x = 0 to 10, and along equals x.
TEST(StampPlacementTest, TheStepNeverFallsBelowOnePixel) {
  BrushRender brush;
  brush.stampImage = StampImage{};
  brush.spacing = 0.05f;
  const auto placed = dabs({{0, 0, 1, 0, 0}, {10, 0, 1, 0, 0}}, 2, brush);
  ASSERT_EQ(placed.size(), 11u);
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_FLOAT_EQ(placed[i].x, float(i));
    EXPECT_FLOAT_EQ(placed[i].along, float(i));
  }
}

// With a taper of four dabs, coverage climbs by a quarter per dab: 0 at dab 0, 0.5 at dab 2 and 1
// at dab 4, then holds.
TEST(StampPlacementTest, CoverageTapersInOverItsFirstDabs) {
  BrushRender brush;
  brush.stampImage = StampImage{};
  brush.spacing = 1;
  brush.coverage = CoverageProfile{0, 1, 1, 4};
  const auto placed = dabs({{0, 0, 1, 0, 0}, {100, 0, 1, 0, 0}}, 10, brush);
  ASSERT_GE(placed.size(), 6u);
  EXPECT_FLOAT_EQ(placed[0].pressure, 0);
  EXPECT_FLOAT_EQ(placed[2].pressure, 0.5f);
  EXPECT_FLOAT_EQ(placed[4].pressure, 1);
  EXPECT_FLOAT_EQ(placed[5].pressure, 1);
}

// Without tilt the radius is half the width of 10 and pressure stays 1. At τ 0.5 the radius grows
// to 5·(1 + 1·0.5) = 7.5 and pressure falls to 1·(1 − 0.5·0.5) = 0.75.
TEST(StampPlacementTest, TiltSettingsActOnlyOnATiltedPen) {
  BrushRender brush;
  brush.stampImage = StampImage{};
  brush.tiltSizeBoost = 1;
  brush.tiltCoverageDamp = 0.5f;
  brush.coverage = CoverageProfile{0, 1, 1, 0};
  const auto mouse = dabs({{0, 0, 1, 0, 0}, {20, 0, 1, 0, 0}}, 10, brush);
  EXPECT_FLOAT_EQ(mouse[0].radius, 5);
  EXPECT_FLOAT_EQ(mouse[0].pressure, 1);
  // Tilt π/4 gives τ = 0.5.
  const float quarter = std::numbers::pi_v<float> / 4;
  const auto pen = dabs({{0, 0, 1, quarter, 0}, {20, 0, 1, quarter, 0}}, 10, brush);
  EXPECT_FLOAT_EQ(pen[0].radius, 7.5f);
  EXPECT_FLOAT_EQ(pen[0].pressure, 0.75f);
}

// Two runs over the same points must give byte-identical dabs, so scatter and size jitter may
// depend only on the seed taken from the first point. The field values are then read back from the
// first dab.
TEST(StampPlacementTest, DabsCarryTheBrushSettingsAndAreSeededFromTheFirstPoint) {
  BrushRender brush;
  brush.textureGrain = TextureGrain{9, 0.4f};
  brush.spacing = 0.2f;
  brush.scatter = 0.5f;
  brush.sizeJitter = 0.5f;
  brush.grain = GrainTexture::Fibers;
  brush.grainMoving = true;
  brush.tip = TipTexture::Flat;
  brush.tipAlongStroke = true;
  brush.tipShape = TipShape::Squircle;
  brush.grainMode = GrainMode::Contrast;
  brush.shapeDistort = 3;
  const std::vector<StrokePoint> points{{5, 5, 0.5f, 0, 0}, {60, 40, 0.9f, 0, 0}};
  const auto first = dabs(points, 12, brush);
  const auto again = dabs(points, 12, brush);
  ASSERT_FALSE(first.empty());
  // A byte comparison demands bit-identical floats, not merely close ones.
  EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(StampInstance)), 0);
  const StampInstance& dab = first.front();
  EXPECT_EQ(dab.grain_scale, 9);
  EXPECT_EQ(dab.grain_strength, 0.4f);
  EXPECT_EQ(dab.grain_code, 5 + 8);
  EXPECT_EQ(dab.tip_index, 4);
  EXPECT_EQ(dab.tip_strength, 2);
  EXPECT_EQ(dab.squircle, 1);
  EXPECT_EQ(dab.grain_mode, 2);
  EXPECT_EQ(dab.shape_distort, 1);
  EXPECT_EQ(dab.hardness, 0.7f);

  // A brush with no grain or tip settings shows the defaults: grain scale 5, grain strength 0.7
  // and tip strength 0.4.
  BrushRender plain;
  plain.stampImage = StampImage{};
  const StampInstance defaults = dabs(points, 12, plain).front();
  EXPECT_EQ(defaults.grain_scale, 5);
  EXPECT_EQ(defaults.grain_strength, 0.7f);
  EXPECT_EQ(defaults.tip_strength, 0.4f);
}

// After AddLayer both layers are dirty, so the first frame bakes both and keeps both. The composed
// list runs bottom first, so index 1 is layer-1.
TEST(EngineRendererTest, DirtyLayersAreBakedAndVisibleLayersComposedBottomFirst) {
  testing_support::EngineHarness h(200, 100);
  testing_support::FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"AddLayer"})");
  h.engine.render_frame(0);
  EXPECT_EQ(renderer->baked, (std::vector<std::string>{"layer-0", "layer-1"}));
  EXPECT_EQ(renderer->kept_layers, (std::vector<std::string>{"layer-0", "layer-1"}));
  ASSERT_EQ(renderer->last_frame_layers.size(), 2u);
  EXPECT_EQ(renderer->last_frame_layers[1].layer_id, "layer-1");

  h.send(R"({"type":"SetLayerBlendMode","id":"layer-0","mode":"multiply"})");
  h.send(R"({"type":"SetLayerVisibility","id":"layer-1","visible":false})");
  // Hiding layer-1 leaves only layer-0 composed, and its multiply mode arrives as blend_mode 1.
  h.engine.render_frame(0.1f);
  ASSERT_EQ(renderer->last_frame_layers.size(), 1u);
  EXPECT_EQ(renderer->last_frame_layers[0].blend_mode, 1);
}

// While a stroke is in progress it is previewed as a single stamps item in the frame.
TEST(EngineRendererTest, AStampStrokeIsBakedAndPreviewedAsStamps) {
  testing_support::EngineHarness h(200, 100);
  testing_support::FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"SetBrushRender","config":{"strokeCap":"round","widthMultiplier":1,)"
         R"("opacityMultiplier":1,"spacing":0.3,"textureGrain":{"scale":5,"strength":0.5}}})");
  // A still stroke (no stroke animation).
  h.send(R"({"type":"SetAnimationParams","amplitude":0,"speed":2,"frequency":0.3,"wavelength":1})");
  h.send(R"({"type":"BeginStroke","x":10,"y":10,"pressure":1,"color":"#336699","width":8,)"
         R"("opacity":1,"brush_id":"pencil","is_eraser":false})");
  h.engine.touch_move(80, 40, 1, 0, 0);
  h.engine.render_frame(0);
  ASSERT_EQ(renderer->last_frame_layers.size(), 1u);
  ASSERT_EQ(renderer->last_frame_layers[0].items.size(), 1u);
  EXPECT_STREQ(renderer->last_frame_layers[0].items[0].kind_name(), "stamps");

  // The committed stroke is drawn into the layer's texture without re-baking the layer.
  const size_t bakes_before = renderer->baked.size();
  const size_t items_before = renderer->baked_item_count;
  // Ending the stroke draws it straight into layer-0's texture. The bake count stays the same,
  // baked_item_count grows by one, and the live preview item disappears.
  h.engine.touch_end();
  h.engine.render_frame(0.1f);
  EXPECT_EQ(renderer->baked.size(), bakes_before);
  EXPECT_EQ(renderer->drawn_into, (std::vector<std::string>{"layer-0"}));
  EXPECT_EQ(renderer->baked_item_count, items_before + 1);
  EXPECT_TRUE(renderer->last_frame_layers[0].items.empty());

  // Undone, the layer is baked again from what it holds.
  h.send(R"({"type":"Undo"})");
  // Undo removes the stroke, and drawing cannot undo that, so the layer is baked once more.
  h.engine.render_frame(0.2f);
  EXPECT_EQ(renderer->baked.size(), bakes_before + 1);
}

}  // namespace
}  // namespace scrivel
