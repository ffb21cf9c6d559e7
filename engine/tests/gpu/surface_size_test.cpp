// The presented surface has the device pixels the frame asks for, and the view fills all of it:
// nothing is stretched from a surface of another size.
#include "gpu_fixture.h"

namespace scrivel {
namespace {

using namespace gpu_testing;

// The first and one-past-last column of row `y` that is not white.
std::pair<int, int> dark_columns(const Picture& picture, int y) {
  int first = -1, end = -1;
  for (int x = 0; x < picture.width; ++x) {
    if (picture.at(x, y).r > 128) continue;
    if (first < 0) first = x;
    end = x + 1;
  }
  return {first, end};
}

TEST(SurfaceSizeTest, TheSurfaceHasTheFramesDevicePixels) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{40, 20};
  renderer.set_canvas_size(canvas);
  renderer.bake_layer("line", {});
  std::vector<CompositeLayer> layers{layer("line")};
  layers[0].items.push_back(plain_rect(17, 0, 18, 20, Color{0, 0, 0, 1}));  // one canvas px wide

  struct Case {
    uint32_t surface_width, surface_height;
    int width, height, first, end;
  };
  // The view is the canvas at scale 1: 40 × 20 points.
  for (const Case& c : {Case{0, 0, 40, 20, 17, 18}, Case{80, 40, 80, 40, 34, 36},
                        Case{120, 60, 120, 60, 51, 54}, Case{80, 40, 80, 40, 34, 36}}) {
    SCOPED_TRACE(std::to_string(c.surface_width) + "x" + std::to_string(c.surface_height));
    CompositeFrame frame = plain_frame(canvas, layers);
    frame.surface_width = c.surface_width;
    frame.surface_height = c.surface_height;
    ASSERT_TRUE(renderer.draw_frame(frame).presented);
    const Picture picture = surface_picture(renderer);
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    for (int y : {0, c.height / 2, c.height - 1})
      EXPECT_EQ(dark_columns(picture, y), std::pair(c.first, c.end)) << "row " << y;
  }
}

}  // namespace
}  // namespace scrivel
