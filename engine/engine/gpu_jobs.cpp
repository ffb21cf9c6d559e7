/*
 * Finishes GPU read-backs. `read_mapped` turns a poll result into a tight straight-colour image or
 * an error message, undoing premultiplication when asked. `preview_pick_queued` scans the job
 * queue for a pending eyedropper preview.
 */
#include "engine/gpu_jobs.h"

#include <algorithm>
#include <utility>

namespace scrivel::readbacks {

ReadResult read_mapped(std::optional<std::vector<uint8_t>> polled, uint32_t width, uint32_t height,
                       bool unpremultiply) {
  if (!polled) return std::string("readback not mapped yet");
  if (polled->empty()) return std::string("readback map failed");
  // The data must be exactly tight RGBA rows, with no row padding.
  if (polled->size() != size_t(width) * size_t(height) * 4)
    return std::string("readback size mismatch");
  RgbaImage image{width, height, std::move(*polled)};
  if (unpremultiply) {
    std::vector<uint8_t>& px = image.pixels;
    for (size_t i = 0; i < px.size(); i += 4) {
      const unsigned alpha = px[i + 3];
      // Transparent and opaque pixels are left unchanged, which also avoids dividing by zero.
      if (alpha == 0 || alpha == 255) continue;
      // For example, 64 at alpha 128 gives 64 × 255 / 128 = 127.
      for (size_t c = 0; c < 3; ++c) px[i + c] = uint8_t(std::min(px[i + c] * 255u / alpha, 255u));
    }
  }
  return image;
}

bool preview_pick_queued(const Queue& queue) {
  return std::any_of(queue.begin(), queue.end(), [](const GpuJob& job) {
    const auto* pick = std::get_if<ColorPick>(&job.purpose);
    return pick && pick->preview;
  });
}

}  // namespace scrivel::readbacks
