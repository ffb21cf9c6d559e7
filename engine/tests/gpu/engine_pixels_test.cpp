// The engine on a real renderer: placed images bake under their layer's strokes, bad images are
// skipped without harm, frame-by-frame mode shows onion skins, GL errors reach PerfStats, and the
// textures of a removed layer go with it.
#include <cmath>

#include "../engine_harness.h"
#include "../image_fixture.h"
#include "data/base64.h"
#include "gpu_fixture.h"
#include "renderer/gl.h"

namespace scrivel {
namespace {

using namespace gpu_testing;
using testing_support::EngineHarness;

// A solid PNG of the straight colour, as base64.
std::string solid_png(int width, int height, Rgba color) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i)
    pixels.insert(pixels.end(),
                  {uint8_t(color.r), uint8_t(color.g), uint8_t(color.b), uint8_t(color.a)});
  return base64::encode(
      testing_support::encode_image(width, height, pixels, testing_support::ImageFormat::Png));
}

std::string image_json(const std::string& id, const std::string& base64, float x, float y,
                       float width, float height) {
  return R"({"id":")" + id + R"(","uri":"test:)" + id + R"(","base64":")" + base64 + R"(","x":)" +
         std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"width":)" +
         std::to_string(width) + R"(,"height":)" + std::to_string(height) + "}";
}

std::string layer_json(const std::string& id, const std::string& images,
                       const std::string& strokes = "", float opacity = 1) {
  return R"({"id":")" + id + R"(","name":")" + id + R"(","visible":true,"opacity":)" +
         std::to_string(opacity) + R"(,"strokes":[)" + strokes + R"(],"images":[)" + images + "]}";
}

// A LoadProject command for a document of the canvas size with a white background and the given
// layers.
std::string load_command(CanvasSize canvas, const std::string& layers, const std::string& active) {
  const std::string project =
      R"({"version":2,"layers":[)" + layers + R"(],"canvas":{"width":)" +
      std::to_string(canvas.width) + R"(,"height":)" + std::to_string(canvas.height) +
      R"(},"backgroundColor":"#FFFFFF","activeLayerId":")" + active + R"("})";
  rapidjson::StringBuffer quoted;
  rapidjson::Writer<rapidjson::StringBuffer> writer(quoted);
  writer.String(project.c_str(), rapidjson::SizeType(project.size()));
  return R"({"type":"LoadProject","project_json":)" + std::string(quoted.GetString()) + "}";
}

void load(EngineHarness& h, CanvasSize canvas, const std::string& layers,
          const std::string& active) {
  h.send(load_command(canvas, layers, active));
}

Picture canvas_of(EngineHarness& h) {
  const std::unique_ptr<PixelsInFlight> readback = h.engine.read_canvas();
  EXPECT_TRUE(readback);
  if (!readback) return {};
  return {finish(*readback), readback->width(), readback->height()};
}

// Straight colour at `alpha` over opaque white, in bytes.
Rgba over_white(std::array<float, 3> color, float alpha) {
  auto mix = [&](float c) { return channel(c * alpha + (1 - alpha)); };
  return {mix(color[0]), mix(color[1]), mix(color[2]), 255};
}

