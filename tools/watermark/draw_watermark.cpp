// Draws the watermark picture: a looped pen squiggle, the word "scrivel" in round monoline
// strokes and a swash beneath it, white with antialiased coverage in alpha, 1622 x 244 px.
//   scrivel-watermark OUT.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

#include "data/png_encode.h"

namespace {

// Fixed output size in pixels; rasterise sizes its coverage buffer from it and main fits the
// drawing into it.
constexpr uint32_t kWidth = 1622, kHeight = 244;
// Pixels kept clear on every side when main scales the drawing to fit.
constexpr double kMargin = 10;

struct Point {
  double x, y;
};
using Polyline = std::vector<Point>;

// Lines and curves in letter units: x-height 1, baseline at y = 1, y pointing down.
struct Drawing {
  std::vector<Polyline> strokes;
  // Given in letter units; rasterise multiplies it by the fitting scale, and main widens the
  // bounds by it so stroke edges stay inside the margins.
  double pen_radius = 0.085;

  // Each call makes a separate stroke whose points are joined in the order given.
  void line(std::initializer_list<Point> points) { strokes.emplace_back(points); }

  // Samples the cubic Bézier at 49 evenly spaced t values. With `into` it extends that polyline,
  // so several curves form one unbroken stroke; otherwise it adds a stroke of its own.
  void cubic(Point p0, Point p1, Point p2, Point p3, Polyline* into = nullptr) {
    Polyline own;
    Polyline& out = into ? *into : own;
    constexpr int kSteps = 48;
    // When continuing a polyline, t = 0 is skipped because it repeats the previous curve's end
    // point, as with the three joined curves of 's'.
    for (int i = out.empty() ? 0 : 1; i <= kSteps; ++i) {
      const double t = double(i) / kSteps, u = 1 - t;
      out.push_back(
          {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
           u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    if (!into) strokes.push_back(own);
  }

  // Degrees counter-clockwise on the page (y down), from `from` to `to`.
  void arc(Point centre, double radius, double from, double to) {
    Polyline out;
    constexpr int kSteps = 96;
    for (int i = 0; i <= kSteps; ++i) {
      const double angle = (from + (to - from) * i / kSteps) * std::numbers::pi / 180;
      // The sine is subtracted because y grows downward, so positive angles turn upward on the
      // page.
      out.push_back({centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle)});
    }
    strokes.push_back(out);
  }

  // A zero-length segment, which rasterise draws as a disc of pen radius.
  void dot(Point at) { strokes.push_back({at, at}); }
};

// Each glyph drawn with its left edge at x; returns its advance.
double letter(Drawing& d, char c, double x) {
  // Only x is shifted; glyph y values are shared letter units, where negative y lies above the
  // x-height.
  auto at = [x](double px, double py) { return Point{x + px, py}; };
  switch (c) {
    case 's': {
      Polyline s;
      d.cubic(at(0.56, 0.14), at(0.46, -0.03), at(0.05, -0.03), at(0.07, 0.24), &s);
      d.cubic(at(0.07, 0.24), at(0.09, 0.47), at(0.55, 0.43), at(0.57, 0.72), &s);
      d.cubic(at(0.57, 0.72), at(0.59, 1.05), at(0.10, 1.05), at(0.02, 0.84), &s);
      d.strokes.push_back(s);
      return 0.6;
    }
    case 'c':
      // Sweeping 42° to 318° leaves an 84° opening facing right.
      d.arc(at(0.48, 0.5), 0.48, 42, 318);
      return 0.86;
    case 'r':
      d.line({at(0.06, 0), at(0.06, 1)});
      d.cubic(at(0.06, 0.4), at(0.10, 0.04), at(0.32, -0.03), at(0.54, 0.06));
      return 0.56;
    case 'i':
      d.line({at(0.06, 0), at(0.06, 1)});
      d.dot(at(0.06, -0.34));
      return 0.12;
    case 'v':
      d.line({at(0, 0), at(0.38, 1), at(0.76, 0)});
      return 0.76;
    case 'e':
      d.line({at(0.02, 0.5), at(0.96, 0.5)});
      // Starts at angle 0, which is x = 0.49 + 0.47 = 0.96, the right end of the crossbar, and
      // stops at 312°, leaving a gap at the lower right.
      d.arc(at(0.49, 0.5), 0.47, 0, 312);
      return 0.96;
    case 'l':
      // Starts at y = -0.9, well above the x-height, to form the ascender.
      d.cubic(at(0.08, -0.9), at(0.08, 0.2), at(0.06, 1.02), at(0.34, 0.94));
      return 0.34;
  }
  // Any other character draws nothing and advances 0, though draw_mark still adds its 0.3 gap.
  return 0;
}

Drawing draw_mark() {
  Drawing d;
  // The squiggle: a looped trochoid that swells and settles.
  Polyline squiggle;
  constexpr double kTurns = 3.5;
  // x = 0.22t − 0.4 sin t runs backward whenever cos t > 0.55, which makes the loops; swell goes
  // from 0 at both ends to 1 in the middle, so the vertical amplitude grows from 0.135 to 0.45 and
  // shrinks back.
  for (int i = 0; i <= 600; ++i) {
    const double t = kTurns * 2 * std::numbers::pi * i / 600;
    const double swell = std::sin(std::numbers::pi * i / 600);
    squiggle.push_back(
        {0.22 * t - 0.4 * std::sin(t), 0.5 - 0.45 * (0.3 + 0.7 * swell) * std::cos(t)});
  }
  d.strokes.push_back(squiggle);
  // At t = 7π the sine term vanishes, so the squiggle ends near x = 0.22 × 7π ≈ 4.84 and the word
  // starts near 5.54.
  double x = squiggle.back().x + 0.7;
  const double word_start = x;
  // After the loop x sits 0.3 past the last letter's advance, and the swash's end is placed from
  // it.
  for (const char c : {'s', 'c', 'r', 'i', 'v', 'e', 'l'}) x = x + letter(d, c, x) + 0.3;
  // The swash: from under the squiggle's end to past the word, rising at the tip.
  d.cubic({word_start - 0.9, 1.12}, {word_start + 1.5, 1.5}, {x - 1.5, 1.42}, {x + 0.2, 1.08});
  return d;
}

struct Bounds {
  // Sentinels that the first point always replaces; draw_mark always yields points.
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
};

// Coverage of the strokes with round caps and joins: a pixel's distance from the nearest
// segment against the pen radius, one pixel of ramp.
std::vector<float> rasterise(const Drawing& d, double scale, Point offset) {
  std::vector<float> coverage(size_t(kWidth) * kHeight, 0.0f);
  const double radius = d.pen_radius * scale;
  for (const Polyline& stroke : d.strokes) {
    for (size_t i = 0; i + 1 < stroke.size(); ++i) {
      const Point a{stroke[i].x * scale + offset.x, stroke[i].y * scale + offset.y};
      const Point b{stroke[i + 1].x * scale + offset.x, stroke[i + 1].y * scale + offset.y};
      // Only pixels within radius plus one pixel of the segment's box are visited, clamped to the
      // image.
      const int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - radius - 1)));
      const int x1 = std::min(int(kWidth) - 1, int(std::ceil(std::max(a.x, b.x) + radius + 1)));
      const int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - radius - 1)));
      const int y1 = std::min(int(kHeight) - 1, int(std::ceil(std::max(a.y, b.y) + radius + 1)));
      const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
          // Projects the pixel centre onto the segment and clamps the result to it; a zero-length
          // dot segment falls back to distance from its one point.
          const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0;
          const double distance = std::hypot(px - t * dx, py - t * dy);
          // Full coverage at distance radius − 0.5 or less, none at radius + 0.5; with radius 3
          // and distance 3 the value is 0.5.
          const float value = float(std::clamp(radius - distance + 0.5, 0.0, 1.0));
          float& pixel = coverage[size_t(y) * kWidth + size_t(x)];
          // Taking the maximum rather than a sum keeps overlapping segments from darkening, and
          // this gives round joins.
          pixel = std::max(pixel, value);
        }
      }
    }
  }
  return coverage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scrivel-watermark OUT.png\n");
    return 2;
  }
  const Drawing drawing = draw_mark();
  Bounds bounds;
  for (const Polyline& stroke : drawing.strokes) {
    for (const Point& p : stroke) {
      bounds.left = std::min(bounds.left, p.x - drawing.pen_radius);
      bounds.right = std::max(bounds.right, p.x + drawing.pen_radius);
      bounds.top = std::min(bounds.top, p.y - drawing.pen_radius);
      bounds.bottom = std::max(bounds.bottom, p.y + drawing.pen_radius);
    }
  }
  // As large as fits inside the margins, centred.
  const double scale = std::min((kWidth - 2 * kMargin) / (bounds.right - bounds.left),
                                (kHeight - 2 * kMargin) / (bounds.bottom - bounds.top));
  const Point offset{(kWidth - scale * (bounds.right - bounds.left)) / 2 - scale * bounds.left,
                     (kHeight - scale * (bounds.bottom - bounds.top)) / 2 - scale * bounds.top};
  const std::vector<float> coverage = rasterise(drawing, scale, offset);

  scrivel::RgbaImage image{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
  for (size_t i = 0; i < coverage.size(); ++i) {
    // Every pixel is white; only alpha carries the shape.
    std::fill_n(image.pixels.begin() + std::ptrdiff_t(i * 4), 3, uint8_t(255));
    image.pixels[i * 4 + 3] = uint8_t(std::lround(coverage[i] * 255));
  }
  const std::vector<uint8_t> png = scrivel::png::encode(image);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  // Fails both when the file could not be opened and when the write itself failed.
  if (!out) {
    std::fprintf(stderr, "scrivel-watermark: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
