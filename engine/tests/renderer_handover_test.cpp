// A renderer handed from one engine to the next (a new canvas view): it arrives without its
// surface and sized for the new canvas, and the old engine keeps nothing of it.
#include <gtest/gtest.h>

#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;

TEST(RendererHandoverTest, NextEngineGetsTheRendererWithoutItsSurface) {
  EngineHarness first(640, 480);
  testing_support::FakeRenderer* renderer = first.attach_renderer();
  ASSERT_EQ(first.engine.renderer_state(), RendererState::Attached);

  std::unique_ptr<Renderer> kept = first.engine.take_renderer();
  ASSERT_EQ(kept.get(), renderer);
  EXPECT_FALSE(renderer->surface);
  EXPECT_FALSE(first.engine.has_renderer());
  EXPECT_EQ(first.engine.renderer_state(), RendererState::None);

  EngineHarness second(300, 200);
  second.engine.set_renderer(std::move(kept));
  EXPECT_EQ(second.engine.renderer_state(), RendererState::Detached);
  EXPECT_EQ(renderer->canvas.width, 300u);
  EXPECT_EQ(renderer->canvas.height, 200u);
}

TEST(RendererHandoverTest, TakingFromAnEngineWithoutRendererGivesNothing) {
  EngineHarness engine;
  EXPECT_EQ(engine.engine.take_renderer(), nullptr);
  EXPECT_FALSE(engine.engine.renderer_build_pending());
}

}  // namespace
}  // namespace scrivel
