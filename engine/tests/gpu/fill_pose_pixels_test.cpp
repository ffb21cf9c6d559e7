// The flood fill and the pose cycle on the GPU: a fill stays inside the outline drawn around it
// and fades in, a fill of an empty layer covers the canvas whatever the background, and the pose
// cycle shows what a direct render at the pose's time shows.
#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "data/random.h"
#include "engine/engine.h"
#include "gpu_fixture.h"
#include "strokes/pose_time.h"

namespace scrivel {
namespace {

using gpu_testing::Picture;
using gpu_testing::Rgba;

constexpr float kTwoPi = 6.28318531f;

// Counts the pixels that differ from what `expected` gives (nothing: not checked) by more than 1
// in a channel, and names the first.
template <class Expected>
int mismatches(const Picture& picture, Expected expected, std::string& first) {
  int count = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const std::optional<Rgba> want = expected(x, y);
      if (!want) continue;
      const Rgba got = picture.at(x, y);
      if (std::abs(got.r - want->r) <= 1 && std::abs(got.g - want->g) <= 1 &&
          std::abs(got.b - want->b) <= 1 && std::abs(got.a - want->a) <= 1)
        continue;
      if (count++ == 0)
        first = "(" + std::to_string(x) + "," + std::to_string(y) + "): got " +
                std::to_string(got.r) + "," + std::to_string(got.g) + "," + std::to_string(got.b) +
                "," + std::to_string(got.a) + " expected " + std::to_string(want->r) + "," +
                std::to_string(want->g) + "," + std::to_string(want->b) + "," +
                std::to_string(want->a);
    }
  return count;
}

class FillPosePixels : public ::testing::Test {
 protected:
  explicit FillPosePixels(uint32_t side = 80) : engine(side, side) {
    engine.set_view_size(float(side), float(side));
    std::unique_ptr<Renderer>& renderer = gpu_testing::spare_renderer();
    static_cast<GlRenderer&>(*renderer).attach_surface();
    engine.set_renderer(std::move(renderer));
  }
  ~FillPosePixels() override { gpu_testing::spare_renderer() = engine.take_renderer(); }

  void send(const std::string& text) { ASSERT_FALSE(engine.handle_command_json(text)); }

