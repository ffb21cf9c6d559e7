/*
 * Edits placed images for selections. It cuts an image by a lasso polygon into inside and outside
 * parts, warps one through a quad map, bounds strokes and images, and names numbered layers. An
 * image is decoded, and ImageFrame maps canvas points onto its pixel grid and grid rectangles back
 * onto the canvas. Each result is re-encoded as base64 PNG in a new LayerImage placed in canvas
 * coordinates.
 */
#include "engine/selection.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/base64.h"
#include "data/image_decode.h"
#include "image/image.h"
#include "image/png_encode.h"

namespace scrivel::selection {
namespace {

// A placed image's pixel grid against the canvas.
struct ImageFrame {
  // The image's centre and rotation on the canvas. The columns and rows are the decoded pixel
  // size, which may differ from the placed size in canvas px.
  float cx = 0, cy = 0, cos_r = 1, sin_r = 0;
  float width = 0, height = 0;  // canvas px
  uint32_t columns = 0, rows = 0;

  ImageFrame(const LayerImage& image, uint32_t pixel_width, uint32_t pixel_height)
      : cx(image.x + image.width / 2),
        cy(image.y + image.height / 2),
        cos_r(std::cos(image.rotation)),
        sin_r(std::sin(image.rotation)),
        width(image.width),
        height(image.height),
        columns(pixel_width),
        rows(pixel_height) {}

  // Canvas px to pixel-grid coordinates (pixel i covers [i, i + 1)).
  lasso::Point to_grid(float x, float y) const {
    const float dx = x - cx, dy = y - cy;
    // Rotates by minus the rotation into the image's own axes, then maps −width/2..width/2 onto
    // 0..columns. Example: unrotated, 100 px wide, 200 columns, a point 25 px right of centre
    // gives (0.25 + 0.5) × 200 = 150.
    const float lx = cos_r * dx + sin_r * dy, ly = -sin_r * dx + cos_r * dy;
    return {(lx / width + 0.5f) * float(columns), (ly / height + 0.5f) * float(rows)};
  }

  // The placed rectangle of the grid's columns [x0, x1) and rows [y0, y1).
  LayerImage part(const LayerImage& image, uint32_t x0, uint32_t y0, uint32_t x1,
                  uint32_t y1) const {
    // The centre of the sub-rectangle in image-local canvas px. It is rotated back and offset from
    // the image centre, so the part keeps the source's rotation and lies exactly over it. Example:
    // columns 0..100 of 200 give a centre at −0.25 × width.
    const float lx = ((float(x0) + float(x1)) / 2 / float(columns) - 0.5f) * width;
    const float ly = ((float(y0) + float(y1)) / 2 / float(rows) - 0.5f) * height;
    LayerImage out;
    out.width = width * float(x1 - x0) / float(columns);
    out.height = height * float(y1 - y0) / float(rows);
    out.x = cx + cos_r * lx - sin_r * ly - out.width / 2;
    out.y = cy + sin_r * lx + cos_r * ly - out.height / 2;
    out.rotation = image.rotation;
    return out;
  }
};

// to_grid and part divide by the width and height, so both must be positive and every field
// finite.
bool placed(const LayerImage& image) {
  return std::isfinite(image.x) && std::isfinite(image.y) && std::isfinite(image.rotation) &&
         std::isfinite(image.width) && std::isfinite(image.height) && image.width > 0 &&
         image.height > 0;
}

std::string png_base64(RgbaImage image) {
  return base64::encode(png::encode(image));
}

// The pixels of `source` whose mask is set, cropped to their bounds; nothing when none is
// visible.
std::optional<LayerImage> masked_part(const LayerImage& image, const ImageFrame& frame,
                                      const DecodedImage& source, const std::vector<uint8_t>& mask,
                                      uint8_t wanted) {
  const uint32_t w = source.width, h = source.height;
  // The bounds start inverted, so the first counted pixel sets them. If none is counted, x0 stays
  // at or above x1.
  uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      // Fully transparent pixels do not widen the crop; within it, every pixel with the wanted
      // mask value is copied.
      if (mask[i] != wanted || source.rgba[i * 4 + 3] == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x + 1);
      y1 = std::max(y1, y + 1);
    }
  if (x0 >= x1) return std::nullopt;
  // Pixels outside the mask stay zero, which is fully transparent.
  RgbaImage out{x1 - x0, y1 - y0, {}};
  out.pixels.assign(size_t(out.width) * out.height * 4, 0);
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) {
      const size_t i = size_t(y) * w + x;
      if (mask[i] != wanted) continue;
      std::copy_n(&source.rgba[i * 4], 4, &out.pixels[(size_t(y - y0) * out.width + (x - x0)) * 4]);
    }
  LayerImage part = frame.part(image, x0, y0, x1, y1);
  part.base64 = SharedText(png_base64(std::move(out)));
  return part;
}

}  // namespace

