// What the frame shows of a selection: the floating content above its layer, and the screen-only
// overlay (the lasso outline, the frame with its handles, the picture being placed).
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "engine/engine.h"
#include "strokes/stroke_motion.h"

namespace scrivel {
namespace {

using lasso::Point;
using lasso::Quad;
using selection::Phase;

// Appends a line of the given width (canvas px) between two points as two triangles.
void push_segment(item::Plain& plain, Point a, Point b, float width, const Color& color) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::hypot(dx, dy);
  // The negated test also turns away a NaN length, so a zero-length or non-finite segment adds
  // nothing and nothing is divided by zero.
  if (!(length > 0)) return;
  // (nx, ny) is the unit normal scaled to half the width. For a=(0,0), b=(10,0) and width 2: nx=0,
  // ny=1, ex=1, giving the corners (-1,1), (11,1), (11,-1), (-1,-1).
  const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
  // Each segment reaches half a width past its ends, so the joins of a polyline close.
  const float ex = dx / length * width / 2, ey = dy / length * width / 2;
  const auto vertex = [&](float x, float y) {
    return StrokeVertex{x, y, color.r, color.g, color.b, color.a};
  };
  // Indices are counted from the vertex count before this push, so they name only this segment's
  // four vertices.
  const uint32_t base = uint32_t(plain.mesh.vertices.size());
  plain.mesh.vertices.push_back(vertex(a.x - ex + nx, a.y - ey + ny));
  plain.mesh.vertices.push_back(vertex(b.x + ex + nx, b.y + ey + ny));
  plain.mesh.vertices.push_back(vertex(b.x + ex - nx, b.y + ey - ny));
  plain.mesh.vertices.push_back(vertex(a.x - ex - nx, a.y - ey - ny));
  // The two triangles 0-1-2 and 2-3-0 cover the quad.
  plain.mesh.indices.insert(plain.mesh.indices.end(),
                            {base, base + 1, base + 2, base + 2, base + 3, base});
}

// The square is axis-aligned in canvas px, not turned with the camera.
void push_square(item::Plain& plain, Point centre, float side, const Color& color) {
  const float h = side / 2;
  const auto vertex = [&](float x, float y) {
    return StrokeVertex{x, y, color.r, color.g, color.b, color.a};
  };
  const uint32_t base = uint32_t(plain.mesh.vertices.size());
  plain.mesh.vertices.insert(
      plain.mesh.vertices.end(),
      {vertex(centre.x - h, centre.y - h), vertex(centre.x + h, centre.y - h),
       vertex(centre.x + h, centre.y + h), vertex(centre.x - h, centre.y + h)});
  plain.mesh.indices.insert(plain.mesh.indices.end(),
                            {base, base + 1, base + 2, base + 2, base + 3, base});
}

// The shadow is drawn 3 screen points wide under a 1.5-point line, so a dark rim borders the light
// line on any background.
constexpr Color kChromeShadow{0, 0, 0, 0.55f};
constexpr Color kChromeLine{1, 1, 1, 0.95f};

}  // namespace

