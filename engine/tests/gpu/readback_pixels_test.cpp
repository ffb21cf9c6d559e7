// Pictures out of the engine on a real renderer: still PNG and JPEG exports, thumbnails, brush
// previews and the eyedropper, each through the read-back queue and the frame tick, checked on
// their decoded pixels.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include "stb/stb_image.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <functional>
#include <span>
#include <thread>

#include "../engine_harness.h"
#include "../native/gif_decode_fixture.h"
#include "data/base64.h"
#include "data/memfs.h"
#include "engine/selection.h"
#include "gpu_fixture.h"

namespace scrivel {
namespace {

using namespace gpu_testing;
using testing_support::EngineHarness;

// The document: a white background and one layer of strokes (JSON stroke records).
void load(EngineHarness& h, CanvasSize canvas, const std::string& strokes,
          const std::string& background = "#FFFFFF", float layer_opacity = 1) {
  // The layer's opacity goes in through std::to_string, so 0.5 is written as 0.500000, still a
  // valid JSON number; the strokes are spliced in raw, so the caller passes stroke objects already
  // joined by commas, or an empty string for none.
  const std::string project =
      R"({"version":2,"layers":[{"id":"ink","name":"ink","visible":true,"opacity":)" +
      std::to_string(layer_opacity) + R"(,"strokes":[)" + strokes + R"(]}],"canvas":{"width":)" +
      std::to_string(canvas.width) + R"(,"height":)" + std::to_string(canvas.height) +
      R"(},"backgroundColor":")" + background + R"(","activeLayerId":"ink"})";
  // LoadProject takes the project as a JSON string value, so the Writer quotes it and escapes its
  // inner quotes; without this the embedded project would end the outer command's string early.
  rapidjson::StringBuffer quoted;
  rapidjson::Writer<rapidjson::StringBuffer> writer(quoted);
  writer.String(project.c_str(), rapidjson::SizeType(project.size()));
  h.send(R"({"type":"LoadProject","project_json":)" + std::string(quoted.GetString()) + "}");
}

// A horizontal stroke across the canvas at height y.
std::string bar(float width, float y, const char* color, float stroke_width = 16,
                float opacity = 1) {
  // Two points at pressure 1, from x = 0 to x = width, both at height y, so the stroke spans the
  // whole canvas when width is the canvas width.
  return R"({"points":[{"x":0,"y":)" + std::to_string(y) + R"(,"pressure":1},{"x":)" +
         std::to_string(width) + R"(,"y":)" + std::to_string(y) + R"(,"pressure":1}],"color":")" +
         color + R"(","strokeWidth":)" + std::to_string(stroke_width) + R"(,"opacity":)" +
         std::to_string(opacity) + R"(,"brushId":"pen"})";
}

