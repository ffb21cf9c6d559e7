// The pose cycle through the engine: heavy moving layers get pose sets within the texture budget,
// frames show their poses, the pacing follows the pose index, and changed settings discard the
// sets.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/pose_cycle.h"
#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using testing_support::FakeRenderer;

// Three layers of 300 moving strokes each on a 900 × 900 canvas: at bake scale 2 one set of 12
// poses takes 155.5 MB, so two fit the 400 MiB budget and the third does not.
void three_heavy_layers(EngineHarness& h) {
  h.send(R"({"type":"StressGen","strokes":900,"points_per_stroke":4,"amplitude":3,"layers":3})");
  h.send(R"({"type":"SetWiggleMode","poses":12,"cadence":8,"force":true})");
}

// Ticks at 60 frames a second from `start` for `seconds`; returns the next tick's time.
float run(EngineHarness& h, float start, float seconds) {
  float t = start;
  for (; t < start + seconds; t += 1.0f / 60) h.engine.render_frame(t);
  return t;
}

uint64_t pose_bytes(const FakeRenderer& renderer, const Engine& engine) {
  uint64_t total = 0;
  for (const auto& [id, poses] : renderer.pose_sets)
    total += pose_cycle::set_cost(poses, engine.scene().canvas, renderer.bake_scale(),
                                  renderer.max_texture);
  return total;
}

TEST(PoseCycleEngineTest, TheMostMovingLayersGetSetsWithinTheBudgetAndFramesShowThem) {
  EngineHarness h(900, 900);
  FakeRenderer* renderer = h.attach_renderer();
  three_heavy_layers(h);
  run(h, 0, 0.5f);
  EXPECT_EQ(renderer->pose_sets,
            (std::map<std::string, uint32_t>{{"layer-0", 12}, {"layer-1", 12}}));
  EXPECT_LE(pose_bytes(*renderer, h.engine), pose_cycle::budget(false));
  // Every pose has been drawn: each granted layer shows the frame's pose, the other is live.
  h.engine.render_frame(0.5f + 3.0f / 8);
  const uint32_t q = pose_cycle::pose_index(8, 12, h.engine.clock());
  ASSERT_EQ(renderer->last_frame_layers.size(), 3u);
  EXPECT_EQ(renderer->last_frame_layers[0].animation_pose, q);
  EXPECT_EQ(renderer->last_frame_layers[1].animation_pose, q);
  EXPECT_EQ(renderer->last_frame_layers[2].animation_pose, std::nullopt);
  EXPECT_FALSE(renderer->last_frame_layers[2].parts.empty());

  // The low-memory class: 8 poses at bake scale 1, and the three sets fit its 120 MiB.
  h.send(R"({"type":"SetMemoryClass","low_memory":true})");
  EXPECT_TRUE(renderer->pose_sets.empty());
  run(h, 1, 0.5f);
  EXPECT_EQ(renderer->pose_sets.size(), 3u);
  for (const auto& [id, poses] : renderer->pose_sets) EXPECT_EQ(poses, 8u) << id;
  EXPECT_LE(pose_bytes(*renderer, h.engine), pose_cycle::budget(true));

  // Turning the mode off discards every set; layers are drawn live.
  h.send(R"({"type":"SetWiggleMode","poses":0})");
  EXPECT_TRUE(renderer->pose_sets.empty());
  h.engine.render_frame(2);
  for (const CompositeLayer& layer : renderer->last_frame_layers)
    EXPECT_EQ(layer.animation_pose, std::nullopt) << layer.layer_id;
}

TEST(PoseCycleEngineTest, WithoutTheForceFlagTheSameLayersStayLive) {
  EngineHarness h(900, 900);
  FakeRenderer* renderer = h.attach_renderer();
  three_heavy_layers(h);
  h.send(R"({"type":"SetWiggleMode","poses":12,"cadence":8})");
  // Fewer ticks than the re-tunings after which an overloaded throttle relaxes the rule.
  run(h, 0, 0.15f);
  EXPECT_TRUE(renderer->pose_sets.empty());
  EXPECT_TRUE(h.engine.pose_cycle_state().reconcile_stamp.has_value());
}

TEST(PoseCycleEngineTest, WhenEveryMovingLayerShowsPosesFramesDrawOnlyWhenThePoseChanges) {
  EngineHarness h(300, 300);
  FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"StressGen","strokes":400,"points_per_stroke":4,"amplitude":3,"layers":2})");
  h.send(R"({"type":"SetWiggleMode","poses":12,"cadence":8,"force":true})");
  const float settled = run(h, 0, 1);
  ASSERT_EQ(renderer->pose_sets.size(), 2u);
  // One pose lasts 0.125 s: 7 or 8 ticks at 60 a second, of which only the first draws.
  const float start = (std::floor(settled * 8) + 1) / 8;
  const int before = renderer->frames_drawn;
  run(h, start, 1);
  EXPECT_EQ(renderer->frames_drawn - before, 8);

  // With the cycle off the same layers move live: every tick draws.
  h.send(R"({"type":"SetWiggleMode","poses":0})");
  const int live_before = renderer->frames_drawn;
  run(h, start + 2, 0.5f);
  EXPECT_GE(renderer->frames_drawn - live_before, 29);
}

TEST(PoseCycleEngineTest, AnEditRedrawsTheLayersPosesOnceEditsPause) {
  EngineHarness h(300, 300);
  FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"StressGen","strokes":250,"points_per_stroke":4,"amplitude":3,"layers":1})");
  h.send(R"({"type":"SetWiggleMode","poses":4,"cadence":8,"force":true})");
  float t = run(h, 0, 0.5f);
  ASSERT_TRUE(h.engine.shown_pose("layer-0"));

  h.stroke(10, 10, 50, 50);
  h.engine.render_frame(t);
  // Drawn live while the poses wait for the edits to pause, then shown from poses again.
  EXPECT_EQ(h.engine.shown_pose("layer-0"), std::nullopt);
  EXPECT_EQ(renderer->last_frame_layers.front().animation_pose, std::nullopt);
  t = run(h, t + 1.0f / 60, 0.2f);
  EXPECT_EQ(h.engine.shown_pose("layer-0"), std::nullopt);
  run(h, t, 0.3f);
  EXPECT_TRUE(h.engine.shown_pose("layer-0"));
  EXPECT_EQ(renderer->pose_sets.at("layer-0"), 4u);
}

}  // namespace
}  // namespace scrivel