TEST(EnginePixelsTest, DroppingARendererLeavesTheOtherRenderersWorking) {
  GlRenderer& shared = shared_renderer();
  new_renderer().reset();
  const CanvasSize canvas{4, 4};
  shared.set_canvas_size(canvas);
  const std::vector<DrawItem> items{plain_rect(0, 0, 4, 4, Color{0, 1, 0, 1})};
  shared.bake_layer("survivor", items);
  std::optional<PixelReadback> readback = shared.read_layer("survivor");
  ASSERT_TRUE(readback);
  // A context that was ended never signals its fence: poll for a bounded time only.
  std::optional<std::vector<uint8_t>> texels;
  for (int i = 0; i < 5000 && !texels; ++i) {
    texels = readback->poll();
    if (!texels) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(texels);
  const int width = int(shared.layer_texture_size("survivor")->width);
  EXPECT_NEAR_RGBA((Picture{*texels, width, width}.at(1, 1)), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(shared.take_gpu_errors(), 0u);
}

TEST(EnginePixelsTest, ImagesBakeUnderTheStrokesAndBadImagesLeaveTheRestOfTheLayer) {
  EngineHarness h(40, 40);
  h.engine.set_renderer(new_renderer());
  // A PNG header that claims 8000 × 8000 px: refused before any pixel is decoded.
  const std::vector<uint8_t> huge_header{
      0x89, 'P',  'N',  'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
      0,    0x1F, 0x40, 0,   0,    0x1F, 0x40, 8,    6, 0, 0, 0,  0x1A, 0x2B, 0x3C, 0x4D};
  const std::string bad_images =
      image_json("not-base64", "!!!!", 0, 0, 40, 40) + "," +
      image_json("not-an-image", base64::encode(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '!'}),
                 0, 0, 40, 40) +
      "," + image_json("too-large", base64::encode(huge_header), 0, 0, 40, 40);
  // The stroke is listed before the image, and still paints over it.
  const std::string stroke =
      R"({"points":[{"x":0,"y":20,"pressure":1},{"x":40,"y":20,"pressure":1}],"color":"#0000FF",)"
      R"("strokeWidth":12,"opacity":1,"brushId":"pen"})";
  load(h, {40, 40},
       layer_json(
           "layer-1",
           bad_images + "," + image_json("red", solid_png(4, 4, {255, 0, 0, 255}), 0, 0, 40, 30),
           stroke),
       "layer-1");
  testing::internal::CaptureStderr();
  const Picture picture = canvas_of(h);
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_NEAR_RGBA(picture.at(20, 20), (Rgba{0, 0, 255, 255}));  // the stroke over the image
  EXPECT_NEAR_RGBA(picture.at(20, 5), (Rgba{255, 0, 0, 255}));   // the image
  EXPECT_NEAR_RGBA(picture.at(20, 35), (Rgba{255, 255, 255, 255}));
  for (const char* line :
       {"[ENGINE][ERR] image not-base64 skipped: the base64 text is invalid",
        "[ENGINE][ERR] image not-an-image skipped: not a readable PNG or JPEG",
        "[ENGINE][ERR] image too-large skipped: image of 8000x8000 px is larger"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;

  // A bake that meets the same images again neither decodes nor reports them a second time.
  h.send(R"({"type":"SetLayerOpacity","id":"layer-1","opacity":0.5})");
  h.send(R"({"type":"SetLayerOpacity","id":"layer-1","opacity":1})");
  testing::internal::CaptureStderr();
  const Picture again = canvas_of(h);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NEAR_RGBA(again.at(20, 5), (Rgba{255, 0, 0, 255}));
}

TEST(EnginePixelsTest, AHardEraserErasesWhateverBrushItCarries) {
  // A blue bar, then a hard eraser stroke across it that carries a round-dab brush's settings.
  EngineHarness h(40, 40);
  h.engine.set_renderer(new_renderer());
  const std::string paint =
      R"({"points":[{"x":0,"y":20,"pressure":1},{"x":40,"y":20,"pressure":1}],"color":"#0000FF",)"
      R"("strokeWidth":12,"opacity":1,"brushId":"pen"})";
  const std::string eraser =
      R"({"points":[{"x":20,"y":0,"pressure":1},{"x":20,"y":40,"pressure":1}],"color":"#000000",)"
      R"("strokeWidth":10,"opacity":1,"brushId":"dotted","isEraser":true,"eraserHardness":1,)"
      R"("renderOverrides":{"spacing":0.9}})";
  load(h, {40, 40}, layer_json("layer-1", "", paint + "," + eraser), "layer-1");
  const Picture picture = canvas_of(h);
  EXPECT_NEAR_RGBA(picture.at(20, 20), (Rgba{255, 255, 255, 255}));  // erased
  EXPECT_NEAR_RGBA(picture.at(5, 20), (Rgba{0, 0, 255, 255}));       // the bar beside it
}

TEST(EnginePixelsTest, FrameByFrameShowsTheFrameWithTintedOnionSkinsAndHidesTheRest) {
  // Five frames side by side, each an 8 px square of its own colour at x = 8·k; the frame
  // before the current one has a layer opacity of its own.
  const std::array<Rgba, 5> colors{Rgba{0, 0, 0, 255}, Rgba{0, 0, 255, 255}, Rgba{0, 128, 0, 255},
                                   Rgba{255, 0, 255, 255}, Rgba{255, 255, 0, 255}};
  std::string layers;
  for (int k = 0; k < 5; ++k) {
    const std::string id = "layer-" + std::to_string(k);
    layers += (k ? "," : "") +
              layer_json(id,
                         image_json("frame-" + std::to_string(k),
                                    solid_png(2, 2, colors[size_t(k)]), float(8 * k), 0, 8, 8),
                         "", k == 1 ? 0.8f : 1.0f);
  }
  EngineHarness h(40, 8);
  h.engine.set_renderer(new_renderer());
  load(h, {40, 8}, layers, "layer-2");
  auto straight = [&](size_t k) {
    return std::array<float, 3>{colors[k].r / 255.0f, colors[k].g / 255.0f, colors[k].b / 255.0f};
  };
  // The blit mixes toward the tint in bytes.
  auto tinted = [&](size_t k, const std::array<float, 3>& tint) {
    std::array<float, 3> out;
    for (size_t c = 0; c < 3; ++c) {
      const float tint_byte = std::lround(tint[c] * 255.0f) / 255.0f;
      out[c] = straight(k)[c] + (tint_byte - straight(k)[c]) * kOnionTintStrength;
    }
    return out;
  };
  constexpr Rgba kWhite{255, 255, 255, 255};

  Picture picture = canvas_of(h);
  for (size_t k = 0; k < 5; ++k)
    EXPECT_NEAR_RGBA(picture.at(int(8 * k + 4), 4), over_white(straight(k), k == 1 ? 0.8f : 1));

  h.send(R"({"type":"SetAnimationMode","enabled":true,"onion_prev":1,"onion_next":1,)"
         R"("onion_opacity":0.5,"color_tint":true})");
  picture = canvas_of(h);
  EXPECT_NEAR_RGBA(picture.at(4, 4), kWhite);
  EXPECT_NEAR_RGBA(picture.at(12, 4), over_white(tinted(1, kOnionTintBefore), 0.5f * 0.8f));
  EXPECT_NEAR_RGBA(picture.at(20, 4), colors[2]);
  EXPECT_NEAR_RGBA(picture.at(28, 4), over_white(tinted(3, kOnionTintAfter), 0.5f));
  EXPECT_NEAR_RGBA(picture.at(36, 4), kWhite);

  // Without tint, two frames before and none after; a hidden layer is no frame.
  h.send(R"({"type":"SetLayerVisibility","id":"layer-1","visible":false})");
  h.send(R"({"type":"SetAnimationMode","enabled":true,"onion_prev":2,"onion_next":0,)"
         R"("onion_opacity":0.25,"color_tint":false})");
  h.send(R"({"type":"SetActiveLayer","id":"layer-3"})");
  picture = canvas_of(h);
  EXPECT_NEAR_RGBA(picture.at(4, 4), over_white(straight(0), 0.25f));
  EXPECT_NEAR_RGBA(picture.at(12, 4), kWhite);
  EXPECT_NEAR_RGBA(picture.at(20, 4), over_white(straight(2), 0.25f));
  EXPECT_NEAR_RGBA(picture.at(28, 4), colors[3]);
  EXPECT_NEAR_RGBA(picture.at(36, 4), kWhite);
}

TEST(EnginePixelsTest, AnErrorOnTheRenderersContextIsReportedInPerfStats) {
  EngineHarness h(16, 16);
  auto renderer = new_renderer();
  ASSERT_TRUE(renderer);
  GlRenderer& gl = *renderer;
  h.engine.set_renderer(std::move(renderer));
  h.engine.set_view_size(16, 16);
  // Every tick gets a command, so every tick draws.
  auto ticks = [&](float from, float to) {
    for (float t = from; t < to; t += 0.1f) {
      h.send(R"({"type":"SetCamera","translate_x":0,"translate_y":0,"scale":1,"rotation":0})");
      h.engine.render_frame(t);
    }
  };
  auto reported = [&] {
    h.event_types();
    const rapidjson::Value* stats = h.last("PerfStats");
    return stats ? std::optional((*stats)["gpu_errors"].GetUint64()) : std::nullopt;
  };
  ticks(0, 0.65f);
  EXPECT_EQ(reported(), 0u);

  gl.wait_idle();            // makes the renderer's context current
  glEnable(GLenum(0x1234));  // not a capability: GL_INVALID_ENUM
  testing::internal::CaptureStderr();
  ticks(0.7f, 1.25f);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(reported(), 1u);
  ticks(1.3f, 1.85f);
  EXPECT_EQ(reported(), 1u) << "a running count since start";
}

TEST(EnginePixelsTest, TheTexturesOfARemovedLayerGoAtOnce) {
  const std::string kFrame = "frame";
  const std::string kLayerWithImage =
      layer_json("layer-1", image_json("pic", solid_png(2, 2, {0, 255, 0, 255}), 56, 56, 8, 8),
                 R"({"points":[{"x":10,"y":30,"pressure":1},{"x":50,"y":30,"pressure":1}],)"
                 R"("color":"#0000FF","strokeWidth":4,"opacity":1,"brushId":"pen"})");
  const struct {
    const char* removal;
    std::vector<std::string> commands;  // kFrame draws a frame in between
    const char* removed;
    const char* kept;  // a layer that keeps its texture, if any
    bool image_kept;   // layer-1's image is still in the document
  } cases[] = {
      {"delete", {R"({"type":"DeleteLayer","id":"layer-1"})"}, "layer-1", "layer-2", false},
      {"undo of an add", {R"({"type":"Undo"})", R"({"type":"Undo"})"}, "layer-2", "layer-1", true},
      {"redo of a delete",
       {R"({"type":"DeleteLayer","id":"layer-1"})", R"({"type":"Undo"})", kFrame,
        R"({"type":"Redo"})"},
       "layer-1",
       "layer-0",
       false},
      {"merge down", {R"({"type":"MergeLayerDown","id":"layer-1"})"}, "layer-1", "layer-0", true},
      {"reset",
       {R"({"type":"ResetScene","canvas_width":64,"canvas_height":64})"},
       "layer-1",
       nullptr,
       false},
      {"load",
       {load_command({64, 64}, layer_json("other", ""), "other")},
       "layer-1",
       nullptr,
       false},
  };
  std::unique_ptr<GlRenderer> renderer = new_renderer();
  ASSERT_TRUE(renderer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removal);
    EngineHarness h(64, 64);
    GlRenderer& gl = *renderer;
    gl.attach_surface();
    h.engine.set_renderer(std::move(renderer));
    // layer-0 and layer-1 (with an image) loaded, layer-2 added on top with a still stroke.
    load(h, {64, 64}, layer_json("layer-0", "") + "," + kLayerWithImage, "layer-1");
    h.send(R"({"type":"SetAnimationParams","amplitude":0,"speed":1,"frequency":1,"wavelength":1})");
    h.send(R"({"type":"AddLayer"})");
    h.stroke(10, 50, 50, 50);
    float t = 0;
    h.engine.render_frame(t);
    for (const char* id : {"layer-0", "layer-1", "layer-2"})
      ASSERT_EQ(gl.layer_slot_count(id), 1u) << id;
    ASSERT_TRUE(gl.has_image("pic"));

    for (const std::string& command : c.commands) {
      if (command == kFrame)
        h.engine.render_frame(t += 0.1f);
      else
        h.send(command);
    }
    // No frame since: the textures went with the layer.
    EXPECT_EQ(gl.layer_slot_count(c.removed), 0u);
    if (c.kept) {
      EXPECT_EQ(gl.layer_slot_count(c.kept), 1u);
    }
    EXPECT_EQ(gl.has_image("pic"), c.image_kept);
    renderer.reset(static_cast<GlRenderer*>(h.engine.take_renderer().release()));
  }
}

}  // namespace
}  // namespace scrivel
