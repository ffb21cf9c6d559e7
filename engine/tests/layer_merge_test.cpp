// Merging a layer down: the refusal rules in their order, the moved strokes keeping their
// motion, and the engine's merge with its one history entry.
#include <gtest/gtest.h>

#include <functional>

#include "engine/merge.h"
#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;

// A two-point pen stroke with an empty BrushRender override, so cases can set brush fields through
// renderOverrides without creating the override first.
StrokeData line(float x0, float y0, float x1, float y1, float width = 4) {
  StrokeData stroke;
  stroke.points = {{x0, y0}, {x1, y1}};
  stroke.strokeWidth = width;
  stroke.brushId = "pen";
  stroke.renderOverrides = BrushRender{};
  return stroke;
}

// A Sine-animated line whose first animation field is the amplitude and whose second is the speed,
// as the rescale checks read them back.
StrokeData moving_line(float x0, float y0, float x1, float y1, float amplitude) {
  StrokeData stroke = line(x0, y0, x1, y1);
  stroke.animation = AnimationParams{amplitude, 2, 0.3f, 1, AnimationStyle::Sine};
  return stroke;
}

// An eraser at full hardness and width 10 unless given, built on the same pen line.
StrokeData eraser(float x0, float y0, float x1, float y1, float width = 10) {
  StrokeData stroke = line(x0, y0, x1, y1, width);
  stroke.isEraser = true;
  stroke.eraserHardness = 1;
  return stroke;
}

// An image box at (x, y), w × h in size, with its rotation in radians, as the 0.785398 case shows
// for 45°.
LayerImage image(float x, float y, float w, float h, float rotation = 0) {
  LayerImage out;
  out.id = "img";
  out.uri = "file.png";
  out.x = x;
  out.y = y;
  out.width = w;
  out.height = h;
  out.rotation = rotation;
  return out;
}

// Passes default-constructed brush and animation settings as the defaults for the check. An empty
// result means the merge is allowed; otherwise the result names the first rule that refuses it.
std::optional<std::string_view> check(const Layer& lower, const Layer& upper) {
  const BrushRender brush;
  const AnimationParams animation;
  return merge::check_merge(lower, upper, {brush, animation});
}

