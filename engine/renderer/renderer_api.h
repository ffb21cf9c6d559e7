// What the engine needs from a renderer. The GPU renderer implements it; the engine core only
// drives it from the frame tick and never sees a graphics API.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/document.h"
#include "strokes/draw_item.h"

namespace scrivel {

struct Scene;

// Counters one drawn frame adds to the statistics window. Timings are in nanoseconds.
struct RenderCounters {
  uint32_t total_vertices = 0, live_strokes = 0, live_strokes_reused = 0, live_points = 0,
           indices = 0, buffers_created = 0, bytes_uploaded = 0, draw_calls = 0, blur_passes = 0,
           flatten_passes = 0, blurred_items_seen = 0, blur_groups_built = 0,
           blur_grouped_items = 0, blur_singleton_groups = 0, max_items_per_blur_group = 0,
           blur_chains_encoded = 0, blur_gpu_passes_encoded = 0, legacy_blur_chains_encoded = 0,
           blur_break_interleaved = 0, blur_break_radius = 0, blur_break_eraser = 0,
           blur_break_stream_end = 0;
  bool grouped_path_used = false;
  uint64_t contour_ns = 0, tess_ns = 0, buffer_ns = 0, encode_ns = 0, anim_build_ns = 0;
};

// One frame as the compositor draws it: the document's look, the view and the layers.
struct CompositeFrame {
  Color background;
  CanvasSize canvas;
  Camera camera;
  float view_width = 1, view_height = 1;  // screen points, mapped onto the whole surface
  uint32_t guide_mode = 0;                // 0 none, 1 grid, 2 dots
  float guide_spacing = 40;               // canvas px
  uint32_t symmetry_kind = 0;             // 0 none, 1 vertical, 2 horizontal, 3 quadrant, 4 radial
  uint32_t symmetry_branches = 4;
  // The drawing surface in device pixels; 0 gives one pixel per screen point.
  uint32_t surface_width = 0, surface_height = 0;
  std::span<const CompositeLayer> layers;  // visible layers, bottom first
  // Screen-only items above the layers, not clipped to the canvas (never read back).
  std::span<const DrawItem> overlay;
};

struct PresentOutcome {
  bool presented = true;
  std::string failure;  // why the frame was not presented
};

// Pixels on their way back from the GPU: tight RGBA rows, premultiplied. Polled, never waited
// for; an empty result means the read-back failed.
class PixelsInFlight {
 public:
  virtual ~PixelsInFlight() = default;
  virtual std::optional<std::vector<uint8_t>> poll() = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual std::string backend_name() const = 0;
  virtual std::string adapter_name() const = 0;
  virtual bool has_surface() const = 0;
  // The view went away: drop the drawing surface, keep programs, textures and caches.
  virtual void release_surface() = 0;
  virtual void set_canvas_size(CanvasSize size) = 0;
  virtual void set_low_memory(bool low_memory) = 0;
  virtual float bake_scale() const = 0;
  virtual void set_blur_flags(bool disable_blur_passes, bool group_blur_passes) = 0;
  // Draws a run of a layer's static items into its baked slot texture `slot` (0 is the lowest),
  // cleared first.
  virtual void bake_layer(std::string_view layer_id, std::span<const DrawItem> items,
                          uint32_t slot = 0) = 0;
  // Keeps the layer's baked slots [0, count) (at least slot 0) and drops the others.
  virtual void keep_layer_slots(std::string_view layer_id, uint32_t count) = 0;
  // Draws items over a layer's top baked slot without clearing it; false when the layer has no
  // texture yet, so the caller bakes the whole layer instead.
  virtual bool draw_into_layer(std::string_view layer_id, std::span<const DrawItem> items) = 0;
  // Drops the baked textures (and pose sets) of layers that are not listed.
  virtual void prune_layers(std::span<const std::string> layer_ids) = 0;
  // Animation pose sets: per layer, one texture at bake scale for each pose of its moving
  // strokes, so a cycling layer is shown from a texture instead of being rebuilt every frame.
  // A set lives with its layer's baked texture: pruning the layer or changing the canvas size
  // drops it.
  //
  // Makes the layer's set hold `pose_count` poses, keeping the poses it already has; false when
  // the layer has no baked texture yet, the count is 0 or the GPU cannot hold the textures.
  virtual bool ensure_pose_set(std::string_view layer_id, uint32_t pose_count) = 0;
  // Starts a pose over as a copy of the layer's bottom baked slot (replacing what it held);
  // false when the layer has no such pose.
  virtual bool begin_pose(std::string_view layer_id, uint32_t pose) = 0;
  // Draws items over a pose; false when the layer has no such pose.
  virtual bool draw_into_pose(std::string_view layer_id, uint32_t pose,
                              std::span<const DrawItem> items) = 0;
  // Drops the layer's pose set, keeping its baked slots.
  virtual void drop_pose_set(std::string_view layer_id) = 0;
  // Keeps a placed bitmap's pixels (tight RGBA rows, premultiplied, top row first) as the texture
  // that "image" items with this id draw; replaces an earlier upload of the same id. False, with
  // a diagnostic line, for a size of zero or past the largest texture.
  virtual bool upload_image(std::string_view image_id, uint32_t width, uint32_t height,
                            std::span<const uint8_t> premultiplied_rgba) = 0;
  // Replaces a rectangle of an uploaded image's pixels; false when the image is unknown or the
  // rectangle does not lie inside it.
  virtual bool update_image_rect(std::string_view image_id, uint32_t x, uint32_t y, uint32_t width,
                                 uint32_t height, std::span<const uint8_t> premultiplied_rgba) = 0;
  // Drops the textures of images that are not listed.
  virtual void prune_images(std::span<const std::string> image_ids) = 0;
  // Composes one frame and presents it. The counters of the tick (bakes and frame) are then in
  // `counters`.
  virtual PresentOutcome draw_frame(const CompositeFrame& frame) = 0;
  virtual const RenderCounters& counters() const = 0;
  // GPU errors seen since the previous call (checked after every frame, bake, upload and
  // read-back).
  virtual uint32_t take_gpu_errors() = 0;
  // The largest texture side the device allows.
  virtual uint32_t max_texture_size() const = 0;
  // Composes the canvas at `scale` times canvas size (background and layers; no camera, desk,
  // border or guide) and starts reading it back, rows top first. The caller keeps the scaled
  // size within `max_texture_size`.
  virtual std::unique_ptr<PixelsInFlight> read_canvas(const CompositeFrame& frame,
                                                      uint32_t scale) = 0;
  // Composes the canvas like `read_canvas` and starts reading back the one pixel at (x, y),
  // which lies on the canvas.
  virtual std::unique_ptr<PixelsInFlight> read_canvas_pixel(const CompositeFrame& frame, uint32_t x,
                                                            uint32_t y) = 0;
  // Draws the items alone onto a transparent width × height target whose pixels are the items'
  // coordinate space, and starts reading it back, rows top first. Both sides lie within
  // `max_texture_size`.
  virtual std::unique_ptr<PixelsInFlight> read_items(std::span<const DrawItem> items,
                                                     uint32_t width, uint32_t height) = 0;
};

// An asynchronous renderer build; the frame tick polls it until it yields a renderer or an error.
class PendingRendererBuild {
 public:
  struct Result {
    std::unique_ptr<Renderer> renderer;  // null on failure
    std::string error;
  };
  virtual ~PendingRendererBuild() = default;
  // Nothing while the build runs.
  virtual std::optional<Result> poll() = 0;
};

}  // namespace scrivel
