// Moving strokes on the GPU: a moving stroke is drawn where its motion puts it at the frame's
// clock, still strokes stay put, a paused document stands still, strokes keep their stacking
// order across baked slots, and a moving stroke that looks the same is not uploaded again.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "gpu_fixture.h"
#include "renderer/egl/egl_context.h"

namespace scrivel {
namespace {

using gpu_testing::Picture;
using gpu_testing::Rgba;

constexpr uint32_t kSide = 100;
constexpr float kPi = 3.14159265f;
const Rgba kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

class MotionPixels : public ::testing::Test {
 protected:
  MotionPixels() : engine(kSide, kSide) {
    engine.set_view_size(float(kSide), float(kSide));
    std::unique_ptr<Renderer>& renderer = gpu_testing::spare_renderer();
    gl = &static_cast<GlRenderer&>(*renderer);
    gl->attach_surface();
    engine.set_renderer(std::move(renderer));
  }
  ~MotionPixels() override { gpu_testing::spare_renderer() = engine.take_renderer(); }

  void send(const std::string& text) { ASSERT_FALSE(engine.handle_command_json(text)); }

  // Sine with frequency 0: the whole stroke moves along its normal by amplitude × sin(speed·t).
  void set_motion(float amplitude) {
    send(R"({"type":"SetAnimationParams","amplitude":)" + std::to_string(amplitude) +
         R"(,"speed":1,"frequency":0,"wavelength":1,"style":"sine"})");
  }

  void stroke(float x0, float y0, float x1, float y1, const char* color, float width) {
    send(R"({"type":"BeginStroke","x":)" + std::to_string(x0) + R"(,"y":)" + std::to_string(y0) +
         R"(,"pressure":0.5,"color":")" + color + R"(","width":)" + std::to_string(width) +
         R"(,"opacity":1,"brush_id":"pen","is_eraser":false})");
    for (int i = 1; i <= 10; ++i) {
      const float f = float(i) / 10;
      engine.touch_move(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, 0.5f, 0, 0);
    }
    engine.touch_end();
  }

  Picture picture_at(float t) {
    engine.render_frame(t);
    auto readback = engine.read_canvas();
    return {gpu_testing::finish(*readback), readback->width(), readback->height()};
  }

