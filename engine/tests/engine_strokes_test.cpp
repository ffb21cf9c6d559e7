// The sample rules as the engine applies them to touches, through commands and touch entry points.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;

void begin(EngineHarness& h, float x, float y, float pressure = 0.5f) {
  h.send(R"({"type":"BeginStroke","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
         R"(,"pressure":)" + std::to_string(pressure) +
         R"(,"color":"#2040FF","width":10,"opacity":1,"brush_id":"pen","is_eraser":false})");
}

const StrokeData& last_stroke(const EngineHarness& h) {
  return h.engine.scene().layers.back().strokes.back();
}

TEST(EngineStrokeTest, ATapCommitsATwoPointDot) {
  EngineHarness h;
  begin(h, 100, 200, 0.8f);
  h.engine.touch_move(100.5f, 200, 0.8f, 0, 0);  // within 1.5 px: dropped
  h.engine.touch_end();
  const StrokeData& s = last_stroke(h);
  ASSERT_EQ(s.points.size(), 2u);
  EXPECT_EQ(s.points[1].x, 100.75f);
  EXPECT_EQ(s.points[1].y, 200.75f);
  EXPECT_EQ(s.points[1].pressure, s.points[0].pressure);
}

TEST(EngineStrokeTest, SamplesCloserThanOneAndAHalfPixelsAreDropped) {
  EngineHarness h;
  begin(h, 100, 100);
  h.engine.touch_move(101.4f, 100, 0.5f, 0, 0);
  EXPECT_EQ(h.engine.scene().active_stroke->points.size(), 1u);
  h.engine.touch_move(101.5f, 100, 0.5f, 0, 0);
  EXPECT_EQ(h.engine.scene().active_stroke->points.size(), 2u);
}

TEST(EngineStrokeTest, StabilisedStrokeEndsAtTheRawSample) {
  EngineHarness h;
  h.send(R"({"type":"SetBrushRender","config":{"stabilization":4}})");
  begin(h, 100, 100);
  h.engine.touch_move(130, 100, 0.5f, 0, 0);
  h.engine.touch_move(160, 100, 0.5f, 0, 0);
  const auto& live = h.engine.scene().active_stroke->points;
  ASSERT_EQ(live.size(), 3u);
  EXPECT_FLOAT_EQ(live[1].x, 110);  // a third of the way to the pointer
  EXPECT_FLOAT_EQ(live[2].x, 110 + 50.0f / 3);
  h.engine.touch_end();
  const StrokeData& s = last_stroke(h);
  ASSERT_EQ(s.points.size(), 4u);
  EXPECT_EQ(s.points.back().x, 160);

  // Without stabilisation the samples are taken as they come and the end adds nothing.
  h.send(R"({"type":"SetBrushRender","config":{"stabilization":0}})");
  begin(h, 100, 300);
  h.engine.touch_move(130, 300, 0.5f, 0, 0);
  h.engine.touch_move(130.5f, 300, 0.5f, 0, 0);
  h.engine.touch_end();
  ASSERT_EQ(last_stroke(h).points.size(), 2u);
  EXPECT_EQ(last_stroke(h).points.back().x, 130);
}

TEST(EngineStrokeTest, BrushPressureCurveFollowsSensitivity) {
  EngineHarness h;
  h.send(R"({"type":"SetBrushRender","config":{"pressureCurve":[[0,0],[0.5,0.4],[1,1]]}})");
  EXPECT_FLOAT_EQ(h.engine.apply_pressure_curve(0.25f), 0.2f);
  h.send(R"({"type":"SetPressureSensitivity","sensitivity":1})");
  EXPECT_FLOAT_EQ(h.engine.apply_pressure_curve(0.0625f), 0.2f);
  begin(h, 10, 10, 0.0625f);
  h.engine.touch_move(20, 10, NAN, NAN, NAN);
  h.engine.touch_end();
  const StrokeData& s = last_stroke(h);
  EXPECT_FLOAT_EQ(s.points[0].pressure, 0.2f);
  EXPECT_EQ(s.points[1].pressure, 0.5f);  // non-finite pressure takes the default
  EXPECT_EQ(s.points[1].tilt, 0.0f);
}

TEST(EngineStrokeTest, BlendStrokeCarriesFiveLanesPerPoint) {
  EngineHarness h;
  h.send(
      R"({"type":"SetBrushRender","config":{"widthMultiplier":9,"blend":{"pickup":0.15,"wet":0.45}}})");
  begin(h, 100, 100);
  for (int i = 1; i <= 6; ++i) h.engine.touch_move(100 + 5.0f * float(i), 100, 0.5f, 0, 0);
  h.engine.touch_end();
  const StrokeData& s = last_stroke(h);
  ASSERT_TRUE(s.renderOverrides && s.renderOverrides->blend);
  const BlendMix& blend = *s.renderOverrides->blend;
  EXPECT_EQ(blend.lanes, 5);
  ASSERT_EQ(blend.colors.size(), s.points.size() * 5);
  // Nothing to pick up on an empty canvas: every lane shows the stroke colour.
  for (const RgbBytes& c : blend.colors) EXPECT_EQ(c, (RgbBytes{0x20, 0x40, 0xFF}));
  // The current brush keeps no colours.
  EXPECT_TRUE(h.engine.brush_render().blend->colors.empty());
}

TEST(EngineStrokeTest, CancelForgetsTheRawSample) {
  EngineHarness h;
  h.send(R"({"type":"SetBrushRender","config":{"stabilization":4}})");
  begin(h, 100, 100);
  h.engine.touch_move(400, 100, 0.5f, 0, 0);
  h.send(R"({"type":"CancelStroke"})");
  begin(h, 10, 10);
  h.engine.touch_end();
  const StrokeData& s = last_stroke(h);
  ASSERT_EQ(s.points.size(), 2u);  // a tap, not a line to the cancelled stroke's pointer
  EXPECT_EQ(s.points[1].x, 10.75f);
}

// A tool change or a history step while the pen is down commits the stroke first: it is never
// left drawn but unsaved, nor silently dropped. Undo then takes back that very stroke.
TEST(EngineStrokeTest, ToolChangeAndHistoryStepsCommitTheStrokeInProgress) {
  const struct {
    const char* command;
    size_t strokes_after;
    bool can_redo;
  } cases[] = {
      {R"({"type":"SetToolMode","mode":"fill"})", 1, false},
      {R"({"type":"SetToolMode","mode":"lasso"})", 1, false},
      {R"({"type":"Undo"})", 0, true},
      {R"({"type":"Redo"})", 1, false},
  };
  for (const auto& c : cases) {
    EngineHarness h;
    begin(h, 100, 100);
    h.engine.touch_move(200, 100, 0.5f, 0, 0);
    h.send(c.command);
    h.engine.touch_move(300, 100, 0.5f, 0, 0);
    h.engine.touch_end();
    EXPECT_FALSE(h.engine.scene().active_stroke) << c.command;
    ASSERT_EQ(h.engine.scene().layers[0].strokes.size(), c.strokes_after) << c.command;
    EXPECT_EQ(h.engine.scene().history.can_redo(), c.can_redo) << c.command;
    if (c.can_redo) {
      h.send(R"({"type":"Redo"})");
      ASSERT_EQ(h.engine.scene().layers[0].strokes.size(), 1u) << c.command;
    }
    EXPECT_EQ(last_stroke(h).points.back().x, 200) << c.command;
  }
}

// A first sample that is not finite (1e39 is beyond float range) still starts the stroke; the
// samples after it draw.
TEST(EngineStrokeTest, NonFiniteFirstSampleStillStartsTheStroke) {
  for (const char* start : {R"("x":1e39,"y":10)", R"("x":10,"y":-1e39)"}) {
    EngineHarness h;
    h.send(std::string(R"({"type":"BeginStroke",)") + start +
           R"(,"pressure":0.5,"color":"#2040FF","width":10,"opacity":1,"brush_id":"pen",)"
           R"("is_eraser":false})");
    h.engine.touch_move(100, 100, 0.5f, 0, 0);
    h.engine.touch_move(200, 100, 0.5f, 0, 0);
    h.engine.touch_end();
    ASSERT_EQ(h.engine.scene().layers[0].strokes.size(), 1u) << start;
    const StrokeData& s = last_stroke(h);
    ASSERT_EQ(s.points.size(), 2u) << start;
    EXPECT_EQ(s.points[0].x, 100) << start;
    EXPECT_EQ(s.points[1].x, 200) << start;
  }
}

}  // namespace
}  // namespace scrivel