TEST(MergeCheckTest, RefusalsInTheirOrder) {
  const struct {
    const char* name;
    // Each case starts from two fresh default layers and changes only what it needs. When two
    // conditions are set, the expected reason shows which rule is checked first.
    std::function<void(Layer& lower, Layer& upper)> setup;
    std::optional<std::string_view> expected;
  } cases[] = {
      {"plain layers merge", [](Layer&, Layer&) {}, std::nullopt},
      {"locked before opacity",
       [](Layer& lower, Layer& upper) {
         upper.locked = true;
         lower.opacity = 0.3f;
       },
       "locked"},
      {"locked lower", [](Layer& lower, Layer&) { lower.locked = true; }, "locked"},
      {"hidden before blend mode",
       [](Layer& lower, Layer& upper) {
         lower.visible = false;
         upper.blendMode = LayerBlendMode::Multiply;
       },
       "hidden"},
      {"blend mode", [](Layer&, Layer& upper) { upper.blendMode = LayerBlendMode::Screen; },
       "blendMode"},
      {"opacities within 0.001", [](Layer&, Layer& upper) { upper.opacity = 0.9995f; },
       std::nullopt},
      {"opacities apart", [](Layer&, Layer& upper) { upper.opacity = 0.8f; }, "opacity"},
      {"moving strokes onto a still layer",
       [](Layer& lower, Layer& upper) {
         // A lower layer with animStrength 0 would stop the motion of moved strokes, so moving
         // strokes from above are refused as frozen, while still strokes pass.
         lower.animStrength = 0;
         upper.strokes.push_back(moving_line(0, 0, 50, 50, 4));
       },
       "frozen"},
      {"still strokes onto a still layer",
       [](Layer& lower, Layer& upper) {
         lower.animStrength = 0;
         upper.strokes.push_back(line(0, 0, 50, 50));
       },
       std::nullopt},
      {"both layers still",
       [](Layer& lower, Layer& upper) {
         // When the upper layer is also at strength 0 its moving stroke already shows no motion,
         // and the merge passes.
         lower.animStrength = upper.animStrength = 0;
         upper.strokes.push_back(moving_line(0, 0, 50, 50, 4));
       },
       std::nullopt},
      {"eraser over a stroke below",
       [](Layer& lower, Layer& upper) {
         lower.strokes.push_back(line(100, 100, 200, 100));
         // The eraser, from y 80 to 95 at width 10, reaches the width-4 line at y 100.
         upper.strokes.push_back(eraser(150, 80, 150, 95));
       },
       "eraserOverlap"},
      {"eraser over empty canvas",
       [](Layer& lower, Layer& upper) {
         lower.strokes.push_back(line(100, 100, 200, 100));
         // Far from every lower stroke the eraser erases nothing below, so it is allowed.
         upper.strokes.push_back(eraser(500, 500, 600, 600));
       },
       std::nullopt},
      {"eraser over an eraser below",
       [](Layer& lower, Layer& upper) {
         // Erasers on the lower layer are not counted as content, so erasing over them passes.
         lower.strokes.push_back(eraser(100, 100, 200, 100));
         upper.strokes.push_back(eraser(100, 100, 200, 100));
       },
       std::nullopt},
      {"eraser over an image below",
       [](Layer& lower, Layer& upper) {
         lower.images = {image(300, 300, 100, 50)};
         // Lower images count as content under an eraser as well.
         upper.strokes.push_back(eraser(350, 340, 360, 345));
       },
       "eraserOverlap"},
      {"eraser reaching a stroke through its animation",
       [](Layer& lower, Layer& upper) {
         // At lower strength 2 the amplitude-15 line reaches the eraser 40 px below. The same
         // geometry passes at strength 0 further down, so the reach depends on the lower layer's
         // strength.
         lower.animStrength = 2;
         lower.strokes.push_back(moving_line(100, 100, 200, 100, 15));
         upper.strokes.push_back(eraser(150, 140, 160, 140));
       },
       "eraserOverlap"},
      {"eraser reaching grass blades that grow at the brush's width",
       [](Layer& lower, Layer& upper) {
         // Width multiplier 2.5 and a grass rise of 10 widen what the line covers, and the eraser
         // 75 px above must still count as overlapping.
         StrokeData grass = line(100, 100, 200, 100);
         grass.renderOverrides->widthMultiplier = 2.5f;
         Particles& blades = grass.renderOverrides->particles.emplace();
         blades.mode = ParticleMode::Grass;
         blades.density = blades.lifetime = 1;
         blades.rise = 10;
         lower.strokes.push_back(grass);
         upper.strokes.push_back(eraser(150, 25, 160, 25));
       },
       "eraserOverlap"},
      {"eraser beyond a still layer's animation reach",
       [](Layer& lower, Layer& upper) {
         lower.animStrength = 0;
         lower.strokes.push_back(moving_line(100, 100, 200, 100, 15));
         upper.strokes.push_back(eraser(150, 140, 160, 140));
       },
       std::nullopt},
      {"eraser overlap before image overlap",
       [](Layer& lower, Layer& upper) {
         // Both an eraser overlap and an image overlap are present, and eraserOverlap is the one
         // reported.
         lower.strokes.push_back(line(100, 100, 200, 100));
         upper.strokes.push_back(eraser(150, 100, 160, 100));
         upper.images = {image(90, 90, 40, 40)};
       },
       "eraserOverlap"},
      {"eraser over a pixel brush's cells beyond its width",
       [](Layer& lower, Layer& upper) {
         // Width 20 in cells of 60: the row of cells at y 60..120 holds a line at y 95.
         StrokeData pixels = line(100, 95, 200, 95, 20);
         // Overlap is judged on the area the pixel cells cover, not on the stroke's drawn width.
         pixels.renderOverrides->pixelate =
             Pixelate{.cellRatio = 3, .glitch = 0, .glitchRate = 0, .dust = {}};
         lower.strokes.push_back(pixels);
         upper.strokes.push_back(eraser(150, 52, 160, 52));
       },
       "eraserOverlap"},
      {"image over a stroke below",
       [](Layer& lower, Layer& upper) {
         lower.strokes.push_back(line(100, 100, 200, 100));
         // An upper image box over a lower stroke is refused as imageOverlap.
         upper.images = {image(150, 90, 40, 40)};
       },
       "imageOverlap"},
      {"rotated image corner over a stroke below",
       [](Layer& lower, Layer& upper) {
         // Unrotated it ends at x = 100; turned by 45° its box reaches x ≈ 110.
         lower.strokes.push_back(line(106, 0, 106, 200, 2));
         // The line spans x 105 to 107, so only the rotated box reaches it.
         upper.images = {image(40, 40, 60, 60, 0.785398f)};
       },
       "imageOverlap"},
      {"image beside the strokes below",
       [](Layer& lower, Layer& upper) {
         lower.strokes.push_back(line(100, 100, 200, 100));
         upper.images = {image(400, 400, 40, 40)};
       },
       std::nullopt},
  };
  // Fresh layers for each case keep one setup from leaking into the next.
  for (const auto& c : cases) {
    Layer lower = make_default_layer("layer-0", "Calque 1");
    Layer upper = make_default_layer("layer-1", "Calque 2");
    c.setup(lower, upper);
    EXPECT_EQ(check(lower, upper), c.expected) << c.name;
  }
}

