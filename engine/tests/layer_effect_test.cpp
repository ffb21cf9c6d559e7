// Layer effects: periods, the poses of the three kinds, the pose transform and pivot, fades,
// one history entry per committed edit, and the transform handed to the compositor.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/layer_effect.h"
#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using namespace layer_effect;

constexpr float kPi = std::numbers::pi_v<float>;

LayerEffect effect(LayerEffectKind kind, float speed, float amount, float extra,
                   bool enabled = true) {
  return LayerEffect{kind, enabled, speed, amount, extra};
}

TEST(LayerEffectPeriodTest, BetweenSlowAndFastAndFittedToALoop) {
  // Fitting to a loop keeps a whole number of cycles in it: 3 s / 0.975 s ≈ 3.08 rounds to 3
  // cycles of 1.0 s, and 20 s / 8 s = 2.5 becomes 3 cycles of 20/3 s, so halves round up. A 0.4 s
  // loop would round to zero cycles, so one cycle fills it, and a zero loop is ignored.
  const struct {
    LayerEffect effect;
    std::optional<float> loop;
    float expected;
  } cases[] = {
      {effect(LayerEffectKind::Bounce, 0.5f, 1, 1), std::nullopt, 0.975f},
      {effect(LayerEffectKind::Bounce, 0.5f, 1, 1), 3.0f, 1.0f},
      {effect(LayerEffectKind::Bounce, 0.5f, 1, 1), 0.0f, 0.975f},
      {effect(LayerEffectKind::Bounce, 0.5f, 1, 1), 0.4f, 0.4f},  // at least one cycle
      {effect(LayerEffectKind::Wiggle, 1, 1, 1), std::nullopt, 0.25f},
      {effect(LayerEffectKind::Wiggle, 0, 1, 1), std::nullopt, 1.2f},
      {effect(LayerEffectKind::Float, 0, 1, 1), std::nullopt, 8.0f},
      {effect(LayerEffectKind::Float, 2, 1, 1), std::nullopt, 2.0f},  // speed clamped
      {effect(LayerEffectKind::Float, 0, 1, 1), 20.0f, 20.0f / 3},
  };
  // The failure message names the kind and speed, because several rows share a kind and speed and
  // differ only in the loop.
  for (const auto& c : cases)
    EXPECT_NEAR(period(c.effect, c.loop), c.expected, 1e-5f)
        << name_of(c.effect.kind) << " speed " << c.effect.speed;
}