namespace scrivel {
namespace {

// A canvas read back as half-transparent red, premultiplied.
class RedCanvasRenderer : public testing_support::FakeRenderer {
 public:
  class Pixels : public PixelsInFlight {
   public:
    std::optional<std::vector<uint8_t>> poll() override {
      std::vector<uint8_t> rgba(size_t(64) * 64 * 4);
      for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 128;
      return rgba;
    }
    int width() const override { return 64; }
    int height() const override { return 64; }
  };
  std::unique_ptr<PixelsInFlight> read_canvas(const CompositeFrame&, uint32_t) override {
    ++reads;
    return std::make_unique<Pixels>();
  }
  int reads = 0;
};

TEST(EngineStrokeTest, BlendBrushPicksUpTheCanvasReadBackAtItsStart) {
  EngineHarness h(64, 64);
  auto owned = std::make_unique<RedCanvasRenderer>();
  RedCanvasRenderer* renderer = owned.get();
  h.engine.set_renderer(std::move(owned));
  h.send(
      R"({"type":"SetBrushRender","config":{"widthMultiplier":2,"blend":{"pickup":0.5,"wet":1}}})");
  h.send(
      R"({"type":"BeginStroke","x":5,"y":30,"pressure":0.5,"color":"#0000FF","width":10,"opacity":1,"brush_id":"blend","is_eraser":false})");
  EXPECT_EQ(renderer->reads, 1);
  h.engine.render_frame(0.016f);
  for (int i = 1; i <= 8; ++i) h.engine.touch_move(5 + 6.0f * float(i), 30, 0.5f, 0, 0);
  h.engine.touch_end();
  const BlendMix& blend = *h.engine.scene().layers[0].strokes.at(0).renderOverrides->blend;
  ASSERT_EQ(blend.colors.size(), 9u * 5);
  // Every lane lies over the red (straight colour 255, 0, 0) and shows the mix with it.
  const RgbBytes first = blend.colors[0];
  EXPECT_EQ(first, spectral::to_bytes(spectral::mix(spectral::from_srgb(0, 0, 1),
                                                    spectral::from_bytes({255, 0, 0}), 0.5f)));
  // Wet paint takes the red up as it travels.
  EXPECT_GT(blend.colors.back().r, first.r);
}

}  // namespace
}  // namespace scrivel
