// A renderer that accepts everything and draws nothing, so the frame tick runs without a GPU:
// the benchmark workloads time the engine's own work.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "renderer/renderer_api.h"

namespace scrivel::bench {

// Each override is a one-line body that returns at once: queries give fixed answers, calls with a
// success flag report true, read-backs give null, and bakes, draws and prunes drop their input, so
// a timed frame tick measures only the engine's CPU work.
class NullRenderer final : public Renderer {
 public:
  std::string backend_name() const override { return "none"; }
  std::string adapter_name() const override { return "none"; }
  bool has_surface() const override { return true; }
  void release_surface() override {}
  void set_canvas_size(CanvasSize) override {}
  void set_low_memory(bool) override {}
  float bake_scale() const override { return 1; }
  void set_blur_flags(bool, bool) override {}
  void bake_layer(std::string_view, std::span<const DrawItem>, uint32_t) override {}
  void keep_layer_slots(std::string_view, uint32_t) override {}
  // True without keeping the items, so callers take the draw as done.
  bool draw_into_layer(std::string_view, std::span<const DrawItem>) override { return true; }
  void prune_layers(std::span<const std::string>) override {}
  // Pose-set calls all report success while storing nothing.
  bool ensure_pose_set(std::string_view, uint32_t) override { return true; }
  bool begin_pose(std::string_view, uint32_t) override { return true; }
  bool draw_into_pose(std::string_view, uint32_t, std::span<const DrawItem>) override {
    return true;
  }
  void drop_pose_set(std::string_view) override {}
  bool upload_image(std::string_view, uint32_t, uint32_t, std::span<const uint8_t>) override {
    return true;
  }
  bool update_image_rect(std::string_view, uint32_t, uint32_t, uint32_t, uint32_t,
                         std::span<const uint8_t>) override {
    return true;
  }
  void prune_images(std::span<const std::string>) override {}
  // No errors are ever queued, so this always returns zero.
  uint32_t take_gpu_errors() override { return 0; }
  // A default-constructed outcome, whatever the frame holds.
  PresentOutcome draw_frame(const CompositeFrame&) override { return {}; }
  const RenderCounters& counters() const override { return counters_; }
  // A fixed limit, well above the 2048 and 1024 canvases the workloads use.
  uint32_t max_texture_size() const override { return 16384; }
  // There are no pixels, so each read-back returns null.
  std::unique_ptr<PixelsInFlight> read_canvas(const CompositeFrame&, uint32_t) override {
    return nullptr;
  }
  std::unique_ptr<PixelsInFlight> read_canvas_pixel(const CompositeFrame&, uint32_t,
                                                    uint32_t) override {
    return nullptr;
  }
  std::unique_ptr<PixelsInFlight> read_items(std::span<const DrawItem>, uint32_t,
                                             uint32_t) override {
    return nullptr;
  }

 private:
  // Left at its default values; nothing here changes it, so counters() always reports the same
  // figures.
  RenderCounters counters_;
};

}  // namespace scrivel::bench
