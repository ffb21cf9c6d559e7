// One headless renderer shared by the pixel tests (building programs on llvmpipe takes a
// while), with helpers to build items by hand and to read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "renderer/egl/egl_context.h"
#include "renderer/gl_renderer.h"

namespace scrivel::gpu_testing {

// A renderer on its own headless context; null (with a test failure) when none can be made.
inline std::unique_ptr<GlRenderer> new_renderer() {
  auto context = create_egl_context();
  if (auto* error = std::get_if<std::string>(&context)) {
    ADD_FAILURE() << *error;
    return nullptr;
  }
  auto built = GlRenderer::create(std::move(std::get<std::unique_ptr<GlContext>>(context)));
  if (auto* error = std::get_if<std::string>(&built)) {
    ADD_FAILURE() << *error;
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<GlRenderer>>(built));
}

inline GlRenderer& shared_renderer() {
  static std::unique_ptr<GlRenderer> renderer = [] {
    auto made = new_renderer();
    if (!made) std::abort();
    return made;
  }();
  return *renderer;
}

// One renderer for the engine-level pixel tests, handed from engine to engine: a fixture's engine
// takes it and gives it back (`take_renderer`) when the test ends.
inline std::unique_ptr<Renderer>& spare_renderer() {
  static std::unique_ptr<Renderer> renderer = [] {
    auto made = new_renderer();
    if (!made) std::abort();
    return std::unique_ptr<Renderer>(std::move(made));
  }();
  return renderer;
}

// Polls a read-back until its pixels arrive (the renderer itself never waits like this).
inline std::vector<uint8_t> finish(PixelsInFlight& readback) {
  for (;;) {
    if (auto pixels = readback.poll()) return *pixels;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
inline std::vector<uint8_t> finish(PixelReadback readback) {
  return finish(static_cast<PixelsInFlight&>(readback));
}

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

struct Picture {
  std::vector<uint8_t> bytes;
  int width = 0, height = 0;
  // Row y counted in the picture's own row order.
  Rgba at(int x, int y) const {
    const uint8_t* p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

inline Picture canvas_picture(GlRenderer& renderer, const CompositeFrame& frame) {
  const std::unique_ptr<PixelsInFlight> readback = renderer.read_canvas(frame, 1);
  return {finish(*readback), readback->width(), readback->height()};
}

// The presented surface with rows turned top first, so (x, y) are screen pixels.
inline Picture surface_picture(GlRenderer& renderer) {
  auto readback = renderer.read_surface();
  EXPECT_TRUE(readback.has_value());
  const int w = readback->width(), h = readback->height();
  Picture bottom_up{finish(std::move(*readback)), w, h};
  Picture top_down = bottom_up;
  for (int y = 0; y < h; ++y)
    std::copy_n(&bottom_up.bytes[size_t(h - 1 - y) * size_t(w) * 4], size_t(w) * 4,
                &top_down.bytes[size_t(y) * size_t(w) * 4]);
  return top_down;
}

inline int channel(float value) {
  return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Two triangles over the rectangle, straight colour.
inline void add_rect(Mesh<StrokeVertex>& mesh, float x0, float y0, float x1, float y1,
                     const Color& c) {
  const uint32_t base = uint32_t(mesh.vertices.size());
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
    mesh.vertices.push_back({x, y, c.r, c.g, c.b, c.a});
  for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) mesh.indices.push_back(base + i);
}

inline DrawItem plain_rect(float x0, float y0, float x1, float y1, const Color& c) {
  item::Plain plain;
  add_rect(plain.mesh, x0, y0, x1, y1, c);
  return DrawItem{std::move(plain)};
}

inline DrawItem eraser_rect(float x0, float y0, float x1, float y1) {
  item::Eraser eraser;
  add_rect(eraser.mesh, x0, y0, x1, y1, Color{0, 0, 0, 1});
  return DrawItem{std::move(eraser)};
}

inline DrawItem blurred(DrawItem inner, float radius, BoundingBox box) {
  return DrawItem{item::Blurred{std::make_shared<const DrawItem>(std::move(inner)), radius, box}};
}

inline CompositeLayer layer(std::string id, uint8_t mode = 0, float opacity = 1) {
  CompositeLayer out;
  out.layer_id = std::move(id);
  out.blend_mode = mode;
  out.opacity = opacity;
  return out;
}

// A frame showing the canvas 1:1 in a view of the canvas size.
inline CompositeFrame plain_frame(CanvasSize canvas, std::span<const CompositeLayer> layers,
                                  Color background = Color{1, 1, 1, 1}) {
  CompositeFrame frame;
  frame.background = background;
  frame.canvas = canvas;
  frame.view_width = float(canvas.width);
  frame.view_height = float(canvas.height);
  frame.layers = layers;
  return frame;
}

#define EXPECT_NEAR_RGBA(actual, expected)                                                        \
  do {                                                                                            \
    const ::scrivel::gpu_testing::Rgba a_ = (actual), e_ = (expected);                            \
    EXPECT_TRUE(std::abs(a_.r - e_.r) <= 1 && std::abs(a_.g - e_.g) <= 1 &&                       \
                std::abs(a_.b - e_.b) <= 1 && std::abs(a_.a - e_.a) <= 1)                         \
        << "got (" << a_.r << "," << a_.g << "," << a_.b << "," << a_.a << ") expected (" << e_.r \
        << "," << e_.g << "," << e_.b << "," << e_.a << ")";                                      \
  } while (0)

}  // namespace scrivel::gpu_testing
