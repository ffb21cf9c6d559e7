// Animated exports driven through the engine's frame tick on a renderer whose read-backs the test
// delivers by hand: how many frames, in which order, one read-back at a time; what cancelling and
// restarting leave in the file table; the failure texts; and the files each kind writes.
#include <cmath>
#include <cstring>

#include "data/memfs.h"
#include "engine/export_session.h"
#include "engine_harness.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using testing_support::FakeRenderer;

TEST(ExportSessionRulesTest, TimingClampsDurationAndRate) {
  struct Case {
    float duration;
    uint32_t fps;
    uint32_t expected_fps, expected_frames;
  };
  // Frame rates are kept between 5 and 30. A duration of 0, NaN or a negative value counts as 1 s,
  // and 40 s is cut to 15 s, so 15 s at 10 fps gives 150 frames.
  const Case cases[] = {
      {2.5f, 15, 15, 38},  // round(37.5)
      {1, 60, 30, 30},    {1, 2, 5, 5},      {40, 10, 10, 150},
      {0, 15, 15, 15},    {NAN, 10, 10, 10}, {-3, 0, 5, 5},
  };
  for (const Case& c : cases) {
    // The last two arguments bound the duration in seconds; the sticker call below passes 1 and 5.
    const gif_export::Timing t = gif_export::timing(c.duration, c.fps, 1, 15);
    EXPECT_EQ(t.fps, c.expected_fps) << c.duration << " s at " << c.fps;
    EXPECT_EQ(t.frames, c.expected_frames) << c.duration << " s at " << c.fps;
  }
  // Stickers: at most 5 s at 12 frames a second.
  EXPECT_EQ(gif_export::timing(9, 12, 1, 5).frames, 60u);
}

TEST(ExportSessionRulesTest, ScaleResizesOnlyBelowFullSize) {
  // The scale is kept between 0.05 and 1, and NaN becomes 1.
  EXPECT_EQ(gif_export::clamp_scale(0.01f), 0.05f);
  EXPECT_EQ(gif_export::clamp_scale(3), 1);
  EXPECT_EQ(gif_export::clamp_scale(NAN), 1);
  // 1001 × 0.9995 is 1000.4995, yet the side stays 1001. 1001 × 0.5 = 500.5 gives 501, and 10 ×
  // 0.05 = 0.5 gives 1.
  EXPECT_EQ(gif_export::scaled_side(1001, 0.9995f), 1001u);
  EXPECT_EQ(gif_export::scaled_side(1001, 0.5f), 501u);
  EXPECT_EQ(gif_export::scaled_side(10, 0.05f), 1u);
  // A non-pixel-art sticker scales toward a 408 px side: 408 / 816 = 0.5. It never enlarges a
  // smaller canvas, and 408 / 10000 falls below the floor, so it comes out as 0.05.
  EXPECT_FLOAT_EQ(gif_export::sticker_scale({816, 400}, false), 0.5f);
  EXPECT_EQ(gif_export::sticker_scale({200, 100}, false), 1);
  EXPECT_EQ(gif_export::sticker_scale({10000, 100}, false), 0.05f);
  EXPECT_EQ(gif_export::sticker_scale({816, 400}, true), 1);
}

TEST(ExportSessionRulesTest, FramePlanShowsEachMomentOrGrowsTheDrawing) {
  gif_export::GifExportSession session;
  session.timing = gif_export::timing(2, 10, 1, 15);  // 20 frames
  session.speed = 2;
  session.sink = gif_export::GifAwaitingPalette{};
  // While the sink still awaits its palette, the planned frame is the palette frame at time 0.
  gif_export::FramePlan plan = gif_export::next_frame(session);
  EXPECT_EQ(plan.time, 0.0f);
  EXPECT_EQ(plan.progress, std::nullopt);
  EXPECT_FLOAT_EQ(plan.effect_loop_length, 4);  // speed × 20 frames / 10 fps
  EXPECT_EQ(gif_export::frame_label(session), "palette frame");

  session.progressive = true;
  // In progressive mode the palette frame gets progress 1, so it samples the finished drawing.
  EXPECT_EQ(gif_export::next_frame(session).progress, 1.0f);  // the palette sees everything

  session.sink = gif_export::FrameFiles{};
  session.frame = 4;
  // Once frames are being written, progressive mode reveals the drawing step by step on the live
  // clock instead of at fixed times.
  plan = gif_export::next_frame(session);
  EXPECT_EQ(plan.time, std::nullopt);      // the live clock
  EXPECT_FLOAT_EQ(*plan.progress, 0.25f);  // (4 + 1) / 20
  session.progressive = false;
  plan = gif_export::next_frame(session);
  // Without progressive mode, frame 4 at 10 fps sits at 0.4 s.
  EXPECT_FLOAT_EQ(*plan.time, 0.4f);
  EXPECT_EQ(plan.progress, std::nullopt);
  EXPECT_EQ(gif_export::frame_label(session), "frame 4");
}

