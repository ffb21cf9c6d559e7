// Placed images on llvmpipe: where a turned image lands, clipping at the canvas edge, partial
// updates and pruning of image textures, and the count of GL errors.
#include <cmath>

#include "gpu_fixture.h"
#include "renderer/gl.h"

namespace scrivel {
namespace {

using namespace gpu_testing;

// Drives the renderer directly rather than through an engine: tests upload image texels, bake
// layers from hand-built draw items, draw frames, and read the surface or a layer back to compare
// pixels within 1 per channel. The image tests run on the shared renderer, so each switches
// low-memory mode on and back off before it ends. The error tests raise a GL error on the
// renderer's own context and watch how `take_gpu_errors` and the stderr log report it. The last
// test builds its own renderer on a context wrapper that forwards every call but claims its error
// reads stall.
constexpr Rgba kWhite{255, 255, 255, 255};

// A premultiplied picture of `side` × `side` texels whose four quadrants are solid colours:
// top left, top right, bottom left, bottom right.
std::vector<uint8_t> quadrant_texels(uint32_t side, const std::array<Rgba, 4>& quadrants) {
  std::vector<uint8_t> texels;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      // The top half of the rows picks 0 or 2 and the right half of the columns adds 1, so with
      // side 16 texel (10, 3) takes quadrants[1], top right; texels are written row by row, 4
      // bytes each, side × side × 4 in all.
      const Rgba& c = quadrants[(y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1)];
      texels.insert(texels.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)});
    }
  return texels;
}

// A premultiplied colour over opaque white.
Rgba over_white(Rgba top) {
  // Over opaque white, a premultiplied channel c becomes c + 255·(1 − a/255): {128, 128, 0, 128}
  // gives 128 + 127 = 255 for red and green and 0 + 127 = 127 for blue, alpha 255.
  auto mix = [&](int c) { return int(std::lround(c + 255.0 * (1 - top.a / 255.0))); };
  return {mix(top.r), mix(top.g), mix(top.b), 255};
}

DrawItem image_item(std::string id, float x, float y, float width, float height, float rotation) {
  return DrawItem{item::Image{std::move(id), x, y, width, height, rotation}};
}

TEST(ImagesTest, ATurnedImageLandsWhereItsPlacementSays) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{64, 64};
  // The renderer is shared by every test here, so this mode is undone at the end of the test.
  renderer.set_low_memory(true);
  renderer.set_canvas_size(canvas);
  const std::array<Rgba, 4> quadrants{Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 255},
                                      Rgba{0, 0, 255, 255}, Rgba{128, 128, 0, 128}};
  ASSERT_TRUE(renderer.upload_image("quads", 16, 16, quadrant_texels(16, quadrants)));

  const float x = 12, y = 20, width = 36, height = 20, rotation = 0.6f;
  const std::vector<DrawItem> items{image_item("quads", x, y, width, height, rotation)};
  renderer.bake_layer("picture", items);
  std::vector<CompositeLayer> layers{layer("picture")};
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  const Picture picture = surface_picture(renderer);

  // A point of the image at (u, v) in 0..1, turned about the image centre.
  auto canvas_point = [&](float u, float v) {
    // dx and dy are offsets from the image centre in canvas px, turned by `rotation` radians and
    // floored to a pixel; u = v = 0.5 gives the centre, (30, 30).
    const float dx = (u - 0.5f) * width, dy = (v - 0.5f) * height;
    const float c = std::cos(rotation), s = std::sin(rotation);
    return std::pair{int(std::floor(x + width / 2 + c * dx - s * dy)),
                     int(std::floor(y + height / 2 + s * dx + c * dy))};
  };
  // Listed in the same order as `quadrants`, so the point for q must show
  // over_white(quadrants[q]); the half-covered fourth quadrant checks premultiplied blending.
  const std::pair<float, float> centres[4] = {
      {0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
  for (int q = 0; q < 4; ++q) {
    const auto [px, py] = canvas_point(centres[q].first, centres[q].second);
    SCOPED_TRACE("quadrant " + std::to_string(q) + " at " + std::to_string(px) + "," +
                 std::to_string(py));
    EXPECT_NEAR_RGBA(picture.at(px, py), over_white(quadrants[size_t(q)]));
  }
  // Just past each corner of the turned rectangle (inside its upright bounding box) nothing is
  // drawn.
  for (auto [u, v] : {std::pair{-0.1f, -0.15f}, {1.1f, -0.15f}, {-0.1f, 1.15f}, {1.1f, 1.15f}}) {
    const auto [px, py] = canvas_point(u, v);
    SCOPED_TRACE(std::to_string(px) + "," + std::to_string(py));
    EXPECT_NEAR_RGBA(picture.at(px, py), kWhite);
  }
  renderer.set_low_memory(false);
}

TEST(ImagesTest, AnImageIsClippedAtTheCanvasEdgeWhileTheDeskShows) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{40, 40};
  renderer.set_low_memory(true);
  renderer.set_canvas_size(canvas);
  const Rgba red{255, 0, 0, 255};
  ASSERT_TRUE(renderer.upload_image("red", 4, 4, quadrant_texels(4, {red, red, red, red})));
  renderer.bake_layer("ink", {});
  std::vector<CompositeLayer> layers{layer("ink")};
  // The image covers canvas px −20..20, so only the top-left quarter of the canvas, 0..20, should
  // show red; it is added to the frame's layer items rather than baked.
  layers[0].items.push_back(image_item("red", -20, -20, 40, 40, 0));

  // The canvas at half size in the middle of an 80 × 80 view: canvas px 0..20 are screen px
  // 30..40.
  CompositeFrame frame = plain_frame(canvas, layers);
  frame.view_width = frame.view_height = 80;
  frame.camera = Camera{20, 20, 0.5f, 0};
  ASSERT_TRUE(renderer.draw_frame(frame).presented);
  const Picture picture = surface_picture(renderer);
  // (35, 35) is inside the image on the canvas; (45, 45) is on the canvas past the image, so it
  // shows the white background.
  EXPECT_NEAR_RGBA(picture.at(35, 35), red);
  EXPECT_NEAR_RGBA(picture.at(45, 45), kWhite);
  for (auto [px, py] : {std::pair{25, 25}, {28, 35}, {35, 28}}) {
    SCOPED_TRACE(std::to_string(px) + "," + std::to_string(py));
    // These points lie left of, above, or both, the canvas edge at screen px 30, inside the
    // image's reach; they must show the desk colour, not red.
    EXPECT_NEAR_RGBA(picture.at(px, py), (Rgba{0x36, 0x35, 0x3A, 255}));
  }
  renderer.set_low_memory(false);
}

