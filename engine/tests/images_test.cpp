// Placed images on the engine side: base64 text, PNG and JPEG decoding into premultiplied
// pixels, the uploads, reuse and pruning of image textures around bakes, and the running count of
// GPU errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/base64.h"
#include "data/image_decode.h"
#include "engine_harness.h"
#include "image_fixture.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using testing_support::FakeRenderer;

using Bytes = std::vector<uint8_t>;

TEST(Base64Test, DecodesStandardTextAndRefusesMalformedText) {
  struct Case {
    const char* text;
    std::optional<Bytes> bytes;
  };
  const Case cases[] = {
      {"", Bytes{}},
      {"TWFu", Bytes{'M', 'a', 'n'}},
      {"TWE=", Bytes{'M', 'a'}},
      {"TQ==", Bytes{'M'}},
      {"TQ", Bytes{'M'}},  // unpadded tail
      {"T W\nF\r\nu", Bytes{'M', 'a', 'n'}},
      {"+/+/", Bytes{0xFB, 0xFF, 0xBF}},
      {"TWFu!", std::nullopt},     // outside the alphabet
      {"TQ=", std::nullopt},       // incomplete padding
      {"T===", std::nullopt},      // padding too early in the group
      {"TQ==TWFu", std::nullopt},  // data after padding
      {"TWFuT", std::nullopt},     // a lone character cannot close a group
      {"TWFu-_", std::nullopt},    // the URL-safe alphabet is not standard base64
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64::decode(c.text), c.bytes);
  }
}

Bytes encode(int width, int height, const Bytes& straight_rgba, bool jpeg) {
  return testing_support::encode_image(
      width, height, straight_rgba,
      jpeg ? testing_support::ImageFormat::Jpeg : testing_support::ImageFormat::Png);
}

TEST(ImageDecodeTest, PngAndJpegBecomePremultipliedRgba) {
  const Bytes straight{200, 100, 50, 128, 10, 20, 30, 255, 255, 255, 255, 0};
  const auto png = decode_image(encode(3, 1, straight, false));
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(png)) << std::get<std::string>(png);
  const DecodedImage& image = std::get<DecodedImage>(png);
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 1u);
  EXPECT_EQ(image.rgba, (Bytes{100, 50, 25, 128, 10, 20, 30, 255, 0, 0, 0, 0}));

  const Bytes grey(8 * 8 * 4, 128);
  Bytes opaque_grey = grey;
  for (size_t i = 3; i < opaque_grey.size(); i += 4) opaque_grey[i] = 255;
  const auto jpeg = decode_image(encode(8, 8, opaque_grey, true));
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(jpeg)) << std::get<std::string>(jpeg);
  const DecodedImage& photo = std::get<DecodedImage>(jpeg);
  EXPECT_EQ(photo.width, 8u);
  EXPECT_NEAR(photo.rgba[0], 128, 2);
  EXPECT_EQ(photo.rgba[3], 255);
}

TEST(ImageDecodeTest, DamagedOrOversizedDataIsRefusedWithAReason) {
  Bytes truncated = encode(16, 16, Bytes(16 * 16 * 4, 90), false);
  truncated.resize(truncated.size() / 2);
  // PNG signature and a header of 9000 × 10 px.
  const Bytes too_wide{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0,
                       13,   'I', 'H', 'D', 'R',  0,    0,    0x23, 0x28, 0, 0,
                       0,    10,  8,   6,   0,    0,    0,    1,    2,    3, 4};
  for (const Bytes& bytes : {Bytes{}, Bytes{'G', 'I', 'F', '8', '9', 'a'}, truncated, too_wide}) {
    const auto decoded = decode_image(bytes);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded));
    EXPECT_FALSE(std::get<std::string>(decoded).empty());
  }
}

std::string png_base64(int side) {
  return base64::encode(encode(side, side, Bytes(size_t(side * side) * 4, 255), false));
}

// A document whose single layer holds the images of the given ids and sides.
std::string project_with_images(const std::vector<std::pair<std::string, int>>& images) {
  std::string list;
  for (const auto& [id, side] : images)
    list += std::string(list.empty() ? "" : ",") + R"({"id":")" + id + R"(","uri":"","base64":")" +
            png_base64(side) + R"(","x":1,"y":2,"width":30,"height":20,"rotation":0.25})";
  const std::string project =
      R"({"version":2,"canvas":{"width":100,"height":100},"layers":[{"id":"layer-0","name":"A",)"
      R"("visible":true,"opacity":1,"strokes":[],"images":[)" +
      list + "]}]}";
  rapidjson::StringBuffer quoted;
  rapidjson::Writer<rapidjson::StringBuffer> writer(quoted);
  writer.String(project.c_str(), rapidjson::SizeType(project.size()));
  return R"({"type":"LoadProject","project_json":)" + std::string(quoted.GetString()) + "}";
}

std::vector<std::string> uploaded_ids(const FakeRenderer& renderer) {
  std::vector<std::string> ids;
  for (const auto& upload : renderer.uploaded_images) ids.push_back(upload.id);
  return ids;
}

TEST(ImageTexturesTest, UploadedOncePerContentAgainForANewRendererAndPrunedWhenGone) {
  using Ids = std::vector<std::string>;
  EngineHarness h(100, 100);
  FakeRenderer* renderer = h.attach_renderer();
  h.send(project_with_images({{"a", 2}, {"b", 3}}));
  h.engine.render_frame(0);
  EXPECT_EQ(uploaded_ids(*renderer), (Ids{"a", "b"}));
  EXPECT_EQ(renderer->uploaded_images[1].width, 3u);
  EXPECT_EQ(renderer->kept_images, (Ids{"a", "b"}));

  // A re-bake of the same content uploads nothing; new bytes under a known id upload again.
  h.send(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.5})");
  h.engine.render_frame(0.1f);
  EXPECT_EQ(uploaded_ids(*renderer).size(), 2u);
  h.send(project_with_images({{"b", 4}}));
  h.engine.render_frame(0.2f);
  EXPECT_EQ(uploaded_ids(*renderer), (Ids{"a", "b", "b"}));
  EXPECT_EQ(renderer->kept_images, (Ids{"b"}));

  // A new renderer holds no textures: everything is uploaded to it.
  FakeRenderer* next = h.attach_renderer();
  h.engine.render_frame(0.3f);
  EXPECT_EQ(uploaded_ids(*next), (Ids{"b"}));

  h.send(R"({"type":"Clear"})");
  h.engine.render_frame(0.4f);
  EXPECT_TRUE(next->kept_images.empty());
}

TEST(GpuErrorsTest, TheCountAddsUpAcrossRenderers) {
  EngineHarness h(100, 100);
  FakeRenderer* first = h.attach_renderer();
  first->gpu_errors = 2;
  h.engine.render_frame(0);
  FakeRenderer* second = h.attach_renderer();
  second->gpu_errors = 3;
  for (float t = 0.1f; t < 0.75f; t += 0.1f) {
    h.send(R"({"type":"SetCamera","translate_x":0,"translate_y":0,"scale":1,"rotation":0})");
    h.engine.render_frame(t);
  }
  h.event_types();
  ASSERT_NE(h.last("PerfStats"), nullptr);
  EXPECT_EQ((*h.last("PerfStats"))["gpu_errors"].GetUint64(), 5u);
}

}  // namespace
}  // namespace scrivel
