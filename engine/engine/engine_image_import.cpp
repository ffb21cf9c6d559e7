// Placing an imported picture: decoding and fitting it, moving, scaling and turning it with edge
// snapping, and committing it to a new layer on top.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "data/base64.h"
#include "data/diag.h"
#include "data/image_decode.h"
#include "engine/engine.h"
#include "engine/engine_detail.h"

namespace scrivel {
namespace {

using lasso::Point;

// Screen points around a canvas edge that snap a placed picture to it.
constexpr float kSnapReach = 12;

}  // namespace

// Nothing is built until the layer budget, the placement box, the base64 text and the picture
// bytes all pass. Only then is any earlier pending picture discarded and any lasso selection
// committed, and a new pending picture is set up in ImageTransform mode. The picture does not
// enter a layer until CommitImportedImage.
void Engine::apply(cmd::ImportImage& c) {
  if (!layer_fits("image")) return;
  // Nothing changes until the picture is known to be good.
  const auto fail = [&](const std::string& why) {
    diag::line("[ENGINE][ERR] ImportImage " + c.id + ": " + why);
    emit(ev::Error{"image import failed: " + why});
  };
  // `!(c.width > 0)` also rejects NaN, since every comparison with NaN is false; isfinite rejects
  // infinities.
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !(c.width > 0) || !(c.height > 0) ||
      !std::isfinite(c.width) || !std::isfinite(c.height))
    return fail("the placement box has no area");
  const auto bytes = base64::decode(c.base64);
  if (!bytes) return fail("the base64 text is invalid");
  auto decoded = decode_image(*bytes);
  // decode_image yields either an error string or a DecodedImage, so the get on the next line
  // cannot fail.
  if (const auto* error = std::get_if<std::string>(&decoded)) return fail(*error);
  const DecodedImage& bitmap = std::get<DecodedImage>(decoded);

  // The earlier pending picture is dropped, not committed, before the new one replaces it.
  selection_.pending_image.reset();
  commit_selection();
  selection::PendingImage pending;
  pending.image.id = c.id;
  // If a layer already holds a picture with the requested id, derived_image_id supplies one built
  // from it with a "-" suffix and a counter. That id is also checked against the selection's
  // pictures and the pending picture.
  for (const Layer& layer : scene_.layers)
    if (layer.images)
      for (const LayerImage& image : *layer.images)
        if (image.id == c.id) pending.image.id = derived_image_id(c.id, "-");
  pending.image.uri = c.uri.value_or("");
  pending.image.base64 = SharedText(std::move(c.base64));
  // The picture's aspect fitted into the box, centred.
  const float aspect = float(bitmap.width) / float(bitmap.height);
  float width = c.width, height = c.height;
  // The box is wider than the picture, so the width shrinks; otherwise the height does. For
  // example, a 200x100 bitmap has aspect 2. In a 300x300 box, the box ratio 1 is not above 2, so
  // height = 300 / 2 = 150, and y is offset by (300 - 150) / 2 = 75.
  if (c.width / c.height > aspect)
    width = c.height * aspect;
  else
    height = c.width / aspect;
  pending.image.x = c.x + (c.width - width) / 2;
  pending.image.y = c.y + (c.height - height) / 2;
  // The fitted size becomes the base that resize_pending_image scales from, so scale 1 always
  // returns to this size.
  pending.image.width = pending.base_width = width;
  pending.image.height = pending.base_height = height;
  // free_x/free_y hold the unsnapped position that drags accumulate into; image.x/y is what is
  // shown after snapping.
  pending.free_x = pending.image.x;
  pending.free_y = pending.image.y;
  selection_.pending_image = std::move(pending);
  ++selection_.revision;
  // Any stroke in progress is finished and pending fill or colour-pick state is cleared, so
  // pointer input now goes to the picture transform.
  finish_active_stroke();
  armed_fill_.reset();
  pick_pointer_.reset();
  last_picked_color_.reset();
  tool_mode_ = ToolMode::ImageTransform;
}

// Dereferences pending_image without a check, so callers must first make sure a picture is
// pending. Scale is absolute, relative to the fitted base size and clamped to 0.05..20, and the
// centre stays put. Example: base 100x50 at scale 2 becomes 200x100; with its centre at (150,125),
// x = 50 and y = 75.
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
  // The free position is reset to the re-centred spot, so a later drag starts from where the
  // picture now is.
  pending.free_x = image.x;
  pending.free_y = image.y;
  ++selection_.revision;
}