TEST(ImagesTest, ARectangleOfAnImageIsReplacedAndPrunedImagesAreSkipped) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{8, 8};
  renderer.set_low_memory(true);
  renderer.set_canvas_size(canvas);
  const Rgba blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  ASSERT_TRUE(renderer.upload_image("patch", 8, 8, quadrant_texels(8, {blue, blue, blue, blue})));
  const std::vector<uint8_t> red_rect = quadrant_texels(4, {red, red, red, red});
  // Each rejected update leaves the texture as it was: an unknown id, a rectangle reaching x 6 + 4
  // = 10 past width 8, and 4 × 2 texels given 64 bytes where 32 are needed.
  EXPECT_FALSE(renderer.update_image_rect("nobody", 0, 0, 4, 4, red_rect));
  EXPECT_FALSE(renderer.update_image_rect("patch", 6, 0, 4, 4, red_rect)) << "past the right";
  EXPECT_FALSE(renderer.update_image_rect("patch", 0, 0, 4, 2, red_rect)) << "wrong byte count";
  // Replaces the bottom-right 4 × 4 quadrant with red.
  EXPECT_TRUE(renderer.update_image_rect("patch", 4, 4, 4, 4, red_rect));
  EXPECT_FALSE(
      renderer.upload_image("huge", renderer.max_texture_size() + 1, 1,
                            std::vector<uint8_t>(size_t(renderer.max_texture_size() + 1) * 4)));
  // 2 × 2 texels need 16 bytes; 8 are given. Neither failed upload may leave an image behind.
  EXPECT_FALSE(renderer.upload_image("short", 2, 2, std::vector<uint8_t>(8)));
  EXPECT_FALSE(renderer.has_image("huge") || renderer.has_image("short"));

  // The image is drawn first, so the green rectangle lands on top of it at 0..2.
  const std::vector<DrawItem> items{image_item("patch", 0, 0, 8, 8, 0),
                                    plain_rect(0, 0, 2, 2, Color{0, 1, 0, 1})};
  renderer.bake_layer("patched", items);
  Picture texels{finish(*renderer.read_layer("patched")), 8, 8};
  EXPECT_NEAR_RGBA(texels.at(2, 6), blue);
  EXPECT_NEAR_RGBA(texels.at(6, 6), red);
  EXPECT_NEAR_RGBA(texels.at(1, 1), (Rgba{0, 255, 0, 255}));

  // An empty keep list drops every image, so the rebake below must skip the image item, log it,
  // and leave its texels transparent while still drawing the green rectangle.
  const std::vector<std::string> kept;
  renderer.prune_images(kept);
  EXPECT_FALSE(renderer.has_image("patch"));
  testing::internal::CaptureStderr();
  renderer.bake_layer("patched", items);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("image item skipped: no texture for patch"), std::string::npos) << log;
  texels = {finish(*renderer.read_layer("patched")), 8, 8};
  EXPECT_NEAR_RGBA(texels.at(6, 6), (Rgba{0, 0, 0, 0}));
  EXPECT_NEAR_RGBA(texels.at(1, 1), (Rgba{0, 255, 0, 255}));
  renderer.set_low_memory(false);
}

