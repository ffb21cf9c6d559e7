// The read-back queue: work waiting for pixels from the GPU, first in first out. Each job holds
// one read-back in flight and what its pixels are for; the frame tick completes the jobs whose
// pixels have arrived, oldest first, so results come out in request order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/brush_preview.h"
#include "image/image.h"
#include "renderer/renderer_api.h"

namespace scrivel::readbacks {

// The straight-colour pixels of a read-back, or why there are none.
using ReadResult = std::variant<RgbaImage, std::string>;

// Turns what a read-back's poll gave (nothing: not arrived yet; empty: the read failed) into
// tight RGBA rows. `unpremultiply` for renders without a background, whose colour comes
// premultiplied: each colour of a pixel with 0 < alpha < 255 becomes min(c·255/alpha, 255),
// truncated.
ReadResult read_mapped(std::optional<std::vector<uint8_t>> polled, uint32_t width, uint32_t height,
                       bool unpremultiply);

struct StillImage {
  bool jpeg = false, watermark = false;
  uint8_t quality = 90;
};
struct ProjectThumbnail {
  uint32_t max_size = 256;
};
struct SharePreview {
  uint32_t max_size = 300;
};
struct LayerThumbnail {
  std::string layer_id;
  uint32_t max_size = 128;
};
// The eyedropper: one canvas pixel, reported at the pointer's screen position.
struct ColorPick {
  bool preview = true;
  float x = 0, y = 0;
};
// A layer's pixels for the flood fill, which hands in what continues the fill once they arrive.
struct FloodFill {
  std::function<void(ReadResult)> deliver;
};
// A brush preview strip's frames, gathered as their read-backs arrive. All frames are rendered
// at once, one read-back each; the jobs of one strip share this and complete in frame order.
struct BrushPreviewFrames {
  std::string id;
  uint32_t expected = 0;            // frames whose read-backs were started
  std::vector<std::string> frames;  // base64 PNGs of the frames so far
  bool answered = false;  // the strip's event went out (after its last frame or a failure)
};
// One frame of a brush preview strip.
struct BrushPreviewFrame {
  std::shared_ptr<BrushPreviewFrames> strip;
};

using Purpose = std::variant<StillImage, ProjectThumbnail, SharePreview, LayerThumbnail, ColorPick,
                             FloodFill, BrushPreviewFrame>;

struct GpuJob {
  std::unique_ptr<PixelsInFlight> pixels;
  bool unpremultiply = false;
  Purpose purpose;
};

using Queue = std::deque<GpuJob>;

// Whether an eyedropper preview is waiting in the queue.
bool preview_pick_queued(const Queue& queue);

}  // namespace scrivel::readbacks
