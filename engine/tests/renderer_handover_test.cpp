// A renderer handed from one engine to the next (a new canvas view): it arrives without its
// surface and sized for the new canvas, and the old engine keeps nothing of it. A renderer whose
// surface went away while it was being built arrives without that surface too.
#include <gtest/gtest.h>

#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;

// The first engine gets its renderer through attach_renderer, so the raw pointer lets the test
// watch the same object after ownership moves from one engine to the other.
TEST(RendererHandoverTest, NextEngineGetsTheRendererWithoutItsSurface) {
  EngineHarness first(640, 480);
  testing_support::FakeRenderer* renderer = first.attach_renderer();
  ASSERT_EQ(first.engine.renderer_state(), RendererState::Attached);

  // take_renderer hands over ownership: the returned pointer must be the very object attached
  // above, and the first engine's state drops to None.
  std::unique_ptr<Renderer> kept = first.engine.take_renderer();
  ASSERT_EQ(kept.get(), renderer);
  // The raw pointer stays valid because kept owns the renderer; the surface must already be gone
  // when it leaves the first engine.
  EXPECT_FALSE(renderer->surface);
  EXPECT_FALSE(first.engine.has_renderer());
  EXPECT_EQ(first.engine.renderer_state(), RendererState::None);

  // The canvas differs from the first engine's 640 by 480, so the width and height checks show
  // that set_renderer resized the renderer.
  EngineHarness second(300, 200);
  second.engine.set_renderer(std::move(kept));
  // Detached rather than Attached, because the renderer arrived without a surface.
  EXPECT_EQ(second.engine.renderer_state(), RendererState::Detached);
  EXPECT_EQ(renderer->canvas.width, 300u);
  EXPECT_EQ(renderer->canvas.height, 200u);
}

// A build that yields its renderer at the second poll.
class HandingBuild : public PendingRendererBuild {
 public:
  explicit HandingBuild(std::unique_ptr<testing_support::FakeRenderer> renderer)
      : renderer_(std::move(renderer)) {}
  // The first call raises polls_ to 1 and yields nothing; the second raises it to 2 and hands out
  // the renderer.
  std::optional<Result> poll() override {
    if (++polls_ < 2) return std::nullopt;
    return Result{std::move(renderer_), {}};
  }

 private:
  std::unique_ptr<testing_support::FakeRenderer> renderer_;
  int polls_ = 0;
};

// Keeps a raw pointer beside the build so a test can inspect the renderer after the build, and
// with it the renderer, has moved into the engine.
struct BuildStart {
  std::unique_ptr<PendingRendererBuild> build;
  testing_support::FakeRenderer* renderer;
};

// The raw pointer is taken before the renderer moves into the build.
BuildStart handing_build() {
  auto renderer = std::make_unique<testing_support::FakeRenderer>();
  testing_support::FakeRenderer* raw = renderer.get();
  return {std::make_unique<HandingBuild>(std::move(renderer)), raw};
}

// Two frames match the two polls HandingBuild needs before it yields. Stderr is captured only to
// keep the engine's logging quiet, and the captured text is thrown away.
TEST(RendererHandoverTest, ARendererBuiltForAReleasedSurfaceArrivesWithoutIt) {
  EngineHarness h;
  BuildStart started = handing_build();
  h.engine.start_renderer_build(std::move(started.build));
  EXPECT_TRUE(h.engine.renderer_build_pending_for_surface());
  h.engine.release_surface();  // the view went away while building
  EXPECT_FALSE(h.engine.renderer_build_pending_for_surface());
  testing::internal::CaptureStderr();
  h.engine.render_frame(0);
  h.engine.render_frame(0.1f);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(h.engine.has_renderer());
  EXPECT_EQ(h.event_types(), (std::vector<std::string>{"RendererReady"}));
  EXPECT_FALSE((*h.last("RendererReady"))["attached"].GetBool());
  EXPECT_FALSE(started.renderer->surface) << "it must not draw into the released canvas";
  EXPECT_EQ(h.engine.renderer_state(), RendererState::Detached);
}

TEST(RendererHandoverTest, ABuildForTheNextSurfaceReplacesOneForAReleasedSurface) {
  EngineHarness h;
  BuildStart stale = handing_build();
  h.engine.start_renderer_build(std::move(stale.build));
  h.engine.release_surface();
  BuildStart fresh = handing_build();
  // Starting a new build after the release makes a build pending for a surface again, and a single
  // RendererReady shows the stale build raised no event of its own.
  h.engine.start_renderer_build(std::move(fresh.build));
  EXPECT_TRUE(h.engine.renderer_build_pending_for_surface());
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) h.engine.render_frame(float(i) / 60.0f);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.event_types(), (std::vector<std::string>{"RendererReady"}));
  EXPECT_TRUE((*h.last("RendererReady"))["attached"].GetBool());
  EXPECT_EQ(h.engine.renderer_state(), RendererState::Attached);
  // frames_drawn above zero shows the fresh renderer was the one attached and used.
  EXPECT_GT(fresh.renderer->frames_drawn, 0);
}

// On an engine that never had a renderer, taking one gives null and leaves no build pending.
TEST(RendererHandoverTest, TakingFromAnEngineWithoutRendererGivesNothing) {
  EngineHarness engine;
  EXPECT_EQ(engine.engine.take_renderer(), nullptr);
  EXPECT_FALSE(engine.engine.renderer_build_pending());
}

}  // namespace
}  // namespace scrivel