TEST(LayerEffectPoseTest, FormulasOfTheThreeKinds) {
  // Every offset below is a fraction of S times amount, so the tolerances are in pixels of this
  // 800 × 600 canvas.
  const CanvasSize canvas{800, 600};  // S = 600
  const float S = 600;
  // Slowest periods: bounce 1.6 s, wiggle 1.2 s, float 8 s; times are phase × period.
  const LayerEffect bounce = effect(LayerEffectKind::Bounce, 0, 0.5f, 1);
  // At half the cycle the hop peaks at 0.2 · 600 · 0.5 = 60 px above rest (negative dy is up),
  // with no squash.
  const Pose top = pose_at(bounce, 0.5f * 1.6f, canvas);
  EXPECT_NEAR(top.dy, -0.2f * S * 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(top.scale_x, 1);
  EXPECT_FLOAT_EQ(top.scale_y, 1);
  // At phase 0 the layer lands with no lift but squashed: extra 1 gives scale_y 0.82 and scale_x
  // 1.108, a widening of 0.6 times the vertical squash.
  const Pose landing = pose_at(bounce, 0, canvas);
  EXPECT_FLOAT_EQ(landing.dy, 0);
  EXPECT_NEAR(landing.scale_x, 1 + 0.6f * 0.18f, 1e-6f);
  EXPECT_NEAR(landing.scale_y, 1 - 0.18f, 1e-6f);
  // u = 0.06: halfway out of the squash, q = (1 − 0.5)².
  const Pose rising = pose_at(bounce, 0.06f * 1.6f, canvas);
  // The lift follows the parabola 4u(1−u), which is 1 at u = 0.5, so at u = 0.06 it is 0.2256 of
  // the 60 px peak, about 13.5 px.
  EXPECT_NEAR(rising.dy, -0.2f * S * 0.5f * 4 * 0.06f * 0.94f, 1e-3f);
  // The squash weight falls off quadratically, so halfway out leaves a quarter of the 0.18 squash.
  EXPECT_NEAR(rising.scale_y, 1 - 0.25f * 0.18f, 1e-5f);
  EXPECT_FLOAT_EQ(rising.rotation, 0);

  // Wiggle sums two sines weighted 0.6 and 0.4, so each motion stays within ±1 of its scale:
  // rotation within extra · 0.14 rad and each offset within 600 · 0.5 · 0.02 = 6 px.
  const LayerEffect wiggle = effect(LayerEffectKind::Wiggle, 0, 0.5f, 0.8f);
  for (float u : {0.1f, 0.25f, 0.7f}) {
    const Pose p = pose_at(wiggle, u * 1.2f, canvas);
    // The higher harmonics carry their own phase offsets, so rotation, dx and dy move out of step
    // with one another.
    const float w = 2 * kPi * u;
    EXPECT_NEAR(p.rotation, (0.6f * std::sin(w) + 0.4f * std::sin(4 * w + 2.1f)) * 0.8f * 0.14f,
                1e-4f)
        << u;
    EXPECT_NEAR(p.dx, (0.6f * std::sin(w) + 0.4f * std::sin(3 * w + 1.3f)) * S * 0.5f * 0.02f,
                1e-3f);
    EXPECT_NEAR(p.dy, (0.6f * std::sin(2 * w) + 0.4f * std::sin(5 * w + 0.7f)) * S * 0.5f * 0.02f,
                1e-3f);
    EXPECT_FLOAT_EQ(p.scale_x, 1);
  }

  // Float drifts vertically by S · amount · 0.06 = 18 px and sideways by S · extra · 0.04 = 6 px
  // over the 8 s period.
  const LayerEffect floating = effect(LayerEffectKind::Float, 0, 0.5f, 0.25f);
  const Pose start = pose_at(floating, 0, canvas);
  EXPECT_NEAR(start.dx, 0, 1e-4f);
  EXPECT_NEAR(start.dy, S * 0.5f * 0.06f, 1e-3f);
  // At t = 2 s, a quarter period, dx is at its maximum while dy has already flipped to −18, so the
  // vertical drift runs at twice the sideways frequency.
  const Pose quarter = pose_at(floating, 2, canvas);
  EXPECT_NEAR(quarter.dx, S * 0.25f * 0.04f, 1e-3f);
  EXPECT_NEAR(quarter.dy, -S * 0.5f * 0.06f, 1e-3f);
  // Whole periods later, and before 0, the pose repeats.
  const Pose later = pose_at(floating, 2 + 8 * 3, canvas);
  const Pose earlier = pose_at(floating, 2 - 8, canvas);
  // The looser 1e-2 tolerance allows for float rounding at the larger times 26 s and −6 s.
  EXPECT_NEAR(later.dx, quarter.dx, 1e-2f);
  EXPECT_NEAR(earlier.dy, quarter.dy, 1e-2f);
}

TEST(LayerEffectPoseTest, FadedPoseEasesTowardsRest) {
  // Pose fields in order are dx, dy, rotation, scale_x, scale_y.
  const Pose pose{10, -20, 0.4f, 1.2f, 0.8f};
  const Pose half = faded(pose, 0.5f);  // smoothstep(0.5) = 0.5
  EXPECT_FLOAT_EQ(half.dx, 5);
  EXPECT_FLOAT_EQ(half.rotation, 0.2f);
  EXPECT_FLOAT_EQ(half.scale_y, 0.9f);
  // The weight goes through smoothstep w²(3 − 2w), so 0.25 becomes 0.15625 and dy becomes −3.125.
  const Pose quarter = faded(pose, 0.25f);  // 0.0625 · 2.5
  EXPECT_FLOAT_EQ(quarter.dy, -20 * 0.15625f);
  // Weight 0 gives the rest pose, zero offsets and unit scales, not a layer scaled down to
  // nothing.
  const Pose none = faded(pose, 0);
  EXPECT_FLOAT_EQ(none.dx, 0);
  EXPECT_FLOAT_EQ(none.scale_x, 1);
}

TEST(LayerEffectPoseTest, MatrixMovesAboutThePivot) {
  // The matrix follows the canvas layout x' = a·x + c·y + e, y' = b·x + d·y + f, which the apply
  // lambda mirrors; this pose shifts by (5, −3), turns a quarter and stretches x by 2.
  const LayerTransform t = pose_matrix(Pose{5, -3, kPi / 2, 2, 1}, Point{10, 10});
  const auto apply = [&](float x, float y) {
    return std::pair{t.a * x + t.c * y + t.e, t.b * x + t.d * y + t.f};
  };
  // The pivot itself is only translated, to (10 + 5, 10 − 3).
  const auto [px, py] = apply(10, 10);
  EXPECT_NEAR(px, 15, 1e-5f);
  EXPECT_NEAR(py, 7, 1e-5f);
  // One pixel right of the pivot: scaled to 2, then turned a quarter (y points down).
  const auto [qx, qy] = apply(11, 10);
  EXPECT_NEAR(qx, 15, 1e-5f);
  // A y of 9 rather than 8 shows that the scale is applied before the turn.
  EXPECT_NEAR(qy, 9, 1e-5f);
  // One pixel below the pivot keeps length 1 because scale_y is 1, and the quarter turn sends it
  // left, to x 14.
  const auto [rx, ry] = apply(10, 11);
  EXPECT_NEAR(rx, 14, 1e-5f);
  EXPECT_NEAR(ry, 7, 1e-5f);
}

TEST(LayerEffectPivotTest, ContentBoxBottomForBounceCentreOtherwise) {
  const CanvasSize canvas{400, 300};
  Layer layer = make_default_layer("layer-0", "Calque 1");
  // With no strokes there is no content box, so both kinds fall back to the canvas centre (200,
  // 150).
  EXPECT_FLOAT_EQ(layer_pivot(layer, LayerEffectKind::Bounce, canvas).x, 200);
  EXPECT_FLOAT_EQ(layer_pivot(layer, LayerEffectKind::Bounce, canvas).y, 150);
  StrokeData stroke;
  stroke.points = {{10, 20}, {30, 60}};
  stroke.strokeWidth = 4;
  // The stroke's box is padded by half its width: x 8 to 32, y 18 to 62.
  layer.strokes.push_back(stroke);
  StrokeData eraser = stroke;
  eraser.points = {{300, 250}, {310, 260}};
  eraser.isEraser = true;
  // The eraser is left out of the content box; counting it would stretch the box towards (310,
  // 260).
  layer.strokes.push_back(eraser);
  // Bounce takes the bottom centre of the box, (20, 62); the other kinds take its centre, y 40.
  const Point bounce = layer_pivot(layer, LayerEffectKind::Bounce, canvas);
  EXPECT_FLOAT_EQ(bounce.x, 20);
  EXPECT_FLOAT_EQ(bounce.y, 62);
  EXPECT_FLOAT_EQ(layer_pivot(layer, LayerEffectKind::Wiggle, canvas).y, 40);

  // The pivot of a live effect follows the content only when the change stamp moves.
  Live live{"layer-0", effect(LayerEffectKind::Float, 0.5f, 0.5f, 0.5f), 1, {}, std::nullopt};
  transform_at(live, layer, 0, canvas, 7);
  EXPECT_FLOAT_EQ(live.pivot.y, 40);
  // Moving the end point to y 100 would put the centre at 60, but with stamp 7 repeated the cached
  // 40 stays.
  layer.strokes.mutate(0).points[1].y = 100;
  transform_at(live, layer, 0, canvas, 7);
  EXPECT_FLOAT_EQ(live.pivot.y, 40);
  transform_at(live, layer, 0, canvas, 8);
  EXPECT_FLOAT_EQ(live.pivot.y, 60);
}

// The fields text is spliced in raw, so it must be JSON object members with no trailing comma.
std::string set_effect(const std::string& fields, bool commit) {
  return std::string(R"({"type":"SetLayerEffect","id":"layer-0",)") + fields + R"(,"commit":)" +
         (commit ? "true" : "false") + "}";
}

// std::to_string writes six decimals, such as 0.200000, which is why the checks compare the stored
// amounts with EXPECT_FLOAT_EQ.
std::string bounce_json(float amount, bool enabled = true) {
  return R"("effect":{"kind":"bounce","enabled":)" + std::string(enabled ? "true" : "false") +
         R"(,"speed":0.5,"amount":)" + std::to_string(amount) + R"(,"extra":0.5})";
}

TEST(SetLayerEffectTest, ADragRecordsOneEntryWhoseUndoRestoresTheStart) {
  EngineHarness h;
  h.send(set_effect(bounce_json(0.2f), true));
  // Another edit in between, so the drag below does not coalesce with the first commit.
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.5})");
  const size_t entries = h.engine.scene().history.undo_entries.size();
  // Calling event_types drains the events gathered so far, so the next check sees only what the
  // drag emits.
  h.event_types();

  // Uncommitted sends change the stored effect at once but emit no events and add no history.
  for (float amount : {0.35f, 0.5f, 0.65f}) h.send(set_effect(bounce_json(amount), false));
  EXPECT_TRUE(h.event_types().empty()) << "live edits only preview";
  EXPECT_FLOAT_EQ(h.engine.scene().layers[0].effect->amount, 0.65f);
  // The committing send records one entry that spans the whole drag, starting from the value
  // before the first preview.
  h.send(set_effect(bounce_json(0.8f), true));
  EXPECT_EQ(h.event_types(), (std::vector<std::string>{"UndoRedoChanged", "LayersChanged"}));
  ASSERT_EQ(h.engine.scene().history.undo_entries.size(), entries + 1);
  EXPECT_EQ(h.engine.scene().history.undo_entries.back().first.kind, HistoryKind::LayerEffect);

  // Undo returns to 0.2, the value before the drag rather than the last preview, and leaves the
  // opacity edit in between alone.
  h.send(R"({"type":"Undo"})");
  EXPECT_FLOAT_EQ(h.engine.scene().layers[0].effect->amount, 0.2f);
  EXPECT_FLOAT_EQ(h.engine.scene().layers[0].opacity, 0.5f);
  h.send(R"({"type":"Redo"})");
  EXPECT_FLOAT_EQ(h.engine.scene().layers[0].effect->amount, 0.8f);
}

