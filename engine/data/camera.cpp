/*
 * Converts points between screen and canvas coordinates under a camera made of translation, scale
 * and rotation about the view centre. It also fits a camera so the whole canvas shows in the view,
 * and expands a symmetry setting into copies of a stroke. `copies` lists each copy as an angle and
 * a mirror flag. `paths` applies each copy to every point through `apply_copy`, placing the lists
 * after the untouched original. Only `auto_fit_camera` has an effect beyond its result, a
 * diagnostic log line.
 */
#include "data/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "data/diag.h"
#include "data/json.h"

namespace scrivel {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;

// Formats with a fixed number of decimals into a 64-byte buffer that snprintf never overruns, e.g.
// fixed(0.76f, 3) gives "0.760".
std::string fixed(float value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, double(value));
  return text;
}

// Uses the JSON float writer, so the view sizes in the log read as they would in JSON.
std::string shortest(float value) {
  std::string text;
  json::append_f32(text, value);
  return text;
}

}  // namespace

// Moves the point relative to the view centre, turns it by minus the rotation, divides by the
// scale, then subtracts the translation. Example: view 100x100, scale 2, rotation 0, translateX
// 10: screen x 70 gives dx 20, then 50 + 20/2 - 10 = 50.
StrokePoint screen_to_canvas(const Camera& camera, float view_width, float view_height, float x,
                             float y) {
  const float cx = view_width / 2, cy = view_height / 2;
  const float dx = x - cx, dy = y - cy;
  const float cos_r = std::cos(camera.rotation), sin_r = std::sin(camera.rotation);
  StrokePoint p;
  p.x = cx + (dx * cos_r + dy * sin_r) / camera.scale - camera.translateX;
  p.y = cy + (dy * cos_r - dx * sin_r) / camera.scale - camera.translateY;
  return p;
}

// Undoes screen_to_canvas step by step in reverse. The earlier example comes back: canvas x 50
// gives qx = 50 + 10 - 50 = 10, then 50 + 2*10 = 70.
StrokePoint canvas_to_screen(const Camera& camera, float view_width, float view_height, float x,
                             float y) {
  const float cx = view_width / 2, cy = view_height / 2;
  const float qx = x + camera.translateX - cx, qy = y + camera.translateY - cy;
  const float cos_r = std::cos(camera.rotation), sin_r = std::sin(camera.rotation);
  StrokePoint p;
  p.x = cx + camera.scale * (qx * cos_r - qy * sin_r);
  p.y = cy + camera.scale * (qx * sin_r + qy * cos_r);
  return p;
}

std::optional<Camera> auto_fit_camera(CanvasSize canvas, float view_width, float view_height,
                                      float padding) {
  // Example: canvas 1000x500, view 800x600, padding 40 gives sx 0.76 and sy 1.12, so the scale is
  // 0.76. The translation is (-100, 50), which does not depend on the scale because scaling
  // happens about the view centre.
  const float width = float(canvas.width), height = float(canvas.height);
  const float sx = (view_width - padding) / width;
  const float sy = (view_height - padding) / height;
  // A padding that leaves no room would give a zero or negative zoom.
  if (sx <= 0 || sy <= 0) return std::nullopt;
  // A NaN ratio passes the check above, because comparisons with NaN are false. In that case the
  // other ratio is used, and a scale of 1 if both are NaN.
  float scale = std::isnan(sx) ? sy : (std::isnan(sy) ? sx : std::min(sx, sy));
  if (std::isnan(scale)) scale = 1;
  // Caps the zoom at 1:1, so a canvas smaller than the view is centred, not enlarged.
  scale = std::min(scale, 1.0f);
  Camera camera{(view_width - width) / 2, (view_height - height) / 2, scale, 0};
  // The translation depends only on the view and canvas sizes, so an infinite size ends here.
  if (!std::isfinite(camera.translateX) || !std::isfinite(camera.translateY)) return std::nullopt;
  diag::line("[ENGINE] AutoFitCamera: canvas=" + std::to_string(canvas.width) + "x" +
             std::to_string(canvas.height) + ", view=" + shortest(view_width) + "x" +
             shortest(view_height) + ", scale=" + fixed(scale, 3) +
             ", tx=" + fixed(camera.translateX, 1) + ", ty=" + fixed(camera.translateY, 1));
  return camera;
}

