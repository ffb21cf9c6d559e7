// The lasso selection and the imported picture being placed: their state, and the pixel work on
// placed images (cutting one along a lasso, re-sampling one into a distorted frame).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/document.h"
#include "strokes/draw_item.h"
#include "strokes/lasso_geometry.h"

namespace scrivel::selection {

enum class Phase : uint8_t {
  Drawing,  // the lasso outline is being drawn
  Pending,  // split, but the layer still holds everything until the first change
  Lifted,   // floating above its layer
  Dragging  // a frame drag in progress
};

// What the frame's corner handles do.
enum class Tool : uint8_t { Move, Transform, Distort };

struct Drag {
  std::optional<int> corner;  // a corner drag, else a move
  lasso::Point start;         // pointer in canvas px when the drag began
  lasso::Quad start_quad;
};

struct State {
  std::string layer_id;
  std::vector<StrokePoint> outline;  // canvas px; moves with the selection
  Phase phase = Phase::Drawing;
  std::vector<lasso::StrokePiece> strokes;  // the selected pieces
  std::vector<LayerImage> images;           // the selected image pieces
  // While pending: the layer content the split was made from, and what the layer keeps once
  // the selection is lifted.
  StrokeList split_from;
  std::optional<std::vector<LayerImage>> split_from_images;
  std::vector<lasso::StrokePiece> kept;
  std::vector<LayerImage> kept_images;
  // Once lifted: the tags of the strokes the layer kept, in order, to merge the selection back
  // into their places.
  std::vector<lasso::PieceTag> lift_order;
  // The frame: the rectangle it was set up on and the quad that rectangle is mapped to now.
  lasso::Rect source;
  lasso::Quad quad{};
  std::optional<Drag> drag;
};

// An imported picture waiting to be placed.
struct PendingImage {
  LayerImage image;  // id, uri, base64 and the rectangle shown
  float base_width = 0, base_height = 0;
  // Where the rectangle's top left corner would be without snapping to the canvas edges.
  float free_x = 0, free_y = 0;
  std::optional<lasso::Point> grab;  // last pointer position in canvas px while grabbed
};

// Everything the engine keeps for the lasso and image placement.
struct Tools {
  std::optional<State> state;
  Tool tool = Tool::Move;
  std::vector<StrokeData> clipboard;
  std::optional<PendingImage> pending_image;
  // Counts derived image ids, so an id is never handed out twice in a session.
  uint32_t derived_ids = 0;
  // Bumped on every change of what the selection or the pending image shows.
  uint64_t revision = 0;
  // Cached renderer items: the floating content, and the screen-only overlay (lasso, frame,
  // handles, the pending image), with what they were built for.
  std::vector<DrawItem> content_items, overlay_items;
  uint64_t content_built_for = std::numeric_limits<uint64_t>::max();
  uint64_t overlay_built_for = std::numeric_limits<uint64_t>::max();
  float content_clock = 0, overlay_scale = 0;
};

// Whether a selection exists beyond a lasso still being drawn.
inline bool has_selection(const Tools& tools) {
  return tools.state && tools.state->phase != Phase::Drawing;
}
inline bool is_lifted(const Tools& tools) {
  return tools.state &&
         (tools.state->phase == Phase::Lifted || tools.state->phase == Phase::Dragging);
}

// The name of a layer a paste or a placed picture adds: the prefix and one more than the number
// of layers whose names begin with it ("Collage 3").
std::string numbered_layer_name(std::span<const Layer> layers, std::string_view prefix);

// Moves the selected strokes and the lasso outline through `map` (canvas point to canvas point),
// scaling stroke widths by `width_factor` down to 0.1 px at the least.
template <typename Map>
void map_strokes_and_outline(State& state, const Map& map, float width_factor) {
  const auto move = [&](StrokePoint& p) {
    const lasso::Point q = map(lasso::Point{p.x, p.y});
    p.x = q.x;
    p.y = q.y;
  };
  for (lasso::StrokePiece& piece : state.strokes) {
    for (StrokePoint& p : piece.stroke.points) move(p);
    piece.stroke.strokeWidth = std::max(piece.stroke.strokeWidth * width_factor, 0.1f);
  }
  for (StrokePoint& p : state.outline) move(p);
}

// The canvas-space corners of a placed image (top left, top right, bottom right, bottom left).
lasso::Quad image_corners(const LayerImage& image);

// Bounds of the selected content: stroke points widened by half their width, image corners.
// Nothing when there is no content.
std::optional<lasso::Rect> content_bounds(std::span<const lasso::StrokePiece> strokes,
                                          std::span<const LayerImage> images);

// The two parts of an image cut along a lasso: inside and outside, each cropped to its own
// pixels with its own rectangle, without an id; a part with no visible pixel is absent.
struct ImageCut {
  std::optional<LayerImage> inside, outside;
};
// Why the image could not be cut (its data does not decode) when not cut.
std::variant<ImageCut, std::string> cut_image_with_polygon(const LayerImage& image,
                                                           std::span<const StrokePoint> outline);

// The image re-sampled (bilinear) into the quad the map takes it to, unrotated, at the image's
// own pixel density (less where the result would exceed the image size limits), without an id.
std::variant<LayerImage, std::string> warp_image(const LayerImage& image,
                                                 const lasso::QuadMap& map);

}  // namespace scrivel::selection