TEST(ExportSessionRulesTest, EachKindTakesTheSettingsItsCommandHasAndNoOthers) {
  // Every setting asked for: each kind keeps the ones its command has; the rest stay off.
  struct Expected {
    bool transparent, soften, progressive, watermark;
    uint32_t fps, frames;
  };
  const CanvasSize canvas{816, 400};
  // The start function returns either a session or an error string; a string fails the check and
  // is printed.
  const auto check = [](gif_export::Started started, const Expected& e, const char* kind) {
    SCOPED_TRACE(kind);
    auto* made = std::get_if<std::unique_ptr<gif_export::GifExportSession>>(&started);
    ASSERT_NE(made, nullptr) << std::get<std::string>(started);
    const gif_export::GifExportSession& session = **made;
    EXPECT_EQ(session.transparent, e.transparent);
    EXPECT_EQ(session.soften, e.soften);
    EXPECT_EQ(session.progressive, e.progressive);
    EXPECT_EQ(session.watermark, e.watermark);
    EXPECT_EQ(session.timing.fps, e.fps);
    EXPECT_EQ(session.timing.frames, e.frames);
    EXPECT_FLOAT_EQ(session.scale, 0.5f);  // asked for, or the sticker's 408 / 816
    EXPECT_FLOAT_EQ(session.speed, 2);
    EXPECT_FLOAT_EQ(session.wiggle, 3);
    // Drops the session's output so that the next kind starts fresh.
    gif_export::discard_output(session);
  };
  cmd::BeginGifExport gif;
  gif.path = "rules/a.gif";
  gif.duration_secs = 2;
  gif.fps = 10;
  gif.scale = 0.5f;
  gif.transparent_background = gif.soften = gif.progressive = gif.watermark = true;
  gif.speed_multiplier = 2;
  gif.wiggle_multiplier = 3;
  check(gif_export::start_gif(gif, canvas), {true, true, true, true, 10, 20}, "gif");

  cmd::BeginApngExport apng;
  apng.path = "rules/a.png";
  apng.duration_secs = 2;
  apng.fps = 10;
  apng.scale = 0.5f;
  apng.transparent_background = apng.progressive = apng.watermark = true;
  apng.speed_multiplier = 2;
  apng.wiggle_multiplier = 3;
  check(gif_export::start_apng(apng, canvas), {true, false, true, true, 10, 20}, "apng");

  cmd::BeginFrameSequenceExport frames;
  frames.dir = "rules/frames";
  frames.duration_secs = 2;
  frames.fps = 10;
  frames.scale = 0.5f;
  frames.progressive = frames.watermark = true;
  frames.speed_multiplier = 2;
  frames.wiggle_multiplier = 3;
  check(gif_export::start_frame_sequence(frames), {false, false, true, true, 10, 20}, "frames");

  cmd::BeginStickerExport sticker;
  sticker.path = "rules/a.sticker.png";
  sticker.duration_secs = 2;
  sticker.speed_multiplier = 2;
  sticker.wiggle_multiplier = 3;
  // A sticker ignores any rate: 2 s at its fixed 12 fps gives 24 frames, always with a transparent
  // background and none of the other options.
  check(gif_export::start_sticker(sticker, canvas, false), {true, false, false, false, 12, 24},
        "sticker");
}

