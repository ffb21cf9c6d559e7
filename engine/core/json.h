// JSON reading and writing shared by the command protocol, events, documents and brush settings.
//
// Reading is strict: a field has exactly one JSON type ("f32" is any number, integers must be
// non-negative and in range, strings and booleans must be those). Members that are not asked for
// are ignored. An optional field given as null counts as absent.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel::json {

using Value = rapidjson::Value;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Shortest text that reads back to the same 32-bit float; "null" when not finite.
void append_f32(std::string& out, float value);
void write_f32(Writer& writer, float value);
inline void write_string(Writer& writer, std::string_view text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}
inline void write_key(Writer& writer, std::string_view key) {
  writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// Parses a whole text as JSON. On failure returns false and sets `error` to the parser's message
// with the byte offset.
bool parse(std::string_view text, rapidjson::Document& document, std::string& error);

// Typed reads of one value. They return false on a type or range mismatch; readers of nested
// records may also describe the failure in `error`.
bool read(const Value& value, float& out, std::string& error);
bool read(const Value& value, uint8_t& out, std::string& error);
bool read(const Value& value, uint32_t& out, std::string& error);
bool read(const Value& value, uint64_t& out, std::string& error);
bool read(const Value& value, bool& out, std::string& error);
bool read(const Value& value, std::string& out, std::string& error);
template <class T>
bool read(const Value& value, std::vector<T>& out, std::string& error) {
  if (!value.IsArray()) return false;
  out.clear();
  out.reserve(value.Size());
  for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
    T element{};
    if (!read(value[i], element, error)) {
      error =
          "element " + std::to_string(i) + (error.empty() ? " has the wrong type" : ": " + error);
      return false;
    }
    out.push_back(std::move(element));
  }
  return true;
}

// Reads the members of one JSON object by name. The first failure is described in `error`.
class ObjectReader {
 public:
  ObjectReader(const Value& object, std::string& error) : object_(object), error_(error) {}

  const Value* find(std::string_view name) const {
    const auto member =
        object_.FindMember(Value(name.data(), static_cast<rapidjson::SizeType>(name.size())));
    return member == object_.MemberEnd() ? nullptr : &member->value;
  }

  template <class T>
  bool required(std::string_view name, T& out) {
    const Value* value = find(name);
    if (value == nullptr) return fail_missing(name);
    return take(name, *value, out);
  }

  // Keeps `out` (its default) when the member is absent or null.
  template <class T>
  bool optional(std::string_view name, T& out) {
    const Value* value = find(name);
    if (value == nullptr || value->IsNull()) return true;
    return take(name, *value, out);
  }

  template <class T>
  bool optional(std::string_view name, std::optional<T>& out) {
    out.reset();
    const Value* value = find(name);
    if (value == nullptr || value->IsNull()) return true;
    T parsed{};
    if (!take(name, *value, parsed)) return false;
    out = std::move(parsed);
    return true;
  }

 private:
  template <class T>
  bool take(std::string_view name, const Value& value, T& out) {
    std::string detail;
    if (read(value, out, detail)) return true;
    return fail_invalid(name, detail);
  }
  bool fail_missing(std::string_view name);
  bool fail_invalid(std::string_view name, const std::string& detail);

  const Value& object_;
  std::string& error_;
};

// Serialises with a compact writer into a string.
template <class WriteFn>
std::string to_text(WriteFn&& write) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  write(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace scrivel::json