// Only the lifted selection's own layer gets it. The built items are cached and rebuilt when the
// selection revision changes, or on every new clock value while any selected stroke animates.
void Engine::append_selection_content(const Layer& layer, CompositeLayer& out) {
  if (!selection::is_lifted(selection_) || selection_.state->layer_id != layer.id) return;
  const selection::State& state = *selection_.state;
  const bool moving = std::any_of(state.strokes.begin(), state.strokes.end(), [&](const auto& p) {
    return stroke_motion::is_animated(p.stroke, layer.animStrength);
  });
  if (selection_.content_built_for != selection_.revision ||
      (moving && selection_.content_clock != clock_)) {
    selection_.content_built_for = selection_.revision;
    selection_.content_clock = clock_;
    selection_.content_items.clear();
    // While the frame is dragged the content is shown through it.
    const auto map = state.drag ? lasso::QuadMap::make(state.source, state.quad) : std::nullopt;
    // The preview works on copies, so the selection's stored images and points stay as they are
    // until the drag ends.
    std::vector<LayerImage> images = state.images;
    if (map) {
      for (LayerImage& image : images) {
        const Point centre = map->map({image.x + image.width / 2, image.y + image.height / 2});
        Quad corners = selection::image_corners(image);
        for (Point& corner : corners) corner = map->map(corner);
        image.width *= map->mean_scale();
        image.height *= map->mean_scale();
        image.x = centre.x - image.width / 2;
        image.y = centre.y - image.height / 2;
        // The new angle is the direction of the mapped edge from corner 0 to corner 1, so a
        // distorting quad still turns the picture.
        image.rotation = std::atan2(corners[1].y - corners[0].y, corners[1].x - corners[0].x);
      }
    }
    append_placed_images(images, selection_.content_items);
    for (const lasso::StrokePiece& piece : state.strokes) {
      StrokeData shown = piece.stroke;
      if (map) {
        for (StrokePoint& p : shown.points) {
          const Point q = map->map({p.x, p.y});
          p.x = q.x;
          p.y = q.y;
        }
        // The width follows the map's mean scale, the same factor that sizes the pictures.
        shown.strokeWidth *= map->mean_scale();
      }
      build_items(layer_stroke_input(layer, shown, false), selection_.content_items);
    }
  }
  // Drawn into a copy of the layer, above everything the layer holds.
  out.whole = true;
  // The content goes in as the last part. A layer with no parts gets a part holding 0 and no items
  // before it.
  if (out.parts.empty()) out.parts.push_back(LayerPart{0, {}});
  out.parts.push_back(LayerPart{std::nullopt, selection_.content_items});
}

// Returns nothing when there is no selection chrome (a selection in the lasso tool) and no picture
// being placed. Widths are in screen points turned into canvas px, so the cache is keyed by camera
// scale as well as by revision.
std::span<const DrawItem> Engine::overlay_items() {
  const bool chrome = selection_.state && tool_mode_ == ToolMode::Lasso;
  if (!chrome && !selection_.pending_image) return {};
  const float scale = scene_.camera.scale;
  if (selection_.overlay_built_for == selection_.revision && selection_.overlay_scale == scale)
    return selection_.overlay_items;
  selection_.overlay_built_for = selection_.revision;
  selection_.overlay_scale = scale;
  selection_.overlay_items.clear();
  if (selection_.pending_image)
    append_placed_images({&selection_.pending_image->image, 1}, selection_.overlay_items);
  // Outside the lasso tool only the pending picture is shown.
  if (!chrome) return selection_.overlay_items;
  const selection::State& state = *selection_.state;
  item::Plain shadow, line;
  // At scale 2, unit is 0.5, so the 1.5-point line is 0.75 canvas px wide.
  const float unit = 1 / scale;  // one screen point in canvas px
  const auto polyline = [&](auto points, size_t count, bool closed) {
    // Closed adds the segment from the last point back to the first through the modulo. With 4
    // points, closed gives i=0..3 and ends with 3→0, open gives 3 segments. A single closed point
    // gives one zero-length segment, which push_segment drops.
    for (size_t i = 0; i + 1 < count + (closed ? 1 : 0); ++i) {
      const Point a = points(i), b = points((i + 1) % count);
      push_segment(shadow, a, b, 3 * unit, kChromeShadow);
      push_segment(line, a, b, 1.5f * unit, kChromeLine);
    }
  };
  // While the frame is dragged the outline goes with it.
  const auto map = state.drag ? lasso::QuadMap::make(state.source, state.quad) : std::nullopt;
  const auto outline_point = [&](size_t i) {
    const Point p{state.outline[i].x, state.outline[i].y};
    return map ? map->map(p) : p;
  };
  // While the lasso is still being drawn its outline stays open.
  polyline(outline_point, state.outline.size(), state.phase != Phase::Drawing);
  if (state.phase != Phase::Drawing) {
    polyline([&](size_t i) { return state.quad[i]; }, 4, true);
    // Corner handles appear only for the Transform and Distort tools.
    if (selection_.tool != selection::Tool::Move)
      for (const Point& corner : state.quad) {
        push_square(shadow, corner, 12 * unit, kChromeShadow);
        push_square(line, corner, 9 * unit, kChromeLine);
      }
  }
  // The shadow is pushed only with a non-empty line mesh, and always beneath it.
  if (!line.mesh.indices.empty()) {
    selection_.overlay_items.push_back(DrawItem{std::move(shadow)});
    selection_.overlay_items.push_back(DrawItem{std::move(line)});
  }
  return selection_.overlay_items;
}

}  // namespace scrivel
