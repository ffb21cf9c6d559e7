// The buffers the GL renderer draws item geometry from, all out of one pool: buffers for one tick
// (bakes, quads, anything drawn once) and buffers kept with an item while it lives (items drawn
// every frame, so a reused item is not uploaded again).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "renderer/buffer_pool.h"
#include "renderer/gl.h"
#include "strokes/draw_item.h"

namespace scrivel {

class ItemBuffers {
 public:
  ItemBuffers() = default;
  ~ItemBuffers();
  ItemBuffers(const ItemBuffers&) = delete;
  ItemBuffers& operator=(const ItemBuffers&) = delete;

  // A new tick: the buffers of the previous one, and the kept buffers of items that went, are
  // free again (the GPU consumed them in order); the upload counts start again.
  void begin_tick();
  // A buffer holding the bytes until the next tick.
  GLuint for_tick(GLenum kind, const void* data, size_t bytes);
  // An item's data in buffers until the next tick, laid out as `kept_with` lays them out.
  std::array<GLuint, 2> for_tick(std::span<const BufferSource> sources);
  // The item's kept buffers (an array buffer, then an element array buffer if there are two
  // sources), uploaded again only when they hold other data or came from another renderer.
  std::array<GLuint, 2> kept_with(const DrawItem& item, std::span<const BufferSource> sources);

  const UploadCounters& counters() const { return counters_; }
  size_t pooled_bytes() const { return pool_.pooled_bytes(); }

 private:
  void take_back_released();

  BufferPool pool_;
  std::vector<PooledBuffer> in_flight_;
  std::shared_ptr<ItemGpuBuffers::ReleaseList> released_ =
      std::make_shared<ItemGpuBuffers::ReleaseList>();
  UploadCounters counters_;
};

}  // namespace scrivel