// An engine with a fake renderer and one layer; each tick delivers the read-back in flight.
struct ExportRun {
  explicit ExportRun(uint32_t width = 40, uint32_t height = 30) : h(width, height) {
    // attach_renderer hands back the fake renderer so the test can see each read-back request and
    // deliver its pixels.
    renderer = h.attach_renderer();
  }
  // Ticks until the export ends (at most `max_ticks`), delivering each read-back one tick after
  // it was started, every pixel `rgba`; returns the events in order.
  std::vector<std::string> run(std::array<uint8_t, 4> rgba = {200, 40, 40, 255},
                               int max_ticks = 400) {
    std::vector<std::string> types;
    for (int tick = 0; tick < max_ticks; ++tick) {
      step(rgba);
      collect(types);
      // Stops once the export no longer needs ticks, after its final events were collected.
      if (!h.engine.gpu_work_pending()) break;
    }
    return types;
  }
  // One tick; the read-back started in it arrives before the next.
  void step(std::array<uint8_t, 4> rgba = {200, 40, 40, 255}) {
    // Only read-backs started during this tick are delivered, so none arrives twice.
    const size_t before = renderer->reads.size();
    h.engine.render_frame(0);
    for (size_t i = before; i < renderer->reads.size(); ++i) renderer->reads[i]->arrive(rgba);
  }
  void collect(std::vector<std::string>& types) {
    for (std::string& type : h.event_types()) types.push_back(std::move(type));
    // h.drained holds the events that event_types just drained, so the progress pairs come from
    // the same batch.
    for (const auto& event : h.drained.GetArray())
      if (std::string(event["type"].GetString()) == "GifExportProgress")
        progress.emplace_back(event["frame"].GetUint(), event["total"].GetUint());
  }
  std::vector<std::string> events() {
    std::vector<std::string> types;
    collect(types);
    return types;
  }
  EngineHarness h;
  FakeRenderer* renderer = nullptr;
  std::vector<std::pair<uint32_t, uint32_t>> progress;  // frame and total of each progress event
};

// The message of the failure among the last drained events.
std::string failure(const EngineHarness& h) {
  const rapidjson::Value* failed = h.last("GifExportFailed");
  return failed ? (*failed)["message"].GetString() : "(no GifExportFailed)";
}

std::vector<std::string> progress_and(uint32_t total, const std::string& last) {
  // An export of total frames emits one progress event per frame, then its closing event.
  std::vector<std::string> types(total, "GifExportProgress");
  types.push_back(last);
  return types;
}

TEST(ExportSessionTest, GifRendersItsPaletteFrameThenOneFramePerArrivedReadback) {
  ExportRun e;
  // At the default 15 fps, 2.5 s gives 38 frames.
  e.h.send(R"({"type":"BeginGifExport","path":"exports/a.gif","duration_secs":2.5})");
  EXPECT_TRUE(e.h.engine.gpu_work_pending());
  e.h.engine.render_frame(0);
  ASSERT_EQ(e.renderer->reads.size(), 1u);
  // Nothing more while the read-back is in flight.
  e.h.engine.render_frame(0);
  e.h.engine.render_frame(0);
  ASSERT_EQ(e.renderer->reads.size(), 1u);
  EXPECT_EQ(e.renderer->reads[0]->kind, "canvas");
  e.renderer->reads[0]->arrive({10, 20, 30, 255});
  // This tick takes in the palette pixels and starts frame 0 without emitting anything.
  e.h.engine.render_frame(0);
  // The palette frame counts for nothing; frame 0 is now in flight.
  EXPECT_EQ(e.events(), std::vector<std::string>{});
  ASSERT_EQ(e.renderer->reads.size(), 2u);
  e.renderer->reads[1]->arrive({10, 20, 30, 255});

  const std::vector<std::string> types = e.run();
  EXPECT_EQ(types, progress_and(38, "GifExported"));
  // 39 read-backs are the palette frame plus 38 frames.
  EXPECT_EQ(e.renderer->reads.size(), 39u);
  EXPECT_FALSE(e.h.engine.gpu_work_pending());
  const rapidjson::Value* exported = e.h.last("GifExported");
  ASSERT_NE(exported, nullptr);
  EXPECT_STREQ((*exported)["path"].GetString(), "exports/a.gif");

  const std::optional<memfs::Bytes> gif = memfs::take("exports/a.gif");
  ASSERT_TRUE(gif.has_value());
  // A GIF's header and logical screen descriptor alone take 13 bytes.
  ASSERT_GT(gif->size(), 13u);
  EXPECT_EQ(std::memcmp(gif->data(), "GIF89a", 6), 0);
  EXPECT_EQ(gif->back(), 0x3B);  // the trailer
}

