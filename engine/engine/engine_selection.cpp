// The lasso: drawing it, splitting the active layer along it, the floating selection with its
// frame, the clipboard, committing back into the layer; and placing an imported picture.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "data/base64.h"
#include "data/diag.h"
#include "data/image_decode.h"
#include "engine/engine.h"
#include "image/image.h"
#include "image/png_encode.h"
#include "strokes/item_settings.h"
#include "strokes/stroke_motion.h"

namespace scrivel {
namespace {

using lasso::Point;
using lasso::Quad;
using lasso::Rect;
using selection::Phase;

// Screen points around a frame corner that grab it, and around a canvas edge that snap a placed
// picture to it.
constexpr float kCornerReach = 22;
constexpr float kSnapReach = 12;
// Outline points closer than this (canvas px) to the last one add nothing; the cap bounds the
// work of one lasso.
constexpr float kOutlineStep = 0.5f;
constexpr size_t kMaxOutlinePoints = 20000;
// Canvas px added to both coordinates of every pasted point, so a paste sits offset from the
// strokes it was copied from.
constexpr float kPasteOffset = 10;

// Counts the layers whose name begins with the prefix; a name shorter than the prefix yields
// itself from substr and cannot match. With "Collage 1" and "Collage 2" present, a paste is named
// "Collage 3".
size_t count_names_starting(const std::vector<Layer>& layers, std::string_view prefix) {
  return size_t(std::count_if(layers.begin(), layers.end(), [&](const Layer& layer) {
    return std::string_view(layer.name).substr(0, prefix.size()) == prefix;
  }));
}

Point centre_of(const Rect& r) {
  return {r.x + r.width / 2, r.y + r.height / 2};
}

// Strokes, outline and images moved by an affine map about a centre.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + c y + e, y' = b x + d y + f
  Point apply(float x, float y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

// Moves every stroke point and outline point through the map. Stroke widths and picture sizes are
// multiplied by width_factor, which callers pass as the map's scale. Pictures stay upright
// rectangles: only their centre goes through the map, and their rotation is either offset by
// rotation_delta or, for a mirror, negated.
void transform_content(selection::State& state, const Affine& map, float width_factor,
                       float rotation_delta, bool mirror) {
  const auto move = [&](StrokePoint& p) {
    const Point q = map.apply(p.x, p.y);
    p.x = q.x;
    p.y = q.y;
  };
  for (lasso::StrokePiece& piece : state.strokes) {
    for (StrokePoint& p : piece.stroke.points) move(p);
    // The 0.1 floor keeps widths positive after repeated shrinking: a 0.5 width scaled by 0.1
    // would give 0.05 and is raised to 0.1.
    piece.stroke.strokeWidth = std::max(piece.stroke.strokeWidth * width_factor, 0.1f);
  }
  for (StrokePoint& p : state.outline) move(p);
  for (LayerImage& image : state.images) {
    // A left-to-right mirror reverses the direction of a picture's angle, so a rotation of 0.3
    // becomes -0.3 rather than being offset.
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
  // Straight alpha is decoded so the pixels can be written back to PNG as they are, since PNG
  // stores unassociated alpha.
  auto decoded = decode_layer_image(image, AlphaForm::Straight);
  auto* bitmap = std::get_if<DecodedImage>(&decoded);
  if (!bitmap) return std::nullopt;
  RgbaImage out{bitmap->width, bitmap->height, std::move(bitmap->rgba)};
  for (uint32_t y = 0; y < out.height; ++y) {
    uint8_t* row = &out.pixels[size_t(y) * out.width * 4];
    // l and r walk inward from both ends, swapping 4-byte pixels until they meet. For width 5 the
    // pairs (0,4) and (1,3) swap, and pixel 2 stays put.
    for (uint32_t l = 0, r = out.width - 1; l < r; ++l, --r)
      std::swap_ranges(row + size_t(l) * 4, row + size_t(l) * 4 + 4, row + size_t(r) * 4);
  }
  return base64::encode(png::encode(out));
}

// Appends a line of the given width (canvas px) between two points as two triangles.
void push_segment(item::Plain& plain, Point a, Point b, float width, const Color& color) {
  // The offset (nx, ny) is the unit normal scaled to half the width. For a=(0,0), b=(10,0) and
  // width 2, it is (0,1) and the extension (ex, ey) is (1,0), giving corners (-1,1), (11,1),
  // (11,-1) and (-1,-1).
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::hypot(dx, dy);
  // This rejects both zero length and NaN, so the divisions below never divide by zero.
  if (!(length > 0)) return;
  const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
  // Each segment reaches half a width past its ends, so the joins of a polyline close.
  const float ex = dx / length * width / 2, ey = dy / length * width / 2;
  const auto vertex = [&](float x, float y) {
    return StrokeVertex{x, y, color.r, color.g, color.b, color.a};
  };
  // The base index is taken before pushing, so the six indices form the triangles (0,1,2) and
  // (2,3,0) over the four new vertices.
  const uint32_t base = uint32_t(plain.mesh.vertices.size());
  plain.mesh.vertices.push_back(vertex(a.x - ex + nx, a.y - ey + ny));
  plain.mesh.vertices.push_back(vertex(b.x + ex + nx, b.y + ey + ny));
  plain.mesh.vertices.push_back(vertex(b.x + ex - nx, b.y + ey - ny));
  plain.mesh.vertices.push_back(vertex(a.x - ex - nx, a.y - ey - ny));
  plain.mesh.indices.insert(plain.mesh.indices.end(),
                            {base, base + 1, base + 2, base + 2, base + 3, base});
}

// Appends an axis-aligned square of the given side centred on a point, as two triangles.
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

// The dark, translucent shadow is drawn wider and under the white line, so the frame shows on both
// light and dark drawings.
constexpr Color kChromeShadow{0, 0, 0, 0.55f};
constexpr Color kChromeLine{1, 1, 1, 0.95f};

}  // namespace

// Reports whether a selection exists and whether the clipboard holds strokes.
void Engine::emit_selection_changed() {
  emit(ev::SelectionChanged{selection::has_selection(selection_), !selection_.clipboard.empty()});
}

// Builds base + suffix + counter and retries until no layer picture, selected or kept picture, or
// pending picture uses that id. The counter lives in selection_, so numbers keep growing across
// calls. With base "a", suffix "-cut" and the counter at 3, the first try is "a-cut4".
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
  // Non-finite input is ignored, and the canvas point is clamped onto the canvas so the outline
  // never leaves it.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  StrokePoint p = screen_to_canvas(x, y);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  p.x = std::clamp(p.x, 0.0f, float(scene_.canvas.width));
  p.y = std::clamp(p.y, 0.0f, float(scene_.canvas.height));
  // With a selection present, a press on a corner handle, inside the frame or inside the outline
  // starts a frame drag. A press anywhere else commits the selection and starts a new lasso.
  if (selection::has_selection(selection_)) {
    selection::State& state = *selection_.state;
    // A drag still open is applied first, so the quad and source rectangle agree before the hit
    // tests.
    finish_frame_drag();
    std::optional<int> corner;
    if (selection_.tool != selection::Tool::Move) {
      const lasso::NearestCorner nearest = lasso::nearest_corner(state.quad, p.x, p.y);
      // The reach is in screen points, so it is divided by the camera scale: at scale 2, 22 points
      // is 11 canvas px.
      if (nearest.distance <= kCornerReach / scene_.camera.scale) corner = nearest.index;
    }
    if (corner || lasso::inside_quad(state.quad, p.x, p.y) ||
        lasso::inside_outline(state.outline, p.x, p.y)) {
      // Lifting can drop the selection (locked or missing layer, or nothing left to select); the
      // press then does nothing more.
      if (!lift_selection()) return;
      selection::State& lifted = *selection_.state;
      lifted.phase = Phase::Dragging;
      // The drag keeps its start point and the quad at the start, so each move is computed from
      // these rather than accumulated step by step.
      lifted.drag = selection::Drag{corner, Point{p.x, p.y}, lifted.quad};
      ++selection_.revision;
      return;
    }
    commit_selection();
  }
  selection_.state.reset();
  const Layer* layer = scene_.active_layer();
  if (!layer) return;
  // A visible but locked layer reports "lockedLayer". A hidden layer reports "hiddenLayer",
  // whether or not it is locked.
  if (!layer->visible || layer->locked) {
    emit(ev::StrokeRejected{layer->visible ? "lockedLayer" : "hiddenLayer", layer->id});
    return;
  }
  selection::State state;
  state.layer_id = layer->id;
  state.outline.push_back(p);
  selection_.state = std::move(state);
  ++selection_.revision;
}

// While the outline is being drawn, points are added. While dragging, the quad is recomputed from
// the drag's start each time.
void Engine::lasso_move(float x, float y) {
  if (!selection_.state || !std::isfinite(x) || !std::isfinite(y)) return;
  StrokePoint p = screen_to_canvas(x, y);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  p.x = std::clamp(p.x, 0.0f, float(scene_.canvas.width));
  p.y = std::clamp(p.y, 0.0f, float(scene_.canvas.height));
  selection::State& state = *selection_.state;
  if (state.phase == Phase::Drawing) {
    const StrokePoint& last = state.outline.back();
    // A point closer than half a canvas px to the last one is dropped, and the outline stops
    // growing at the cap.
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
  if (!drag.corner) {
    // A press with no corner moves every corner by the pointer's offset from the drag start.
    for (Point& corner : quad) {
      corner.x += p.x - drag.start.x;
      corner.y += p.y - drag.start.y;
    }
  } else if (selection_.tool == selection::Tool::Distort) {
    // Distort moves only the grabbed corner, so the frame can become any acceptable four-sided
    // shape.
    quad[size_t(*drag.corner)] = Point{p.x, p.y};
  } else {
    // Transform scales uniformly about the opposite corner, (index + 2) % 4: dragging corner 0
    // anchors corner 2, and dragging corner 3 anchors corner 1.
    const Point anchor = drag.start_quad[size_t(*drag.corner + 2) % 4];
    // The least scale keeps the shorter source side at 4 px or more; a source 200 px high allows
    // 0.02. rebase_frame keeps both sides at 1 or more, so this never divides by zero.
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

// Closing a drawn outline splits the layer along it. Releasing a frame drag bakes the drag into
// the content.
void Engine::lasso_end() {
  if (!selection_.state) return;
  if (selection_.state->phase == Phase::Drawing) {
    split_for_lasso();
  } else if (selection_.state->phase == Phase::Dragging) {
    finish_frame_drag();
    emit(ev::SelectionMoved{});
  }
}

// A drawn outline is thrown away. A drag is applied where it reached, as on release but without
// the SelectionMoved event.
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
  // Splits the layer's strokes into tagged inside and outside pieces, and sorts or cuts its
  // pictures. It records what the layer held, so a later lift can tell whether the layer changed.
  // It returns whether anything fell inside.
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
      // The boxes count as overlapping when they only touch, because the comparisons are strict. A
      // missing box or outline bound counts as apart.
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
      // With no inside piece the whole picture stays, and with no outside piece the whole picture
      // is selected under its own id. Only a real split makes two pictures, each with a fresh id.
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
  // These copies are what lift_selection compares against the layer.
  state.split_from = layer.strokes;
  state.split_from_images = layer.images;
  return !state.strokes.empty() || !state.images.empty();
}

void Engine::split_for_lasso() {
  selection::State& state = *selection_.state;
  const Layer* layer = scene_.find_layer(state.layer_id);
  // An outline with fewer than 3 points encloses no area, so it selects nothing, as does a deleted
  // layer or an empty cut.
  const bool selected = layer && state.outline.size() >= 3 && split_layer_content(state, *layer);
  if (!selected) {
    selection_.state.reset();
    ++selection_.revision;
    emit_selection_changed();
    return;
  }
  // Pending leaves the layer untouched; content is taken out of it only when the selection is
  // first moved or changed.
  state.phase = Phase::Pending;
  rebase_frame();
  emit_selection_changed();
}

// Resets the frame to the content's bounds, so the quad equals the source corners and maps content
// onto itself. Without content the source is the unit rectangle at the origin. A vertical line of
// zero width gets width 1.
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

// Turns a Pending selection into a lifted one: the selected content leaves the layer, with an undo
// entry. A selection that is already lifted returns true unchanged.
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
  // The undo entry counts the lifted items, at least 1 and clamped into 32 bits.
  push_layer_undo(layer->id, uint32_t(std::clamp<size_t>(lifted, 1, UINT32_MAX)),
                  HistoryKind::Selection);
  std::vector<StrokeData> kept;
  kept.reserve(state.kept.size());
  state.lift_order.clear();
  // lift_order records the tag of each kept stroke in layer order, so merged_with_selection can
  // put the selected strokes back at their original depth.
  for (lasso::StrokePiece& piece : state.kept) {
    state.lift_order.push_back(piece.tag);
    kept.push_back(std::move(piece.stroke));
  }
  layer->strokes = StrokeList(std::move(kept));
  // An empty picture list becomes no list at all.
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

// Ends a frame drag by mapping the content from the source rectangle onto the quad, then rebasing
// the frame. An unmoved quad needs no work. A quad the map cannot be built from snaps back
// unchanged.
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
  // Stroke widths follow the map's mean scale, since one width cannot follow a non-uniform
  // distortion exactly.
  const float width_factor = map->mean_scale();
  const auto move = [&](StrokePoint& p) {
    const Point q = map->map({p.x, p.y});
    p.x = q.x;
    p.y = q.y;
  };
  for (lasso::StrokePiece& piece : state.strokes) {
    for (StrokePoint& p : piece.stroke.points) move(p);
    piece.stroke.strokeWidth = std::max(piece.stroke.strokeWidth * width_factor, 0.1f);
  }
  for (StrokePoint& p : state.outline) move(p);
  for (LayerImage& image : state.images) {
    Quad corners = selection::image_corners(image);
    for (Point& corner : corners) corner = map->map(corner);
    // When the mapped corners still form a rectangle (move, uniform scale or rotation), the
    // picture is only repositioned. Otherwise its pixels are warped into a new picture with a new
    // id; if warping fails, the picture keeps its old place and size.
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
  rebase_frame();
}

// Builds the layer with the lifted content put back. A stroke count equal to lift_order's size is
// taken to mean the kept strokes are the ones lifted from, so tags restore the order. Selected
// pictures always go after the layer's own pictures.
Layer Engine::merged_with_selection(const Layer& layer) const {
  const selection::State& state = *selection_.state;
  Layer merged = layer;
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
  if (!state.images.empty()) {
    if (!merged.images) merged.images.emplace();
    merged.images->insert(merged.images->end(), state.images.begin(), state.images.end());
  }
  return merged;
}

// A save includes the lifted content in its layer while the selection stays lifted and the scene
// is unchanged.
std::vector<Layer> Engine::layers_for_save() const {
  std::vector<Layer> layers = scene_.layers;
  if (selection::is_lifted(selection_))
    for (Layer& layer : layers)
      if (layer.id == selection_.state->layer_id) layer = merged_with_selection(layer);
  return layers;
}

// Merges a lifted selection back into its layer, after baking any open drag. A Pending selection
// is only dropped, since its layer was never changed. Returns whether a selection existed.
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

// The lifted content is not merged back: the layer keeps only what remained after lifting.
void Engine::drop_selection_silently() {
  const bool existed = selection::has_selection(selection_);
  selection_.state.reset();
  ++selection_.revision;
  if (existed) emit_selection_changed();
}

// Selection commands.

void Engine::transform_selection(float factor, float rotation_delta, float dx, float dy) {
  // The factor is clamped to 0.1–10 and applied about the centre of the source rectangle, with
  // rotation_delta and the screen offset (dx, dy).
  if (!std::isfinite(factor) || !std::isfinite(rotation_delta)) return;
  if (!lift_selection()) return;
  finish_frame_drag();
  selection::State& state = *selection_.state;
  const float f = std::clamp(factor, 0.1f, 10.0f);
  // The screen offset in canvas px: the camera's rotation undone, divided by its scale.
  const float ox = std::isfinite(dx) ? dx : 0, oy = std::isfinite(dy) ? dy : 0;
  const float cos_c = std::cos(scene_.camera.rotation), sin_c = std::sin(scene_.camera.rotation);
  // With camera rotation 0 and scale 2, dx=10 becomes 5 canvas px. With rotation π/2, a screen
  // offset of (0,10) becomes (5,0) in canvas px.
  const float cx_off = (ox * cos_c + oy * sin_c) / scene_.camera.scale;
  const float cy_off = (oy * cos_c - ox * sin_c) / scene_.camera.scale;
  const Point c = centre_of(state.source);
  const float cr = std::cos(rotation_delta) * f, sr = std::sin(rotation_delta) * f;
  // The map scales and rotates about c, then shifts by the offset, so c itself lands at c plus the
  // offset. With factor 2, no rotation and c=(50,50), e is -50, so (60,50) maps to (70,50).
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
  // x' = 2c.x - x mirrors about the vertical line through the centre: with c.x=100, x=30 goes to
  // 170.
  transform_content(state, Affine{-1, 0, 0, 1, 2 * c.x, 0}, 1, 0, true);
  // A picture is mirrored pixel by pixel, not only moved.
  for (LayerImage& image : state.images) {
    // A picture that does not decode is still moved and has its rotation negated, but its pixels
    // stay as they were.
    if (auto mirrored = mirrored_png(image)) {
      image.id = derived_image_id(image.id, "-flip");
      // The mirrored pixels live only in the new base64 text, so the old uri is cleared.
      image.uri.clear();
      image.base64 = SharedText(std::move(*mirrored));
    }
  }
  rebase_frame();
}

// Copies the selected strokes without lifting them; selected pictures are not copied.
void Engine::apply(cmd::CopySelection&) {
  if (!selection::has_selection(selection_)) return;
  finish_frame_drag();
  selection_.clipboard.clear();
  for (const lasso::StrokePiece& piece : selection_.state->strokes)
    selection_.clipboard.push_back(piece.stroke);
  emit_selection_changed();
}

// Lifting first puts the removal on the undo stack. The strokes then move to the clipboard, and
// the selected pictures are dropped with the selection.
void Engine::apply(cmd::CutSelection&) {
  if (!lift_selection()) return;
  finish_frame_drag();
  selection_.clipboard.clear();
  for (lasso::StrokePiece& piece : selection_.state->strokes)
    selection_.clipboard.push_back(std::move(piece.stroke));
  selection_.state.reset();
  ++selection_.revision;
  emit_selection_changed();
  emit_layers_changed();
}

void Engine::apply(cmd::DeleteSelection&) {
  // The lift removes the content from the layer with an undo entry, and dropping the state
  // discards it.
  if (!lift_selection()) return;
  selection_.state.reset();
  ++selection_.revision;
  emit_selection_changed();
  emit_layers_changed();
}

void Engine::apply(cmd::ClearSelection&) {
  commit_selection();
}

void Engine::apply(cmd::SetSelectionTool& c) {
  // Any name other than "transform" or "distort" selects Move.
  selection_.tool = c.tool == "transform" ? selection::Tool::Transform
                    : c.tool == "distort" ? selection::Tool::Distort
                                          : selection::Tool::Move;
  ++selection_.revision;
  if (!selection::has_selection(selection_)) return;
  finish_frame_drag();
  // Rebasing gives the new tool a frame that fits the content.
  rebase_frame();
}

void Engine::apply(cmd::PasteClipboard&) {
  // A refused paste leaves the selection as it was.
  if (selection_.clipboard.empty() || !layer_fits("paste")) return;
  // The current selection is merged back before the new layer is added.
  commit_selection();
  std::string previous_active = scene_.active_layer_id;
  const std::string name =
      "Collage " + std::to_string(1 + count_names_starting(scene_.layers, "Collage "));
  const auto id = scene_.add_layer();
  if (!id) {
    emit(ev::Error{"no new layer id is left in this drawing"});
    return;
  }
  Layer& layer = *scene_.find_layer(*id);
  layer.name = name;
  // Strokes are copied by value, so the clipboard can be pasted again; each paste goes to a new
  // "Collage N" layer.
  for (StrokeData stroke : selection_.clipboard) {
    for (StrokePoint& p : stroke.points) {
      p.x += kPasteOffset;
      p.y += kPasteOffset;
    }
    layer.strokes.push_back(std::move(stroke));
  }
  // One undo entry removes the whole new layer and restores the layer that was active before.
  scene_.history.push(1, HistoryKind::SelectionPaste,
                      undo::LayerAdded{*id, std::move(previous_active)});
  dirty_bakes_.mark(*id);
  recompute_animated_flag();
  emit_undo_redo_changed();
  emit_layers_changed();
}

// Image placement.

void Engine::apply(cmd::ImportImage& c) {
  // The placement box, base64 text and image bytes are all checked before any state changes.
  if (!layer_fits("image")) return;
  // Nothing changes until the picture is known to be good.
  const auto fail = [&](const std::string& why) {
    diag::line("[ENGINE][ERR] ImportImage " + c.id + ": " + why);
    emit(ev::Error{"image import failed: " + why});
  };
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !(c.width > 0) || !(c.height > 0) ||
      !std::isfinite(c.width) || !std::isfinite(c.height))
    return fail("the placement box has no area");
  const auto bytes = base64::decode(c.base64);
  if (!bytes) return fail("the base64 text is invalid");
  auto decoded = decode_image(*bytes);
  if (const auto* error = std::get_if<std::string>(&decoded)) return fail(*error);
  const DecodedImage& bitmap = std::get<DecodedImage>(decoded);

  // Importing replaces any picture still waiting to be placed, and merges back any selection.
  selection_.pending_image.reset();
  commit_selection();
  selection::PendingImage pending;
  pending.image.id = c.id;
  // An id already used by a layer picture is replaced with a derived one.
  for (const Layer& layer : scene_.layers)
    if (layer.images)
      for (const LayerImage& image : *layer.images)
        if (image.id == c.id) pending.image.id = derived_image_id(c.id, "-");
  pending.image.uri = c.uri.value_or("");
  pending.image.base64 = SharedText(std::move(c.base64));
  // The picture's aspect fitted into the box, centred.
  const float aspect = float(bitmap.width) / float(bitmap.height);
  float width = c.width, height = c.height;
  if (c.width / c.height > aspect)
    width = c.height * aspect;
  else
    height = c.width / aspect;
  pending.image.x = c.x + (c.width - width) / 2;
  pending.image.y = c.y + (c.height - height) / 2;
  // The fitted size is kept as the base, so scale commands are absolute against it instead of
  // compounding.
  pending.image.width = pending.base_width = width;
  pending.image.height = pending.base_height = height;
  pending.free_x = pending.image.x;
  pending.free_y = pending.image.y;
  selection_.pending_image = std::move(pending);
  ++selection_.revision;
  // The stroke in progress, armed fill and colour pick are ended, and pointer input goes to the
  // picture.
  finish_active_stroke();
  armed_fill_.reset();
  pick_pointer_.reset();
  last_picked_color_.reset();
  tool_mode_ = ToolMode::ImageTransform;
}

// Resizes about the current centre to base size × scale, with scale clamped to 0.05–20. The free
// position is moved along with it.
void Engine::resize_pending_image(float scale, float rotation) {
  selection::PendingImage& pending = *selection_.pending_image;
  LayerImage& image = pending.image;
  const float cx = image.x + image.width / 2, cy = image.y + image.height / 2;
  const float s = std::clamp(scale, 0.05f, 20.0f);
  image.width = pending.base_width * s;
  image.height = pending.base_height * s;
  image.rotation = rotation;
  image.x = cx - image.width / 2;
  image.y = cy - image.height / 2;
  pending.free_x = image.x;
  pending.free_y = image.y;
  ++selection_.revision;
}

void Engine::apply(cmd::TransformImportedImage& c) {
  if (!selection_.pending_image || !std::isfinite(c.scale) || !std::isfinite(c.rotation)) return;
  resize_pending_image(c.scale, c.rotation);
}

void Engine::apply(cmd::TransformImportedImageBy& c) {
  if (!selection_.pending_image || !std::isfinite(c.scale_factor) ||
      !std::isfinite(c.rotation_delta))
    return;
  selection::PendingImage& pending = *selection_.pending_image;
  // The current scale is width over base width: with base 100, width 150 and factor 2, the new
  // scale is 3 and the width 300.
  if (c.scale_factor != 1 || c.rotation_delta != 0)
    resize_pending_image(pending.image.width / pending.base_width * c.scale_factor,
                         pending.image.rotation + c.rotation_delta);
  const float dx = std::isfinite(c.dx) ? c.dx : 0, dy = std::isfinite(c.dy) ? c.dy : 0;
  const float cos_c = std::cos(scene_.camera.rotation), sin_c = std::sin(scene_.camera.rotation);
  // The screen offset is turned into canvas px as in transform_selection: the camera rotation is
  // undone and the result divided by its scale.
  const float ox = (dx * cos_c + dy * sin_c) / scene_.camera.scale;
  const float oy = (dy * cos_c - dx * sin_c) / scene_.camera.scale;
  pending.image.x += ox;
  pending.image.y += oy;
  pending.free_x = pending.image.x;
  pending.free_y = pending.image.y;
  ++selection_.revision;
}

// The drag starts from where the picture is shown, which may be a snapped position, so the free
// position is reset to it.
void Engine::image_grab(float x, float y) {
  if (!selection_.pending_image || !std::isfinite(x) || !std::isfinite(y)) return;
  const StrokePoint p = screen_to_canvas(x, y);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  selection::PendingImage& pending = *selection_.pending_image;
  pending.grab = Point{p.x, p.y};
  pending.free_x = pending.image.x;
  pending.free_y = pending.image.y;
}

// free_x and free_y follow the pointer without snapping, while the shown position snaps. This lets
// the picture leave an edge once the pointer moves beyond reach.
void Engine::image_drag(float x, float y) {
  if (!selection_.pending_image || !selection_.pending_image->grab || !std::isfinite(x) ||
      !std::isfinite(y))
    return;
  const StrokePoint p = screen_to_canvas(x, y);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  selection::PendingImage& pending = *selection_.pending_image;
  LayerImage& image = pending.image;
  pending.free_x += p.x - pending.grab->x;
  pending.free_y += p.y - pending.grab->y;
  pending.grab = Point{p.x, p.y};
  // The shown rectangle snaps to a canvas edge within reach.
  const float c = std::abs(std::cos(image.rotation)), s = std::abs(std::sin(image.rotation));
  // These are the half extents of the rotated rectangle's bounding box. A 100x50 picture at 90°
  // gives half_x 25 and half_y 50.
  const float half_x = (image.width * c + image.height * s) / 2;
  const float half_y = (image.width * s + image.height * c) / 2;
  const float reach = kSnapReach / scene_.camera.scale;
  // low is the gap from the box to the near canvas edge, and high the gap to the far edge. The
  // smaller gap wins, and within reach the box is moved to touch that edge. On a 1000 px canvas at
  // scale 1, an unrotated picture 100 px wide at free 5 has low 5 and high 895, so it snaps to
  // x=0.
  const auto snapped = [&](float free, float size, float half, float canvas) {
    const float centre = free + size / 2;
    const float low = centre - half, high = canvas - (centre + half);
    if (std::abs(low) <= std::abs(high)) return std::abs(low) <= reach ? free - low : free;
    return std::abs(high) <= reach ? free + high : free;
  };
  image.x = snapped(pending.free_x, image.width, half_x, float(scene_.canvas.width));
  image.y = snapped(pending.free_y, image.height, half_y, float(scene_.canvas.height));
  ++selection_.revision;
}

// Places the pending picture alone on a new top layer named "Image N", with one undo entry that
// removes that layer, and returns to drawing.
void Engine::apply(cmd::CommitImportedImage&) {
  if (!selection_.pending_image) return;
  if (!layer_fits("image")) return;
  std::string previous_active = scene_.active_layer_id;
  const std::string name =
      "Image " + std::to_string(1 + count_names_starting(scene_.layers, "Image "));
  const auto id = scene_.add_layer_on_top(name);
  if (!id) {
    emit(ev::Error{"no new layer id is left in this drawing"});
    return;
  }
  LayerImage image = std::move(selection_.pending_image->image);
  image.appearing = false;
  scene_.find_layer(*id)->images = std::vector<LayerImage>{std::move(image)};
  selection_.pending_image.reset();
  ++selection_.revision;
  tool_mode_ = ToolMode::Draw;
  scene_.history.push(1, HistoryKind::ImageImport,
                      undo::LayerAdded{*id, std::move(previous_active)});
  dirty_bakes_.mark(*id);
  emit_layers_changed();
  emit_undo_redo_changed();
}

void Engine::apply(cmd::CancelImportedImage&) {
  if (!selection_.pending_image) return;
  selection_.pending_image.reset();
  ++selection_.revision;
  // Draw is restored only if the tool mode is still the one ImportImage set.
  if (tool_mode_ == ToolMode::ImageTransform) tool_mode_ = ToolMode::Draw;
}

// What the frame shows.

void Engine::append_selection_content(const Layer& layer, CompositeLayer& out) {
  // Adds the lifted selection's content to its own layer's composite. The items are cached by
  // revision and also rebuilt when the clock moves if any selected stroke animates.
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
        // A shown picture takes its angle from its first mapped edge and its size from the mean
        // scale, so it stays a rectangle.
        image.rotation = std::atan2(corners[1].y - corners[0].y, corners[1].x - corners[0].x);
      }
    }
    append_placed_images(images, selection_.content_items);
    const bool scaled = stroke_motion::layer_scales_brush(layer);
    for (const lasso::StrokePiece& piece : state.strokes) {
      StrokeData shown = piece.stroke;
      if (map) {
        for (StrokePoint& p : shown.points) {
          const Point q = map->map({p.x, p.y});
          p.x = q.x;
          p.y = q.y;
        }
        shown.strokeWidth *= map->mean_scale();
      }
      // live_brush_ is overwritten for each stroke and used at once by build_items before the next
      // stroke.
      if (scaled)
        live_brush_ =
            item_settings::scaled_for_layer(stroke_brush(shown), layer.animStrength,
                                            stroke_motion::brush_speed_factor(layer.animSpeed));
      const BrushRender& brush = scaled ? live_brush_ : stroke_brush(shown);
      build_items(
          committed_stroke_input(
              shown, brush,
              stroke_motion::effective_animation(shown, layer, scene_.animation, false), 1.0f),
          selection_.content_items);
    }
  }
  // Drawn into a copy of the layer, above everything the layer holds.
  out.whole = true;
  // The selection's items go in a part after all others, so they draw above the layer's content;
  // an empty part list gets a first part before it.
  if (out.parts.empty()) out.parts.push_back(LayerPart{0, {}});
  out.parts.push_back(LayerPart{std::nullopt, selection_.content_items});
}

