// SipHash-1-3 (one compression round per block, three finalisation rounds) as a streaming
// hasher. Freshness keys and the animated fingerprint use it with both keys zero: they only need
// a well-mixed 64-bit value that changes when any fed byte changes.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace scrivel {

class SipHasher13 {
 public:
  explicit SipHasher13(uint64_t key0 = 0, uint64_t key1 = 0)
      : v0_(key0 ^ 0x736f6d6570736575ull),
        v1_(key1 ^ 0x646f72616e646f6dull),
        v2_(key0 ^ 0x6c7967656e657261ull),
        v3_(key1 ^ 0x7465646279746573ull) {}

  void write(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    total_ += size;
    if (pending_size_ > 0) {
      while (size > 0 && pending_size_ < 8) {
        pending_ |= uint64_t(*bytes++) << (8 * pending_size_++);
        --size;
      }
      if (pending_size_ < 8) return;
      compress(pending_);
      pending_ = 0;
      pending_size_ = 0;
    }
    for (; size >= 8; size -= 8, bytes += 8) compress(load_le(bytes));
    for (; size > 0; --size) pending_ |= uint64_t(*bytes++) << (8 * pending_size_++);
  }
  void write(std::string_view text) { write(text.data(), text.size()); }
  void write_u8(uint8_t value) { write(&value, 1); }
  // Numbers are fed in little-endian byte order whatever the machine.
  void write_u32(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    write(bytes, 4);
  }
  void write_u64(uint64_t value) {
    write_u32(uint32_t(value));
    write_u32(uint32_t(value >> 32));
  }
  void write_f32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    write_u32(bits);
  }

  uint64_t finish() const {
    SipHasher13 s = *this;
    s.compress(s.pending_ | (uint64_t(s.total_ & 0xff) << 56));
    s.v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) s.round();
    return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
  }

 private:
  static uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  static uint64_t load_le(const uint8_t* p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
  }
  void round() {
    v0_ += v1_;
    v1_ = rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = rotl(v2_, 32);
  }
  void compress(uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }

  uint64_t v0_, v1_, v2_, v3_;
  uint64_t pending_ = 0;
  uint32_t pending_size_ = 0;
  uint64_t total_ = 0;
};

}  // namespace scrivel
