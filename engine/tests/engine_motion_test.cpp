// Moving strokes in the engine: baked slots between live strokes, reuse by keys, the throttle
// and what the statistics report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using testing_support::FakeRenderer;

void set_motion(EngineHarness& h, float amplitude, const std::string& style = "sine",
                float speed = 2) {
  h.send(R"({"type":"SetAnimationParams","amplitude":)" + std::to_string(amplitude) +
         R"(,"speed":)" + std::to_string(speed) + R"(,"frequency":0.3,"wavelength":1,"style":")" +
         style + R"("})");
}

// The kinds of a layer's parts in paint order: "B0" for baked slot 0, "L" for live items.
std::string parts_of(const CompositeLayer& layer) {
  std::string out;
  for (const LayerPart& part : layer.parts)
    out += part.baked_slot ? "B" + std::to_string(*part.baked_slot) + " " : std::string("L ");
  return out;
}

size_t live_count(const Engine& engine) {
  size_t count = 0;
  for (const bake::LayerSlots& layer : engine.animated_slots())
    for (const bake::Slot& slot : layer.slots) count += slot.baked_slot ? 0 : 1;
  return count;
}

TEST(EngineMotionTest, StaticRunsAreBakedIntoSlotsAroundMovingStrokes) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  set_motion(h, 0);
  h.stroke(10, 10, 100, 10);  // static
  set_motion(h, 4);
  h.stroke(10, 50, 100, 50);  // moving
  set_motion(h, 0);
  h.engine.render_frame(0);
  renderer->baked_slots.clear();
  h.stroke(10, 90, 100, 90);  // static above the moving one: a new slot, the layer re-bakes
  h.engine.render_frame(0.1f);
  EXPECT_EQ(renderer->baked_slots,
            (std::vector<std::pair<std::string, uint32_t>>{{"layer-0", 0}, {"layer-0", 1}}));
  EXPECT_EQ(renderer->kept_slots["layer-0"], 2u);
  ASSERT_EQ(renderer->last_frame_layers.size(), 1u);
  const CompositeLayer& layer = renderer->last_frame_layers[0];
  EXPECT_EQ(parts_of(layer), "B0 L B1 ");
  EXPECT_FALSE(layer.parts[1].live.empty());
  EXPECT_FALSE(layer.whole);

  // Another static stroke joins the top slot, which is the last thing in the layer: no bake.
  renderer->baked_slots.clear();
  h.stroke(10, 95, 100, 95);
  h.engine.render_frame(0.2f);
  EXPECT_TRUE(renderer->baked_slots.empty());
  EXPECT_EQ(renderer->drawn_into.back(), "layer-0");
  EXPECT_EQ(parts_of(renderer->last_frame_layers[0]), "B0 L B1 ");

  // A moving stroke on top re-bakes the layer.
  set_motion(h, 4);
  h.engine.render_frame(0.3f);
  renderer->baked_slots.clear();
  h.stroke(10, 70, 100, 70);
  h.engine.render_frame(0.4f);
  EXPECT_EQ(renderer->baked_slots.size(), 2u);
  EXPECT_EQ(parts_of(renderer->last_frame_layers[0]), "B0 L B1 L ");
}

TEST(EngineMotionTest, AnEraserAboveAMovingStrokeIsDrawnLiveAndTheLayerComposedWhole) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.5})");
  set_motion(h, 4);
  h.stroke(10, 50, 100, 50);
  h.engine.render_frame(0);
  EXPECT_FALSE(renderer->last_frame_layers[0].whole);  // items carry the layer opacity
  h.stroke(40, 30, 40, 70, true);
  h.engine.render_frame(0.1f);
  const CompositeLayer& layer = renderer->last_frame_layers[0];
  EXPECT_EQ(parts_of(layer), "B0 L L ");
  EXPECT_TRUE(layer.whole);
  ASSERT_EQ(layer.parts[2].live.size(), 1u);
  EXPECT_TRUE(layer.parts[2].live[0].erases());
  // Composited whole, the moving stroke is built at full opacity; the layer applies its own.
  const auto& plain = std::get<item::Plain>(layer.parts[1].live[0].payload);
  EXPECT_FLOAT_EQ(plain.mesh.vertices[0].a, 1.0f);
}