std::span<const DrawItem> Engine::overlay_items() {
  // The frame and outline show only in lasso mode, while a pending picture shows in any mode.
  const bool chrome = selection_.state && tool_mode_ == ToolMode::Lasso;
  if (!chrome && !selection_.pending_image) return {};
  const float scale = scene_.camera.scale;
  // The cache also depends on the camera scale, because the line widths and handle sizes are set
  // in screen points.
  if (selection_.overlay_built_for == selection_.revision && selection_.overlay_scale == scale)
    return selection_.overlay_items;
  selection_.overlay_built_for = selection_.revision;
  selection_.overlay_scale = scale;
  selection_.overlay_items.clear();
  if (selection_.pending_image)
    append_placed_images({&selection_.pending_image->image, 1}, selection_.overlay_items);
  if (!chrome) return selection_.overlay_items;
  const selection::State& state = *selection_.state;
  item::Plain shadow, line;
  const float unit = 1 / scale;  // one screen point in canvas px
  // An open polyline of n points has n-1 segments, and a closed one adds the segment back to the
  // first point: four quad corners give four segments.
  const auto polyline = [&](auto points, size_t count, bool closed) {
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
  // The outline stays open while it is being drawn, and is closed once the lasso is released.
  polyline(outline_point, state.outline.size(), state.phase != Phase::Drawing);
  if (state.phase != Phase::Drawing) {
    polyline([&](size_t i) { return state.quad[i]; }, 4, true);
    if (selection_.tool != selection::Tool::Move)
      for (const Point& corner : state.quad) {
        push_square(shadow, corner, 12 * unit, kChromeShadow);
        push_square(line, corner, 9 * unit, kChromeLine);
      }
  }
  // An outline of one point and no frame adds no segments, so no chrome items are added.
  if (!line.mesh.indices.empty()) {
    selection_.overlay_items.push_back(DrawItem{std::move(shadow)});
    selection_.overlay_items.push_back(DrawItem{std::move(line)});
  }
  return selection_.overlay_items;
}

}  // namespace scrivel
