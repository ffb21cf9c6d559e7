// The engine's only file system: one process-wide table from path text to bytes. The host moves
// bytes between it and real storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel::memfs {

using Bytes = std::vector<uint8_t>;

// Table key of a path: the text as UTF-8 (invalid sequences become U+FFFD) without trailing "/".
std::string key(std::string_view path);

void put(std::string_view path, Bytes bytes);
std::optional<Bytes> take(std::string_view path);
// Every key below the folder, at any depth, in byte order, as full keys.
std::vector<std::string> list(std::string_view directory);
uint64_t total_bytes();
// Errors are "memfs: {path} not found".
std::optional<std::string> rename(std::string_view from, std::string_view to);
std::optional<std::string> remove_file(std::string_view path);
void remove_dir_all(std::string_view directory);

// A reader over a copy of a file's contents.
class FileReader {
 public:
  explicit FileReader(Bytes bytes) : bytes_(std::move(bytes)) {}
  const Bytes& bytes() const { return bytes_; }
  // Copies up to `size` bytes from the current position; returns how many were copied.
  size_t read(uint8_t* out, size_t size);

 private:
  Bytes bytes_;
  size_t position_ = 0;
};

// A writer that appends to the entry under its key, recreating it if it was removed meanwhile.
class FileWriter {
 public:
  explicit FileWriter(std::string key) : key_(std::move(key)) {}
  void write(const uint8_t* data, size_t size);
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

struct OpenResult {
  std::optional<FileReader> reader;
  std::string error;  // "memfs: {path} not found" when absent
};
OpenResult open(std::string_view path);
// Creates or truncates the entry.
FileWriter create(std::string_view path);

}  // namespace scrivel::memfs
