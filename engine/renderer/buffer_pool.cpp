/*
 * Recycles GPU buffers: upload takes a free buffer of the same target and power-of-two size class
 * or creates one, release puts it back unless the pooled total would pass the cap, and
 * ItemGpuBuffers hands its buffers to a release list when destroyed.
 */
#include "renderer/buffer_pool.h"

#include <bit>

namespace scrivel {

size_t buffer_size_class(size_t bytes) {
  // For example 100 → 256 and 300 → 512; zero also maps to 256.
  return std::bit_ceil(bytes < 256 ? size_t(256) : bytes);
}

ItemGpuBuffers::~ItemGpuBuffers() {
  // If the release list's owner is gone, nothing is returned.
  const std::shared_ptr<ReleaseList> list = released_to.lock();
  if (!list) return;
  for (size_t i = 0; i < count; ++i) list->push_back(buffers[i]);
}

BufferPool::~BufferPool() {
  for (auto& [key, buffers] : free_) glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
}

PooledBuffer BufferPool::upload(GLenum target, const void* data, size_t bytes,
                                UploadCounters& counters) {
  PooledBuffer result{0, target, buffer_size_class(bytes)};
  auto found = free_.find({target, result.size_class});
  if (found != free_.end() && !found->second.empty()) {
    result.buffer = found->second.back();
    found->second.pop_back();
    pooled_bytes_ -= result.size_class;
    glBindBuffer(target, result.buffer);
    glBufferSubData(target, 0, GLsizeiptr(bytes), data);
  } else {
    glGenBuffers(1, &result.buffer);
    glBindBuffer(target, result.buffer);
    // Allocated at the full class size so any later upload of the same class fits.
    glBufferData(target, GLsizeiptr(result.size_class), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(target, 0, GLsizeiptr(bytes), data);
    ++counters.buffers_created;
  }
  counters.bytes_uploaded += bytes;
  return result;
}

void BufferPool::release(PooledBuffer buffer) {
  if (buffer.buffer == 0) return;
  if (pooled_bytes_ + buffer.size_class > kBufferPoolCapBytes) {
    glDeleteBuffers(1, &buffer.buffer);
    return;
  }
  free_[{buffer.target, buffer.size_class}].push_back(buffer.buffer);
  pooled_bytes_ += buffer.size_class;
}

}  // namespace scrivel