TEST(MergedLayerTest, KeepsTheLowerLayerAndRescalesMovedStrokes) {
  Layer lower = make_default_layer("layer-0", "Below");
  // Both layers have opacity 0.7, and the merged layer keeps that value.
  lower.opacity = 0.7f;
  lower.effect = LayerEffect{LayerEffectKind::Float, true, 0.3f, 0.4f, 0.5f};
  lower.animSpeed = 0.5f;
  lower.strokes.push_back(moving_line(0, 0, 10, 10, 3));
  lower.images = {image(0, 0, 5, 5)};
  Layer upper = make_default_layer("layer-1", "Above");
  upper.opacity = 0.7f;
  upper.animStrength = 2;
  upper.animSpeed = 1.5f;
  StrokeData breathing = moving_line(20, 20, 30, 30, 4);
  breathing.renderOverrides->opacityBreathing = OpacityBreathing{0.2f, 1.2f};
  breathing.renderOverrides->shaggyLines = ShaggyLines{3, 0.6f, 1, 3, 0.8f};
  upper.strokes.push_back(breathing);
  upper.strokes.push_back(eraser(40, 40, 50, 50));
  LayerImage above = image(60, 60, 5, 5);
  above.id = "above";
  upper.images = {above};

  // merged_layer keeps the lower layer's id, name, opacity, effect and animation speed, and
  // appends the upper strokes and images after the lower ones.
  const Layer merged = merge::merged_layer(lower, upper);
  EXPECT_EQ(merged.id, "layer-0");
  EXPECT_EQ(merged.name, "Below");
  EXPECT_FLOAT_EQ(merged.opacity, 0.7f);
  EXPECT_EQ(merged.effect, lower.effect);
  // The merged layer ends at strength 1; the upper strength is folded into the moved strokes
  // instead.
  EXPECT_FLOAT_EQ(merged.animStrength, 1);
  EXPECT_FLOAT_EQ(merged.animSpeed, 0.5f);
  ASSERT_EQ(merged.strokes.size(), 3u);
  EXPECT_EQ(merged.strokes[0], lower.strokes[0]);
  // a = 2 / 1, k = 1.5 / 0.5: the moved stroke shows the motion it had on the upper layer.
  const StrokeData& moved = merged.strokes[1];
  EXPECT_FLOAT_EQ(moved.animation->amplitude, 8);
  EXPECT_FLOAT_EQ(moved.animation->speed, 6);
  EXPECT_FLOAT_EQ(moved.renderOverrides->opacityBreathing->amplitude, 0.4f);
  EXPECT_FLOAT_EQ(moved.renderOverrides->opacityBreathing->period, 0.4f);
  EXPECT_FLOAT_EQ(moved.renderOverrides->shaggyLines->jitterAmplitude, 2);
  EXPECT_FLOAT_EQ(moved.renderOverrides->shaggyLines->jitterSpeed, 9);
  // Geometry is left alone; only the motion numbers change.
  EXPECT_EQ(moved.points, breathing.points);
  EXPECT_EQ(merged.strokes[2], upper.strokes[1]) << "erasers are not rescaled";
  // The lower image comes first, followed by the upper one.
  ASSERT_EQ(merged.image_count(), 2u);
  EXPECT_EQ((*merged.images)[1].id, "above");
}

TEST(MergedLayerTest, AStillLowerLayerCountsAsStrengthOne) {
  Layer lower = make_default_layer("layer-0", "Below");
  // With both strengths 0 the amplitude 4 comes through unchanged, so a zero strength on either
  // side neither zeroes the motion nor leaves a non-finite value.
  lower.animStrength = 0;
  Layer upper = make_default_layer("layer-1", "Above");
  upper.animStrength = 0;
  upper.strokes.push_back(moving_line(0, 0, 10, 10, 4));
  const Layer merged = merge::merged_layer(lower, upper);
  EXPECT_FLOAT_EQ(merged.strokes[0].animation->amplitude, 4);
  // Neither layer had images, so the merged layer leaves images unset rather than holding an empty
  // list.
  EXPECT_FALSE(merged.images.has_value());
}

TEST(MergedLayerTest, RescaledBrushNumbersStayFinite) {
  Layer lower = make_default_layer("layer-0", "Below");
  // Strength 2 over 0.01 gives a factor of 200. Scaling 3e37 by 200 would exceed the float range,
  // so the merged value comes back as 0 while the other fields stay as they were.
  lower.animStrength = 0.01f;
  Layer upper = make_default_layer("layer-1", "Above");
  upper.animStrength = 2;
  StrokeData morphing = moving_line(0, 0, 10, 10, 4);
  morphing.renderOverrides->shapeMorph = ShapeMorph{4, 3e37f, 1, std::nullopt};
  upper.strokes.push_back(morphing);
  const Layer merged = merge::merged_layer(lower, upper);
  EXPECT_EQ(merged.strokes[0].renderOverrides->shapeMorph, (ShapeMorph{4, 0, 1, std::nullopt}));
}