TEST(GpuErrorsTest, AnErrorOnTheContextIsCountedOnceAtTheNextFrame) {
  GlRenderer& renderer = shared_renderer();
  const CanvasSize canvas{8, 8};
  renderer.set_canvas_size(canvas);
  renderer.bake_layer("quiet", {});
  std::vector<CompositeLayer> layers{layer("quiet")};
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  // Drains any count left from earlier tests, so the check after the next frame sees only the
  // error raised here.
  renderer.take_gpu_errors();

  renderer.wait_idle();      // makes the renderer's context current
  // The error has to sit on the renderer's context for its frame check to find it.
  glEnable(GLenum(0x1234));  // not a capability: GL_INVALID_ENUM
  testing::internal::CaptureStderr();
  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(renderer.take_gpu_errors(), 1u);
  EXPECT_NE(log.find("GL error 0x0500 after frame"), std::string::npos) << log;

  ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  // A further clean frame counts nothing, so the error was not carried over.
  EXPECT_EQ(renderer.take_gpu_errors(), 0u);
}

// The headless context dressed as one whose error reads stall, like the browser's.
class StallingErrorReads final : public GlContext {
 public:
  explicit StallingErrorReads(std::unique_ptr<GlContext> inner) : inner_(std::move(inner)) {}
  std::string backend_name() const override { return inner_->backend_name(); }
  std::string renderer_name() const override { return inner_->renderer_name(); }
  bool has_window_surface() const override { return inner_->has_window_surface(); }
  void window_surface_size(uint32_t& width, uint32_t& height) const override {
    inner_->window_surface_size(width, height);
  }
  void resize_window_surface(uint32_t width, uint32_t height) override {
    inner_->resize_window_surface(width, height);
  }
  void make_current() override { inner_->make_current(); }
  // The only member that does not forward; the test below expects the renderer then to read errors
  // just once every kChecksPerStallingErrorRead frames.
  bool error_reads_wait_for_gpu() const override { return true; }

 private:
  std::unique_ptr<GlContext> inner_;
};

TEST(GpuErrorsTest, WhereErrorReadsStallTheFramesReadThemOnlyNowAndThenAndLoseNone) {
  auto context = create_egl_context();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<GlContext>>(context));
  // A renderer of its own, since the shared one was built on the plain context; `built` owns it
  // until the test ends.
  auto built = GlRenderer::create(std::make_unique<StallingErrorReads>(
      std::move(std::get<std::unique_ptr<GlContext>>(context))));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<GlRenderer>>(built));
  GlRenderer& renderer = *std::get<std::unique_ptr<GlRenderer>>(built);
  const CanvasSize canvas{8, 8};
  renderer.set_canvas_size(canvas);
  renderer.bake_layer("quiet", {});
  std::vector<CompositeLayer> layers{layer("quiet")};
  const auto set_an_error = [&] {
    renderer.wait_idle();      // makes the renderer's context current
    glEnable(GLenum(0x1234));  // not a capability: GL_INVALID_ENUM
  };
  // Frames until the error is counted, at most two reading periods.
  const auto frames_until_counted = [&] {
    // Returns the 1-based frame at which the error was counted, or 0 if two whole periods pass
    // without it.
    for (uint32_t frame = 1; frame <= 2 * GlRenderer::kChecksPerStallingErrorRead; ++frame) {
      EXPECT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
      if (renderer.take_gpu_errors() > 0) return frame;
    }
    return 0u;
  };

  // Captured across both errors so the log line can be looked for once at the end.
  testing::internal::CaptureStderr();
  set_an_error();
  const uint32_t first = frames_until_counted();
  EXPECT_GE(first, 1u);
  // The first error may fall anywhere in the reading period, so only its bounds are checked.
  EXPECT_LE(first, GlRenderer::kChecksPerStallingErrorRead);
  // Right after a read, the next error waits a whole period, and is then counted once.
  set_an_error();
  EXPECT_EQ(frames_until_counted(), GlRenderer::kChecksPerStallingErrorRead);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("GL error 0x0500 after frame"), std::string::npos) << log;
  // A full period of clean frames must count nothing more, so no error was counted twice.
  for (uint32_t frame = 0; frame < GlRenderer::kChecksPerStallingErrorRead; ++frame)
    ASSERT_TRUE(renderer.draw_frame(plain_frame(canvas, layers)).presented);
  EXPECT_EQ(renderer.take_gpu_errors(), 0u);
}

}  // namespace
}  // namespace scrivel