TEST(ExportSessionTest, ProgressCountsEveryWrittenFrameOfEachKind) {
  struct Case {
    std::string command;
    uint32_t total;
    std::string last;
    std::string output;
  };
  // The GIF's 60 fps is capped at 30. The APNG's 2 fps is raised to 5. The frame sequence gives 30
  // frames for 1 s. The sticker's 0.2 s becomes 1 s at 12 fps.
  const Case cases[] = {
      {R"({"type":"BeginGifExport","path":"p/a.gif","duration_secs":1,"fps":60,"transparent_background":true,"soften":true,"watermark":true,"scale":0.5})",
       30, "GifExported", "p/a.gif"},
      {R"({"type":"BeginApngExport","path":"p/a.png","duration_secs":1,"fps":2,"scale":0.5})", 5,
       "GifExported", "p/a.png"},
      {R"({"type":"BeginFrameSequenceExport","dir":"p/frames","duration_secs":1,"progressive":true})",
       30, "FrameSequenceExported", "p/frames/frame_00029.jpg"},
      {R"({"type":"BeginStickerExport","path":"p/s.png","duration_secs":0.2})", 12,
       "StickerExported", "p/s.png"},
  };
  for (const Case& c : cases) {
    ExportRun e;
    e.h.send(c.command);
    // A half-transparent colour, so transparent and opaque outputs both see alpha.
    std::vector<std::string> types = e.run({0, 128, 255, 128});
    EXPECT_EQ(types, progress_and(c.total, c.last)) << c.command;
    for (size_t i = 0; i < e.progress.size(); ++i)
      EXPECT_EQ(e.progress[i], std::make_pair(uint32_t(i + 1), c.total)) << c.command;
    EXPECT_TRUE(memfs::take(c.output).has_value()) << c.output;
    // Clears the folder so that the next case starts without it.
    memfs::remove_dir_all("p");
  }
}

TEST(ExportSessionTest, CancelDeletesThePartialOutputAndEmitsNothing) {
  struct Case {
    std::string command, output;
  };
  const Case cases[] = {
      {R"({"type":"BeginGifExport","path":"c/a.gif","duration_secs":2})", "c/a.gif"},
      {R"({"type":"BeginApngExport","path":"c/a.png","duration_secs":2})", "c/a.png"},
      {R"({"type":"BeginFrameSequenceExport","dir":"c/frames","duration_secs":2})", "c/frames"},
  };
  // Either command ends a running export of any kind, and deletes what it had written.
  const std::string cancels[] = {R"({"type":"CancelGifExport"})",
                                 R"({"type":"ResetScene","canvas_width":40,"canvas_height":30})"};
  for (const Case& c : cases)
    for (const std::string& cancel : cancels) {
      ExportRun e;
      e.h.send(c.command);
      // Five ticks leave a partial file, or frames in a folder, to be deleted.
      for (int i = 0; i < 5; ++i) e.step();
      EXPECT_TRUE(memfs::open(c.output).reader || !memfs::list(c.output).empty()) << c.output;
      e.events();
      e.h.send(cancel);
      EXPECT_FALSE(e.h.engine.gpu_work_pending());
      EXPECT_FALSE(memfs::open(c.output).reader) << c.command << " then " << cancel;
      EXPECT_EQ(memfs::list(c.output), std::vector<std::string>{}) << c.command;
      // The read-back that was in flight leads nowhere.
      for (int i = 0; i < 3; ++i) e.step();
      // None of the progress, finished or failed events of any kind may follow.
      for (const std::string& type : e.events()) {
        EXPECT_EQ(type.find("Gif"), std::string::npos) << type;
        EXPECT_EQ(type.find("Frame"), std::string::npos) << type;
      }
    }
}