// The stroke goes onto the newly added layer, which the checks on before[1].strokes[0] below rely
// on.
void add_layer_with_stroke(EngineHarness& h, float x0, float y0, float x1, float y1) {
  h.send(R"({"type":"AddLayer"})");
  h.stroke(x0, y0, x1, y1);
}

TEST(MergeLayerDownTest, MergesIntoTheLowerLayerAndOneUndoRestoresBoth) {
  EngineHarness h;
  auto* renderer = h.attach_renderer();
  h.stroke(10, 10, 50, 50);
  add_layer_with_stroke(h, 100, 100, 150, 150);
  // Strength 2 on layer-1 doubles the moved stroke's amplitude once it sits on layer-0, as checked
  // below.
  h.send(R"({"type":"SetLayerAnimation","id":"layer-1","strength":2})");
  // Rendering once bakes both layers, so the later bake list shows only what the merge made stale.
  h.engine.render_frame(0);
  const std::vector<Layer> before = h.engine.scene().layers;
  h.event_types();

  h.send(R"({"type":"MergeLayerDown","id":"layer-1"})");
  EXPECT_EQ(h.event_types(), (std::vector<std::string>{"UndoRedoChanged", "LayersChanged"}));
  // scene is a reference, so the checks after Undo and Redo read the current state.
  const Scene& scene = h.engine.scene();
  ASSERT_EQ(scene.layers.size(), 1u);
  EXPECT_EQ(scene.active_layer_id, "layer-0");
  ASSERT_EQ(scene.layers[0].strokes.size(), 2u);
  EXPECT_FLOAT_EQ(scene.layers[0].strokes[1].animation->amplitude,
                  2 * before[1].strokes[0].animation->amplitude);
  // A single LayerMerge entry covers both removing the upper layer and rewriting the lower one.
  EXPECT_EQ(scene.history.undo_entries.back().first.kind, HistoryKind::LayerMerge);
  EXPECT_EQ(scene.history.undo_entries.back().first.count, 1u);

  // The merged layer is re-baked and the removed layer's texture dropped.
  renderer->baked.clear();
  h.engine.render_frame(0.1f);
  EXPECT_EQ(renderer->baked, std::vector<std::string>{"layer-0"});
  EXPECT_EQ(renderer->kept_layers, std::vector<std::string>{"layer-0"});

  h.send(R"({"type":"Undo"})");
  h.event_types();
  EXPECT_EQ(scene.layers, before);
  // Undo also makes layer-1 active again, the layer the merge was started from.
  EXPECT_EQ(scene.active_layer_id, "layer-1");
  EXPECT_EQ(std::string((*h.last("HistoryApplied"))["kind"].GetString()), "layerMerge");
  h.send(R"({"type":"Redo"})");
  EXPECT_EQ(scene.layers.size(), 1u);
  EXPECT_EQ(scene.active_layer_id, "layer-0");
}

TEST(MergeLayerDownTest, RefusalsChangeNothing) {
  EngineHarness h;
  h.stroke(10, 10, 50, 50);
  add_layer_with_stroke(h, 100, 100, 150, 150);
  // An opacity of 0.8 makes layer-1 fail the opacity rule against layer-0.
  h.send(R"({"type":"SetLayerOpacity","id":"layer-1","opacity":0.8})");
  const std::vector<Layer> before = h.engine.scene().layers;
  const size_t entries = h.engine.scene().history.undo_entries.size();
  h.event_types();

  const struct {
    const char* id;
    const char* reason;
  } cases[] = {{"layer-0", "bottom"}, {"layer-1", "opacity"}};
  for (const auto& c : cases) {
    h.send(std::string(R"({"type":"MergeLayerDown","id":")") + c.id + "\"}");
    EXPECT_EQ(h.event_types(), std::vector<std::string>{"LayerMergeRefused"}) << c.id;
    EXPECT_EQ(std::string((*h.last("LayerMergeRefused"))["reason"].GetString()), c.reason);
  }
  // An unknown id is ignored without even a refusal event, and after all three attempts the layers
  // and history are unchanged.
  h.send(R"({"type":"MergeLayerDown","id":"no-such-layer"})");
  EXPECT_TRUE(h.event_types().empty());
  EXPECT_EQ(h.engine.scene().layers, before);
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), entries);
}

}  // namespace
}  // namespace scrivel
