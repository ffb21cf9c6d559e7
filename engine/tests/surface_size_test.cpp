// The drawing surface follows the view in device pixels: the size given at attach and by every
// `Resize` reaches the renderer's frames, separately from the view size in screen points.
#include <gtest/gtest.h>

#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;

TEST(SurfaceSizeTest, ResizeSizesTheSurfaceInDevicePixels) {
  EngineHarness h(640, 480);
  // Given before there is a renderer: kept for the next one.
  h.send(R"({"type":"Resize","width":1600,"height":1200,"view_width":800,"view_height":600})");
  testing_support::FakeRenderer* renderer = h.attach_renderer();
  h.engine.render_frame(0);
  EXPECT_EQ(renderer->last_frame_surface, (SurfaceSize{1600, 1200}));

  h.send(R"({"type":"Resize","width":901,"height":451,"view_width":600.5,"view_height":300.5})");
  h.engine.render_frame(0.1f);
  EXPECT_EQ(renderer->last_frame_surface, (SurfaceSize{901, 451}));
  // The view size still maps pointer input: its centre is the centre of the canvas at scale 1.
  const StrokePoint centre = h.engine.screen_to_canvas(300.25f, 150.25f);
  EXPECT_FLOAT_EQ(centre.x, 300.25f);

  testing::internal::CaptureStderr();
  h.send(R"({"type":"Resize","width":0,"height":300})");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("surface size 0x300 ignored"), std::string::npos);
  h.engine.render_frame(0.2f);
  EXPECT_EQ(renderer->last_frame_surface, (SurfaceSize{901, 451}));
}

TEST(SurfaceSizeTest, AttachedOrResizedSurfacesGetASecondFrameUnderOnDemandPacing) {
  EngineHarness h;
  h.send(R"({"type":"SetFramePacing","on_demand":true})");
  testing_support::FakeRenderer* renderer = h.attach_renderer();
  auto frames_in = [&](float from) {
    const int before = renderer->frames_drawn;
    for (int i = 0; i < 5; ++i) h.engine.render_frame(from + float(i) / 60.0f);
    return renderer->frames_drawn - before;
  };
  EXPECT_EQ(frames_in(0), 2);
  EXPECT_EQ(frames_in(0.2f), 0);
  h.engine.set_surface_size(300, 200);
  EXPECT_EQ(frames_in(0.4f), 2);
  h.engine.set_surface_size(300, 200);  // the same size: nothing to present again
  EXPECT_EQ(frames_in(0.6f), 0);
}

}  // namespace
}  // namespace scrivel
