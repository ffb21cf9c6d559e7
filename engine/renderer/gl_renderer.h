// The GPU renderer on OpenGL ES 3.0 / WebGL2: layer textures at bake scale, the per-frame
// composite onto the drawing surface, blur groups, stamps and grain, and read-backs. The
// implementation is split by concern: gl_renderer.cpp (programs and pipeline state),
// gl_targets.cpp (canvas size, layer textures, surface, images), gl_compositor.cpp (the frame),
// gl_items.cpp (drawing items and bakes) and gl_readback.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "renderer/gl.h"
#include "renderer/gl_context.h"
#include "renderer/item_buffers.h"
#include "renderer/readback.h"
#include "renderer/renderer_api.h"

namespace scrivel {

// Bake scale for a canvas: 1 when the larger side exceeds 1600 px or memory is low, else 2.
float bake_scale_for(CanvasSize canvas, bool low_memory);

struct TextureSize {
  uint32_t width = 1, height = 1;
  bool operator==(const TextureSize&) const = default;
};

// A canvas side at bake scale, truncated and clamped to 1..max_texture_size.
TextureSize bake_texture_size(CanvasSize canvas, float scale, uint32_t max_texture_size);

class GlRenderer final : public Renderer {
 public:
  // On a context whose error reads stall, the error flags (which stay set until read) are read at
  // every this many checks only, about once a second of frames.
  static constexpr uint32_t kChecksPerStallingErrorRead = 60;

  // Compiles every program and sets up the device objects on the given (current) context.
  static std::variant<std::unique_ptr<GlRenderer>, std::string> create(
      std::unique_ptr<GlContext> context);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  std::string backend_name() const override;
  std::string adapter_name() const override;
  bool has_surface() const override { return surface_attached_; }
  void release_surface() override;
  void set_canvas_size(CanvasSize size) override;
  void set_low_memory(bool low_memory) override;
  float bake_scale() const override { return bake_scale_; }
  void set_blur_flags(bool disable_blur_passes, bool group_blur_passes) override;
  void bake_layer(std::string_view layer_id, std::span<const DrawItem> items,
                  uint32_t slot = 0) override;
  void keep_layer_slots(std::string_view layer_id, uint32_t count) override;
  bool draw_into_layer(std::string_view layer_id, std::span<const DrawItem> items) override;
  void prune_layers(std::span<const std::string> layer_ids) override;
  bool ensure_pose_set(std::string_view layer_id, uint32_t pose_count) override;
  bool begin_pose(std::string_view layer_id, uint32_t pose) override;
  bool draw_into_pose(std::string_view layer_id, uint32_t pose,
                      std::span<const DrawItem> items) override;
  void drop_pose_set(std::string_view layer_id) override;
  bool upload_image(std::string_view image_id, uint32_t width, uint32_t height,
                    std::span<const uint8_t> premultiplied_rgba) override;
  bool update_image_rect(std::string_view image_id, uint32_t x, uint32_t y, uint32_t width,
                         uint32_t height, std::span<const uint8_t> premultiplied_rgba) override;
  void prune_images(std::span<const std::string> image_ids) override;
  PresentOutcome draw_frame(const CompositeFrame& frame) override;
  const RenderCounters& counters() const override { return counters_; }
  uint32_t take_gpu_errors() override;

  // Waits until the GPU has finished every command so far (benchmarks time whole frames).
  void wait_idle();
  // A new drawing surface after a release (offscreen surface contexts only).
  void attach_surface();
  uint32_t max_texture_size() const override { return max_texture_size_; }
  TextureSize bake_size() const { return bake_size_; }
  // Size of a layer's baked texture; nothing for a layer without one.
  std::optional<TextureSize> layer_texture_size(std::string_view layer_id) const;
  size_t pooled_buffer_bytes() const { return buffers_.pooled_bytes(); }
  // Whether the last frame went through the offscreen composite target (a layer needed a
  // backdrop) instead of straight onto the surface.
  bool composite_target_used() const { return composite_target_used_; }

  // Whether a texture is held for the image id.
  bool has_image(std::string_view image_id) const { return images_.contains(image_id); }

  std::unique_ptr<PixelsInFlight> read_canvas(const CompositeFrame& frame, uint32_t scale) override;
  std::unique_ptr<PixelsInFlight> read_canvas_pixel(const CompositeFrame& frame, uint32_t x,
                                                    uint32_t y) override;
  std::unique_ptr<PixelsInFlight> read_items(std::span<const DrawItem> items, uint32_t width,
                                             uint32_t height) override;
  // Reads back what the last frame presented (offscreen surface contexts). Rows come bottom
  // first, as the surface is shown upside up.
  std::optional<PixelReadback> read_surface();
  // Reads back a layer's baked slot texture, rows top first; nothing for an unknown layer or slot.
  std::optional<PixelReadback> read_layer(std::string_view layer_id, uint32_t slot = 0);
  // How many baked slot textures the layer has (0 for an unknown layer).
  uint32_t layer_slot_count(std::string_view layer_id) const;
  // Reads back one pose of a layer's pose set, rows top first; nothing for a pose not held.
  std::optional<PixelReadback> read_pose(std::string_view layer_id, uint32_t pose);
  // How many poses the layer's pose set holds (0 without a set).
  uint32_t pose_count(std::string_view layer_id) const;

