// A layer drawn through a layer-effect pose lands where the pose transform puts it.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/layer_effect.h"
#include "gpu_fixture.h"

namespace scrivel {
namespace {

using namespace gpu_testing;

TEST(LayerEffectPoseTest, TheLayerIsDrawnThroughItsPose) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{64, 64};
  renderer.set_low_memory(true);
  renderer.set_canvas_size(canvas);
  // A red square whose bottom centre is the pivot, squashed and lifted as a bounce lands.
  const float x0 = 8, y0 = 8, x1 = 24, y1 = 24;
  const std::vector<DrawItem> items{plain_rect(x0, y0, x1, y1, Color{1, 0, 0, 1})};
  renderer.bake_layer("posed", items);
  const layer_effect::Pose pose{20, 10, 0.3f, 1.5f, 0.6f};
  const layer_effect::Point pivot{16, 24};
  std::vector<CompositeLayer> layers{layer("posed")};
  layers[0].transform = layer_effect::pose_matrix(pose, pivot);
  const Picture picture = canvas_picture(renderer, plain_frame(canvas, layers));
  ASSERT_EQ(picture.width, 64);

  // CPU expectation: map each pixel centre back through the pose; pixels whose source lies
  // within a pixel of the square's edge are left out (the texture is sampled there).
  const float cos_r = std::cos(pose.rotation), sin_r = std::sin(pose.rotation);
  int red = 0, checked = 0, wrong = 0;
  std::string first_wrong;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float rx = float(x) + 0.5f - pivot.x - pose.dx;
      const float ry = float(y) + 0.5f - pivot.y - pose.dy;
      const float sx = (cos_r * rx + sin_r * ry) / pose.scale_x + pivot.x;
      const float sy = (-sin_r * rx + cos_r * ry) / pose.scale_y + pivot.y;
      const float inside = std::min({sx - x0, x1 - sx, sy - y0, y1 - sy});
      if (std::fabs(inside) < 1.5f) continue;
      ++checked;
      red += inside > 0;
      const Rgba expected = inside > 0 ? Rgba{255, 0, 0, 255} : Rgba{255, 255, 255, 255};
      const Rgba got = picture.at(x, y);
      if (std::abs(got.r - expected.r) > 1 || std::abs(got.g - expected.g) > 1 ||
          std::abs(got.b - expected.b) > 1 || std::abs(got.a - expected.a) > 1) {
        if (wrong++ == 0)
          first_wrong = std::to_string(x) + "," + std::to_string(y) + " got " +
                        std::to_string(got.r) + "," + std::to_string(got.g) + "," +
                        std::to_string(got.b);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first at " << first_wrong;
  EXPECT_GT(red, 60);
  EXPECT_GT(checked, 3000);
  renderer.set_low_memory(false);
}

}  // namespace
}  // namespace scrivel