// Ticks the engine (at a standing clock) until an event of the type arrives; its JSON object.
rapidjson::Document await_event(EngineHarness& h, const std::string& type, float clock = 0) {
  // At most 5000 ticks with a 1 ms sleep each, so a little over five seconds plus render time
  // before the wait gives up.
  for (int i = 0; i < 5000; ++i) {
    // Every tick renders at the same clock, so an animated stroke shows the same moment however
    // many ticks the wait takes.
    h.engine.render_frame(clock);
    rapidjson::Document events;
    // Events of other types in each drain are dropped, and only the first matching event of a
    // drain is returned; a second one of the same type in that drain is lost.
    events.Parse(h.engine.drain_events().c_str());
    for (auto& event : events.GetArray()) {
      if (type != event["type"].GetString()) continue;
      rapidjson::Document found;
      // The event lives in the allocator of `events`, which is destroyed on return, so it is
      // deep-copied into the returned document's own allocator.
      found.CopyFrom(event, found.GetAllocator());
      return found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "no " << type;
  // A null document, not an object, so a caller that checks IsObject can stop there instead of
  // indexing into nothing.
  return rapidjson::Document{};
}

// Straight RGBA pixels of PNG (an animated one's first frame) or JPEG bytes.
Picture decoded(std::span<const uint8_t> bytes) {
  EXPECT_FALSE(bytes.empty());
  if (bytes.empty()) return {};
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
  EXPECT_NE(pixels, nullptr);
  if (!pixels) return {};
  // The byte count is computed in size_t, so width × height × 4 does not overflow int for large
  // exports.
  Picture picture{std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4), width,
                  height};
  stbi_image_free(pixels);
  return picture;
}

Picture decoded(const char* base64) {
  // A string that does not decode gives an empty Picture of width 0, which the callers' width
  // assertions then catch.
  const auto bytes = base64::decode(base64);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? decoded(*bytes) : Picture{};
}

// The RGBA pixels of a GIF's frame.
Picture gif_frame(std::span<const uint8_t> bytes, size_t k) {
  const testing_support::DecodedGif gif = testing_support::decode_gif(bytes);
  EXPECT_EQ(gif.error, "");
  // An out-of-range frame index also gives an empty Picture, with width 0.
  if (!gif.error.empty() || k >= gif.frames.size()) return {};
  Picture picture{{}, gif.width, gif.height};
  for (uint8_t index : gif.frames[k].indices) {
    // Each frame index picks three bytes of the palette; alpha is set to 255 for every pixel.
    const uint8_t* rgb = &gif.palette[size_t(index) * 3];
    picture.bytes.insert(picture.bytes.end(), {rgb[0], rgb[1], rgb[2], 255});
  }
  return picture;
}

struct Drawing {
  // Each test gets its own harness and a renderer from new_renderer, so state does not carry over
  // between tests or between cases.
  explicit Drawing(CanvasSize canvas) : h(canvas.width, canvas.height) {
    h.engine.set_renderer(new_renderer());
  }
  EngineHarness h;
};

TEST(ReadbackPixelsTest, StillPngIsTwiceTheCanvasUpTo1600AndOpaque) {
  struct Case {
    CanvasSize canvas;
    int width, height;
  };
  // Traced: a 1000 × 800 canvas exports at 2000 × 1600, twice the canvas; a 2000 × 1000 canvas
  // exports at 2000 × 1000, once.
  for (const Case& c : {Case{{1000, 800}, 2000, 1600}, Case{{2000, 1000}, 2000, 1000}}) {
    Drawing e(c.canvas);
    load(e.h, c.canvas, bar(float(c.canvas.width), 100, "#0000FF", 40), "#FFFFFF80");
    e.h.send(R"({"type":"ExportImage","format":"png"})");
    const rapidjson::Document exported = await_event(e.h, "ImageExported");
    ASSERT_TRUE(exported.IsObject());
    EXPECT_EQ(exported["width"].GetInt(), c.width);
    EXPECT_EQ(exported["height"].GetInt(), c.height);
    EXPECT_STREQ(exported["format"].GetString(), "png");
    const Picture picture = decoded(exported["base64"].GetString());
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    // The export scale: 2000 / 1000 = 2 in the first case and 2000 / 2000 = 1 in the second.
    const int k = c.width / int(c.canvas.width);
    // Half-transparent white over the paper; the stroke at canvas y = 100.
    EXPECT_NEAR_RGBA(picture.at(10, 500 * k), (Rgba{244, 242, 239, 255}));
    EXPECT_NEAR_RGBA(picture.at(c.width / 2, 100 * k), (Rgba{0, 0, 255, 255}));
  }
}

TEST(ReadbackPixelsTest, JpegIgnoresTransparencyAndCountsQualityZeroAsOne) {
  Drawing e({200, 100});
  load(e.h, {200, 100}, bar(200, 50, "#E4572E", 30));
  auto jpeg = [&](const char* options) {
    // The command asks for "jpg"; the event reports the format as "jpeg".
    e.h.send(std::string(R"({"type":"ExportImage","format":"jpg",)") + options + "}");
    const rapidjson::Document exported = await_event(e.h, "ImageExported");
    EXPECT_STREQ(exported["format"].GetString(), "jpeg");
    return std::string(exported["base64"].GetString());
  };
  // Quality 0 with a transparent background gives the same bytes as quality 1 with neither option,
  // so the transparency request is ignored and 0 counts as 1; quality 2 must differ, so the
  // quality does reach the encoder.
  const std::string zero = jpeg(R"("quality":0,"transparent_background":true)");
  EXPECT_EQ(zero, jpeg(R"("quality":1)"));
  EXPECT_NE(zero, jpeg(R"("quality":2)"));
  const Picture picture = decoded(zero.c_str());
  // A 200 px wide canvas exported at scale 2.
  ASSERT_EQ(picture.width, 400);
  // Opaque white where nothing is drawn (JPEG at quality 1 is coarse, but not that coarse).
  const Rgba corner = picture.at(5, 5);
  EXPECT_GT(corner.r + corner.g + corner.b, 3 * 230);
  EXPECT_EQ(corner.a, 255);
}

TEST(ReadbackPixelsTest, TransparentPngCarriesStraightColour) {
  Drawing e({64, 64});
  // A layer opacity of 0.5 over a transparent background should leave alpha near 128 on the
  // stroke.
  load(e.h, {64, 64}, bar(64, 32, "#FF0000", 20), "#FFFFFF", 0.5f);
  e.h.send(R"({"type":"ExportImage","format":"png","transparent_background":true})");
  const Picture picture = decoded(await_event(e.h, "ImageExported")["base64"].GetString());
  ASSERT_EQ(picture.width, 128);
  const Rgba stroke = picture.at(64, 64);
  EXPECT_NEAR(stroke.a, 128, 1);
  EXPECT_GE(stroke.r, 253);  // premultiplied it would be about 128
  // The stroke covers canvas rows 22 to 42, export rows 44 to 84, so export row 4 lies outside it
  // and is fully transparent.
  EXPECT_NEAR_RGBA(picture.at(64, 4), (Rgba{0, 0, 0, 0}));
}

// The project thumbnail from the read-back queue must match, byte for byte, the canvas read
// directly from the engine.
TEST(ReadbackPixelsTest, CanvasThroughTheQueueEqualsTheDirectComposite) {
  // A moving stroke, a translucent one and a second layer in multiply mode.
  Drawing e({120, 90});
  load(
      e.h, {120, 90},
      bar(120, 20, "#E4572E", 12) + "," + bar(120, 45, "#2E86E4", 18, 0.6f) + "," +
          R"({"points":[{"x":10,"y":70,"pressure":0.5},{"x":60,"y":75,"pressure":0.8},{"x":110,"y":70,"pressure":0.5}],)"
          R"("color":"#22AA44","strokeWidth":10,"opacity":1,"brushId":"pen","animation":{"amplitude":6,"speed":2,"frequency":0.3,"wavelength":1,"style":"sine"}})");
  e.h.send(R"({"type":"AddLayer"})");
  // The layer at index 1 is the one AddLayer just made; it is set to multiply so the composite
  // mixes two layers.
  e.h.send(R"({"type":"SetLayerBlendMode","id":")" + e.h.engine.scene().layers[1].id +
           R"(","mode":"multiply"})");
  // A vertical stroke at x = 60 across the whole height, drawn on the added layer.
  e.h.stroke(60, 0, 60, 90);
  // Both the direct read and the queued thumbnail see the animated stroke at t = 0.7, since the
  // wait below ticks at the same clock.
  e.h.engine.render_frame(0.7f);
  e.h.send(R"({"type":"RenderProjectThumbnail","max_size":512})");
  const Picture queued = decoded(await_event(e.h, "ProjectThumbnail", 0.7f)["base64"].GetString());

  const std::unique_ptr<PixelsInFlight> readback = e.h.engine.read_canvas();
  ASSERT_TRUE(readback);
  const Picture direct{finish(*readback), readback->width(), readback->height()};
  ASSERT_EQ(queued.width, direct.width);
  ASSERT_EQ(queued.height, direct.height);
  size_t differing = 0;
  // Every byte is compared, not a tolerance, so any difference in the queued path shows.
  for (size_t i = 0; i < queued.bytes.size(); ++i) differing += queued.bytes[i] != direct.bytes[i];
  EXPECT_EQ(differing, 0u);
}