void Engine::apply(cmd::TransformImportedImage& c) {
  // Non-finite scale or rotation makes the whole command a no-op.
  if (!selection_.pending_image || !std::isfinite(c.scale) || !std::isfinite(c.rotation)) return;
  resize_pending_image(c.scale, c.rotation);
}

void Engine::apply(cmd::TransformImportedImageBy& c) {
  if (!selection_.pending_image || !std::isfinite(c.scale_factor) ||
      !std::isfinite(c.rotation_delta))
    return;
  selection::PendingImage& pending = *selection_.pending_image;
  // The current scale is recovered as width / base_width. Example: width 150 on base 100 is 1.5; a
  // factor of 2 asks for 3, still subject to the clamp. With no change, the resize and its
  // re-centring are skipped.
  if (c.scale_factor != 1 || c.rotation_delta != 0)
    resize_pending_image(pending.image.width / pending.base_width * c.scale_factor,
                         pending.image.rotation + c.rotation_delta);
  // A non-finite pan component counts as zero, so the other component still applies.
  const float dx = std::isfinite(c.dx) ? c.dx : 0, dy = std::isfinite(c.dy) ? c.dy : 0;
  // The screen delta is rotated by the camera rotation and divided by the camera scale to get
  // canvas units. Example: rotation 0, scale 2, dx = 10 gives ox = 5.
  const float cos_c = std::cos(scene_.camera.rotation), sin_c = std::sin(scene_.camera.rotation);
  const float ox = (dx * cos_c + dy * sin_c) / scene_.camera.scale;
  const float oy = (dy * cos_c - dx * sin_c) / scene_.camera.scale;
  pending.image.x += ox;
  pending.image.y += oy;
  // Panning by command moves the free position along with the shown one and applies no edge
  // snapping.
  pending.free_x = pending.image.x;
  pending.free_y = pending.image.y;
  ++selection_.revision;
}

// Records the canvas point where a drag starts and resyncs the free position to the shown,
// possibly snapped, position.
void Engine::image_grab(float x, float y) {
  if (!selection_.pending_image || !std::isfinite(x) || !std::isfinite(y)) return;
  const StrokePoint p = screen_to_canvas(x, y);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  selection::PendingImage& pending = *selection_.pending_image;
  pending.grab = Point{p.x, p.y};
  pending.free_x = pending.image.x;
  pending.free_y = pending.image.y;
}

// Does nothing without a prior image_grab. Each move adds the canvas delta since the last point to
// the free position and then re-snaps; the free position itself is never snapped, so the picture
// can be dragged past a snap again.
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
  const float half_x = (image.width * c + image.height * s) / 2;
  const float half_y = (image.width * s + image.height * c) / 2;
  // The reach is 12 screen points in canvas units; at camera scale 2 that is 6 canvas px.
  const float reach = kSnapReach / scene_.camera.scale;
  // low is the gap between the bounds' near side and 0, and high is the gap between the far side
  // and the canvas size. Only the smaller gap is tried, and the picture moves so that side lands
  // on the edge. Example: canvas 1000, width 100, rotation 0, free 5 gives centre 55, low 5 and
  // high 895; 5 ≤ 12, so x = 0.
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

// The pending picture is moved into a new top layer named by numbered_layer_name with an "Image "
// prefix. It is recorded as one LayerAdded history step together with the previously active layer.
void Engine::apply(cmd::CommitImportedImage&) {
  if (!selection_.pending_image) return;
  if (!layer_fits("image")) return;
  std::string previous_active = scene_.active_layer_id;
  const std::string name = selection::numbered_layer_name(scene_.layers, "Image ");
  const auto id = scene_.add_layer_on_top(name);
  // When no layer id is left, the pending picture stays in place so the user can still cancel or
  // retry.
  if (!id) {
    emit(ev::Error{std::string(kNoLayerIdLeft)});
    return;
  }
  LayerImage image = std::move(selection_.pending_image->image);
  // The appearing flag is cleared on the committed copy.
  image.appearing = false;
  scene_.find_layer(*id)->images = std::vector<LayerImage>{std::move(image)};
  selection_.pending_image.reset();
  ++selection_.revision;
  tool_mode_ = ToolMode::Draw;
  record_added_layer(*id, HistoryKind::ImageImport, std::move(previous_active));
  emit_layers_changed();
  emit_undo_redo_changed();
}

// Only a tool mode still set to ImageTransform is switched back; any other mode is left as it is.
void Engine::apply(cmd::CancelImportedImage&) {
  if (!selection_.pending_image) return;
  selection_.pending_image.reset();
  ++selection_.revision;
  if (tool_mode_ == ToolMode::ImageTransform) tool_mode_ = ToolMode::Draw;
}

}  // namespace scrivel
