// GPU buffers for item geometry, pooled by (target, power-of-two size class). Buffers that come
// back are kept for reuse while the pooled total stays within 24 MiB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "renderer/gl.h"

namespace scrivel {

inline constexpr size_t kBufferPoolCapBytes = 25'165'824;

// Next power of two of max(bytes, 256).
size_t buffer_size_class(size_t bytes);

struct PooledBuffer {
  GLuint buffer = 0;
  GLenum target = GL_ARRAY_BUFFER;
  size_t size_class = 0;
};

// Where the bytes of one buffer were taken from.
struct BufferSource {
  const void* data = nullptr;
  size_t bytes = 0;
  bool operator==(const BufferSource&) const = default;
};

// The buffers one item's geometry went to (vertices, instances or a quad; then indices), held
// while the item lives. When the item goes they are handed to their renderer's release list,
// which returns them to its pool once the GPU is done with the tick; a renderer that is gone
// took its buffers with its context.
struct ItemGpuBuffers {
  using ReleaseList = std::vector<PooledBuffer>;
  ItemGpuBuffers() = default;
  ~ItemGpuBuffers();
  ItemGpuBuffers(const ItemGpuBuffers&) = delete;
  ItemGpuBuffers& operator=(const ItemGpuBuffers&) = delete;

  std::weak_ptr<ReleaseList> released_to;
  std::array<PooledBuffer, 2> buffers{};
  std::array<BufferSource, 2> sources{};
  size_t count = 0;
};

struct UploadCounters {
  uint64_t bytes_uploaded = 0;
  uint32_t buffers_created = 0;
};

class BufferPool {
 public:
  BufferPool() = default;
  ~BufferPool();
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // Writes the bytes into a free buffer of their key, or a new one.
  PooledBuffer upload(GLenum target, const void* data, size_t bytes, UploadCounters& counters);
  // Returns a buffer to its free list, or deletes it when the pool would exceed its cap.
  void release(PooledBuffer buffer);
  size_t pooled_bytes() const { return pooled_bytes_; }

 private:
  std::map<std::pair<GLenum, size_t>, std::vector<GLuint>> free_;
  size_t pooled_bytes_ = 0;
};

}  // namespace scrivel