std::string numbered_layer_name(std::span<const Layer> layers, std::string_view prefix) {
  // Counts the layers whose name starts with the prefix and numbers the new one after them. With
  // no match the name is the prefix followed by 1.
  const auto taken = std::count_if(layers.begin(), layers.end(), [&](const Layer& layer) {
    return std::string_view(layer.name).substr(0, prefix.size()) == prefix;
  });
  return std::string(prefix) + std::to_string(1 + taken);
}

lasso::Quad image_corners(const LayerImage& image) {
  const float cx = image.x + image.width / 2, cy = image.y + image.height / 2;
  const float c = std::cos(image.rotation), s = std::sin(image.rotation);
  const float hw = image.width / 2, hh = image.height / 2;
  lasso::Quad quad;
  // Corners in the order (−,−), (+,−), (+,+), (−,+) of the half sizes, rotated about the centre.
  const float local[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  for (size_t i = 0; i < 4; ++i)
    quad[i] = {cx + c * local[i][0] - s * local[i][1], cy + s * local[i][0] + c * local[i][1]};
  return quad;
}

std::optional<lasso::Rect> content_bounds(std::span<const lasso::StrokePiece> strokes,
                                          std::span<const LayerImage> images) {
  std::vector<lasso::Point> corners;
  for (const lasso::StrokePiece& piece : strokes) {
    const float width = piece.stroke.strokeWidth;
    // A non-finite width counts as 0, and the half width is clamped to 0..1e6. Points with a
    // non-finite coordinate are skipped below.
    const float half = std::isfinite(width) ? std::clamp(width / 2, 0.0f, 1e6f) : 0.0f;
    for (const StrokePoint& p : piece.stroke.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      corners.push_back({p.x - half, p.y - half});
      corners.push_back({p.x + half, p.y + half});
    }
  }
  for (const LayerImage& image : images)
    if (placed(image))
      for (const lasso::Point& corner : image_corners(image)) corners.push_back(corner);
  return lasso::bounds_of(corners);
}

std::variant<ImageCut, std::string> cut_image_with_polygon(const LayerImage& image,
                                                           std::span<const StrokePoint> outline) {
  if (!placed(image)) return std::string("the image has no placed rectangle");
  // The cut copies pixels unchanged, so straight alpha keeps them as stored.
  auto decoded = decode_layer_image(image, AlphaForm::Straight);
  if (const auto* error = std::get_if<std::string>(&decoded)) return *error;
  const DecodedImage& source = std::get<DecodedImage>(decoded);
  const ImageFrame frame(image, source.width, source.height);

  // The outline in the pixel grid, so each row is a horizontal scan line.
  std::vector<lasso::Point> polygon;
  polygon.reserve(outline.size());
  for (const StrokePoint& p : outline) polygon.push_back(frame.to_grid(p.x, p.y));
  std::vector<uint8_t> mask(size_t(source.width) * source.height, 0);
  std::vector<float> crossings;
  for (uint32_t row = 0; row < source.height; ++row) {
    // Each row is tested along the line through its pixel centres.
    const float y = float(row) + 0.5f;
    crossings.clear();
    // j trails i, so the last edge closes the polygon. The half-open test takes a vertex on the
    // line for one edge only and skips horizontal edges, so the division below never sees b.y ==
    // a.y.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
      const lasso::Point& a = polygon[i];
      const lasso::Point& b = polygon[j];
      if ((a.y > y) != (b.y > y)) crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    // Even-odd: pixel centres between the first and second crossing, the third and fourth, ...
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // ceil(c − 0.5) is the first column whose centre x + 0.5 is at or past c. Example: crossings
      // 2.3 and 5.7 give columns 2..5, centres 2.5..5.5. Both ends are clamped to the grid, and an
      // odd last crossing stays unpaired.
      const float from = std::max(std::ceil(crossings[k] - 0.5f), 0.0f);
      const float to = std::min(std::ceil(crossings[k + 1] - 0.5f), float(source.width));
      for (float x = from; x < to; ++x) mask[size_t(row) * source.width + size_t(x)] = 1;
    }
  }
  ImageCut cut;
  // Either part is empty when the polygon leaves none of the image's visible pixels on that side.
  cut.inside = masked_part(image, frame, source, mask, 1);
  cut.outside = masked_part(image, frame, source, mask, 0);
  return cut;
}