TEST(ExportSessionTest, ABeginCancelsTheRunningExport) {
  ExportRun e;
  // A stale frame sits in the folder the second export will use.
  memfs::put("b/old/frame_00099.jpg", {1, 2, 3});
  e.h.send(R"({"type":"BeginGifExport","path":"b/first.gif","duration_secs":3})");
  for (int i = 0; i < 4; ++i) e.step();
  e.events();
  // Starting a second export deletes the first one's partial file before anything else.
  e.h.send(R"({"type":"BeginFrameSequenceExport","dir":"b/old/","duration_secs":1,"fps":5})");
  EXPECT_FALSE(memfs::open("b/first.gif").reader);
  // The folder is emptied before the frames go in.
  EXPECT_EQ(memfs::list("b/old"), std::vector<std::string>{});
  EXPECT_EQ(e.run(), progress_and(5, "FrameSequenceExported"));
  const rapidjson::Value* done = e.h.last("FrameSequenceExported");
  ASSERT_NE(done, nullptr);
  // The event reports the folder as given, trailing slash included, while the stored paths have
  // single slashes.
  EXPECT_STREQ((*done)["dir"].GetString(), "b/old/");
  EXPECT_EQ((*done)["frames"].GetUint(), 5u);
  EXPECT_EQ((*done)["fps"].GetUint(), 5u);
  // With no scale given, frames come at the full 40x30 canvas.
  EXPECT_EQ((*done)["width"].GetUint(), 40u);
  EXPECT_EQ((*done)["height"].GetUint(), 30u);
  EXPECT_EQ(memfs::list("b"),
            (std::vector<std::string>{"b/old/frame_00000.jpg", "b/old/frame_00001.jpg",
                                      "b/old/frame_00002.jpg", "b/old/frame_00003.jpg",
                                      "b/old/frame_00004.jpg"}));
  const std::optional<memfs::Bytes> first = memfs::take("b/old/frame_00000.jpg");
  ASSERT_TRUE(first && first->size() > 2);
  // The frames are JPEG files, which begin with the start-of-image marker 0xFF 0xD8.
  EXPECT_EQ((*first)[0], 0xFF);
  EXPECT_EQ((*first)[1], 0xD8);
  memfs::remove_dir_all("b");
}

TEST(ExportSessionTest, FailuresReportTheirExactTexts) {
  // Refused at the start: no session, so nothing keeps the host ticking.
  for (const std::string& command :
       {std::string(R"({"type":"BeginGifExport","path":"","duration_secs":1})"),
        std::string(R"({"type":"BeginApngExport","path":"/","duration_secs":1})"),
        std::string(R"({"type":"BeginFrameSequenceExport","dir":"//","duration_secs":1})"),
        std::string(R"({"type":"BeginStickerExport","path":"","duration_secs":1})")}) {
    ExportRun e;
    // A file at the root must survive, because a path of "/" or "//" counts as empty and must not
    // touch it.
    memfs::put("/kept", {1});
    e.h.send(command);
    EXPECT_EQ(e.events(), std::vector<std::string>{"GifExportFailed"});
    // Picks the path text that the message is expected to name.
    const std::string path = command.find(R"("/")") != std::string::npos    ? "/"
                             : command.find(R"("//")") != std::string::npos ? "//"
                                                                            : "";
    EXPECT_EQ(failure(e.h), "cannot create " + path + ": empty path");
    EXPECT_FALSE(e.h.engine.gpu_work_pending());
    // An empty folder never stands for the whole table.
    EXPECT_TRUE(memfs::take("/kept").has_value()) << command;
  }

  struct Case {
    int failing_read;  // 0 is the first read-back
    std::string command, message;
  };
  // A GIF's read-back 0 is its palette frame, so read-back 3 is frame 2. A frame sequence has no
  // palette frame, so its read-back 0 is frame 0.
  const Case cases[] = {
      {0, R"({"type":"BeginGifExport","path":"f/a.gif","duration_secs":1})",
       "palette frame: readback map failed"},
      {3, R"({"type":"BeginGifExport","path":"f/a.gif","duration_secs":1})",
       "frame 2: readback map failed"},
      {0, R"({"type":"BeginFrameSequenceExport","dir":"f/frames","duration_secs":1})",
       "frame 0: readback map failed"},
  };
  for (const Case& c : cases) {
    ExportRun e;
    e.h.send(c.command);
    std::vector<std::string> types;
    for (int tick = 0; tick < 20 && e.h.engine.gpu_work_pending(); ++tick) {
      const size_t before = e.renderer->reads.size();
      e.h.engine.render_frame(0);
      for (size_t i = before; i < e.renderer->reads.size(); ++i) {
        // Emptying a read-back's pixels instead of delivering them stands for a failed map.
        if (int(i) == c.failing_read)
          e.renderer->reads[i]->pixels = std::vector<uint8_t>{};
        else
          e.renderer->reads[i]->arrive({1, 2, 3, 255});
      }
      e.collect(types);
    }
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), "GifExportFailed");
    EXPECT_EQ(failure(e.h), c.message);
    EXPECT_FALSE(e.h.engine.gpu_work_pending());
    memfs::remove_dir_all("f");
  }

  // The renderer goes while a frame is in flight: its pixels never come.
  ExportRun e;
  e.h.send(R"({"type":"BeginGifExport","path":"f/a.gif","duration_secs":1})");
  e.h.engine.render_frame(0);
  // Attaching a new renderer replaces the one whose palette read-back was in flight.
  e.h.attach_renderer();
  EXPECT_EQ(e.events(), std::vector<std::string>{"GifExportFailed"});
  EXPECT_EQ(failure(e.h), "palette frame: renderer not ready");
  EXPECT_FALSE(e.h.engine.gpu_work_pending());

  // A canvas resized under a running animated PNG no longer fits its header.
  ExportRun resized;
  resized.h.send(R"({"type":"BeginApngExport","path":"f/a.png","duration_secs":1})");
  resized.step();
  // The first tick already started the file at 40x30, so frames of 20x30 no longer fit it.
  resized.h.send(R"({"type":"SetCanvasSize","width":20,"height":30})");
  std::vector<std::string> types = resized.run();
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.back(), "GifExportFailed");
  // rfind at position 0 tests whether the message starts with the text.
  EXPECT_EQ(failure(resized.h).rfind("apng write: ", 0), 0u);
  memfs::remove_dir_all("f");
}