// Each comparison is exact and independent. Text matching none of them leaves the mode None.
// branches is stored unclamped; only `copies` clamps it.
Symmetry Symmetry::from_settings(std::string_view mode, uint32_t branches, bool rotational) {
  Symmetry symmetry;
  if (mode == "vertical") symmetry.mode = SymmetryMode::Vertical;
  if (mode == "horizontal") symmetry.mode = SymmetryMode::Horizontal;
  if (mode == "quadrant") symmetry.mode = SymmetryMode::Quadrant;
  if (mode == "radial") symmetry.mode = SymmetryMode::Radial;
  symmetry.branches = branches;
  symmetry.rotational = rotational;
  return symmetry;
}

// Example of the geometry: Horizontal with mirror and angle π maps (dx, dy) to (dx, -dy), a
// reflection across the horizontal line. Quadrant without rotation gives a vertical mirror, a
// horizontal mirror and a half turn.
Symmetry::Copies Symmetry::copies() const {
  Copies list;
  const auto add = [&list](float angle, bool mirror) {
    // The add writes without a bounds check. Radial mode, with branches clamped to 12, adds at
    // most 11 + 12 = 23 entries, which is exactly kMaxCopies.
    list.items[list.count++] = {angle, mirror};
  };
  switch (mode) {
    case SymmetryMode::None:
      break;
    case SymmetryMode::Vertical:
      rotational ? add(kPi, false) : add(0, true);
      break;
    case SymmetryMode::Horizontal:
      add(kPi, !rotational);
      break;
    case SymmetryMode::Quadrant:
      if (rotational) {
        add(kPi / 2, false), add(kPi, false), add(3 * kPi / 2, false);
      } else {
        add(0, true), add(kPi, true), add(kPi, false);
      }
      break;
    case SymmetryMode::Radial: {
      // Clamps the branch count: 0 or 1 branches become 2, and 20 become 12. With 4 branches and
      // no rotation this adds 3 rotations plus 4 mirrors, 7 copies in all.
      const uint32_t n = std::clamp<uint32_t>(branches, 2, kMaxBranches);
      const float step = kTwoPi / float(n);
      for (uint32_t k = 1; k < n; ++k) add(float(k) * step, false);
      if (!rotational)
        for (uint32_t k = 0; k < n; ++k) add(float(k) * step, true);
      break;
    }
  }
  return list;
}

// Resizing keeps the inner vectors that already exist, and clear() keeps their capacity, so reuse
// between frames allocates nothing.
void Symmetry::paths(std::span<const StrokePoint> points, float centre_x, float centre_y,
                     std::vector<std::vector<StrokePoint>>& out) const {
  const Copies list = copies();
  out.resize(list.size() + 1);
  out[0].assign(points.begin(), points.end());
  for (size_t i = 0; i < list.size(); ++i) {
    std::vector<StrokePoint>& path = out[i + 1];
    path.clear();
    for (const StrokePoint& point : points)
      path.push_back(apply_copy(list[i], point, centre_x, centre_y));
  }
}

// Negating dx before the rotation makes each copy a mirror followed by a rotation. The azimuth is
// reflected as π minus itself and then turned by the angle.
StrokePoint apply_copy(const Symmetry::Copy& copy, const StrokePoint& point, float centre_x,
                       float centre_y) {
  float dx = point.x - centre_x;
  const float dy = point.y - centre_y;
  if (copy.mirror) dx = -dx;
  const float cos_a = std::cos(copy.angle), sin_a = std::sin(copy.angle);
  StrokePoint out = point;
  out.x = centre_x + cos_a * dx - sin_a * dy;
  out.y = centre_y + sin_a * dx + cos_a * dy;
  float azimuth =
      std::fmod(copy.angle + (copy.mirror ? kPi - point.azimuth : point.azimuth), kTwoPi);
  // fmod keeps the sign of its input: mirroring an azimuth of 3π/2 gives -π/2, which this line
  // brings to 3π/2.
  if (azimuth < 0) azimuth += kTwoPi;
  // Adding 2π to a tiny negative remainder can round up to 2π itself.
  if (azimuth >= kTwoPi) azimuth = 0;
  out.azimuth = azimuth;
  return out;
}

}  // namespace scrivel
