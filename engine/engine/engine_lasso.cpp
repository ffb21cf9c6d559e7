// The lasso: pointer input in lasso mode, splitting the active layer along the outline, lifting
// the selection out of its layer, the end of a frame drag, and committing the selection back.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "data/diag.h"
#include "engine/engine.h"

namespace scrivel {
namespace {

using lasso::Point;
using lasso::Quad;
using lasso::Rect;
using selection::Phase;

// Screen points around a frame corner that grab it.
constexpr float kCornerReach = 22;
// Outline points closer than this (canvas px) to the last one add nothing; the cap bounds the
// work of one lasso.
constexpr float kOutlineStep = 0.5f;
constexpr size_t kMaxOutlinePoints = 20000;

}  // namespace

// Reports whether a selection exists and whether the clipboard holds anything.
void Engine::emit_selection_changed() {
  emit(ev::SelectionChanged{selection::has_selection(selection_), !selection_.clipboard.empty()});
}

// Builds base + suffix + counter until the result matches no picture in the layers, in the
// selection (both selected and kept) or pending. The counter selection_.derived_ids only grows
// here. Example: base "a", suffix "-cut", counter 3 gives "a-cut4", then "a-cut5" if that one is
// taken.
std::string Engine::derived_image_id(std::string_view base, std::string_view suffix) {
  const auto taken = [&](const std::string& id) {
    for (const Layer& layer : scene_.layers)
      if (layer.images)
        for (const LayerImage& image : *layer.images)
          if (image.id == id) return true;
    if (const auto& state = selection_.state) {
      for (const auto* images : {&state->images, &state->kept_images})
        for (const LayerImage& image : *images)
          if (image.id == id) return true;
    }
    return selection_.pending_image && selection_.pending_image->image.id == id;
  };
  std::string id;
  do {
    id = std::string(base) + std::string(suffix) + std::to_string(++selection_.derived_ids);
  } while (taken(id));
  return id;
}

// Pointer input in lasso mode.

void Engine::lasso_begin(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  StrokePoint p = screen_to_canvas(x, y);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  // The press point is clamped to the canvas so outlines and drag anchors stay inside it.
  p.x = std::clamp(p.x, 0.0f, float(scene_.canvas.width));
  p.y = std::clamp(p.y, 0.0f, float(scene_.canvas.height));
  if (selection::has_selection(selection_)) {
    selection::State& state = *selection_.state;
    // A frame drag still open is applied before this press is judged.
    finish_frame_drag();
    std::optional<int> corner;
    // Corners can be grabbed unless the tool is Move. The grab reach is 22 screen points converted
    // to canvas units.
    if (selection_.tool != selection::Tool::Move) {
      const lasso::NearestCorner nearest = lasso::nearest_corner(state.quad, p.x, p.y);
      if (nearest.distance <= kCornerReach / scene_.camera.scale) corner = nearest.index;
    }
    // A press on a corner, inside the frame or inside the outline starts a drag. The start point
    // and start quad are stored, so each move is measured from the press rather than added up. A
    // press anywhere else commits the selection and begins a new outline.
    if (corner || lasso::inside_quad(state.quad, p.x, p.y) ||
        lasso::inside_outline(state.outline, p.x, p.y)) {
      // If lifting fails (locked layer, or nothing left to select), the press ends without
      // starting a new outline.
      if (!lift_selection()) return;
      selection::State& lifted = *selection_.state;
      lifted.phase = Phase::Dragging;
      lifted.drag = selection::Drag{corner, Point{p.x, p.y}, lifted.quad};
      ++selection_.revision;
      return;
    }
    commit_selection();
  }
  selection_.state.reset();
  const Layer* layer = scene_.active_layer();
  if (!layer) return;
  if (!layer->visible || layer->locked) {
    // Emits "lockedLayer" for a visible but locked layer and "hiddenLayer" otherwise.
    emit(ev::StrokeRejected{layer->visible ? "lockedLayer" : "hiddenLayer", layer->id});
    return;
  }
  selection::State state;
  state.layer_id = layer->id;
  state.outline.push_back(p);
  selection_.state = std::move(state);
  ++selection_.revision;
}

void Engine::lasso_move(float x, float y) {
  if (!selection_.state || !std::isfinite(x) || !std::isfinite(y)) return;
  StrokePoint p = screen_to_canvas(x, y);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  p.x = std::clamp(p.x, 0.0f, float(scene_.canvas.width));
  p.y = std::clamp(p.y, 0.0f, float(scene_.canvas.height));
  selection::State& state = *selection_.state;
  if (state.phase == Phase::Drawing) {
    const StrokePoint& last = state.outline.back();
    // A move stops adding points once 20000 are held, or when the new point is less than half a
    // canvas pixel from the last one.
    if (state.outline.size() >= kMaxOutlinePoints ||
        std::hypot(p.x - last.x, p.y - last.y) < kOutlineStep)
      return;
    state.outline.push_back(p);
    ++selection_.revision;
    return;
  }
  if (state.phase != Phase::Dragging || !state.drag) return;
  const selection::Drag& drag = *state.drag;
  Quad quad = drag.start_quad;
  // No corner means the whole quad is translated by the offset from the press point.
  if (!drag.corner) {
    for (Point& corner : quad) {
      corner.x += p.x - drag.start.x;
      corner.y += p.y - drag.start.y;
    }
  } else if (selection_.tool == selection::Tool::Distort) {
    quad[size_t(*drag.corner)] = Point{p.x, p.y};
  } else {
    // Any other tool scales uniformly about the opposite corner (index + 2 mod 4, so corner 0
    // anchors on corner 2). The minimum scale keeps the source at least 4 px; for a 200x100 source
    // it is 4 / 100 = 0.04.
    const Point anchor = drag.start_quad[size_t(*drag.corner + 2) % 4];
    const float minimum = 4 / std::min(state.source.width, state.source.height);
    const float s = lasso::corner_drag_scale(anchor, drag.start_quad[size_t(*drag.corner)],
                                             Point{p.x, p.y}, minimum);
    for (Point& corner : quad)
      corner = {anchor.x + (corner.x - anchor.x) * s, anchor.y + (corner.y - anchor.y) * s};
  }
  // A step that would fold, flatten or overflow the frame is ignored.
  if (!lasso::acceptable_quad(quad)) return;
  state.quad = quad;
  ++selection_.revision;
}

// Releasing while drawing closes and splits the outline. Releasing during a drag applies the frame
// and emits SelectionMoved.
void Engine::lasso_end() {
  if (!selection_.state) return;
  if (selection_.state->phase == Phase::Drawing) {
    split_for_lasso();
  } else if (selection_.state->phase == Phase::Dragging) {
    finish_frame_drag();
    emit(ev::SelectionMoved{});
  }
}

// Cancelling a drawn outline discards it. Cancelling a drag still applies the frame reached so far
// through finish_frame_drag.
void Engine::lasso_cancel() {
  if (!selection_.state) return;
  if (selection_.state->phase == Phase::Drawing) {
    selection_.state.reset();
    ++selection_.revision;
  } else {
    finish_frame_drag();
  }
}

// Splitting and lifting.

bool Engine::split_layer_content(selection::State& state, const Layer& layer) {
  // Fills the state from the layer's present content: selected and kept stroke pieces with their
  // tags, plus selected and kept pictures. Nothing in the layer is changed yet.
  lasso::StrokeSplit split = lasso::split_strokes_indexed(layer.strokes, state.outline);
  state.strokes = std::move(split.inside);
  state.kept = std::move(split.outside);
  state.images.clear();
  state.kept_images.clear();
  std::vector<lasso::Point> outline_points;
  for (const StrokePoint& p : state.outline) outline_points.push_back({p.x, p.y});
  const auto outline_bounds = lasso::bounds_of(outline_points);
  if (layer.images) {
    for (const LayerImage& image : *layer.images) {
      // A picture the outline cannot reach is left as it is, without decoding it.
      const Quad corners = selection::image_corners(image);
      const auto box = lasso::bounds_of(corners);
      // A picture whose bounds miss the outline's bounds, or where either bounds is absent, is
      // treated as apart.
      const bool apart =
          !box || !outline_bounds || box->x > outline_bounds->x + outline_bounds->width ||
          box->y > outline_bounds->y + outline_bounds->height ||
          box->x + box->width < outline_bounds->x || box->y + box->height < outline_bounds->y;
      if (apart) {
        state.kept_images.push_back(image);
        continue;
      }
      auto cut = selection::cut_image_with_polygon(image, state.outline);
      if (const auto* error = std::get_if<std::string>(&cut)) {
        // A picture that does not decode stays whole in its layer.
        diag::line("[ENGINE][ERR] lasso left image " + image.id + " whole: " + *error);
        state.kept_images.push_back(image);
        continue;
      }
      selection::ImageCut& pieces = std::get<selection::ImageCut>(cut);
      // With no inside piece, the picture stays in the layer. With no outside piece, it is
      // selected whole under its own id. When it is cut in two, each half gets a new derived id,
      // "-cut" or "-rem".
      if (!pieces.inside) {
        state.kept_images.push_back(image);
      } else if (!pieces.outside) {
        state.images.push_back(image);
      } else {
        pieces.inside->id = derived_image_id(image.id, "-cut");
        pieces.outside->id = derived_image_id(image.id, "-rem");
        state.images.push_back(std::move(*pieces.inside));
        state.kept_images.push_back(std::move(*pieces.outside));
      }
    }
  }
  // A snapshot of the layer is kept so lift_selection can tell whether the layer changed between
  // closing and lifting.
  state.split_from = layer.strokes;
  state.split_from_images = layer.images;
  // True when any stroke piece or picture lies inside.
  return !state.strokes.empty() || !state.images.empty();
}

void Engine::split_for_lasso() {
  selection::State& state = *selection_.state;
  const Layer* layer = scene_.find_layer(state.layer_id);
  // An outline with fewer than three points, or a layer that no longer exists, selects nothing.
  const bool selected = layer && state.outline.size() >= 3 && split_layer_content(state, *layer);
  if (!selected) {
    selection_.state.reset();
    ++selection_.revision;
    emit_selection_changed();
    return;
  }
  // Pending means the split is known but the layer still holds everything until lift_selection.
  state.phase = Phase::Pending;
  rebase_frame();
  emit_selection_changed();
}

// The frame's source becomes the content bounds, or 0,0,1,1 when there are none, with each side at
// least 1. The quad is reset to its corners. Example: bounds 0.3 wide become 1 wide.
void Engine::rebase_frame() {
  selection::State& state = *selection_.state;
  const auto bounds = selection::content_bounds(state.strokes, state.images);
  state.source = bounds.value_or(Rect{0, 0, 1, 1});
  // The frame needs an area to map.
  state.source.width = std::max(state.source.width, 1.0f);
  state.source.height = std::max(state.source.height, 1.0f);
  state.quad = lasso::corners_of(state.source);
  ++selection_.revision;
}

// Returns true without work once the selection is already lifted. Only a Pending selection is
// taken out of its layer, as one undo step.
bool Engine::lift_selection() {
  if (!selection::has_selection(selection_)) return false;
  selection::State& state = *selection_.state;
  if (state.phase != Phase::Pending) return true;
  Layer* layer = scene_.find_layer(state.layer_id);
  if (!layer || layer->locked) {
    // Nothing may come out of a locked layer: the selection goes, the layer stays as it is.
    selection_.state.reset();
    ++selection_.revision;
    emit_selection_changed();
    return false;
  }
  // The layer changed since the lasso closed: split what it holds now.
  if (!(layer->strokes == state.split_from) || layer->images != state.split_from_images) {
    if (!split_layer_content(state, *layer)) {
      selection_.state.reset();
      ++selection_.revision;
      emit_selection_changed();
      return false;
    }
    rebase_frame();
  }
  const size_t lifted = state.strokes.size() + state.images.size();
  // The undo count is the number of lifted pieces and pictures, clamped to 1..UINT32_MAX.
  push_layer_undo(layer->id, uint32_t(std::clamp<size_t>(lifted, 1, UINT32_MAX)),
                  HistoryKind::Selection);
  std::vector<StrokeData> kept;
  kept.reserve(state.kept.size());
  state.lift_order.clear();
  // lift_order keeps the tags of the kept pieces in layer order, so merged_with_selection can put
  // the selected strokes back between them.
  for (lasso::StrokePiece& piece : state.kept) {
    state.lift_order.push_back(piece.tag);
    kept.push_back(std::move(piece.stroke));
  }
  layer->strokes = StrokeList(std::move(kept));
  // A layer left with no pictures has its picture list reset rather than kept empty.
  if (state.kept_images.empty())
    layer->images.reset();
  else
    layer->images = std::move(state.kept_images);
  state.kept.clear();
  state.kept_images.clear();
  state.split_from.clear();
  state.split_from_images.reset();
  state.phase = Phase::Lifted;
  ++selection_.revision;
  dirty_bakes_.mark(layer->id);
  recompute_animated_flag();
  emit_undo_redo_changed();
  return true;
}

// Ends a drag and returns to Lifted. An unchanged quad needs nothing more. If no mapping from
// source to quad can be made, the frame snaps back and the content stays as it was.
void Engine::finish_frame_drag() {
  if (!selection_.state || !selection_.state->drag) return;
  selection::State& state = *selection_.state;
  state.drag.reset();
  state.phase = Phase::Lifted;
  ++selection_.revision;
  if (state.quad == lasso::corners_of(state.source)) return;
  const auto map = lasso::QuadMap::make(state.source, state.quad);
  if (!map) {
    state.quad = lasso::corners_of(state.source);
    return;
  }
  // Strokes and the outline go through the mapping; the map's mean scale is passed along with it.
  selection::map_strokes_and_outline(
      state, [&](Point p) { return map->map(p); }, map->mean_scale());
  for (LayerImage& image : state.images) {
    Quad corners = selection::image_corners(image);
    for (Point& corner : corners) corner = map->map(corner);
    // If the mapped corners still form a rectangle, the picture is only moved, sized and turned.
    // Otherwise warp_image resamples it under a new "-warp" id. If the warp fails, the picture is
    // logged and left unchanged.
    if (const auto rect = lasso::rectangle_of(corners)) {
      image.width = rect->width;
      image.height = rect->height;
      image.x = rect->centre.x - rect->width / 2;
      image.y = rect->centre.y - rect->height / 2;
      image.rotation = rect->rotation;
      continue;
    }
    auto warped = selection::warp_image(image, *map);
    if (auto* result = std::get_if<LayerImage>(&warped)) {
      result->id = derived_image_id(image.id, "-warp");
      image = std::move(*result);
    } else {
      diag::line("[ENGINE][ERR] distorting image " + image.id +
                 " failed: " + std::get<std::string>(warped));
    }
  }
  // Rebasing makes the quad match the new content bounds, so the next drag starts from an identity
  // frame.
  rebase_frame();
}

Layer Engine::merged_with_selection(const Layer& layer) const {
  const selection::State& state = *selection_.state;
  Layer merged = layer;
  // If the layer still has one stroke per recorded tag, the kept strokes are re-tagged and
  // merge_in_order interleaves the selection back in paint order. Otherwise the selected strokes
  // are appended on top.
  if (layer.strokes.size() == state.lift_order.size()) {
    std::vector<lasso::StrokePiece> kept;
    kept.reserve(layer.strokes.size());
    for (size_t i = 0; i < layer.strokes.size(); ++i)
      kept.push_back({layer.strokes[i], state.lift_order[i]});
    merged.strokes = StrokeList(lasso::merge_in_order(std::move(kept), state.strokes));
  } else {
    // The layer changed under the selection: it goes on top.
    for (const lasso::StrokePiece& piece : state.strokes) merged.strokes.push_back(piece.stroke);
  }
  // Selected pictures always go after the layer's own pictures.
  if (!state.images.empty()) {
    if (!merged.images) merged.images.emplace();
    merged.images->insert(merged.images->end(), state.images.begin(), state.images.end());
  }
  return merged;
}

// Works on a copy, so saving includes a lifted selection without committing it.
std::vector<Layer> Engine::layers_for_save() const {
  std::vector<Layer> layers = scene_.layers;
  if (selection::is_lifted(selection_))
    for (Layer& layer : layers)
      if (layer.id == selection_.state->layer_id) layer = merged_with_selection(layer);
  return layers;
}

// Returns whether a selection existed. Only a lifted selection is merged back; a Pending one is
// just dropped, since its layer was never changed.
bool Engine::commit_selection() {
  if (!selection_.state) return false;
  const bool existed = selection::has_selection(selection_);
  finish_frame_drag();
  const bool lifted = selection::is_lifted(selection_);
  if (lifted) {
    if (Layer* layer = scene_.find_layer(selection_.state->layer_id)) {
      *layer = merged_with_selection(*layer);
      dirty_bakes_.mark(layer->id);
    }
  }
  selection_.state.reset();
  ++selection_.revision;
  if (lifted) recompute_animated_flag();
  if (existed) emit_selection_changed();
  if (lifted) emit_undo_redo_changed();
  return existed;
}

// Discards the selection without merging; anything lifted does not go back into its layer.
void Engine::drop_selection_silently() {
  const bool existed = selection::has_selection(selection_);
  selection_.state.reset();
  ++selection_.revision;
  if (existed) emit_selection_changed();
}

}  // namespace scrivel