TEST(SetLayerEffectTest, ClampsRemovesAndRecordsOnlyChanges) {
  EngineHarness h;
  // Speed −0.3 is clamped to 0 and amount 1.7 to 1, while extra 0.4 is stored as sent.
  h.send(set_effect(
      R"("effect":{"kind":"wiggle","enabled":true,"speed":-0.3,"amount":1.7,"extra":0.4})", true));
  const LayerEffect& stored = *h.engine.scene().layers[0].effect;
  EXPECT_EQ(stored, effect(LayerEffectKind::Wiggle, 0, 1, 0.4f));
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), 1u);

  // A committed edit that ends where it began records nothing but still reports the layers.
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.5})");
  h.event_types();
  // The preview moves speed to 0.9 and the commit brings it back to 0, so the count stays at two:
  // the first effect commit and the opacity change.
  h.send(set_effect(
      R"("effect":{"kind":"wiggle","enabled":true,"speed":0.9,"amount":1,"extra":0.4})", false));
  h.send(set_effect(R"("effect":{"kind":"wiggle","enabled":true,"speed":0,"amount":1,"extra":0.4})",
                    true));
  EXPECT_EQ(h.event_types(), std::vector<std::string>{"LayersChanged"});
  EXPECT_EQ(h.engine.scene().history.undo_entries.size(), 2u);

  // Without an effect the layer's effect is removed; undo brings it back.
  h.send(R"({"type":"SetLayerEffect","id":"layer-0","commit":true})");
  EXPECT_FALSE(h.engine.scene().layers[0].effect.has_value());
  h.send(R"({"type":"Undo"})");
  EXPECT_EQ(h.engine.scene().layers[0].effect, effect(LayerEffectKind::Wiggle, 0, 1, 0.4f));

  h.event_types();
  // An unknown layer id is ignored and emits no events.
  h.send(R"({"type":"SetLayerEffect","id":"no-such-layer","commit":true})");
  EXPECT_TRUE(h.event_types().empty());
}

