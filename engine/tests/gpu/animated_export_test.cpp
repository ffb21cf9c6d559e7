// Animated GIF exports on a real renderer, read back with giflib: every frame shows the drawing at
// its own moment, in the exact colours of a drawing with few colours, and a transparent export
// leaves the background transparent.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../native/gif_decode_fixture.h"
#include "data/memfs.h"
#include "engine/engine.h"
#include "gpu_fixture.h"

namespace scrivel {
namespace {

using gpu_testing::Rgba;
using testing_support::decode_gif;
using testing_support::DecodedGif;

constexpr uint32_t kSide = 100;

class AnimatedExportPixels : public ::testing::Test {
 protected:
  AnimatedExportPixels() : engine(kSide, kSide) {
    engine.set_view_size(float(kSide), float(kSide));
    engine.set_renderer(std::move(gpu_testing::spare_renderer()));
  }
  ~AnimatedExportPixels() override { gpu_testing::spare_renderer() = engine.take_renderer(); }

  void send(const std::string& text) { ASSERT_FALSE(engine.handle_command_json(text)); }

  void stroke(float x0, float y0, float x1, float y1, const char* color, float width,
              float amplitude) {
    send(R"({"type":"SetAnimationParams","amplitude":)" + std::to_string(amplitude) +
         R"(,"speed":1,"frequency":0,"wavelength":1,"style":"sine"})");
    send(R"({"type":"BeginStroke","x":)" + std::to_string(x0) + R"(,"y":)" + std::to_string(y0) +
         R"(,"pressure":0.5,"color":")" + color + R"(","width":)" + std::to_string(width) +
         R"(,"opacity":1,"brush_id":"pen","is_eraser":false})");
    for (int i = 1; i <= 10; ++i) {
      const float f = float(i) / 10;
      engine.touch_move(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, 0.5f, 0, 0);
    }
    engine.touch_end();
  }

  // Ticks until the export has ended; the event types in order.
  std::vector<std::string> run(const std::string& command) {
    send(command);
    std::vector<std::string> types;
    for (int i = 0; i < 20000 && engine.gpu_work_pending(); ++i) {
      engine.render_frame(0);
      rapidjson::Document events;
      events.Parse(engine.drain_events().c_str());
      for (const auto& event : events.GetArray()) {
        types.emplace_back(event["type"].GetString());
        if (types.back() == "GifExportFailed") ADD_FAILURE() << event["message"].GetString();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return types;
  }

  Engine engine;
};

// The colour a GIF frame shows at (x, y); alpha 0 where the frame is transparent.
Rgba gif_pixel(const DecodedGif& gif, size_t frame, int x, int y) {
  const uint8_t index = gif.frames[frame].indices[size_t(y) * size_t(gif.width) + size_t(x)];
  if (index == gif.frames[frame].transparent_index) return {0, 0, 0, 0};
  const uint8_t* rgb = &gif.palette[size_t(index) * 3];
  return {rgb[0], rgb[1], rgb[2], 255};
}

TEST_F(AnimatedExportPixels, GifFramesShowEachMomentInTheDrawingsOwnColours) {
  // A still red bar and a blue bar moving down by 20·sin(t) (14 px at t = 0.8).
  stroke(0, 30, 100, 30, "#FF0000", 12, 0);
  stroke(0, 70, 100, 70, "#0000FF", 6, 20);
  struct Case {
    bool transparent;
    Rgba background;
    int disposal, transparent_index;
  };
  for (const Case& c : {Case{false, {255, 255, 255, 255}, 1, -1}, Case{true, {0, 0, 0, 0}, 2, 0}}) {
    const std::string transparent = c.transparent ? "true" : "false";
    const std::vector<std::string> types =
        run(R"({"type":"BeginGifExport","path":"gpu/a.gif","duration_secs":1,"fps":5,)"
            R"("transparent_background":)" +
            transparent + "}");
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), "GifExported");
    const std::optional<memfs::Bytes> bytes = memfs::take("gpu/a.gif");
    ASSERT_TRUE(bytes.has_value());
    const DecodedGif gif = decode_gif(*bytes);
    ASSERT_EQ(gif.error, "");
    EXPECT_EQ(gif.width, int(kSide));
    EXPECT_TRUE(gif.loops_forever);
    ASSERT_EQ(gif.frames.size(), 5u);
    for (size_t k = 0; k < gif.frames.size(); ++k) {
      EXPECT_EQ(gif.frames[k].delay, 20);
      EXPECT_EQ(gif.frames[k].disposal, c.disposal);
      EXPECT_EQ(gif.frames[k].transparent_index, c.transparent_index);
      EXPECT_NEAR_RGBA(gif_pixel(gif, k, 50, 30), (Rgba{255, 0, 0, 255}));
      EXPECT_NEAR_RGBA(gif_pixel(gif, k, 50, 4), c.background);
    }
    // The moving bar is on its rest line in frame 0 and 14 px below it in frame 4.
    EXPECT_NEAR_RGBA(gif_pixel(gif, 0, 50, 70), (Rgba{0, 0, 255, 255}));
    EXPECT_NEAR_RGBA(gif_pixel(gif, 4, 50, 70), c.background);
    EXPECT_NEAR_RGBA(gif_pixel(gif, 4, 50, 84), (Rgba{0, 0, 255, 255}));
  }
}

}  // namespace
}  // namespace scrivel