TEST(ReadbackPixelsTest, LayerThumbnailDrawsTheLayerAloneAtFullOpacityOnNothing) {
  Drawing e({64, 64});
  // A layer opacity of 0.25 and a red background, neither of which should show in the layer
  // thumbnail.
  load(e.h, {64, 64}, bar(64, 32, "#3366CC", 20), "#FF0000", 0.25f);
  e.h.send(R"({"type":"RenderLayerThumbnail","layer_id":"ink","max_size":64})");
  const rapidjson::Document thumbnail = await_event(e.h, "LayerThumbnail");
  EXPECT_STREQ(thumbnail["layer_id"].GetString(), "ink");
  const Picture picture = decoded(thumbnail["base64"].GetString());
  ASSERT_EQ(picture.width, 64);
  EXPECT_NEAR_RGBA(picture.at(32, 32), (Rgba{0x33, 0x66, 0xCC, 255}));
  EXPECT_NEAR_RGBA(picture.at(32, 2), (Rgba{0, 0, 0, 0}));
}

TEST(ReadbackPixelsTest, BrushPreviewIsBoundedAndDrawsTheSampleStroke) {
  Drawing e({64, 64});
  // A request 1000 × 10 comes back 512 × 16; "frames":0 still yields one frame.
  e.h.send(
      R"({"type":"RenderBrushPreview","id":"wide","width":1000,"height":10,"stroke_width":6,"color":"#00FF00","config":{},"frames":0})");
  const rapidjson::Document one = await_event(e.h, "BrushPreviewRendered");
  EXPECT_STREQ(one["id"].GetString(), "wide");
  ASSERT_EQ(one["frames"].Size(), 1u);
  const Picture frame = decoded(one["frames"][0].GetString());
  ASSERT_EQ(frame.width, 512);
  ASSERT_EQ(frame.height, 16);
  EXPECT_NEAR_RGBA(frame.at(256, 8), (Rgba{0, 255, 0, 255}));
  // x = 2 lies in the margin before the sample stroke starts, so it is transparent.
  EXPECT_EQ(frame.at(2, 8).a, 0);  // the margin

  // Three frames at 5 fps of an animated sample stroke.
  e.h.send(
      R"({"type":"RenderBrushPreview","id":"strip","width":64,"height":32,"stroke_width":4,"color":"#00FF00","config":{},)"
      R"("animation":{"amplitude":6,"speed":4,"frequency":0.3,"wavelength":1},"frames":3,"fps":5})");
  const rapidjson::Document strip = await_event(e.h, "BrushPreviewRendered");
  ASSERT_EQ(strip["frames"].Size(), 3u);
  // The frames are rendered one after another into one target: each read-back holds its own.
  EXPECT_NE(std::string(strip["frames"][0].GetString()), strip["frames"][1].GetString());
  EXPECT_NE(std::string(strip["frames"][1].GetString()), strip["frames"][2].GetString());
}

TEST(ReadbackPixelsTest, AFloatingSelectionIsInEveryExportWhereItFloats) {
  // A red bar across the canvas, a point every 5 px (a lasso takes points, not segments); its
  // middle is lassoed and moved 40 px down, not committed.
  std::string points;
  // Points at x = 0, 5, …, 100: 21 points along y = 30.
  for (int x = 0; x <= 100; x += 5)
    points +=
        (x ? "," : "") + std::string(R"({"x":)") + std::to_string(x) + R"(,"y":30,"pressure":1})";
  Drawing e({100, 100});
  load(e.h, {100, 100},
       R"({"points":[)" + points +
           R"(],"color":"#FF0000","strokeWidth":16,"opacity":1,"brushId":"pen"})");
  // The view is set to the canvas size, so touch coordinates below are canvas pixels.
  e.h.send(R"({"type":"Resize","width":100,"height":100,"view_width":100,"view_height":100})");
  e.h.send(R"({"type":"SetToolMode","mode":"lasso"})");
  // The lasso runs (33,10), (67,10), (67,50), (33,50), a box around the bar's middle from x = 33
  // to 67; the bar, 16 px wide at y = 30, fills rows 22 to 38.
  e.h.send(
      R"({"type":"BeginStroke","x":33,"y":10,"pressure":0.5,"color":"#000000","width":4,"opacity":1,"brush_id":"pen","is_eraser":false})");
  for (auto [x, y] : {std::pair{67.0f, 10.0f}, {67.0f, 50.0f}, {33.0f, 50.0f}})
    e.h.engine.touch_move(x, y, 0.5f, 0, 0);
  e.h.engine.touch_end();
  // Moving the piece 40 px down puts the bar's middle at y = 70, leaving white at y = 30.
  e.h.send(R"({"type":"TransformSelectionBy","scale_factor":1,"rotation_delta":0,"dx":0,"dy":40})");
  // The selection is lifted but not committed, so each export must include the floating piece
  // itself.
  ASSERT_TRUE(selection::is_lifted(e.h.engine.selection_tools()));

  const auto file = [](const std::string& path) {
    std::optional<memfs::Bytes> bytes = memfs::take(path);
    EXPECT_TRUE(bytes.has_value()) << path;
    // A missing file gives empty bytes, so the decoder's own checks fail on it.
    return bytes.value_or(memfs::Bytes{});
  };
  struct Case {
    const char* kind;
    std::function<Picture()> exported;
    int scale;      // exported pixels per canvas pixel
    int tolerance;  // JPEG is lossy
  };
  const Case cases[] = {
      {"still png",
       [&] {
         e.h.send(R"({"type":"ExportImage","format":"png"})");
         return decoded(await_event(e.h, "ImageExported")["base64"].GetString());
       },
       2, 1},
      {"gif",
       [&] {
         // One second at 5 fps; the GIF's first frame is checked.
         e.h.send(R"({"type":"BeginGifExport","path":"float/a.gif","duration_secs":1,"fps":5})");
         await_event(e.h, "GifExported");
         return gif_frame(file("float/a.gif"), 0);
       },
       1, 1},
      {"animated png",
       [&] {
         e.h.send(R"({"type":"BeginApngExport","path":"float/a.png","duration_secs":1,"fps":5})");
         await_event(e.h, "GifExported");
         return decoded(file("float/a.png"));
       },
       1, 1},
      {"progressive frames, the last one",
       [&] {
         e.h.send(
             R"({"type":"BeginFrameSequenceExport","dir":"float/frames","duration_secs":1,"fps":5,"progressive":true})");
         await_event(e.h, "FrameSequenceExported");
         // One second at 5 fps gives five frames, numbered 00000 to 00004, so 00004 is the last;
         // the directory is removed afterwards.
         const Picture last = decoded(file("float/frames/frame_00004.jpg"));
         memfs::remove_dir_all("float/frames");
         return last;
       },
       1, 12},
  };
  const Rgba red{255, 0, 0, 255}, white{255, 255, 255, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Picture picture = c.exported();
    // Still PNG is at twice the canvas, the animated exports at the canvas size.
    ASSERT_EQ(picture.width, 100 * c.scale);
    const auto near = [&](int x, int y, Rgba expected) {
      const Rgba got = picture.at(x * c.scale, y * c.scale);
      // Colour channels get the case's tolerance, but alpha must match exactly, JPEG included.
      EXPECT_TRUE(std::abs(got.r - expected.r) <= c.tolerance &&
                  std::abs(got.g - expected.g) <= c.tolerance &&
                  std::abs(got.b - expected.b) <= c.tolerance && got.a == expected.a)
          << "at " << x << "," << y << ": " << got.r << " " << got.g << " " << got.b << " "
          << got.a;
    };
    near(10, 30, red);    // the bar outside the lasso
    near(50, 70, red);    // the lifted piece where it was moved
    near(50, 30, white);  // the hole it left
  }
  // None of the exports commits the floating selection.
  EXPECT_TRUE(selection::is_lifted(e.h.engine.selection_tools()));
}

TEST(ReadbackPixelsTest, EyedropperReportsTheCompositedColour) {
  Drawing e({64, 64});
  load(e.h, {64, 64}, bar(64, 32, "#3366CC", 20), "#FFEEDD");
  e.h.send(R"({"type":"Resize","width":64,"height":64,"view_width":64,"view_height":64})");
  e.h.send(R"({"type":"SetToolMode","mode":"pick"})");
  // In pick mode a touch at (20,32), on the bar, reports the bar's colour.
  e.h.send(
      R"({"type":"BeginStroke","x":20,"y":32,"pressure":0.5,"color":"#000000","width":4,"opacity":1,"brush_id":"pen","is_eraser":false})");
  EXPECT_STREQ(await_event(e.h, "ColorPicked")["color"].GetString(), "#3366CC");
  // y = 5 lies above the bar's rows 22 to 42, so the touch moves onto the background.
  e.h.engine.touch_move(20, 5, 0.5f, 0, 0);
  e.h.engine.touch_end();
  // The wait returns the first ColorPicked it drains, here the one for the background.
  const rapidjson::Document last = await_event(e.h, "ColorPicked");
  EXPECT_STREQ(last["color"].GetString(), "#FFEEDD");
}

}  // namespace
}  // namespace scrivel