 private:
  struct Texture {
    GLuint texture = 0, framebuffer = 0;
    TextureSize size;
  };
  // Where items are drawn: a framebuffer, its size, and the camera that maps canvas px to it.
  struct Target {
    GLuint framebuffer = 0;
    TextureSize size;
    GLuint camera = 0;
    float pixels_per_canvas_px = 1;  // for blur regions: bake scale on canvas textures
  };
  struct LayerParamsValue {
    float opacity = -1;
    uint32_t mode = 0, tint_rgb = 0;
    float tint_strength = 0;
  };
  struct LayerTarget {
    Texture texture;             // baked slot 0
    std::vector<Texture> upper;  // baked slots 1, 2, ... of a layer with moving strokes between
    std::vector<Texture> poses;  // the layer's pose set, empty without one
    GLuint params = 0;
    LayerParamsValue written;
  };
  enum class Pipeline : uint8_t {
    None,
    Stroke,
    Eraser,
    GrainStroke,
    Circle,
    Stamp,
    Image,
    Blit,
    BlitEraser,
    PoseWipe,
    LayerBlend,
    Present,
    Blur,
    Guide
  };
  enum class Blend : uint8_t { Over, Erase, Replace };
  // Whether items keep their buffers (drawn every frame) or use pooled ones for the tick (drawn
  // once into a texture).
  enum class ItemUpload : uint8_t { EachDraw, KeptWithItem };
  struct Programs {
    GLuint stroke = 0, grain = 0, circle = 0, stamp = 0, image = 0, blit = 0, blend = 0,
           present = 0, blur = 0, guide = 0;
  };

  explicit GlRenderer(std::unique_ptr<GlContext> context);
  std::optional<std::string> initialise();

  Texture make_texture(TextureSize size, GLenum filter, const void* pixels = nullptr);
  void destroy(Texture& texture);
  void drop_canvas_textures();
  void begin_counting();
  LayerTarget& ensure_layer_target(std::string_view layer_id);
  Texture& slot_texture(LayerTarget& layer, uint32_t slot);
  void destroy(LayerTarget& layer);
  // The texture of one pose of a layer's set; null when the layer holds no such pose.
  Texture* pose_texture(std::string_view layer_id, uint32_t pose);
  // Draws a layer's parts in paint order onto a target: baked slots through `params`.
  void draw_layer_parts(const CompositeLayer& layer, LayerTarget& baked, GLuint params,
                        const Target& target);
  // The surface for this frame: the canvas of a window surface as it is, or the offscreen
  // surface sized to the view.
  TextureSize ensure_surface(const CompositeFrame& frame);
  void ensure_sized(Texture& texture, TextureSize size);
  void ensure_atlases();
  void write_camera(GLuint buffer, const std::array<float, 6>& affine,
                    const std::array<float, 4>& clip_rect);
  void write_layer_params(LayerTarget& target, const CompositeLayer& layer);
  void rebuild_static_quads(const CompositeFrame& frame, float zoom);

  void use(Pipeline pipeline);
  void bind_target(const Target& target);
  void bind_camera(GLuint camera);
  void set_attributes(std::span<const std::array<int, 2>> components_offsets, GLsizei stride,
                      GLuint divisor);
  // Buffers holding an item's data, the first an array buffer, the second (if any) an element
  // array buffer: the item's kept ones or ones for this tick.
  std::array<GLuint, 2> item_buffers(const DrawItem& item, std::span<const BufferSource> sources,
                                     ItemUpload mode);

  void compose(const CompositeFrame& frame, const Target& target, bool screen_chrome);
  // Composes the canvas at `scale` times its size into the export texture.
  void compose_export(const CompositeFrame& frame, uint32_t scale);
  void composite_layer_texture(const Texture& texture, GLuint params, uint8_t mode,
                               const Target& target, const std::optional<LayerTransform>& pose);
  void encode_items(std::span<const DrawItem> items, const Target& target, ItemUpload mode);
  void draw_item(const DrawItem& item, const Target& target, bool eraser_as_coverage,
                 ItemUpload mode);
  void draw_blur_group(std::span<const DrawItem> group, const Target& target, bool erases,
                       float radius, bool grouped, ItemUpload mode);
  void draw_quad(GLuint vertex_buffer, GLint first, GLsizei count);
  void draw_image(const item::Image& image);
  // Drains the GL error flags into the running count; `after` names the work for the log.
  void count_gl_errors(const char* after);

  std::unique_ptr<GlContext> context_;
  Programs programs_;
  GLuint vertex_array_ = 0;
  GLint image_opacity_location_ = -1;
  GLuint camera_screen_ = 0, camera_unclipped_ = 0, camera_canvas_ = 0, camera_items_ = 0;
  GLuint neutral_params_ = 0, blur_params_ = 0, guide_params_ = 0;
  GLuint canvas_quad_ = 0, background_quad_ = 0, border_quads_ = 0;
  ItemBuffers buffers_;

  uint32_t max_texture_size_ = 4096;
  CanvasSize canvas_;
  bool low_memory_ = false;
  float bake_scale_ = 2;
  TextureSize bake_size_;
  bool disable_blur_passes_ = true, group_blur_passes_ = false;
  bool surface_attached_ = true;

  std::map<std::string, LayerTarget, std::less<>> layers_;
  std::map<std::string, Texture, std::less<>> images_;
  Texture surface_, composite_, backdrop_, flatten_, scratch_a_, scratch_b_, export_target_,
      items_target_;
  Texture grain_atlas_, tip_atlas_, paper_;
  GLuint blank_texture_ = 0;

  // Cached chrome: rebuilt when the canvas size, background or border width change.
  std::optional<Color> cached_background_;
  CanvasSize cached_canvas_{0, 0};
  float cached_border_width_ = -1;

  Pipeline pipeline_ = Pipeline::None;
  GLuint bound_camera_ = 0;
  int enabled_attributes_ = 0;
  RenderCounters counters_;
  bool counting_fresh_ = true;
  bool composite_target_used_ = false;
  uint64_t gpu_errors_total_ = 0;
  uint32_t gpu_errors_untaken_ = 0;
  uint32_t error_checks_skipped_ = 0;
};

}  // namespace scrivel
