/*
 * Files live as byte vectors in one static map, and every entry point first passes the path
 * through key(), so "a/b/" and "a/b" name the same entry. Listing and recursive removal rely on
 * the map's byte order: all keys under a folder prefix sit together from lower_bound on. A reader
 * gets its own copy of the bytes when opened. A writer looks its key up again on each write.
 */
#include "data/memfs.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace scrivel::memfs {
namespace {

// The table is process-wide by design: files outlive the engine instance of one view.
std::map<std::string, Bytes, std::less<>>& table() {
  // Function-local static, built on first use and shared by every later call.
  static std::map<std::string, Bytes, std::less<>> files;
  return files;
}

// Length of the valid UTF-8 sequence starting at `text[i]`, or 0 when it is not valid.
size_t utf8_sequence_length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t min_code = 0;
  uint32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min_code = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min_code = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min_code = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below min_code 0x80), surrogates and code points
  // past U+10FFFF.
  if (code < min_code || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string not_found(std::string_view path) {
  return "memfs: " + std::string(path) + " not found";
}

}  // namespace

std::string key(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    const size_t length = utf8_sequence_length(path, i);
    // Only the lead byte is replaced and scanning resumes at the next one, so a trailing
    // "\xE2\x82" becomes two U+FFFD.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(path.substr(i, length));
      i += length;
    }
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

void put(std::string_view path, Bytes bytes) {
  table()[key(path)] = std::move(bytes);
}

std::optional<Bytes> take(std::string_view path) {
  auto& files = table();
  const auto entry = files.find(key(path));
  if (entry == files.end()) return std::nullopt;
  Bytes bytes = std::move(entry->second);
  files.erase(entry);
  return bytes;
}

std::vector<std::string> list(std::string_view directory) {
  // The trailing "/" keeps "a/bc" out of a listing of "a/b"; the directory itself, being keyed
  // without a slash, is not listed either.
  const std::string prefix = key(directory) + "/";
  std::vector<std::string> keys;
  auto& files = table();
  for (auto it = files.lower_bound(prefix); it != files.end() && it->first.starts_with(prefix);
       ++it)
    keys.push_back(it->first);
  return keys;
}

uint64_t total_bytes() {
  uint64_t total = 0;
  for (const auto& [name, bytes] : table()) total += bytes.size();
  return total;
}

std::optional<std::string> rename(std::string_view from, std::string_view to) {
  auto& files = table();
  const auto entry = files.find(key(from));
  // A missing source leaves the table as it was; an existing destination is overwritten.
  if (entry == files.end()) return not_found(from);
  Bytes bytes = std::move(entry->second);
  files.erase(entry);
  // The source is erased before the destination is inserted, so renaming a path onto its own key
  // keeps the bytes.
  files[key(to)] = std::move(bytes);
  return std::nullopt;
}

std::optional<std::string> remove_file(std::string_view path) {
  if (table().erase(key(path)) == 0) return not_found(path);
  return std::nullopt;
}

void remove_dir_all(std::string_view directory) {
  const std::string prefix = key(directory) + "/";
  auto& files = table();
  auto it = files.lower_bound(prefix);
  while (it != files.end() && it->first.starts_with(prefix)) it = files.erase(it);
}

size_t FileReader::read(uint8_t* out, size_t size) {
  // position_ only grows by what was copied, so it never passes the size; at the end this returns
  // 0.
  const size_t count = std::min(size, bytes_.size() - position_);
  if (count > 0) std::memcpy(out, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

void FileWriter::write(const uint8_t* data, size_t size) {
  // operator[] recreates an empty entry when the file was removed after create.
  Bytes& entry = table()[key_];
  entry.insert(entry.end(), data, data + size);
}

OpenResult open(std::string_view path) {
  auto& files = table();
  const auto entry = files.find(key(path));
  if (entry == files.end()) return {std::nullopt, not_found(path)};
  return {FileReader(entry->second), {}};
}

FileWriter create(std::string_view path) {
  std::string k = key(path);
  // The entry exists, empty, from creation on, even if nothing is ever written.
  table()[k].clear();
  return FileWriter(std::move(k));
}

}  // namespace scrivel::memfs
