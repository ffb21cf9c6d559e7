// The read-back queue and the export frame without a GPU: the rules of an exported frame, how
// read-back bytes become straight pixels, the brush preview's bounds, the order jobs complete in,
// and what each picture command asks the renderer for.
#include <cmath>
#include <limits>

#include "data/base64.h"
#include "data/image_decode.h"
#include "engine/brush_preview.h"
#include "engine/export_frame.h"
#include "engine/gpu_jobs.h"
#include "engine_harness.h"
#include "image/image_ops.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using testing_support::FakeRenderer;

// The canvas is doubled only when high resolution is asked for, its larger side is at most 1600
// and twice its size fits the device texture limit. Otherwise the scale is 1. A canvas that does
// not fit the limit even at scale 1 gives the error text instead of a scale.
TEST(ExportFrameRulesTest, ScaleDoublesCanvasesUpTo1600WhereTheDeviceHoldsThem) {
  struct Case {
    CanvasSize canvas;
    bool high_resolution;
    uint32_t max_texture;
    std::variant<uint32_t, std::string> expected;
  };
  // The 1000x800 canvas at limit 1999 falls back to 1, because 2000 exceeds 1999. The 1601 case
  // checks that 1600 is the last side that still doubles.
  const Case cases[] = {
      {{1000, 800}, true, 16384, 2u},
      {{2000, 1000}, true, 16384, 1u},
      {{1600, 900}, true, 16384, 2u},
      {{1601, 900}, true, 16384, 1u},
      {{1000, 800}, false, 16384, 1u},
      {{1000, 800}, true, 1999, 1u},
      {{2000, 1000}, true, 1500, std::string("export 2000x1000 exceeds device texture limit 1500")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(export_frame::scale(c.canvas, c.high_resolution, c.max_texture), c.expected)
        << c.canvas.width << "x" << c.canvas.height << " limit " << c.max_texture;
}

TEST(ExportFrameRulesTest, BackgroundIsOpaqueUnlessTransparent) {
  const Color white{1, 1, 1, 1};
  // An opaque background passes through unchanged. Asking for transparency replaces any colour
  // with fully transparent black.
  EXPECT_EQ(export_frame::background(white, false), white);
  EXPECT_EQ(export_frame::background(white, true), (Color{0, 0, 0, 0}));
  // Half-transparent black over the paper: half the paper's colour, opaque.
  const Color mixed = export_frame::background(Color{0, 0, 0, 0.5f}, false);
  EXPECT_FLOAT_EQ(mixed.r, 0.5f * 0xE8 / 255.0f);
  EXPECT_FLOAT_EQ(mixed.g, 0.5f * 0xE4 / 255.0f);
  EXPECT_FLOAT_EQ(mixed.b, 0.5f * 0xDF / 255.0f);
  EXPECT_EQ(mixed.a, 1);
  // A fully transparent colour leaves exactly the paper.
  EXPECT_EQ(export_frame::background(Color{0, 0, 0, 0}, false), export_frame::kPaper);
}

TEST(ExportFrameRulesTest, RevealDrawsStrokesWholeThenOneInPart) {
  // p' = p·(S + 1): with 3 strokes, p = 0.5 gives two whole strokes and the third from the start.
  struct Case {
    size_t total;
    float progress;
    size_t whole;
    std::optional<size_t> partial;
    double fraction;
  };
  // With 3 strokes, p = 0.625 gives 2.5: two whole strokes and the third at fraction 0.5. Progress
  // of 1 or more reveals every stroke with no partial one. Negative progress and NaN behave like
  // 0, and zero strokes reveal nothing.
  const Case cases[] = {
      {3, 0.5f, 2, 2, 0.0},          {3, 0.625f, 2, 2, 0.5}, {3, 1.0f, 3, std::nullopt, 0},
      {3, 7.0f, 3, std::nullopt, 0}, {3, -1.0f, 0, 0, 0.0},  {0, 1.0f, 0, std::nullopt, 0},
      {3, NAN, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    const export_frame::Reveal reveal = export_frame::reveal(c.total, c.progress);
    EXPECT_EQ(reveal.whole, c.whole) << c.total << " strokes at " << c.progress;
    EXPECT_EQ(reveal.partial_index, c.partial) << c.total << " strokes at " << c.progress;
    // The fraction is only meaningful when there is a partial stroke, so it is checked only then.
    if (c.partial) {
      EXPECT_NEAR(reveal.fraction, c.fraction, 1e-6);
    }
  }
  // ceil(fraction · n) points, and nothing when that is a single point.
  EXPECT_EQ(export_frame::revealed_points(0.5, 10), 5u);
  EXPECT_EQ(export_frame::revealed_points(0.51, 10), 6u);
  EXPECT_EQ(export_frame::revealed_points(0.1, 10), 0u);
  EXPECT_EQ(export_frame::revealed_points(0.0, 10), 0u);
}

TEST(ExportFrameRulesTest, AnimatedExportLayerFollowsTheClockFromFrameZero) {
  AnimationModeState mode;
  mode.enabled = true;
  mode.fps = 2;
  // start_frame is set to show that the exported frame is counted from frame zero regardless of
  // it.
  mode.playback_start = 100;  // playback state of the view plays no part
  mode.start_frame = 2;
  struct Case {
    LoopMode loop;
    float clock;
    uint32_t frame;
  };
  // At 2 fps over 4 frames, clock 1.6 gives frame 3.2, so frame 3, and Loop wraps 4.0 to frame 0.
  // PingPong runs 0,1,2,3,2,1, so positions 4 and 5 give frames 2 and 1. OneShot holds the last
  // frame, 3. A negative clock gives 0.
  const Case cases[] = {
      {LoopMode::Loop, 0, 0},        {LoopMode::Loop, 1.6f, 3},     {LoopMode::Loop, 2.0f, 0},
      {LoopMode::PingPong, 2.0f, 2}, {LoopMode::PingPong, 2.5f, 1}, {LoopMode::OneShot, 10, 3},
      {LoopMode::Loop, -3, 0},
  };
  for (const Case& c : cases) {
    mode.loop_mode = c.loop;
    EXPECT_EQ(export_frame::animated_export_layer(mode, 4, c.clock), c.frame)
        << name_of(c.loop) << " at " << c.clock;
  }
  mode.fps = 0;  // at least 0.1 frames a second
  mode.loop_mode = LoopMode::Loop;
  // An fps of 0 is raised to 0.1, so 25 s makes 2.5 frames, which is frame 2.
  EXPECT_EQ(export_frame::animated_export_layer(mode, 4, 25), 2u);
}

TEST(ExportFrameRulesTest, RequestValuesAreBounded) {
  // A missing or non-finite multiplier is 1. Finite values are clamped to [0.1, 4], so 0 becomes
  // 0.1 and 9 becomes 4.
  EXPECT_EQ(export_frame::multiplier(std::nullopt), 1);
  EXPECT_EQ(export_frame::multiplier(NAN), 1);
  EXPECT_EQ(export_frame::multiplier(INFINITY), 1);
  EXPECT_EQ(export_frame::multiplier(0), 0.1f);
  EXPECT_EQ(export_frame::multiplier(9), 4);
  EXPECT_EQ(export_frame::multiplier(2.5f), 2.5f);
  // The product of strength and multiplier is capped at 4: 3·2 = 6 becomes 4. Even when the
  // product overflows to infinity it still comes out as 4.
  EXPECT_EQ(export_frame::wiggled_strength(1.5f, 2), 3);
  EXPECT_EQ(export_frame::wiggled_strength(3, 2), 4);
  EXPECT_EQ(export_frame::wiggled_strength(std::numeric_limits<float>::max(), 4), 4);
  // JPEG quality is clamped to [1, 100].
  EXPECT_EQ(export_frame::jpeg_quality(0), 1);
  EXPECT_EQ(export_frame::jpeg_quality(90), 90);
  EXPECT_EQ(export_frame::jpeg_quality(255), 100);
  // Only "jpg" and "jpeg", in any letter case, count as JPEG. Suffixes and MIME types do not.
  for (const char* jpeg : {"jpg", "JPEG", "JpG"}) EXPECT_TRUE(export_frame::is_jpeg(jpeg)) << jpeg;
  for (const char* png : {"png", "", "jpgx", "image/jpeg"})
    EXPECT_FALSE(export_frame::is_jpeg(png)) << png;
}

TEST(ReadMappedTest, GivesStraightColourOrTheReadError) {
  using readbacks::read_mapped;
  // The three failures are told apart by the bytes: absent means not yet mapped, empty means the
  // map failed, and a length other than width·height·4 is a size mismatch. Here 8 bytes are given
  // where 4 are needed.
  EXPECT_EQ(std::get<std::string>(read_mapped(std::nullopt, 1, 1, false)),
            "readback not mapped yet");
  EXPECT_EQ(std::get<std::string>(read_mapped(std::vector<uint8_t>{}, 1, 1, false)),
            "readback map failed");
  EXPECT_EQ(std::get<std::string>(read_mapped(std::vector<uint8_t>(8), 1, 1, false)),
            "readback size mismatch");
  // Premultiplied pixels: half-covered, fully covered, empty, and one whose colour overflows.
  const std::vector<uint8_t> premultiplied{100, 50, 0, 128, 10,  20, 30, 255,
                                           0,   0,  0, 0,   200, 1,  2,  128};
  // Unpremultiplying computes c·255/a, truncated and capped at 255. For example 100·255/128 =
  // 199.2 gives 199, and 200·255/128 = 398 gives 255. Alpha 0 stays all zero, and opaque pixels
  // are unchanged.
  const RgbaImage straight = std::get<RgbaImage>(read_mapped(premultiplied, 2, 2, true));
  EXPECT_EQ(straight.pixels,
            (std::vector<uint8_t>{199, 99, 0, 128, 10, 20, 30, 255, 0, 0, 0, 0, 255, 1, 3, 128}));
  // Without the flag the bytes come back as they were read.
  EXPECT_EQ(std::get<RgbaImage>(read_mapped(premultiplied, 2, 2, false)).pixels, premultiplied);
}

TEST(BrushPreviewPlanTest, BoundsTheRequest) {
  cmd::RenderBrushPreview request;
  request.id = "pen";
  request.width = 1000;
  request.height = 10;
  request.stroke_width = 100;
  request.color = "not a colour";
  request.frames = 0;
  // The plan clamps each request field. Width is capped at 512 and height raised to 16. Frames are
  // raised to 1, stroke width is capped at 64, and an unparsable colour becomes opaque white.
  brush_preview::Strip strip = brush_preview::plan(request);
  EXPECT_EQ(strip.width, 512u);
  EXPECT_EQ(strip.height, 16u);
  EXPECT_EQ(strip.frames, 1u);
  EXPECT_EQ(strip.stroke_width, 64);
  EXPECT_EQ(strip.color, (Color{1, 1, 1, 1}));
  request.frames = 100;
  request.stroke_width = NAN;
  // Frames are capped at 24. A NaN stroke width falls to the 0.5 minimum.
  strip = brush_preview::plan(request);
  EXPECT_EQ(strip.frames, 24u);
  EXPECT_EQ(strip.stroke_width, 0.5f);
}

TEST(BrushPreviewPlanTest, SampleStrokeKeepsTheBrushReachInside) {
  cmd::RenderBrushPreview request;
  request.width = 200;
  request.height = 100;
  request.stroke_width = 10;
  request.color = "#112233";
  request.animation.amplitude = 3;
  // r = 4 + 3 + 10·2/2 = 17 between 8 and 0.45·100 and below 0.3·200.
  request.config.widthMultiplier = 2;
  // The 48 sample points run from x = r to width − r on the vertical middle. Here that is 17 to
  // 183 at y = 50.
  const brush_preview::Strip strip = brush_preview::plan(request);
  ASSERT_EQ(strip.points.size(), 48u);
  EXPECT_FLOAT_EQ(strip.points.front().x, 17);
  EXPECT_FLOAT_EQ(strip.points.back().x, 183);
  EXPECT_FLOAT_EQ(strip.points.front().y, 50);
  EXPECT_FLOAT_EQ(strip.points.front().pressure, 0.25f);
  // Pressure follows 0.25 + 0.65·sin(π·i/47). It is 0.25 at both ends and peaks mid-stroke.
  EXPECT_NEAR(strip.points[24].pressure, 0.25f + 0.65f * std::sin(3.14159265f * 24 / 47), 1e-6);
  // A small reach keeps 8 px; a huge one stops at 0.45·h and 0.3·w.
  AnimationParams still;
  still.amplitude = 0;
  EXPECT_EQ(brush_preview::margin(BrushRender{}, still, 1, 200, 100), 8);
  BrushRender wide;
  wide.widthMultiplier = 50;
  // A reach of 4 + 10·50/2 is far beyond both caps. The smaller cap wins: 0.45·100 = 45 here, and
  // 0.3·100 = 30 when the sides are swapped.
  EXPECT_FLOAT_EQ(brush_preview::margin(wide, AnimationParams{}, 10, 200, 100), 45);
  EXPECT_FLOAT_EQ(brush_preview::margin(wide, AnimationParams{}, 10, 100, 200), 30);
  // Snow moves the line up, other particles down, by width·widthMultiplier·rise/2 at most h/4.
  BrushRender snow;
  snow.particles = Particles{};
  snow.particles->mode = ParticleMode::Snow;
  snow.particles->rise = 2;
  // With width 10 and rise 2 the shift is 10·2/2 = 10, upward for Snow.
  EXPECT_FLOAT_EQ(brush_preview::vertical_offset(snow, 10, 100), -10);
  snow.particles->mode = ParticleMode::Rise;
  EXPECT_FLOAT_EQ(brush_preview::vertical_offset(snow, 10, 100), 10);
  // The shift is capped at a quarter of the height: 16/4 = 4.
  EXPECT_FLOAT_EQ(brush_preview::vertical_offset(snow, 10, 16), 4);
}

// An engine of the canvas size whose view shows the canvas one to one.
struct QueueHarness {
  // The Resize makes the view exactly the canvas size, so touch coordinates are canvas pixels. The
  // final event_types() drains the startup events so each test starts from an empty event list.
  explicit QueueHarness(uint32_t width = 100, uint32_t height = 80) : h(width, height) {
    renderer = h.attach_renderer();
    h.send(R"({"type":"Resize","width":)" + std::to_string(width) + R"(,"height":)" +
           std::to_string(height) + R"(,"view_width":)" + std::to_string(width) +
           R"(,"view_height":)" + std::to_string(height) + "}");
    h.event_types();
  }
  // BeginStroke starts a stroke in draw mode and a pick in pick mode, depending on the tool mode
  // set earlier.
  void pick_down(float x, float y) {
    h.send(
        R"({"type":"BeginStroke","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
        R"(,"pressure":0.5,"color":"#000000","width":4,"opacity":1,"brush_id":"pen","is_eraser":false})");
  }
  EngineHarness h;
  FakeRenderer* renderer = nullptr;
};

TEST(ReadbackQueueTest, JobsCompleteInRequestOrderBehindOneStillWaiting) {
  QueueHarness q;
  q.h.send(R"({"type":"SetToolMode","mode":"pick"})");
  q.pick_down(10, 20);
  q.h.engine.touch_end();
  // The press queues a preview pixel read and the touch end queues the final pick at (10, 20), so
  // there are two reads in request order.
  ASSERT_EQ(q.renderer->reads.size(), 2u);
  EXPECT_EQ(q.renderer->reads[0]->kind, "pixel");
  EXPECT_EQ(q.renderer->reads[1]->x, 10u);
  EXPECT_EQ(q.renderer->reads[1]->y, 20u);
  EXPECT_TRUE(q.h.engine.gpu_work_pending());

  // The later pick has its pixel first: it waits for the earlier one.
  q.renderer->reads[1]->arrive({0x12, 0x34, 0x56, 255});
  q.h.engine.render_frame(0);
  // A finished job is not reported while an earlier job is still waiting.
  EXPECT_EQ(q.h.event_types(), std::vector<std::string>{});
  EXPECT_TRUE(q.h.engine.gpu_work_pending());

  q.renderer->reads[0]->arrive({0xAB, 0xCD, 0xEF, 255});
  q.h.engine.render_frame(0);
  EXPECT_FALSE(q.h.engine.gpu_work_pending());
  // Once the front job completes, every finished job behind it is reported in the same tick,
  // preview first.
  ASSERT_EQ(q.h.event_types(), (std::vector<std::string>{"ColorPicked", "ColorPicked"}));
  EXPECT_STREQ(q.h.drained[0]["color"].GetString(), "#ABCDEF");
  EXPECT_TRUE(q.h.drained[0]["preview"].GetBool());
  EXPECT_STREQ(q.h.drained[1]["color"].GetString(), "#123456");
  EXPECT_FALSE(q.h.drained[1]["preview"].GetBool());
  EXPECT_EQ(q.h.drained[1]["x"].GetFloat(), 10);
}

TEST(ReadbackQueueTest, PickedColourIsStraightAndPreviewMovesReuseItWhileOneIsInFlight) {
  QueueHarness q;
  q.h.send(R"({"type":"SetToolMode","mode":"pick"})");
  q.pick_down(5, 5);
  q.renderer->reads[0]->arrive({64, 0, 0, 128});  // premultiplied half-covered red
  q.h.engine.render_frame(0);
  q.h.event_types();
  // 64·255/128 = 127.5 truncates to 127, so red is 0x7F. The reported colour is straight, not
  // premultiplied.
  EXPECT_STREQ(q.h.last("ColorPicked")->operator[]("color").GetString(), "#7F0000");

  // The first move after the pick queues the second read. Further moves are throttled rather than
  // queued.
  q.h.engine.touch_move(6, 6, 0.5f, 0, 0);    // queued
  q.h.engine.touch_move(7, 7, 0.5f, 0, 0);    // one preview is in flight: the last colour again
  q.h.engine.touch_move(500, 7, 0.5f, 0, 0);  // off the canvas: nothing
  // Only the press and the first move reached the renderer. The reused colour carries the latest
  // pointer position, x = 7.
  EXPECT_EQ(q.renderer->reads.size(), 2u);
  ASSERT_EQ(q.h.event_types(), std::vector<std::string>{"ColorPicked"});
  EXPECT_STREQ(q.h.drained[0]["color"].GetString(), "#7F0000");
  EXPECT_EQ(q.h.drained[0]["x"].GetFloat(), 7);

  // Leaving the eyedropper forgets the pointer: a touch end picks nothing more.
  q.h.send(R"({"type":"SetToolMode","mode":"draw"})");
  q.h.send(R"({"type":"SetToolMode","mode":"pick"})");
  q.h.engine.touch_end();
  EXPECT_EQ(q.renderer->reads.size(), 2u);
}

TEST(ReadbackQueueTest, AFailedReadIsConsumedWithItsErrorAndTheNextJobStillCompletes) {
  QueueHarness q;
  q.h.send(R"({"type":"ExportImage","format":"png"})");
  q.h.send(R"({"type":"SetToolMode","mode":"pick"})");
  q.pick_down(1, 1);
  // The export's read fails by mapping to no bytes. The pick queued behind it still arrives.
  q.renderer->reads[0]->pixels = std::vector<uint8_t>{};  // the map failed
  q.renderer->reads[1]->arrive({0, 0, 0, 255});
  q.h.engine.render_frame(0);
  EXPECT_EQ(q.h.event_types(), (std::vector<std::string>{"Error", "ColorPicked"}));
  // Read errors reach the export answer with the "export failed: " prefix.
  EXPECT_STREQ(q.h.drained[0]["message"].GetString(), "export failed: readback map failed");
  EXPECT_FALSE(q.h.engine.gpu_work_pending());
}

TEST(ReadbackQueueTest, JobsOfAReplacedRendererFailInsteadOfWaitingForever) {
  QueueHarness q;
  q.h.send(R"({"type":"ExportImage","format":"png"})");
  q.h.send(
      R"({"type":"RenderBrushPreview","id":"b","width":64,"height":32,"stroke_width":4,"color":"#FF0000","config":{}})");
  ASSERT_TRUE(q.h.engine.gpu_work_pending());
  // Attaching a new renderer ends every job held by the old one. Nothing remains pending.
  q.h.attach_renderer();
  EXPECT_FALSE(q.h.engine.gpu_work_pending());
  EXPECT_EQ(q.h.event_types(), (std::vector<std::string>{"Error", "BrushPreviewRendered"}));
  EXPECT_STREQ(q.h.drained[0]["message"].GetString(), "export failed: renderer not ready");
  // A brush preview that cannot be rendered is still answered, with no frames. The export answers
  // with an error.
  EXPECT_EQ(q.h.drained[1]["frames"].Size(), 0u);
}

TEST(ReadbackQueueTest, BrushPreviewFramesWaitWhileAStrokeIsDrawnOnAShownSurface) {
  const std::string kPreview =
      R"({"type":"RenderBrushPreview","id":"b","width":64,"height":32,"stroke_width":4,)"
      R"("color":"#FF0000","config":{},"frames":2,"fps":5})";
  QueueHarness q;
  // In draw mode this press begins a stroke.
  q.pick_down(10, 10);
  q.h.send(kPreview);
  q.h.engine.touch_move(20, 10, 0.5f, 0, 0);
  // While a stroke is drawn on a shown surface, the preview is held back without any read. It
  // still keeps GPU work pending so frames keep being rendered.
  q.h.engine.render_frame(0);
  EXPECT_TRUE(q.renderer->reads.empty()) << "no preview read while the stroke is drawn";
  EXPECT_TRUE(q.h.engine.gpu_work_pending()) << "the held preview keeps the frames coming";

  q.h.engine.touch_end();
  q.h.engine.render_frame(0.1f);
  // After the stroke ends, the held preview renders its two frames at once.
  ASSERT_EQ(q.renderer->reads.size(), 2u);
  EXPECT_EQ(q.renderer->reads[0]->kind, "items");

  // A stroke begun while the strip's read-backs are in flight does not lose them.
  q.pick_down(30, 30);
  for (const auto& read : q.renderer->reads) read->arrive({255, 0, 0, 255});
  q.h.engine.render_frame(0.2f);
  // The answer is built from the two earlier reads, and no new read is issued.
  EXPECT_EQ(q.renderer->reads.size(), 2u);
  EXPECT_FALSE(q.h.engine.gpu_work_pending());
  q.h.event_types();
  ASSERT_NE(q.h.last("BrushPreviewRendered"), nullptr);
  EXPECT_EQ((*q.h.last("BrushPreviewRendered"))["frames"].Size(), 2u);
  q.h.engine.touch_end();

  // Without a shown surface nobody watches the stroke: the preview goes ahead.
  q.renderer->release_surface();
  q.pick_down(10, 10);
  q.h.send(kPreview);
  EXPECT_EQ(q.renderer->reads.size(), 4u);
}

// An animated preview costs one tick once its pixels are there, not one tick per frame; a frame
// that fails ends the strip with the frames before it, answered once.
TEST(ReadbackQueueTest, AnAnimatedBrushPreviewIsAnsweredInOneTickWithAllItsFrames) {
  const std::string kPreview =
      R"({"type":"RenderBrushPreview","id":"b","width":64,"height":32,"stroke_width":4,)"
      R"("color":"#FF0000","config":{},"frames":12,"fps":5})";
  QueueHarness q;
  q.h.send(kPreview);
  // Sending the command renders and reads back all 12 frames straight away, instead of one frame
  // per tick.
  ASSERT_EQ(q.renderer->reads.size(), 12u) << "every frame is rendered and read back at once";
  for (const auto& read : q.renderer->reads) read->arrive({255, 0, 0, 255});
  q.h.engine.render_frame(0);
  EXPECT_FALSE(q.h.engine.gpu_work_pending());
  ASSERT_EQ(q.h.event_types(), std::vector<std::string>{"BrushPreviewRendered"});
  EXPECT_STREQ(q.h.drained[0]["id"].GetString(), "b");
  ASSERT_EQ(q.h.drained[0]["frames"].Size(), 12u);
  // Each frame is a base64 PNG at the strip's own size.
  const auto png = base64::decode(q.h.drained[0]["frames"][11].GetString());
  ASSERT_TRUE(png);
  const auto frame = decode_image(*png);
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(frame));
  EXPECT_EQ(std::get<DecodedImage>(frame).width, 64u);
  EXPECT_EQ(std::get<DecodedImage>(frame).height, 32u);

  q.h.send(kPreview);
  ASSERT_EQ(q.renderer->reads.size(), 24u);
  for (size_t i = 12; i < 24; ++i) q.renderer->reads[i]->arrive({255, 0, 0, 255});
  // Reads 12 to 23 belong to the second strip, so read 15 is its fourth frame. The three frames
  // before it make up the single answer.
  q.renderer->reads[15]->pixels = std::vector<uint8_t>{};  // the fourth frame's map failed
  q.h.engine.render_frame(0);
  EXPECT_FALSE(q.h.engine.gpu_work_pending());
  ASSERT_EQ(q.h.event_types(), std::vector<std::string>{"BrushPreviewRendered"});
  EXPECT_EQ(q.h.drained[0]["frames"].Size(), 3u);
}

TEST(ExportCommandsTest, WithoutARendererEachCommandAnswersAsItsCallerExpects) {
  EngineHarness h(100, 80);
  h.send(R"({"type":"ExportImage","format":"jpg"})");
  h.send(R"({"type":"RenderProjectThumbnail"})");
  h.send(R"({"type":"RenderLayerThumbnail","layer_id":"layer-0"})");
  h.send(R"({"type":"RenderSharePreview"})");
  h.send(
      R"({"type":"RenderBrushPreview","id":"b","width":64,"height":32,"stroke_width":4,"color":"#FF0000","config":{}})");
  // With no renderer, the export answers with an error and the brush preview still answers. The
  // thumbnail and share preview commands produce no event at all.
  EXPECT_EQ(h.event_types(), (std::vector<std::string>{"Error", "BrushPreviewRendered"}));
  EXPECT_STREQ(h.drained[0]["message"].GetString(), "export failed: renderer not ready");
  EXPECT_STREQ(h.drained[1]["id"].GetString(), "b");
  EXPECT_FALSE(h.engine.gpu_work_pending());
}

TEST(ExportCommandsTest, StillExportReadsTwiceTheCanvasWhereItFitsOrFailsAtTheDeviceLimit) {
  struct Case {
    uint32_t width, height, max_texture, read_width, read_height;
    const char* error;
  };
  // At scale 2 the read is 2000x1600. A 2000 side exceeds 1600 and stays at 1x. At limit 1500 the
  // export fails before any read is made.
  const Case cases[] = {
      {1000, 800, 16384, 2000, 1600, nullptr},
      {2000, 1000, 16384, 2000, 1000, nullptr},
      {2000, 1000, 1500, 0, 0, "export failed: export 2000x1000 exceeds device texture limit 1500"},
  };
  for (const Case& c : cases) {
    EngineHarness h(c.width, c.height);
    FakeRenderer* renderer = h.attach_renderer();
    renderer->max_texture = c.max_texture;
    h.send(R"({"type":"ExportImage","format":"png"})");
    h.event_types();
    if (c.error) {
      EXPECT_TRUE(renderer->reads.empty());
      ASSERT_NE(h.last("Error"), nullptr);
      EXPECT_STREQ((*h.last("Error"))["message"].GetString(), c.error);
      continue;
    }
    ASSERT_EQ(renderer->reads.size(), 1u);
    EXPECT_EQ(renderer->reads[0]->width, c.read_width);
    EXPECT_EQ(renderer->reads[0]->height, c.read_height);
  }
}

TEST(ExportCommandsTest, WatermarkOnA1000By800ImageIs260PxWideAt24PxFromTheCorner) {
  // A device too small for twice the canvas: the export is the canvas size.
  EngineHarness h(1000, 800);
  FakeRenderer* renderer = h.attach_renderer();
  // With a 1999 limit, 2000 does not fit, so the read and the PNG stay 1000x800.
  renderer->max_texture = 1999;
  h.send(R"({"type":"ExportImage","format":"png","watermark":true})");
  ASSERT_EQ(renderer->reads.size(), 1u);
  // The pixels are all white, so any non-white red channel was changed by the watermark.
  renderer->reads[0]->arrive({255, 255, 255, 255});
  h.engine.render_frame(0);
  h.event_types();
  const rapidjson::Value* exported = h.last("ImageExported");
  ASSERT_NE(exported, nullptr);
  const auto png = base64::decode((*exported)["base64"].GetString());
  ASSERT_TRUE(png);
  const auto decoded = decode_image(*png);
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(decoded));
  const DecodedImage& image = std::get<DecodedImage>(decoded);
  ASSERT_EQ(image.width, 1000u);
  ASSERT_EQ(image.height, 800u);
  // The box of the pixels the mark changed.
  uint32_t left = image.width, top = image.height, right = 0, bottom = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (image.rgba[(size_t(y) * image.width + x) * 4] != 255) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  // The mark is 260 × round(260 / 1622 · 244) = 39 px at (24, 24); its picture decides which of
  // those pixels it covers.
  const image_ops::Overlay overlay = image_ops::make_watermark_overlay(1000, 800);
  EXPECT_EQ(overlay.x, 24);
  EXPECT_EQ(overlay.y, 24);
  EXPECT_EQ(overlay.image.width, 260u);
  EXPECT_EQ(overlay.image.height, 39u);
  // The changed pixels must lie inside the overlay's 260x39 box at (24, 24). They must span more
  // than half its width.
  ASSERT_LT(left, right) << "no watermark drawn";
  EXPECT_GE(left, 24u);
  EXPECT_GE(top, 24u);
  EXPECT_LE(right, 24u + 260u);
  EXPECT_LE(bottom, 24u + 39u);
  EXPECT_GT(right - left, 130u);
}

TEST(ExportCommandsTest, ExportFrameBackgroundFollowsTransparencyAndTheFormat) {
  QueueHarness q;
  // The background is black at alpha 128/255, about 0.502. That is why the expected red below
  // allows a 0.003 tolerance around half the paper channel.
  q.h.send(R"({"type":"SetBackgroundColor","color":"#00000080"})");
  q.h.send(R"({"type":"ExportImage","format":"png","transparent_background":true})");
  q.h.send(R"({"type":"ExportImage","format":"JPEG","transparent_background":true})");
  q.h.send(R"({"type":"RenderProjectThumbnail"})");
  ASSERT_EQ(q.renderer->reads.size(), 3u);
  // A PNG asked to be transparent clears the background to alpha 0.
  EXPECT_EQ(q.renderer->reads[0]->frame.background.a, 0);
  // JPEG and thumbnails: the half-transparent background over the paper, opaque.
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(q.renderer->reads[i]->frame.background.a, 1);
    EXPECT_NEAR(q.renderer->reads[i]->frame.background.r, 0xE8 / 255.0f / 2, 0.003f);
  }
  // The transparent PNG job unpremultiplies its read-back. The JPEG job does not.
  EXPECT_TRUE(q.h.engine.gpu_jobs()[0].unpremultiply);
  EXPECT_FALSE(q.h.engine.gpu_jobs()[1].unpremultiply);
}

TEST(ExportCommandsTest, FrameByFrameExportsShowTheFrameLayerAloneWithoutOnionSkins) {
  QueueHarness q;
  // Layers 0 and 1 each get a stroke. Layer 2 is added last and left empty.
  q.h.stroke(10, 10, 50, 50);
  q.h.send(R"({"type":"AddLayer"})");
  q.h.stroke(10, 10, 50, 50);
  q.h.send(R"({"type":"AddLayer"})");
  q.h.event_types();
  // The middle layer is made active before animation mode is turned on with onion skins.
  const std::string middle = q.h.engine.scene().layers[1].id;
  q.h.send(R"({"type":"SetActiveLayer","id":")" + middle + R"("})");
  q.h.send(R"({"type":"SetAnimationMode","enabled":true,"fps":4,"onion_prev":2,"onion_next":2})");
  q.h.send(R"({"type":"ExportImage","format":"png"})");
  // A share preview is animated: its frame comes from the clock, 0.6 s at 4 fps is frame 2.
  q.h.send(R"({"type":"RenderSharePreview","time":0.6})");
  ASSERT_EQ(q.renderer->reads.size(), 2u);
  // In animation mode a still export draws only the active frame layer, with no tint, so
  // onion-skin neighbours are not drawn.
  ASSERT_EQ(q.renderer->reads[0]->layers.size(), 1u);
  EXPECT_EQ(q.renderer->reads[0]->layers[0].layer_id, middle);
  EXPECT_EQ(q.renderer->reads[0]->layers[0].tint_strength, 0);
  ASSERT_EQ(q.renderer->reads[1]->layers.size(), 1u);
  // 0.6 s at 4 fps is frame 2.4, which selects layer index 2.
  EXPECT_EQ(q.renderer->reads[1]->layers[0].layer_id, q.h.engine.scene().layers[2].id);
}

TEST(ExportCommandsTest, SharePreviewPutsTheClockAndLayerStrengthsBack) {
  QueueHarness q;
  q.h.send(R"({"type":"SetLayerAnimation","id":"layer-0","strength":1.5,"speed":1})");
  // Rendering at time 2 sets the engine clock and the layer's animated strength that the share
  // preview must restore.
  q.h.engine.render_frame(2);
  const float strength = q.h.engine.scene().layers[0].animStrength;
  q.h.send(
      R"({"type":"RenderSharePreview","time":1,"speed_multiplier":3,"wiggle_multiplier":2,"transparent_background":true,"progress":0.5})");
  // The preview renders at its own time and wiggle multiplier. Afterwards the clock and
  // animStrength return to what they were.
  EXPECT_EQ(q.h.engine.clock(), 2);
  EXPECT_EQ(q.h.engine.scene().layers[0].animStrength, strength);
  ASSERT_EQ(q.renderer->reads.size(), 1u);
  EXPECT_EQ(q.renderer->reads[0]->frame.background.a, 0);
  EXPECT_EQ(q.renderer->reads[0]->width, 100u);  // never at twice the size
}

TEST(ExportCommandsTest, ProgressiveRevealBuildsOnlyTheRevealedStrokes) {
  QueueHarness q;
  q.h.stroke(10, 10, 50, 50);
  q.h.stroke(10, 60, 50, 60);
  // Progress 0 reveals no stroke and progress 1 reveals both.
  for (const char* progress : {"0", "1"})
    q.h.send(std::string(R"({"type":"RenderSharePreview","progress":)") + progress + "}");
  ASSERT_EQ(q.renderer->reads.size(), 2u);
  // Counts the live items across every layer part of one read.
  auto drawn_items = [](const FakeRenderer::Read& read) {
    size_t items = 0;
    for (const CompositeLayer& layer : read.layers)
      for (const LayerPart& part : layer.parts) items += part.live.size();
    return items;
  };
  EXPECT_EQ(drawn_items(*q.renderer->reads[0]), 0u);
  EXPECT_GE(drawn_items(*q.renderer->reads[1]), 2u);
}

TEST(ExportCommandsTest, LayerThumbnailOfAnUnknownLayerProducesNothing) {
  QueueHarness q;
  // An unknown layer queues no read, leaves nothing pending and never produces an event.
  q.h.send(R"({"type":"RenderLayerThumbnail","layer_id":"no-such-layer"})");
  EXPECT_TRUE(q.renderer->reads.empty());
  EXPECT_FALSE(q.h.engine.gpu_work_pending());
  q.h.engine.render_frame(0);
  EXPECT_EQ(q.h.event_types(), std::vector<std::string>{});
}

TEST(ExportCommandsTest, FloodFillReadHandsTheLayerPixelsToItsContinuation) {
  QueueHarness q;
  std::optional<readbacks::ReadResult> delivered;
  // Queuing for an unknown layer returns false and queues nothing.
  EXPECT_FALSE(q.h.engine.queue_flood_fill_read("no-such-layer", [](readbacks::ReadResult) {}));
  ASSERT_TRUE(q.h.engine.queue_flood_fill_read(
      "layer-0", [&](readbacks::ReadResult result) { delivered = std::move(result); }));
  ASSERT_EQ(q.renderer->reads.size(), 1u);
  // The layer is read over a transparent background, so only its own pixels are delivered.
  EXPECT_EQ(q.renderer->reads[0]->frame.background.a, 0);
  q.renderer->reads[0]->arrive({50, 0, 0, 100});
  q.h.engine.render_frame(0);
  ASSERT_TRUE(delivered.has_value());
  const RgbaImage& image = std::get<RgbaImage>(*delivered);
  EXPECT_EQ(image.width, 100u);
  // The continuation receives straight colour: 50·255/100 = 127.5 truncates to 127.
  EXPECT_EQ(image.pixels[0], 127);  // straight colour: 50·255/100
}

}  // namespace
}  // namespace scrivel