TEST(LiveLayerEffectTest, TheComposedLayerIsDrawnThroughThePose) {
  // The 800 × 600 canvas matches the size passed to pose_at and layer_pivot below.
  EngineHarness h(800, 600);
  auto* renderer = h.attach_renderer();
  h.stroke(100, 100, 200, 300);
  h.send(set_effect(bounce_json(0.6f), true));
  // With speed 0.5 the period is 0.975 s, so t = 1.3 falls at phase ≈ 0.333, where the hop is 4 ·
  // 0.333 · 0.667 ≈ 0.89 of its height; that upward dy is what makes f negative.
  h.engine.render_frame(1.3f);
  const Layer& layer = h.engine.scene().layers[0];
  ASSERT_EQ(renderer->last_frame_layers.size(), 1u);
  ASSERT_TRUE(renderer->last_frame_layers[0].transform.has_value());
  // The expected matrix is rebuilt from pose_at and layer_pivot, so this checks that the renderer
  // receives exactly their composition.
  const LayerTransform expected =
      pose_matrix(pose_at(*layer.effect, 1.3f, {800, 600}),
                  layer_pivot(layer, LayerEffectKind::Bounce, {800, 600}));
  const LayerTransform& got = *renderer->last_frame_layers[0].transform;
  for (auto [g, e] : {std::pair{got.a, expected.a},
                      {got.b, expected.b},
                      {got.c, expected.c},
                      {got.d, expected.d},
                      {got.e, expected.e},
                      {got.f, expected.f}})
    EXPECT_NEAR(g, e, 1e-4f);
  EXPECT_LT(got.f, 0) << "mid-hop the layer is lifted";
}

