// Moving a selection by command: scale, rotation and offset, the mirror flip, and the selection
// tool that decides what the frame's corner handles do.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "data/base64.h"
#include "data/image_decode.h"
#include "engine/engine.h"
#include "image/image.h"
#include "image/png_encode.h"

namespace scrivel {
namespace {

using lasso::Point;
using lasso::Rect;

Point centre_of(const Rect& r) {
  return {r.x + r.width / 2, r.y + r.height / 2};
}

// Strokes, outline and images moved by an affine map about a centre.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + c y + e, y' = b x + d y + f
  Point apply(float x, float y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

void transform_content(selection::State& state, const Affine& map, float width_factor,
                       float rotation_delta, bool mirror) {
  selection::map_strokes_and_outline(
      state, [&](Point p) { return map.apply(p.x, p.y); }, width_factor);
  for (LayerImage& image : state.images) {
    const Point centre = map.apply(image.x + image.width / 2, image.y + image.height / 2);
    image.width *= width_factor;
    image.height *= width_factor;
    image.rotation = mirror ? -image.rotation : image.rotation + rotation_delta;
    image.x = centre.x - image.width / 2;
    image.y = centre.y - image.height / 2;
  }
}

// The picture's pixels mirrored left to right; nothing when they do not decode.
std::optional<std::string> mirrored_png(const LayerImage& image) {
  auto decoded = decode_layer_image(image, AlphaForm::Straight);
  auto* bitmap = std::get_if<DecodedImage>(&decoded);
  if (!bitmap) return std::nullopt;
  RgbaImage out{bitmap->width, bitmap->height, std::move(bitmap->rgba)};
  for (uint32_t y = 0; y < out.height; ++y) {
    uint8_t* row = &out.pixels[size_t(y) * out.width * 4];
    for (uint32_t l = 0, r = out.width - 1; l < r; ++l, --r)
      std::swap_ranges(row + size_t(l) * 4, row + size_t(l) * 4 + 4, row + size_t(r) * 4);
  }
  return base64::encode(png::encode(out));
}

}  // namespace

void Engine::transform_selection(float factor, float rotation_delta, float dx, float dy) {
  if (!std::isfinite(factor) || !std::isfinite(rotation_delta)) return;
  if (!lift_selection()) return;
  finish_frame_drag();
  selection::State& state = *selection_.state;
  const float f = std::clamp(factor, 0.1f, 10.0f);
  // The screen offset in canvas px: the camera's rotation undone, divided by its scale.
  const float ox = std::isfinite(dx) ? dx : 0, oy = std::isfinite(dy) ? dy : 0;
  const float cos_c = std::cos(scene_.camera.rotation), sin_c = std::sin(scene_.camera.rotation);
  const float cx_off = (ox * cos_c + oy * sin_c) / scene_.camera.scale;
  const float cy_off = (oy * cos_c - ox * sin_c) / scene_.camera.scale;
  const Point c = centre_of(state.source);
  const float cr = std::cos(rotation_delta) * f, sr = std::sin(rotation_delta) * f;
  const Affine map{
      cr, sr, -sr, cr, c.x - cr * c.x + sr * c.y + cx_off, c.y - sr * c.x - cr * c.y + cy_off};
  transform_content(state, map, f, rotation_delta, false);
  rebase_frame();
}

void Engine::apply(cmd::TransformSelection& c) {
  transform_selection(c.scale, 0, 0, 0);
}

void Engine::apply(cmd::TransformSelectionBy& c) {
  transform_selection(c.scale_factor, c.rotation_delta, c.dx, c.dy);
}

void Engine::apply(cmd::FlipSelection&) {
  if (!lift_selection()) return;
  finish_frame_drag();
  selection::State& state = *selection_.state;
  const Point c = centre_of(state.source);
  transform_content(state, Affine{-1, 0, 0, 1, 2 * c.x, 0}, 1, 0, true);
  // A picture is mirrored pixel by pixel, not only moved.
  for (LayerImage& image : state.images) {
    if (auto mirrored = mirrored_png(image)) {
      image.id = derived_image_id(image.id, "-flip");
      image.uri.clear();
      image.base64 = SharedText(std::move(*mirrored));
    }
  }
  rebase_frame();
}

void Engine::apply(cmd::SetSelectionTool& c) {
  selection_.tool = c.tool == "transform" ? selection::Tool::Transform
                    : c.tool == "distort" ? selection::Tool::Distort
                                          : selection::Tool::Move;
  ++selection_.revision;
  if (!selection::has_selection(selection_)) return;
  finish_frame_drag();
  rebase_frame();
}

}  // namespace scrivel