TEST(EngineMotionTest, TheLayerOfAnEraserBeingDrawnIsComposedWhole) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.5})");
  set_motion(h, 4);
  h.stroke(10, 50, 100, 50);
  h.engine.render_frame(0);
  const auto alpha = [&] {
    const CompositeLayer& layer = renderer->last_frame_layers[0];
    return std::get<item::Plain>(layer.parts[1].live[0].payload).mesh.vertices[0].a;
  };
  EXPECT_FLOAT_EQ(alpha(), 0.5f);
  h.send(R"({"type":"BeginStroke","x":40,"y":30,"pressure":0.5,"color":"#000000","width":8,)"
         R"("opacity":1,"brush_id":"eraser","is_eraser":true})");
  h.engine.touch_move(40, 70, 0.5f, 0, 0);
  h.engine.render_frame(0.1f);
  EXPECT_TRUE(renderer->last_frame_layers[0].whole);
  EXPECT_FLOAT_EQ(alpha(), 1.0f);
  h.engine.touch_cancel();
  h.engine.render_frame(0.2f);
  EXPECT_FALSE(renderer->last_frame_layers[0].whole);
  EXPECT_FLOAT_EQ(alpha(), 0.5f);
}

TEST(EngineMotionTest, StrokesTooSmallToMoveOrOnStillLayersAreBaked) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  set_motion(h, 0.005f);
  h.stroke(10, 10, 100, 10);
  h.engine.render_frame(0);
  EXPECT_EQ(live_count(h.engine), 0u);
  EXPECT_TRUE(renderer->last_frame_layers[0].parts.empty());

  set_motion(h, 4);
  h.stroke(10, 50, 100, 50);
  h.engine.render_frame(0.1f);
  EXPECT_EQ(live_count(h.engine), 1u);
  h.send(R"({"type":"SetLayerAnimation","id":"layer-0","strength":0})");
  h.engine.render_frame(0.2f);
  EXPECT_EQ(live_count(h.engine), 0u);  // nothing moves: the slots are emptied
  EXPECT_TRUE(renderer->last_frame_layers[0].parts.empty());
  EXPECT_EQ(renderer->kept_slots["layer-0"], 1u);
}

TEST(EngineMotionTest, LayerMultipliersReBakeOnlyWhatTheyChange) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  set_motion(h, 0);
  h.stroke(10, 10, 100, 10);
  h.engine.render_frame(0);
  const size_t bakes = renderer->baked.size();
  h.send(R"({"type":"SetLayerAnimation","id":"layer-0","strength":0.5,"speed":3})");
  h.engine.render_frame(0.1f);
  EXPECT_EQ(renderer->baked.size(), bakes);  // a plain still stroke looks the same
  h.send(R"({"type":"SetLayerAnimation","id":"layer-0","strength":0})");
  h.engine.render_frame(0.2f);
  EXPECT_EQ(renderer->baked.size(), bakes + 1);  // crossing into a still layer
  h.send(R"({"type":"SetLayerAnimation","id":"layer-0","strength":1})");
  h.send(
      R"({"type":"SetBrushRender","config":{"widthMultiplier":1,"opacityMultiplier":1,)"
      R"("shaggyLines":{"count":3,"spread":2,"jitterAmplitude":1,"jitterSpeed":0,"jitterFrequency":1}}})");
  h.stroke(10, 50, 100, 50);  // still (no jitter speed), but its jitter follows the strength
  h.engine.render_frame(0.3f);
  const size_t before = renderer->baked.size();
  h.send(R"({"type":"SetLayerAnimation","id":"layer-0","strength":1.5})");
  h.engine.render_frame(0.4f);
  EXPECT_EQ(renderer->baked.size(), before + 1);
}

TEST(EngineMotionTest, BoilStrokesKeepTheirItemsBetweenSteps) {
  EngineHarness h;
  h.attach_renderer();
  set_motion(h, 3, "boil", 2);  // a new state every 1/8 s
  h.stroke(10, 10, 100, 10);
  h.engine.render_frame(0.01f);
  std::vector<bake::LayerSlots> slots;
  Engine::SlotBuildStats first;
  h.engine.build_animated_slots(std::nullopt, std::nullopt, std::nullopt, slots, first);
  EXPECT_EQ(first.built, 1u);
  const auto rebuild = [&](float t) {
    h.engine.render_frame(t);
    Engine::SlotBuildStats stats;
    h.engine.build_animated_slots(std::nullopt, Engine::Throttle{}, std::nullopt, slots, stats);
    return stats.built;
  };
  EXPECT_EQ(rebuild(0.05f), 0u);
  EXPECT_EQ(rebuild(0.12f), 0u);
  EXPECT_EQ(rebuild(0.13f), 1u);
  EXPECT_EQ(rebuild(0.2f), 0u);
}