// The width and height of a PNG's header.
std::pair<uint32_t, uint32_t> png_size(const memfs::Bytes& png) {
  auto be32 = [&](size_t at) {
    return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
           png[at + 3];
  };
  // After the 8-byte signature come the IHDR chunk's length and type, so the big-endian width sits
  // at byte 16 and the height at byte 20.
  return {be32(16), be32(20)};
}

TEST(ExportSessionTest, StickerIsASquareOf408OrOf512ForPixelArt) {
  for (const bool pixel_art : {false, true}) {
    ExportRun e(300, 150);
    // The project puts one red stroke on a 300x150 canvas. Only the pixel-art run adds a pixelate
    // override.
    e.h.send(
        R"({"type":"LoadProject","project_json":"{\"version\":2,\"layers\":[{\"id\":\"ink\",\"name\":\"ink\",\"visible\":true,\"opacity\":1,\"strokes\":[{\"points\":[{\"x\":0,\"y\":10,\"pressure\":1},{\"x\":90,\"y\":10,\"pressure\":1}],\"color\":\"#FF0000\",\"strokeWidth\":4,\"opacity\":1,\"brushId\":\"pen\")" +
        std::string(
            pixel_art
                ? R"(,\"renderOverrides\":{\"pixelate\":{\"cellRatio\":0.5,\"glitch\":0,\"glitchRate\":0}})"
                : "") +
        R"(}]}],\"canvas\":{\"width\":300,\"height\":150},\"activeLayerId\":\"ink\"}"})");
    // One tick and a drain clear the load's events before the export starts.
    e.step();
    e.events();
    e.h.send(R"({"type":"BeginStickerExport","path":"s/sticker.png","duration_secs":1})");
    // At the sticker's fixed 12 fps, 1 s gives 12 frames.
    EXPECT_EQ(e.run({0, 200, 0, 255}), progress_and(12, "StickerExported"));
    const rapidjson::Value* done = e.h.last("StickerExported");
    ASSERT_NE(done, nullptr);
    const std::optional<memfs::Bytes> sticker = memfs::take("s/sticker.png");
    ASSERT_TRUE(sticker.has_value());
    EXPECT_EQ((*done)["size_bytes"].GetUint(), sticker->size());
    EXPECT_EQ((*done)["fps"].GetUint(), 12u);
    EXPECT_EQ((*done)["duration_secs"].GetFloat(), 1.0f);
    // These fields report that the first attempt already fit.
    EXPECT_EQ((*done)["fit_steps"].GetUint(), 1u);
    EXPECT_TRUE((*done)["fits"].GetBool());
    // The picture is padded to a square side: 512 for pixel art, otherwise 408.
    const uint32_t side = pixel_art ? 512 : 408;
    EXPECT_EQ(png_size(*sticker), std::make_pair(side, side));
    // Frames come at the sticker's scale: a 300 px canvas fits in 408 as it is.
    EXPECT_EQ(e.renderer->reads.back()->width, 300u);
  }
}

}  // namespace
}  // namespace scrivel