TEST(LiveLayerEffectTest, TogglingOffFadesOutOverAFractionOfASecond) {
  EngineHarness h;
  auto* renderer = h.attach_renderer();
  h.send(set_effect(bounce_json(0.6f), true));
  // The first frame creates the live entry at full weight.
  h.engine.render_frame(1);
  ASSERT_EQ(h.engine.live_effects().size(), 1u);
  EXPECT_FLOAT_EQ(h.engine.live_effects()[0].weight, 1);

  // With on-demand pacing a frame is drawn only when something needs it, which lets the test show
  // that a fade on its own keeps frames coming.
  h.send(R"({"type":"SetFramePacing","on_demand":true})");
  h.send(set_effect(bounce_json(0.6f, false), true));
  // Weight 0.5 at 1.075 and 1/3 at 1.1 fit a linear fade that is 1 at t = 1 and 0 at t = 1.15, so
  // 0.15 s long.
  h.engine.render_frame(1.075f);
  ASSERT_EQ(h.engine.live_effects().size(), 1u);
  EXPECT_NEAR(h.engine.live_effects()[0].weight, 0.5f, 1e-3f);
  ASSERT_TRUE(renderer->last_frame_layers[0].transform.has_value());
  // Nothing else changes, yet frames keep coming while the effect fades.
  const int drawn = renderer->frames_drawn;
  h.engine.render_frame(1.1f);
  EXPECT_EQ(renderer->frames_drawn, drawn + 1);

  // Paused, the fade stands still; unpaused, the clock jumps to the current time.
  h.send(R"({"type":"SetAnimationsPaused","paused":true})");
  h.engine.render_frame(1.4f);
  // Still 1/3, the value reached at 1.1, because paused frames do not advance the fade.
  EXPECT_NEAR(h.engine.live_effects()[0].weight, 1.0f / 3, 1e-3f);
  h.send(R"({"type":"SetAnimationsPaused","paused":false})");
  // By 1.45 the fade has run out, so the entry is dropped and the layer is drawn without a
  // transform.
  h.engine.render_frame(1.45f);
  EXPECT_TRUE(h.engine.live_effects().empty());
  EXPECT_FALSE(renderer->last_frame_layers[0].transform.has_value());
  // Faded out and idle: on-demand pacing waits again.
  const int settled = renderer->frames_drawn;
  h.engine.render_frame(1.5f);
  EXPECT_EQ(renderer->frames_drawn, settled);
}

TEST(LiveLayerEffectTest, DroppedWithTheScene) {
  EngineHarness h;
  h.send(set_effect(bounce_json(0.6f), true));
  h.engine.render_frame(1);
  ASSERT_EQ(h.engine.live_effects().size(), 1u);
  // ResetScene replaces the layers, so the live entry for the old layer-0 must not carry over into
  // the new scene.
  h.send(R"({"type":"ResetScene","canvas_width":500,"canvas_height":500})");
  EXPECT_TRUE(h.engine.live_effects().empty());
}

}  // namespace
}  // namespace scrivel