// The vertices of a stroke's plain items, for comparing two builds of it.
std::vector<float> plain_vertices(const std::vector<DrawItem>& items) {
  std::vector<float> out;
  for (const DrawItem& item : items) {
    const auto* plain = std::get_if<item::Plain>(&item.payload);
    EXPECT_NE(plain, nullptr);
    if (!plain) continue;
    for (const StrokeVertex& v : plain->mesh.vertices)
      out.insert(out.end(), {v.x, v.y, v.r, v.g, v.b, v.a});
  }
  return out;
}

// Checks that every live stroke of `slots` holds the items a build at the current clock gives.
void expect_items_as_built_now(Engine& engine, const std::vector<bake::LayerSlots>& slots) {
  std::vector<bake::LayerSlots> fresh;
  Engine::SlotBuildStats ignored;
  engine.build_animated_slots(std::nullopt, std::nullopt, std::nullopt, fresh, ignored);
  ASSERT_EQ(fresh.size(), slots.size());
  for (size_t layer = 0; layer < slots.size(); ++layer) {
    ASSERT_EQ(fresh[layer].slots.size(), slots[layer].slots.size());
    for (size_t i = 0; i < slots[layer].slots.size(); ++i) {
      const std::vector<float> now = plain_vertices(fresh[layer].slots[i].items);
      EXPECT_EQ(plain_vertices(slots[layer].slots[i].items), now) << "slot " << i;
      EXPECT_TRUE(fresh[layer].slots[i].baked_slot || !now.empty());
    }
  }
}

TEST(EngineMotionTest, BoilStrokesAreBuiltAheadOfTheirStepsAndShowThemOnTime) {
  EngineHarness h;
  h.attach_renderer();
  set_motion(h, 3, "boil", 2);  // a new state every 1/8 s: every 7.5 frames at 60 per second
  constexpr uint32_t kStrokes = 12;
  for (uint32_t i = 0; i < kStrokes; ++i)
    h.stroke(10, 10 + 8.0f * float(i), 100, 10 + 8.0f * float(i));
  const Engine::Throttle ahead{.build_ahead = true};
  h.engine.render_frame(0);
  std::vector<bake::LayerSlots> slots;
  Engine::SlotBuildStats first;
  h.engine.build_animated_slots(std::nullopt, std::nullopt, ahead, slots, first);
  ASSERT_EQ(first.built, kStrokes);

  // Through two steps (at frames 8 and 15): no stroke is built in the frame it steps, the builds
  // ahead are spread over the frames between, and every frame shows what its clock gives.
  uint32_t most = 0, total = 0;
  for (int frame = 1; frame <= 15; ++frame) {
    h.engine.render_frame(float(frame) / 60.0f);
    Engine::SlotBuildStats stats;
    h.engine.build_animated_slots(std::nullopt, ahead, std::nullopt, slots, stats);
    EXPECT_EQ(stats.built, stats.built_ahead) << "frame " << frame;
    most = std::max(most, stats.built);
    if (frame < 15) total += stats.built;  // once per stroke for each of the two steps
    expect_items_as_built_now(h.engine, slots);
  }
  EXPECT_EQ(total, 2 * kStrokes);
  EXPECT_LE(most, kStrokes / 3);

  // A clock that jumps past the step built ahead rebuilds as before; a stroke that changes drops
  // what was built ahead for it.
  h.engine.render_frame(3);
  Engine::SlotBuildStats jumped;
  h.engine.build_animated_slots(std::nullopt, ahead, std::nullopt, slots, jumped);
  EXPECT_EQ(jumped.built, kStrokes);
  expect_items_as_built_now(h.engine, slots);
  h.engine.render_frame(3.1f);
  h.engine.build_animated_slots(std::nullopt, ahead, std::nullopt, slots, jumped);
  const auto built_ahead = [&] {
    uint32_t count = 0;
    for (const bake::Slot& slot : slots[0].slots) count += slot.next_keys ? 1 : 0;
    return count;
  };
  ASSERT_GT(built_ahead(), 0u);
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.5})");
  h.engine.build_animated_slots(std::nullopt, std::nullopt, ahead, slots, jumped);
  EXPECT_EQ(built_ahead(), 0u);
  expect_items_as_built_now(h.engine, slots);
}