std::variant<LayerImage, std::string> warp_image(const LayerImage& image,
                                                 const lasso::QuadMap& map) {
  if (!placed(image)) return std::string("the image has no placed rectangle");
  // Bilinear filtering below mixes neighbours, so the pixels are premultiplied; transparent texels
  // then add no colour.
  auto decoded = decode_layer_image(image, AlphaForm::Premultiplied);
  if (const auto* error = std::get_if<std::string>(&decoded)) return *error;
  const DecodedImage& source = std::get<DecodedImage>(decoded);
  const ImageFrame frame(image, source.width, source.height);

  // The output is the axis-aligned box of the mapped corners, unrotated.
  lasso::Quad corners = image_corners(image);
  for (lasso::Point& corner : corners) corner = map.map(corner);
  const auto bounds = lasso::bounds_of(corners);
  if (!bounds || !(bounds->width > 0) || !(bounds->height > 0) || !std::isfinite(bounds->width) ||
      !std::isfinite(bounds->height))
    return std::string("the distorted image has no area");
  // The source's pixel density, reduced where the result would pass the size limits.
  double density =
      std::max(double(source.width) / image.width, double(source.height) / image.height);
  density = std::min(
      {density, double(kMaxImageSide) / bounds->width, double(kMaxImageSide) / bounds->height,
       std::sqrt(double(kMaxImagePixels) / (double(bounds->width) * bounds->height))});
  // The small subtraction keeps rounding error just above a whole number from adding a column:
  // 1600.0004 gives 1600.
  const uint32_t width = std::max<uint32_t>(1, uint32_t(std::ceil(bounds->width * density - 1e-3)));
  const uint32_t height =
      std::max<uint32_t>(1, uint32_t(std::ceil(bounds->height * density - 1e-3)));

  // Texels outside the grid read as 0, so edges fade to transparent under filtering.
  const auto texel = [&](int x, int y, int channel) -> float {
    if (x < 0 || y < 0 || x >= int(source.width) || y >= int(source.height)) return 0;
    return source.rgba[(size_t(y) * source.width + size_t(x)) * 4 + size_t(channel)];
  };
  RgbaImage out{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0)};
  for (uint32_t row = 0; row < height; ++row)
    for (uint32_t column = 0; column < width; ++column) {
      // Each output pixel centre is taken back through unmap to where it lay on the canvas. Where
      // unmap gives nothing, the pixel stays transparent.
      const lasso::Point at{bounds->x + (float(column) + 0.5f) * bounds->width / float(width),
                            bounds->y + (float(row) + 0.5f) * bounds->height / float(height)};
      const auto from = map.unmap(at);
      if (!from) continue;
      const lasso::Point grid = frame.to_grid(from->x, from->y);
      // The −0.5 centres the samples on pixels. Requiring fx and fy above −1 and below the size
      // keeps at least one of the four taps inside the grid.
      const float fx = grid.x - 0.5f, fy = grid.y - 0.5f;
      if (!(fx > -1 && fy > -1 && fx < float(source.width) && fy < float(source.height))) continue;
      const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
      const float tx = fx - float(x0), ty = fy - float(y0);
      float premultiplied[4];
      for (int c = 0; c < 4; ++c)
        premultiplied[c] = (texel(x0, y0, c) * (1 - tx) + texel(x0 + 1, y0, c) * tx) * (1 - ty) +
                           (texel(x0, y0 + 1, c) * (1 - tx) + texel(x0 + 1, y0 + 1, c) * tx) * ty;
      uint8_t* pixel = &out.pixels[(size_t(row) * width + column) * 4];
      const float alpha = premultiplied[3];
      // Alpha below 0.5 would round to 0; skipping it also avoids dividing by a near-zero alpha.
      if (alpha < 0.5f) continue;
      pixel[3] = uint8_t(std::lround(std::min(alpha, 255.0f)));
      for (int c = 0; c < 3; ++c)
        pixel[c] = uint8_t(std::lround(std::clamp(premultiplied[c] * 255 / alpha, 0.0f, 255.0f)));
    }
  LayerImage warped;
  warped.x = bounds->x;
  warped.y = bounds->y;
  warped.width = bounds->width;
  warped.height = bounds->height;
  warped.base64 = SharedText(png_base64(std::move(out)));
  return warped;
}

}  // namespace scrivel::selection
