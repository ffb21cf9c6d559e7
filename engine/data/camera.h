// The camera that places the canvas in the view, and the symmetry settings that turn every
// stroke into mirrored or rotated copies about the canvas centre.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/document.h"

namespace scrivel {

// Canvas coordinates of a screen point, for a view of the given size in screen points (scaling
// and rotation happen about the view centre).
StrokePoint screen_to_canvas(const Camera& camera, float view_width, float view_height, float x,
                             float y);
// The inverse: the screen point of a canvas point.
StrokePoint canvas_to_screen(const Camera& camera, float view_width, float view_height, float x,
                             float y);

// The camera that shows the whole canvas centred in the view, never enlarged beyond 1:1. The
// padding is taken once from each view side. Nothing when the view leaves no room for the canvas
// or the result would not be finite; otherwise the fit is logged.
std::optional<Camera> auto_fit_camera(CanvasSize canvas, float view_width, float view_height,
                                      float padding);

enum class SymmetryMode : uint8_t { None, Vertical, Horizontal, Quadrant, Radial };

struct Symmetry {
  // One copy of a stroke: rotated by `angle` about the canvas centre, after a mirror across the
  // vertical centre line when `mirror` is set.
  struct Copy {
    float angle = 0;
    bool mirror = false;
    bool operator==(const Copy&) const = default;
  };

  static constexpr uint32_t kMaxBranches = 12;
  // Radial mode with 12 branches makes the most copies: 11 rotations and 12 mirrors.
  static constexpr size_t kMaxCopies = 2 * kMaxBranches - 1;

  // A fixed-capacity list, so that the live preview of every frame allocates nothing for it.
  struct Copies {
    std::array<Copy, kMaxCopies> items{};
    size_t count = 0;
    const Copy* begin() const { return items.data(); }
    const Copy* end() const { return items.data() + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Copy& operator[](size_t i) const { return items[i]; }
  };

  SymmetryMode mode = SymmetryMode::None;
  uint32_t branches = 4;
  bool rotational = false;

  // "vertical", "horizontal", "quadrant", "radial" (exact case); any other text is none.
  static Symmetry from_settings(std::string_view mode, uint32_t branches, bool rotational);

  // The copies of a stroke, without the stroke itself.
  Copies copies() const;
  // The input points first, then one transformed list per copy in the order of `copies`. The
  // lists of `out` are reused, so a caller that keeps `out` between frames allocates only when a
  // stroke grows beyond what it held before.
  void paths(std::span<const StrokePoint> points, float centre_x, float centre_y,
             std::vector<std::vector<StrokePoint>>& out) const;
};

// A stroke point as seen in one copy, about the centre. Pressure and tilt stay; the azimuth turns
// with the copy (and is reflected by a mirror) and is kept in [0, 2π).
StrokePoint apply_copy(const Symmetry::Copy& copy, const StrokePoint& point, float centre_x,
                       float centre_y);

}  // namespace scrivel