TEST(EngineMotionTest, TheThrottleRebuildsOnlyDueStrokes) {
  EngineHarness h;
  h.attach_renderer();
  set_motion(h, 3);
  for (int i = 0; i < 5; ++i) h.stroke(10, 10 + 20.0f * float(i), 100, 10 + 20.0f * float(i));
  h.engine.render_frame(0);
  std::vector<bake::LayerSlots> slots;
  Engine::SlotBuildStats stats;
  h.engine.build_animated_slots(std::nullopt, std::nullopt, std::nullopt, slots, stats);
  ASSERT_EQ(stats.built, 5u);

  // Partial pass at divisor 3, phase 1: strokes 1 and 4.
  h.engine.render_frame(0.5f);
  stats = {};
  h.engine.build_animated_slots(std::nullopt, Engine::Throttle{3, 1}, std::nullopt, slots, stats);
  EXPECT_EQ(stats.built, 2u);
  EXPECT_EQ(slots[0].slots[2].keys->time, freshness::float_bits(0.5f));  // stroke 1
  EXPECT_NE(slots[0].slots[3].keys->time, freshness::float_bits(0.5f));  // stroke 2

  // A full pass keeps not-due strokes whose content is the same...
  h.engine.render_frame(0.6f);
  stats = {};
  h.engine.build_animated_slots(std::nullopt, std::nullopt, Engine::Throttle{3, 1}, slots, stats);
  EXPECT_EQ(stats.built, 2u);
  EXPECT_EQ(stats.reused, 3u);
  // ...and rebuilds every stroke whose content changed (here the layer opacity they carry).
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.5})");
  stats = {};
  h.engine.build_animated_slots(std::nullopt, std::nullopt, Engine::Throttle{3, 1}, slots, stats);
  EXPECT_EQ(stats.built, 5u);
}

TEST(EngineMotionTest, TheFingerprintFollowsEditsAndTheLiveEraserLayer) {
  EngineHarness h;
  const uint64_t empty = h.engine.animated_fingerprint(std::nullopt);
  EXPECT_NE(h.engine.animated_fingerprint(std::string_view("layer-0")), empty);
  h.stroke(10, 10, 100, 10);
  const uint64_t one = h.engine.animated_fingerprint(std::nullopt);
  EXPECT_NE(one, empty);
  h.send(R"({"type":"SetLayerAnimation","id":"layer-0","speed":2})");
  EXPECT_NE(h.engine.animated_fingerprint(std::nullopt), one);
  h.send(R"({"type":"SetLayerAnimation","id":"layer-0","speed":1})");
  EXPECT_EQ(h.engine.animated_fingerprint(std::nullopt), one);
  h.send(R"({"type":"Undo"})");
  EXPECT_NE(h.engine.animated_fingerprint(std::nullopt), one);
  // Frame-by-frame mode composites every layer as a whole, so the strokes are laid out anew.
  const uint64_t layered = h.engine.animated_fingerprint(std::nullopt);
  h.send(R"({"type":"SetAnimationMode","enabled":true})");
  EXPECT_NE(h.engine.animated_fingerprint(std::nullopt), layered);
}

TEST(EngineMotionTest, PerfStatsReportTheMovingStrokes) {
  EngineHarness h;
  h.attach_renderer();
  set_motion(h, 3);
  h.stroke(10, 10, 100, 10);
  h.stroke(10, 50, 100, 50);
  set_motion(h, 0);
  h.stroke(10, 90, 100, 90);
  for (int i = 0; i <= 40; ++i) h.engine.render_frame(float(i) / 60.0f);
  h.event_types();
  const rapidjson::Value* stats = h.last("PerfStats");
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ((*stats)["animated_strokes"].GetUint(), 2u);
  EXPECT_EQ((*stats)["static_strokes"].GetUint(), 1u);
  EXPECT_EQ((*stats)["anim_rebuild_every"].GetUint(), 1u);
  EXPECT_EQ((*stats)["live_strokes"].GetUint(), 2u);  // sine: rebuilt every frame
  EXPECT_GT((*stats)["anim_build_ms"].GetFloat(), 0.0f);
  EXPECT_EQ(h.engine.frames_at_max_divisor(), 0u);
}

}  // namespace
}  // namespace scrivel
