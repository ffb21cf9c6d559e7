// Where encoders put their bytes: the engine writes into its file table, tests into memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace scrivel {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends the bytes; an error text when they could not be written.
  virtual std::optional<std::string> write(std::span<const uint8_t> bytes) = 0;
};

class MemorySink final : public ByteSink {
 public:
  std::optional<std::string> write(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return std::nullopt;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace scrivel
