// Animation pose sets on llvmpipe: a pose starts over from the layer's static content, poses keep
// their own drawings, a composite layer shows the pose it names, and sets go with their layer.
#include "gpu_fixture.h"

namespace scrivel {
namespace {

using namespace gpu_testing;

constexpr CanvasSize kCanvas{16, 16};
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kWhite{255, 255, 255, 255};
// The static content: translucent red on the left half, so a copy and a blend over older pose
// content give different pixels.
const Color kStaticRed{1, 0, 0, 0.5f};
constexpr Rgba kStaticRedTexel{128, 0, 0, 128};

Picture pose_picture(GlRenderer& renderer, std::string_view layer_id, uint32_t pose) {
  auto readback = renderer.read_pose(layer_id, pose);
  EXPECT_TRUE(readback.has_value());
  if (!readback) return {};
  const int w = readback->width(), h = readback->height();
  return {finish(std::move(*readback)), w, h};
}

// Canvas px to the texel of a texture at bake scale 2.
Rgba texel(const Picture& picture, int canvas_x, int canvas_y) {
  return picture.at(canvas_x * 2, canvas_y * 2);
}

// A renderer with the layer "wiggle" baked and a pose set of three, each pose begun.
GlRenderer& renderer_with_poses() {
  GlRenderer& renderer = shared_renderer();
  renderer.set_low_memory(false);
  renderer.set_canvas_size(kCanvas);
  const std::vector<DrawItem> static_items{plain_rect(0, 0, 8, 16, kStaticRed)};
  renderer.bake_layer("wiggle", static_items);
  EXPECT_TRUE(renderer.ensure_pose_set("wiggle", 3));
  for (uint32_t pose = 0; pose < 3; ++pose) EXPECT_TRUE(renderer.begin_pose("wiggle", pose));
  return renderer;
}

TEST(PoseSetTest, APoseBeginsAsTheStaticContentReplacingWhatItHeld) {
  GlRenderer& renderer = renderer_with_poses();
  EXPECT_EQ(renderer.pose_count("wiggle"), 3u);
  EXPECT_EQ(pose_picture(renderer, "wiggle", 0).width, int(renderer.bake_size().width));
  EXPECT_EQ(pose_picture(renderer, "wiggle", 0).height, int(renderer.bake_size().height));

  const std::vector<DrawItem> blue{plain_rect(0, 0, 16, 16, Color{0, 0, 1, 1})};
  ASSERT_TRUE(renderer.draw_into_pose("wiggle", 0, blue));
  EXPECT_NEAR_RGBA(texel(pose_picture(renderer, "wiggle", 0), 12, 8), (Rgba{0, 0, 255, 255}));

  ASSERT_TRUE(renderer.begin_pose("wiggle", 0));
  const Picture pose = pose_picture(renderer, "wiggle", 0);
  EXPECT_NEAR_RGBA(texel(pose, 4, 8), kStaticRedTexel);
  EXPECT_NEAR_RGBA(texel(pose, 12, 8), kClear);
  // Texel for texel the bottom slot, edges included.
  const Picture slot{finish(*renderer.read_layer("wiggle")), pose.width, pose.height};
  EXPECT_EQ(pose.bytes, slot.bytes);
}

TEST(PoseSetTest, ItemsDrawnIntoOnePoseStayInIt) {
  GlRenderer& renderer = renderer_with_poses();
  const std::vector<DrawItem> green{plain_rect(8, 0, 16, 8, Color{0, 1, 0, 1})};
  ASSERT_TRUE(renderer.draw_into_pose("wiggle", 1, green));

  const Picture drawn = pose_picture(renderer, "wiggle", 1);
  EXPECT_NEAR_RGBA(texel(drawn, 12, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_NEAR_RGBA(texel(drawn, 4, 4), kStaticRedTexel);
  for (uint32_t other : {0u, 2u}) {
    const Picture untouched = pose_picture(renderer, "wiggle", other);
    EXPECT_NEAR_RGBA(texel(untouched, 12, 4), kClear);
    EXPECT_NEAR_RGBA(texel(untouched, 4, 4), kStaticRedTexel);
  }
  const Picture slot{finish(*renderer.read_layer("wiggle")), drawn.width, drawn.height};
  EXPECT_NEAR_RGBA(texel(slot, 12, 4), kClear);
}

TEST(PoseSetTest, ACompositeLayerNamingAPoseShowsItInPlaceOfItsParts) {
  GlRenderer& renderer = renderer_with_poses();
  const std::vector<DrawItem> green{plain_rect(8, 0, 16, 8, Color{0, 1, 0, 1})};
  ASSERT_TRUE(renderer.draw_into_pose("wiggle", 1, green));
  // Live parts the pose stands in for: a blue stroke over the right half, bottom.
  const std::vector<DrawItem> live_blue{plain_rect(8, 8, 16, 16, Color{0, 0, 1, 1})};

  std::vector<CompositeLayer> layers{layer("wiggle", 0, 0.5f)};
  layers[0].parts = {LayerPart{0, {}}, LayerPart{std::nullopt, live_blue}};
  const Rgba static_over_white{255, 191, 191, 255};  // red at 0.5 alpha, then opacity 0.5
  const Rgba green_over_white{127, 255, 127, 255};
  const Rgba live_blue_drawn{0, 0, 255, 255};  // live items carry the opacity already

  struct Case {
    std::optional<uint32_t> pose;
    Rgba top_right, bottom_right;
  };
  const Case cases[] = {
      {1, green_over_white, kWhite},  // the pose with its own drawing
      {2, kWhite, kWhite},            // a pose holding the static content only
      {7, kWhite, live_blue_drawn},   // not in the set: the parts are shown
      {std::nullopt, kWhite, live_blue_drawn},
  };
  for (const Case& c : cases) {
    layers[0].animation_pose = c.pose;
    SCOPED_TRACE(c.pose ? "pose " + std::to_string(*c.pose) : "no pose");
    ASSERT_TRUE(renderer.draw_frame(plain_frame(kCanvas, layers)).presented);
    const Picture picture = surface_picture(renderer);
    EXPECT_NEAR_RGBA(picture.at(4, 4), static_over_white);
    EXPECT_NEAR_RGBA(picture.at(12, 4), c.top_right);
    EXPECT_NEAR_RGBA(picture.at(12, 12), c.bottom_right);
  }

  // Through the flattened path (an eraser among the live items): the eraser acts on the pose.
  layers[0].animation_pose = 1;
  layers[0].opacity = 1;
  layers[0].items.push_back(eraser_rect(0, 0, 16, 2));
  ASSERT_TRUE(renderer.draw_frame(plain_frame(kCanvas, layers)).presented);
  const Picture flattened = surface_picture(renderer);
  EXPECT_NEAR_RGBA(flattened.at(12, 1), kWhite);
  EXPECT_NEAR_RGBA(flattened.at(12, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_NEAR_RGBA(flattened.at(12, 12), kWhite);
}

TEST(PoseSetTest, PoseSetsGoWithTheirLayerAndWithACanvasResize) {
  GlRenderer& renderer = renderer_with_poses();
  EXPECT_FALSE(renderer.ensure_pose_set("never baked", 3));
  EXPECT_FALSE(renderer.ensure_pose_set("wiggle", 0));
  EXPECT_FALSE(renderer.begin_pose("wiggle", 3));
  EXPECT_FALSE(renderer.draw_into_pose("wiggle", 3, {}));

  // Shrinking keeps the poses already drawn.
  const std::vector<DrawItem> green{plain_rect(8, 0, 16, 8, Color{0, 1, 0, 1})};
  ASSERT_TRUE(renderer.draw_into_pose("wiggle", 1, green));
  ASSERT_TRUE(renderer.ensure_pose_set("wiggle", 2));
  EXPECT_EQ(renderer.pose_count("wiggle"), 2u);
  EXPECT_NEAR_RGBA(texel(pose_picture(renderer, "wiggle", 1), 12, 4), (Rgba{0, 255, 0, 255}));

  renderer.set_canvas_size(CanvasSize{20, 12});
  EXPECT_EQ(renderer.pose_count("wiggle"), 0u);
  EXPECT_FALSE(renderer.begin_pose("wiggle", 0));
  EXPECT_FALSE(renderer.read_pose("wiggle", 0).has_value());

  renderer.bake_layer("wiggle", {});
  renderer.bake_layer("other", {});
  ASSERT_TRUE(renderer.ensure_pose_set("wiggle", 2));
  ASSERT_TRUE(renderer.ensure_pose_set("other", 2));
  EXPECT_EQ(pose_picture(renderer, "wiggle", 0).width, 40);
  const std::vector<std::string> kept{"other"};
  renderer.prune_layers(kept);
  EXPECT_EQ(renderer.pose_count("wiggle"), 0u);
  EXPECT_FALSE(renderer.draw_into_pose("wiggle", 0, {}));
  EXPECT_EQ(renderer.pose_count("other"), 2u);
  EXPECT_EQ(renderer.take_gpu_errors(), 0u);
}

}  // namespace
}  // namespace scrivel