  Engine engine;
  GlRenderer* gl = nullptr;
};

TEST_F(MotionPixels, AMovingStrokeIsDrawnWhereItsMotionIsAndAStillOneStays) {
  set_motion(0);
  stroke(10, 15, 90, 15, "#0000FF", 8);  // still
  set_motion(20);
  stroke(10, 50, 90, 50, "#FF0000", 8);  // moves by 20·sin(t) towards +y (its left normal)

  const Picture at_rest = picture_at(0);
  EXPECT_NEAR_RGBA(at_rest.at(50, 50), kRed);
  EXPECT_NEAR_RGBA(at_rest.at(50, 70), kWhite);
  EXPECT_NEAR_RGBA(at_rest.at(50, 15), kBlue);

  const Picture moved = picture_at(kPi / 2);
  EXPECT_NEAR_RGBA(moved.at(50, 50), kWhite);
  EXPECT_NEAR_RGBA(moved.at(50, 70), kRed);
  EXPECT_NEAR_RGBA(moved.at(50, 15), kBlue);
  for (int x = 0; x < int(kSide); x += 7)
    for (int y = 0; y < 30; ++y) EXPECT_NEAR_RGBA(moved.at(x, y), at_rest.at(x, y));
}

TEST_F(MotionPixels, APausedDocumentStandsStill) {
  set_motion(20);
  stroke(10, 50, 90, 50, "#FF0000", 8);
  const Picture before = picture_at(kPi / 2);
  send(R"({"type":"SetAnimationsPaused","paused":true})");
  const Picture paused = picture_at(kPi);
  ASSERT_EQ(paused.bytes.size(), before.bytes.size());
  for (int y = 0; y < paused.height; ++y)
    for (int x = 0; x < paused.width; ++x) EXPECT_NEAR_RGBA(paused.at(x, y), before.at(x, y));
  EXPECT_NEAR_RGBA(paused.at(50, 70), kRed);
  // Unpaused, the clock jumps to the frame's time: the stroke is back on its rest line.
  send(R"({"type":"SetAnimationsPaused","paused":false})");
  EXPECT_NEAR_RGBA(picture_at(kPi).at(50, 50), kRed);
}

TEST_F(MotionPixels, AStillStrokeAboveAMovingOneStaysOnTop) {
  set_motion(0);
  stroke(20, 10, 20, 90, "#0000FF", 6);  // below
  set_motion(20);
  stroke(10, 50, 90, 50, "#FF0000", 8);  // moving, over the first blue line
  set_motion(0);
  stroke(60, 10, 60, 90, "#0000FF", 6);  // above
  for (float t : {0.0f, kPi / 2}) {
    const Picture picture = picture_at(t);
    const int y = t == 0 ? 50 : 70;
    SCOPED_TRACE(t);
    EXPECT_NEAR_RGBA(picture.at(20, y), kRed);   // the moving stroke covers the lower line
    EXPECT_NEAR_RGBA(picture.at(60, y), kBlue);  // and lies under the upper one
    EXPECT_NEAR_RGBA(picture.at(40, y), kRed);
  }
}

TEST_F(MotionPixels, FrameByFrameModeFadesMovingStrokesOfTheOtherFrames) {
  set_motion(20);
  stroke(10, 30, 90, 30, "#FF0000", 8);  // frame 1
  send(R"({"type":"AddLayer"})");
  stroke(10, 70, 90, 70, "#0000FF", 8);  // frame 2, the active one
  // Both frames are on screen at full strength before the mode is switched on.
  const Picture layered = picture_at(0);
  EXPECT_NEAR_RGBA(layered.at(50, 30), kRed);
  EXPECT_NEAR_RGBA(layered.at(50, 70), kBlue);

  send(R"({"type":"SetAnimationMode","enabled":true,"onion_prev":1,"onion_next":1,)"
       R"("onion_opacity":0.4,"color_tint":false})");
  const Picture frames = picture_at(0);
  EXPECT_NEAR_RGBA(frames.at(50, 30), (Rgba{255, 153, 153, 255}));  // the onion skin
  EXPECT_NEAR_RGBA(frames.at(50, 70), kBlue);

  send(R"({"type":"SetAnimationMode","enabled":false})");
  EXPECT_NEAR_RGBA(picture_at(0).at(50, 30), kRed);
}
TEST_F(MotionPixels, AStillDrawingUploadsNoGeometryAfterItsFirstFrame) {
  // Stepped motion at a quarter step a second: the strokes look the same until t = 4.
  send(R"({"type":"SetAnimationParams","amplitude":3,"speed":0.25,"frequency":1,)"
       R"("wavelength":40,"style":"step"})");
  stroke(10, 20, 90, 30, "#FF0000", 8);
  stroke(10, 60, 90, 70, "#0000FF", 8);
  send(R"({"type":"SetPerfFlags","stats":true})");

  std::vector<uint32_t> uploaded;
  for (int frame = 0; frame <= 120; ++frame) {
    engine.render_frame(float(frame) / 60.0f);
    uploaded.push_back(gl->counters().bytes_uploaded);
  }
  EXPECT_GT(uploaded.front(), 0u);
  for (size_t frame = 1; frame < uploaded.size(); ++frame)
    EXPECT_EQ(uploaded[frame], 0u) << "frame " << frame;
  rapidjson::Document events;
  events.Parse(engine.drain_events().c_str());
  const rapidjson::Value* stats = nullptr;
  for (const auto& event : events.GetArray())
    if (std::string(event["type"].GetString()) == "PerfStats") stats = &event;
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ((*stats)["animated_strokes"].GetUint(), 2u);
  EXPECT_EQ((*stats)["bytes_uploaded"].GetUint(), 0u);

  // The next step changes the strokes: their new items are uploaded, once (a busy machine may
  // spread the rebuilding over a few frames).
  uint64_t after_the_step = 0;
  for (int frame = 0; frame < 16; ++frame) {
    engine.render_frame(4.0f + float(frame) / 60.0f);
    after_the_step += gl->counters().bytes_uploaded;
  }
  EXPECT_GT(after_the_step, 0u);
  engine.render_frame(4.5f);
  EXPECT_EQ(gl->counters().bytes_uploaded, 0u);
}

}  // namespace
}  // namespace scrivel