  // Ticks at `t` until the queued read-backs (the fill's) are done.
  void finish_jobs(float t) {
    for (int i = 0; i < 20000 && engine.gpu_work_pending(); ++i) {
      engine.render_frame(t);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_FALSE(engine.gpu_work_pending());
  }

  Picture picture_at(float t) {
    engine.render_frame(t);
    auto readback = engine.read_canvas();
    return {gpu_testing::finish(*readback), readback->width(), readback->height()};
  }

  Engine engine;
};

TEST_F(FillPosePixels, AFillStaysInsideTheOutlineAroundItAndFadesIn) {
  send(R"({"type":"SetBackgroundColor","color":"#FFFFFF"})");
  send(R"({"type":"SetAnimationParams","amplitude":0,"speed":1,"frequency":0,"wavelength":1})");
  // A closed circle of radius 20 about (40, 40), 4 px wide.
  send(R"({"type":"BeginStroke","x":60,"y":40,"pressure":0.5,"color":"#000000","width":4,)"
       R"("opacity":1,"brush_id":"pen","is_eraser":false})");
  for (int i = 1; i <= 72; ++i) {
    const float a = kTwoPi * float(i) / 72;
    engine.touch_move(40 + 20 * std::cos(a), 40 + 20 * std::sin(a), 0.5f, 0, 0);
  }
  engine.touch_end();
  engine.render_frame(1);
  send(R"({"type":"ColorDrop","x":40,"y":40,"color":"#FF0000"})");
  finish_jobs(1);

  // Well inside the outline: the fill; well outside: the background. Drawn at 0.875 of its
  // opacity an eighth of a second in, whole once settled.
  const struct {
    float t;
    Rgba inside;
  } moments[] = {{1.125f, Rgba{255, 32, 32, 255}}, {1.3f, Rgba{255, 0, 0, 255}}};
  for (const auto& moment : moments) {
    std::string first;
    EXPECT_EQ(mismatches(
                  picture_at(moment.t),
                  [&](int x, int y) -> std::optional<Rgba> {
                    const float d = std::hypot(float(x) + 0.5f - 40, float(y) + 0.5f - 40);
                    if (d < 15) return moment.inside;
                    if (d > 26) return Rgba{255, 255, 255, 255};
                    return std::nullopt;
                  },
                  first),
              0)
        << "at " << moment.t << ", first " << first;
  }
}

TEST_F(FillPosePixels, AFillOfAnEmptyLayerCoversTheCanvasWhateverTheBackground) {
  send(R"({"type":"SetBackgroundColor","color":"#0000FF"})");
  send(R"({"type":"SetAnimationsPaused","paused":true})");
  engine.render_frame(0);
  send(R"({"type":"ColorDrop","x":5,"y":70,"color":"#00FF00"})");
  finish_jobs(0);
  std::string first;
  EXPECT_EQ(mismatches(
                picture_at(0.1f),
                [](int, int) -> std::optional<Rgba> {
                  return Rgba{0, 255, 0, 255};
                },
                first),
            0)
      << first;
}

class PosePixels : public FillPosePixels {
 protected:
  PosePixels() : FillPosePixels(kSide) {}
  static constexpr uint32_t kSide = 400;
  static constexpr uint32_t kPoses = 8;  // the low-memory class holds 8
};

// A project of 200 short strokes moving by a sine of period 1 s, each in its own 12 px cell,
// placed where the stroke seed gives pose offset 0: in frame pose q every stroke shows pose q.
std::string aligned_strokes_project(uint32_t side, uint32_t poses) {
  std::string strokes;
  int count = 0;
  for (uint32_t cy = 4; cy + 12 < side && count < 200; cy += 12)
    for (uint32_t cx = 4; cx + 12 < side && count < 200; cx += 12) {
      bool placed = false;
      for (uint32_t j = 0; j < 4 && !placed; ++j)
        for (uint32_t i = 0; i < 4 && !placed; ++i) {
          const uint32_t x = cx + i, y = cy + j;
          if (cycle::stroke_pose(stroke_seed(float(x), float(y)), 0, poses) != 0) continue;
          placed = true;
          strokes += std::string(count++ ? "," : "") + R"({"points":[{"x":)" + std::to_string(x) +
                     R"(,"y":)" + std::to_string(y) + R"(,"pressure":1},{"x":)" +
                     std::to_string(x + 3) + R"(,"y":)" + std::to_string(y) +
                     R"(,"pressure":1}],"color":"#1A2B8C","strokeWidth":2,"opacity":1,)"
                     R"("brushId":"pen","animation":{"amplitude":1.5,"speed":6.2831855,)"
                     R"("frequency":0,"wavelength":1,"style":"sine"}})";
        }
    }
  EXPECT_EQ(count, 200);
  const std::string project =
      R"({"version":2,"layers":[{"id":"layer-0","name":"L","visible":true,"opacity":1,)"
      R"("strokes":[)" +
      strokes + R"(],"images":[]}],"canvas":{"width":)" + std::to_string(side) + R"(,"height":)" +
      std::to_string(side) + R"(},"backgroundColor":"#FFFFFF","activeLayerId":"layer-0"})";
  rapidjson::StringBuffer quoted;
  rapidjson::Writer<rapidjson::StringBuffer> writer(quoted);
  writer.String(project.c_str(), rapidjson::SizeType(project.size()));
  return R"({"type":"LoadProject","project_json":)" + std::string(quoted.GetString()) + "}";
}

TEST_F(PosePixels, AFrameOfThePoseCycleMatchesADirectRenderAtItsPoseTime) {
  send(R"({"type":"SetMemoryClass","low_memory":true})");
  send(aligned_strokes_project(kSide, kPoses));
  send(R"({"type":"SetWiggleMode","poses":12,"cadence":8,"force":true})");
  for (float t = 0; t < 1; t += 1.0f / 60) engine.render_frame(t);

  // Frame pose 3 (clock 2.475 at 8 poses a second, where a live frame would show the strokes a
  // tenth of their period further on); its pose time for a 1 s sine in a 1 s cycle is 3/8 s.
  const Picture posed = picture_at(2 + 3.0f / 8 + 0.1f);
  ASSERT_EQ(engine.shown_pose("layer-0"), 3u);
  const AnimationParams motion{1.5f, kTwoPi, 0, 1, AnimationStyle::Sine};
  uint32_t aligned_seed = 0;
  while (cycle::stroke_pose(aligned_seed, 0, kPoses) != 0) ++aligned_seed;
  const float pose_time = cycle::pose_time(motion, BrushRender{}, aligned_seed, 3, kPoses, 8);
  EXPECT_NEAR(pose_time, 0.375f, 1e-5);

  send(R"({"type":"SetWiggleMode","poses":0})");
  const Picture direct = picture_at(pose_time);
  std::string first;
  EXPECT_EQ(mismatches(
                posed, [&](int x, int y) -> std::optional<Rgba> { return direct.at(x, y); }, first),
            0)
      << first;
  const Picture elsewhere = picture_at(0);
  int differs_from_elsewhere = 0;
  for (int y = 0; y < int(kSide); ++y)
    for (int x = 0; x < int(kSide); ++x) {
      const Rgba a = direct.at(x, y), b = elsewhere.at(x, y);
      differs_from_elsewhere += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 8;
    }
  // The motion shows: the strokes stand elsewhere at another time.
  EXPECT_GT(differs_from_elsewhere, 200);
}

}  // namespace
}  // namespace scrivel
