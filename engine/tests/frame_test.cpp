/*
 * Tests the engine's frame timing: which animation frame playback shows under each loop mode, how
 * neighbouring frames look as onion skins, the pacing rule that decides whether a tick draws, the
 * paused clock, periodic performance stats, and the renderer's build and presentation lifecycle.
 * Pure functions (animation_frame, onion_look, percentile, pacing_allows_draw) are checked with
 * tables. The rest is driven through an EngineHarness by calling render_frame at chosen clock
 * values, then reading the drained events and the FakeRenderer counters. Layers serve as the
 * animation frames, so tests add layers before enabling the animation mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/engine.h"
#include "engine/frame_state.h"
#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using testing_support::FakeRenderer;
using Types = std::vector<std::string>;

// Builds a playing 12 fps mode and samples it at the middle of each step, (k + 0.5) / 12. Sample k
// then falls inside frame k's interval and never on a boundary where rounding could pick either
// frame.
std::vector<uint32_t> frames_over_steps(LoopMode loop, uint32_t visible, int steps,
                                        uint32_t start_frame = 0) {
  AnimationModeState mode;
  mode.enabled = mode.playing = true;
  mode.fps = 12;
  mode.loop_mode = loop;
  mode.start_frame = start_frame;
  std::vector<uint32_t> frames;
  for (int k = 0; k < steps; ++k)
    frames.push_back(animation_frame(mode, visible, 0, (float(k) + 0.5f) / 12.0f).frame);
  return frames;
}

TEST(AnimationFrameTest, FramesPerLoopMode) {
  using F = std::vector<uint32_t>;
  // Over 3 frames, PingPong repeats every 4 steps (0 1 2 1) and shows neither end frame twice in a
  // row.
  EXPECT_EQ(frames_over_steps(LoopMode::PingPong, 3, 7), (F{0, 1, 2, 1, 0, 1, 2}));
  // With one frame, or with none, every loop mode shows frame 0.
  EXPECT_EQ(frames_over_steps(LoopMode::PingPong, 1, 3), (F{0, 0, 0}));
  EXPECT_EQ(frames_over_steps(LoopMode::PingPong, 2, 4), (F{0, 1, 0, 1}));
  // Loop starts at start_frame 1 and wraps from the last frame back to 0.
  EXPECT_EQ(frames_over_steps(LoopMode::Loop, 3, 5, 1), (F{1, 2, 0, 1, 2}));
  // OneShot holds its last frame once it gets there.
  EXPECT_EQ(frames_over_steps(LoopMode::OneShot, 3, 5), (F{0, 1, 2, 2, 2}));
  EXPECT_EQ(frames_over_steps(LoopMode::Loop, 0, 2), (F{0, 0}));

  // Here fps keeps its default and elapsed time counts from playback_start 10.
  AnimationModeState mode;
  mode.playing = true;
  mode.loop_mode = LoopMode::OneShot;
  mode.playback_start = 10;
  // The end of a 3-frame one-shot falls between 0.2 and 0.26 s after the start.
  EXPECT_FALSE(animation_frame(mode, 3, 0, 10.2f).reached_end);
  EXPECT_TRUE(animation_frame(mode, 3, 0, 10.26f).reached_end);
  EXPECT_EQ(animation_frame(mode, 3, 0, NAN).frame, 0u);  // NaN elapsed counts as 0
  // A huge elapsed time clamps to the last frame instead of overflowing.
  EXPECT_EQ(animation_frame(mode, 3, 0, 1e30f).frame, 2u);
  // When stopped, the given frame index is shown, and 0 when none is given.
  mode.playing = false;
  EXPECT_EQ(animation_frame(mode, 3, 2, 99).frame, 2u);
  EXPECT_EQ(animation_frame(mode, 3, std::nullopt, 99).frame, 0u);
}

// The current frame is 3, with two onion frames before and one after. Frames 1 and 2 get the
// before tint at 0.3 opacity, frame 4 gets the after tint, and frame 3 shows fully with no tint.
// Frames 0 and 5 are out of reach and give no look at all, so they are not drawn.
TEST(OnionLookTest, TheFrameShowsAsItIsItsNeighboursAsOnionSkinsAndTheRestNot) {
  AnimationModeState mode;
  mode.enabled = true;
  mode.onion_before = 2;
  mode.onion_after = 1;
  mode.onion_opacity = 0.3f;
  struct Case {
    uint32_t index;
    std::optional<float> opacity;
    std::array<float, 3> tint;
  };
  const std::array<float, 3> none{0, 0, 0};
  for (const Case& c : {Case{0, std::nullopt, none}, Case{1, 0.3f, kOnionTintBefore},
                        Case{2, 0.3f, kOnionTintBefore}, Case{3, 1.0f, none},
                        Case{4, 0.3f, kOnionTintAfter}, Case{5, std::nullopt, none}}) {
    SCOPED_TRACE(c.index);
    const std::optional<OnionLook> look = onion_look(mode, 3, c.index);
    ASSERT_EQ(look.has_value(), c.opacity.has_value());
    if (!look) continue;
    EXPECT_FLOAT_EQ(look->opacity, *c.opacity);
    EXPECT_EQ(look->tint, c.tint);
    EXPECT_FLOAT_EQ(look->tint_strength, c.index == 3 ? 0.0f : kOnionTintStrength);
  }
  mode.color_tint = false;
  // Turning color_tint off keeps the onion opacity but zeroes the tint strength.
  EXPECT_EQ(onion_look(mode, 3, 2)->tint_strength, 0.0f);
  mode.enabled = false;
  EXPECT_EQ(onion_look(mode, 3, 0)->opacity, 1.0f) << "outside the mode every layer shows";
}

TEST(PercentileTest, NearestRank) {
  // The values sort to 1, 3, 5 and the rank is ceil(p/100 × 3): 50 gives rank 2, so 3; 99 gives
  // rank 3, so 5. A 0 percentile gives the smallest value, and an empty list gives 0.
  EXPECT_EQ(perf::percentile({5, 1, 3}, 50), 3.0f);
  EXPECT_EQ(perf::percentile({5, 1, 3}, 99), 5.0f);
  EXPECT_EQ(perf::percentile({5, 1, 3}, 0), 1.0f);
  EXPECT_EQ(perf::percentile({}, 50), 0.0f);
}

// Ticks at 60 Hz for `seconds`, returning the indices of the ticks that drew.
std::vector<int> drawn_ticks(EngineHarness& h, FakeRenderer* renderer, int first_tick, int count,
                             const std::function<void(int)>& before_tick = nullptr) {
  std::vector<int> drawn;
  for (int i = first_tick; i < first_tick + count; ++i) {
    // The hook runs before the tick, so a command it sends lands between two ticks. A tick counts
    // as drawn when frames_drawn changed.
    if (before_tick) before_tick(i);
    const int before = renderer->frames_drawn;
    h.engine.render_frame(float(i) / 60.0f);
    if (renderer->frames_drawn != before) drawn.push_back(i);
  }
  return drawn;
}

// After the attach pair, an idle on-demand tick draws only once a full second has passed: tick 1,
// then 61, then 121, each 60 ticks apart. In the second window the next idle draw would be due at
// 181, so only the command at 155 causes a draw.
TEST(FramePacingTest, OnDemandDrawsOnceASecondWhenIdle) {
  EngineHarness h;
  h.send(R"({"type":"SetFramePacing","on_demand":true})");
  FakeRenderer* renderer = h.attach_renderer();
  // A surface just attached gets a second frame at once.
  EXPECT_EQ(drawn_ticks(h, renderer, 0, 150), (std::vector<int>{0, 1, 61, 121}));
  // A command between ticks makes the next tick draw at once.
  EXPECT_EQ(drawn_ticks(h, renderer, 150, 10,
                        [&](int i) {
                          if (i == 155) h.send(R"({"type":"SetEraserHardness","hardness":0.5})");
                        }),
            (std::vector<int>{155}));
}

TEST(FramePacingTest, WithoutOnDemandEveryTickDraws) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  // Without on-demand pacing, each of the 5 ticks draws.
  EXPECT_EQ(drawn_ticks(h, renderer, 0, 5).size(), 5u);
}

// A 12 fps cap at 60 Hz lets a moving frame draw every 5 ticks: 1, 6, 11, 16, and then 21. The
// touch move before tick 23 makes that tick draw despite the cap, while 22 and 24 stay undrawn.
TEST(FramePacingTest, AnimationFpsCapsMovingFrames) {
  EngineHarness h;
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"SetFramePacing","animation_fps":12})");
  h.send(R"({"type":"SetAnimationMode","enabled":true,"playing":true})");
  FakeRenderer* renderer = h.attach_renderer();
  // A surface just attached gets a second frame at once.
  EXPECT_EQ(drawn_ticks(h, renderer, 0, 21), (std::vector<int>{0, 1, 6, 11, 16}));
  EXPECT_EQ(drawn_ticks(h, renderer, 21, 4,
                        [&](int i) {
                          if (i == 23) h.engine.touch_move(1, 1, 0.5f, 0, 0);
                        }),
            (std::vector<int>{21, 23}));
}

// With the first input set, a tick draws at once. Idle on-demand waits a full second: 0.5 s no,
// 1.0 s yes. Movement with no cap draws every tick. The 12 fps cap passes 1/12 − 0.004 ≈ 0.0793 s
// but not 0.07 s, so it keeps a little slack below a whole interval.
TEST(FramePacingTest, PureRuleTable) {
  FramePacing on_demand{true, std::nullopt};
  FramePacing capped{false, 12.0f};
  FramePacing plain;
  const struct {
    FramePacing pacing;
    PacingInputs inputs;
    bool draws;
  } cases[] = {
      {plain, {false, false, false, std::nullopt}, true},  // nothing drawn yet
      {on_demand, {true, false, false, 0.01f}, true},
      {on_demand, {false, false, false, 0.5f}, false},
      {on_demand, {false, false, false, 1.0f}, true},
      {on_demand, {false, true, false, 0.01f}, true},  // moving, no cap
      {capped, {false, true, false, 0.07f}, false},
      {capped, {false, true, false, 1.0f / 12 - 0.004f}, true},
      {plain, {false, false, true, 0.5f}, false},  // pose cycle shows everything
      {plain, {false, false, false, 0.001f}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(pacing_allows_draw(c.pacing, c.inputs), c.draws);
}

TEST(PlaybackTest, FrameChangesAndOneShotStop) {
  EngineHarness h;
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"AddLayer"})");
  h.attach_renderer();
  h.engine.render_frame(1.0f);
  h.send(R"({"type":"SetActiveLayer","id":"layer-0"})");
  h.engine.render_frame(1.02f);
  h.event_types();
  // Changing the active layer while playback is off reports no frame change.
  EXPECT_EQ(h.last("AnimationFrameChanged"), nullptr);  // playback off

  h.send(R"({"type":"SetAnimationMode","enabled":true,"playing":true,"loop_mode":"oneShot"})");
  std::vector<uint32_t> frames;
  for (int i = 0; i < 20; ++i) {
    // Ticks come faster than frames change, yet each frame change is reported once: 0, 1, 2, then
    // the stop event, marked 99. After that, playback is off.
    h.engine.render_frame(1.0f + float(i) / 48.0f);
    for (const auto& type : h.event_types()) {
      if (type == "AnimationFrameChanged")
        frames.push_back((*h.last("AnimationFrameChanged"))["index"].GetUint());
      if (type == "AnimationPlaybackStopped") frames.push_back(99);
    }
  }
  EXPECT_EQ(frames, (std::vector<uint32_t>{0, 1, 2, 99}));
  EXPECT_FALSE(h.engine.animation_mode().playing);
}

// Outside the animation mode all three layers are composited. With one previous onion frame and
// none after, each frame shows alone or over its predecessor marked "~". Frame 0 shows no skin
// because there is nothing before it, and after frame 2 playback loops back to layer-0.
TEST(PlaybackTest, TheCompositorShowsThePlayingFrameWithItsOnionSkins) {
  EngineHarness h;
  h.send(R"({"type":"AddLayer"})");
  h.send(R"({"type":"AddLayer"})");
  FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"SetActiveLayer","id":"layer-0"})");
  h.engine.render_frame(1.0f);
  ASSERT_EQ(renderer->last_frame_layers.size(), 3u) << "every layer outside the mode";

  h.send(R"({"type":"SetAnimationMode","enabled":true,"playing":true,"onion_prev":1,)"
         R"("onion_next":0,"onion_opacity":0.4})");
  std::vector<std::vector<std::string>> shown;
  for (int i = 0; i < 4; ++i) {
    h.send(R"({"type":"SetCamera","translate_x":0,"translate_y":0,"scale":1,"rotation":0})");
    h.engine.render_frame(1.0f + (float(i) + 0.5f) / 12.0f);
    std::vector<std::string> ids;
    for (const CompositeLayer& layer : renderer->last_frame_layers)
      ids.push_back(layer.layer_id + (layer.opacity < 1 ? "~" : ""));
    shown.push_back(ids);
  }
  // Layers are layer-0 (bottom), layer-1, layer-2; "~" marks an onion skin.
  using Ids = std::vector<std::string>;
  EXPECT_EQ(shown,
            (std::vector<Ids>{
                {"layer-0"}, {"layer-0~", "layer-1"}, {"layer-1~", "layer-2"}, {"layer-0"}}));
}

// While paused, the clock stays at 0.5 through ticks at 3.0 and 4.0. An edit still draws one
// frame, and that frame uses the frozen clock. Unpausing jumps the clock straight to 5.0.
TEST(PlaybackTest, PauseFreezesTheClockAndPlayback) {
  EngineHarness h;
  h.send(R"({"type":"AddLayer"})");
  FakeRenderer* renderer = h.attach_renderer();
  h.send(R"({"type":"SetAnimationMode","enabled":true,"playing":true})");
  h.engine.render_frame(0.5f);
  h.send(R"({"type":"SetAnimationsPaused","paused":true})");
  h.engine.render_frame(3.0f);
  EXPECT_EQ(h.engine.clock(), 0.5f);
  const int frames_before = renderer->frames_drawn;
  h.send(R"({"type":"SetEraserHardness","hardness":0.1})");
  h.engine.render_frame(4.0f);
  EXPECT_EQ(renderer->frames_drawn, frames_before + 1);  // edits still draw
  EXPECT_EQ(h.engine.clock(), 0.5f);                     // at the frozen clock
  h.send(R"({"type":"SetAnimationsPaused","paused":false})");
  h.engine.render_frame(5.0f);
  EXPECT_EQ(h.engine.clock(), 5.0f);
}

// The counters set on the renderer are fed into the stats. Ticks 0 to 75 span 1.25 s and yield
// exactly two PerfStats events, half a second apart within about one 60 Hz tick, and each is also
// logged to stderr. Ticks at 2.0 and 2.6, 0.6 s apart, produce a fresh event: 2,000,000 ns of
// tessellation shows as 2.0 ms.
TEST(PerfStatsTest, EmittedEveryHalfSecondOnlyWhenOn) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  renderer->frame_counters.draw_calls = 3;
  renderer->frame_counters.tess_ns = 2'000'000;
  testing::internal::CaptureStderr();
  std::vector<float> stamps;
  for (int i = 0; i <= 75; ++i) {
    h.engine.render_frame(float(i) / 60.0f);
    for (const auto& type : h.event_types())
      if (type == "PerfStats") stamps.push_back(float(i) / 60.0f);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(stamps.size(), 2u);
  EXPECT_NEAR(stamps[1] - stamps[0], 0.5f, 0.02f);
  EXPECT_NE(log.find("[PERF] {\"type\":\"PerfStats\""), std::string::npos);

  h.engine.render_frame(2.0f);
  h.event_types();
  h.engine.render_frame(2.6f);
  h.event_types();
  const rapidjson::Value* stats = h.last("PerfStats");
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ((*stats)["draw_calls"].GetUint(), 3u);
  EXPECT_FLOAT_EQ((*stats)["tess_ms"].GetFloat(), 2.0f);
  EXPECT_STREQ((*stats)["tool_mode"].GetString(), "draw");
  EXPECT_EQ((*stats)["bake_scale"].GetFloat(), 2.0f);
  EXPECT_TRUE((*stats)["flag_disable_blur"].GetBool());

  // Once stats are switched off, two seconds of ticks produce none.
  h.send(R"({"type":"SetPerfFlags","stats":false})");
  for (int i = 0; i < 120; ++i) h.engine.render_frame(3.0f + float(i) / 60.0f);
  h.event_types();
  EXPECT_EQ(h.last("PerfStats"), nullptr);
}

class FakeBuild : public PendingRendererBuild {
 public:
  explicit FakeBuild(bool succeed) : succeed_(succeed) {}
  // The first poll reports the build as unfinished, and the second gives its result, so the engine
  // sees the outcome on the second render_frame after the build starts.
  std::optional<Result> poll() override {
    if (++polls_ < 2) return std::nullopt;
    if (succeed_) return Result{std::make_unique<FakeRenderer>(), {}};
    return Result{nullptr, "no adapter"};
  }

 private:
  bool succeed_;
  int polls_ = 0;
};

// A failed build stays None after one frame and becomes Failed after the next, with the message
// passed through. A successful build finishing after the surface was released reports ready but
// unattached and ends Detached. The log captured across both builds holds both lines.
TEST(RendererLifecycleTest, StatesAndEvents) {
  EngineHarness h;
  EXPECT_EQ(h.engine.renderer_state(), RendererState::None);
  testing::internal::CaptureStderr();
  h.engine.start_renderer_build(std::make_unique<FakeBuild>(false));
  h.engine.render_frame(0);
  EXPECT_EQ(h.engine.renderer_state(), RendererState::None);
  h.engine.render_frame(0.1f);
  EXPECT_EQ(h.engine.renderer_state(), RendererState::Failed);
  EXPECT_EQ(h.event_types(), (Types{"RendererFailed"}));
  EXPECT_STREQ((*h.last("RendererFailed"))["message"].GetString(), "no adapter");

  h.engine.start_renderer_build(std::make_unique<FakeBuild>(true));
  h.engine.release_surface();  // the view went away while building
  h.engine.render_frame(0.2f);
  h.engine.render_frame(0.3f);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.event_types(), (Types{"RendererReady"}));
  EXPECT_FALSE((*h.last("RendererReady"))["attached"].GetBool());
  EXPECT_STREQ((*h.last("RendererReady"))["backend"].GetString(), "Fake");
  EXPECT_NE(log.find("[MorvoEngine] Renderer build FAILED after "), std::string::npos);
  EXPECT_NE(log.find("(Fake / fake adapter, attached: false)"), std::string::npos);
  EXPECT_EQ(h.engine.renderer_state(), RendererState::Detached);
}

TEST(RendererLifecycleTest, PresentFailuresAreCountedAndRetried) {
  EngineHarness h;
  h.send(R"({"type":"SetFramePacing","on_demand":true})");
  FakeRenderer* renderer = h.attach_renderer();
  // On-demand pacing alone would draw only the two attach frames. All five ticks draw because each
  // failed presentation makes the next tick draw. The log names failure #3 but no #4, so not every
  // failure is logged.
  renderer->present = false;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) h.engine.render_frame(float(i) / 60.0f);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(renderer->frames_drawn, 5);  // a failed presentation makes the next tick draw
  EXPECT_NE(log.find("[ENGINE] frame not presented (#3): surface lost"), std::string::npos);
  EXPECT_EQ(log.find("(#4)"), std::string::npos);
}

// The scene-ready notice means "the loaded drawing is on screen": a frame that failed to present
// does not count.
TEST(RendererLifecycleTest, SceneReadyWaitsForAFramePresented) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  renderer->present = false;
  testing::internal::CaptureStderr();
  // Loading a project makes the scene-ready notice pending until a frame is actually presented.
  h.send(R"({"type":"LoadProject","project_json":"{}"})");
  h.event_types();
  h.engine.render_frame(0);
  h.engine.render_frame(0.1f);
  // Two frames drawn but not presented emit nothing, and the notice stays pending.
  EXPECT_EQ(h.event_types(), Types{});
  EXPECT_TRUE(h.engine.scene_ready_pending());
  renderer->present = true;
  h.engine.render_frame(0.2f);
  EXPECT_EQ(h.event_types(), (Types{"SceneReady"}));
  h.engine.render_frame(0.3f);
  // The notice is sent once; the next presented frame does not repeat it.
  EXPECT_EQ(h.event_types(), Types{});
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace scrivel
