/*
 * Hands out GL buffers for draw-item geometry from one BufferPool. for_tick uploads are recorded
 * in in_flight_ and returned at the next begin_tick. kept_with uploads live in an ItemGpuBuffers
 * on the item and are reused while its sources compare equal. begin_tick also drains released_,
 * the list that items reach through a weak pointer, and zeroes the counters, so it runs before
 * each tick's uploads.
 */
#include "renderer/item_buffers.h"

#include <algorithm>
#include <utility>

namespace scrivel {
namespace {

// Source i is uploaded as kKinds[i]: vertices first, then indices.
constexpr GLenum kKinds[] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER};

}  // namespace

ItemBuffers::~ItemBuffers() {
  for (PooledBuffer& buffer : in_flight_) pool_.release(buffer);
  take_back_released();
}

void ItemBuffers::begin_tick() {
  counters_ = UploadCounters{};
  for (PooledBuffer& buffer : in_flight_) pool_.release(buffer);
  in_flight_.clear();
  take_back_released();
}

void ItemBuffers::take_back_released() {
  for (PooledBuffer& buffer : *released_) pool_.release(buffer);
  released_->clear();
}

GLuint ItemBuffers::for_tick(GLenum kind, const void* data, size_t bytes) {
  PooledBuffer buffer = pool_.upload(kind, data, bytes, counters_);
  in_flight_.push_back(buffer);
  return buffer.buffer;
}

std::array<GLuint, 2> ItemBuffers::for_tick(std::span<const BufferSource> sources) {
  std::array<GLuint, 2> buffers{};
  for (size_t i = 0; i < sources.size(); ++i)
    buffers[i] = for_tick(kKinds[i], sources[i].data, sources[i].bytes);
  return buffers;
}

std::array<GLuint, 2> ItemBuffers::kept_with(const DrawItem& item,
                                             std::span<const BufferSource> sources) {
  const ItemGpuBuffers* held = item.gpu.get();
  // The item's buffers are reused only if they are tied to this object's release list and equal
  // finds the same sources. lock yields null once their owner is gone. A different count, such as
  // 2 held and 1 given, also fails the test.
  const bool current = held && held->released_to.lock() == released_ &&
                       std::equal(sources.begin(), sources.end(), held->sources.begin(),
                                  held->sources.begin() + std::ptrdiff_t(held->count));
  if (!current) {
    // The buffers it held before (if any) go back to the pool once this tick is done.
    auto fresh = std::make_shared<ItemGpuBuffers>();
    fresh->released_to = released_;
    fresh->count = sources.size();
    for (size_t i = 0; i < sources.size(); ++i) {
      fresh->buffers[i] = pool_.upload(kKinds[i], sources[i].data, sources[i].bytes, counters_);
      fresh->sources[i] = sources[i];
    }
    item.gpu = std::move(fresh);
    held = item.gpu.get();
  }
  std::array<GLuint, 2> buffers{};
  for (size_t i = 0; i < sources.size(); ++i) buffers[i] = held->buffers[i].buffer;
  return buffers;
}

}  // namespace scrivel
