// Particle strokes on the GPU: the comet head is drawn where the clock puts it, the same time
// gives the same pixels, another time another picture, and a paused document stands still.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "gpu_fixture.h"

namespace scrivel {
namespace {

using gpu_testing::Picture;
using gpu_testing::Rgba;

constexpr uint32_t kSide = 100;
// The head's highlight: red moved 85 % toward white, opaque.
const Rgba kHighlight{255, 217, 217, 255};

class ParticlePixels : public ::testing::Test {
 protected:
  ParticlePixels() : engine(kSide, kSide) {
    engine.set_view_size(float(kSide), float(kSide));
    std::unique_ptr<Renderer>& renderer = gpu_testing::spare_renderer();
    static_cast<GlRenderer&>(*renderer).attach_surface();
    engine.set_renderer(std::move(renderer));
    // Still paths; a comet of one trail particle and its head, without glow.
    send(R"({"type":"SetAnimationParams","amplitude":0,"speed":1,"frequency":0,"wavelength":1})");
    send(R"({"type":"SetBrushRender","config":{"particles":{"mode":"twinkle","density":1,)"
         R"("spread":0,"size":1,"lifetime":1,"count":2,"trail":0.4,"speed":1}}})");
    send(R"({"type":"BeginStroke","x":10,"y":50,"pressure":0.5,"color":"#FF0000","width":4,)"
         R"("opacity":1,"brush_id":"stardust","is_eraser":false})");
    engine.touch_move(50, 50, 0.5f, 0, 0);
    engine.touch_move(90, 50, 0.5f, 0, 0);
    engine.touch_end();
  }
  ~ParticlePixels() override { gpu_testing::spare_renderer() = engine.take_renderer(); }

  void send(const std::string& text) { ASSERT_FALSE(engine.handle_command_json(text)); }

  Picture picture_at(float t) {
    engine.render_frame(t);
    auto readback = engine.read_canvas();
    return {gpu_testing::finish(*readback), readback->width(), readback->height()};
  }

  static size_t differing_pixels(const Picture& a, const Picture& b) {
    size_t count = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const Rgba p = a.at(x, y), q = b.at(x, y);
        if (std::abs(p.r - q.r) > 1 || std::abs(p.g - q.g) > 1 || std::abs(p.b - q.b) > 1) ++count;
      }
    return count;
  }

  Engine engine;
};

TEST_F(ParticlePixels, TheHeadRunsAlongThePathWithTheClock) {
  // Once per 2 s period: at the start at t = 0, half-way at t = 1.
  EXPECT_NEAR_RGBA(picture_at(0).at(10, 50), kHighlight);
  EXPECT_NEAR_RGBA(picture_at(1).at(50, 50), kHighlight);
  EXPECT_NEAR_RGBA(picture_at(1.5f).at(70, 50), kHighlight);
}

TEST_F(ParticlePixels, SameTimeSamePixelsOtherTimeOtherPicture) {
  const Picture first = picture_at(0.6f);
  picture_at(1.3f);
  const Picture again = picture_at(0.6f);
  ASSERT_EQ(first.bytes.size(), again.bytes.size());
  EXPECT_EQ(differing_pixels(first, again), 0u);
  EXPECT_GT(differing_pixels(first, picture_at(1.3f)), 100u);
}

TEST_F(ParticlePixels, APausedDocumentStandsStill) {
  const Picture before = picture_at(0.6f);
  send(R"({"type":"SetAnimationsPaused","paused":true})");
  EXPECT_EQ(differing_pixels(before, picture_at(1.3f)), 0u);
  EXPECT_EQ(differing_pixels(before, picture_at(5)), 0u);
}

}  // namespace
}  // namespace scrivel
