// JSON reading and writing shared by the command protocol, events, documents and brush settings.
//
// Reading is strict: a field has exactly one JSON type ("f32" is any number, integers must be
// non-negative and in range, strings and booleans must be those). Members that are not asked for
// are ignored. An optional field given as null counts as absent.
//
// Project files are read in a second mode, `Nulls::AsNaN`: there a float field given as null reads
// as NaN (the writer writes non-finite floats as null, and the loader repairs them), also when it
// is optional. Records that take part give `read` a fourth parameter, the mode; `ObjectReader`
// hands its mode down to them.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace scrivel::json {

using Value = rapidjson::Value;

// Whether a text is well-formed UTF-8 (no surrogates, no overlong forms, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The compact writer. Every text it writes, keys and values (also those a parsed document writes
// through `Accept`), is valid UTF-8: each ill-formed sequence is written as one U+FFFD, so no
// reader ever refuses what was written.
class Writer : public rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  using Base = rapidjson::Writer<rapidjson::StringBuffer>;
  using Base::Base;
  bool String(const char* text, rapidjson::SizeType length, bool copy = false);
  bool Key(const char* text, rapidjson::SizeType length, bool copy = false);
};

// Shortest text that reads back to the same 32-bit float; "null" when not finite.
void append_f32(std::string& out, float value);
void write_f32(Writer& writer, float value);
// The same text built from printf digits, for standard libraries without floating-point
// to_chars. Writes at most 32 bytes for a finite value and returns the length.
size_t format_f32_portable(float value, char* out);
inline void write_string(Writer& writer, std::string_view text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}
inline void write_key(Writer& writer, std::string_view key) {
  writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// The value and member writers every record writer is built from. A record or enum type takes part
// through a `write_json(Writer&, const T&)` next to it, found by argument-dependent lookup; declare
// it before the first member of that type is written.
inline void write_value(Writer& writer, bool value) {
  writer.Bool(value);
}
inline void write_value(Writer& writer, float value) {
  write_f32(writer, value);
}
inline void write_value(Writer& writer, uint8_t value) {
  writer.Uint(value);
}
inline void write_value(Writer& writer, uint32_t value) {
  writer.Uint(value);
}
inline void write_value(Writer& writer, uint64_t value) {
  writer.Uint64(value);
}
inline void write_value(Writer& writer, std::string_view value) {
  write_string(writer, value);
}
// A text literal would otherwise be written as `true` (pointer to bool beats the string_view).
void write_value(Writer& writer, const char* value) = delete;
template <class T>
requires requires(Writer& writer, const T& value) {
  write_json(writer, value);
}
void write_value(Writer& writer, const T& value) {
  write_json(writer, value);
}
// An absent optional value is null.
template <class T>
void write_value(Writer& writer, const std::optional<T>& value) {
  if (value) {
    write_value(writer, *value);
  } else {
    writer.Null();
  }
}
template <class T>
void write_value(Writer& writer, const std::vector<T>& values) {
  writer.StartArray();
  for (const T& value : values) write_value(writer, value);
  writer.EndArray();
}

template <class T>
void write_member(Writer& writer, std::string_view key, const T& value) {
  write_key(writer, key);
  write_value(writer, value);
}
// An absent optional member is left out.
template <class T>
void write_member_if_present(Writer& writer, std::string_view key, const std::optional<T>& value) {
  if (value) write_member(writer, key, *value);
}

enum class Nulls : uint8_t { Strict, AsNaN };

// Parses a whole text as JSON. On failure returns false and sets `error` to the parser's message
// with the byte offset. The parser keeps its own stack, so deep nesting cannot exhaust the call
// stack; invalid UTF-8 is an error, and so is a `\u` escape of a lone surrogate (of either kind).
bool parse(std::string_view text, rapidjson::Document& document, std::string& error);

// Typed reads of one value. They return false on a type or range mismatch; readers of nested
// records may also describe the failure in `error`.
bool read(const Value& value, float& out, std::string& error);
bool read(const Value& value, float& out, std::string& error, Nulls nulls);
bool read(const Value& value, uint8_t& out, std::string& error);
bool read(const Value& value, uint32_t& out, std::string& error);
bool read(const Value& value, uint64_t& out, std::string& error);
bool read(const Value& value, bool& out, std::string& error);
bool read(const Value& value, std::string& out, std::string& error);
template <class T>
bool read(const Value& value, std::vector<T>& out, std::string& error);
template <class T>
bool read(const Value& value, std::vector<T>& out, std::string& error, Nulls nulls);

// Reads with the mode when the record takes one, strictly otherwise.
template <class T>
bool read_in_mode(const Value& value, T& out, std::string& error, Nulls nulls) {
  if constexpr (requires { read(value, out, error, nulls); }) {
    return read(value, out, error, nulls);
  } else {
    return read(value, out, error);
  }
}

template <class T>
bool read_elements(const Value& value, std::vector<T>& out, std::string& error, Nulls nulls) {
  if (!value.IsArray()) return false;
  out.clear();
  out.reserve(value.Size());
  for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
    T element{};
    if (!read_in_mode(value[i], element, error, nulls)) {
      error =
          "element " + std::to_string(i) + (error.empty() ? " has the wrong type" : ": " + error);
      return false;
    }
    out.push_back(std::move(element));
  }
  return true;
}
template <class T>
bool read(const Value& value, std::vector<T>& out, std::string& error) {
  return read_elements(value, out, error, Nulls::Strict);
}
template <class T>
bool read(const Value& value, std::vector<T>& out, std::string& error, Nulls nulls) {
  return read_elements(value, out, error, nulls);
}

// Reads the members of one JSON object by name. The first failure is described in `error`.
class ObjectReader {
 public:
  ObjectReader(const Value& object, std::string& error, Nulls nulls = Nulls::Strict)
      : object_(object), error_(error), nulls_(nulls) {}

  Nulls nulls() const { return nulls_; }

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

  // Keeps `out` (its default) when the member is absent or null (a null float is NaN in the
  // AsNaN mode).
  template <class T>
  bool optional(std::string_view name, T& out) {
    const Value* value = find(name);
    if (value == nullptr || counts_as_absent<T>(*value)) return true;
    return take(name, *value, out);
  }

  template <class T>
  bool optional(std::string_view name, std::optional<T>& out) {
    out.reset();
    const Value* value = find(name);
    if (value == nullptr || counts_as_absent<T>(*value)) return true;
    T parsed{};
    if (!take(name, *value, parsed)) return false;
    out = std::move(parsed);
    return true;
  }

 private:
  template <class T>
  bool counts_as_absent(const Value& value) const {
    return value.IsNull() && !(std::is_same_v<T, float> && nulls_ == Nulls::AsNaN);
  }
  template <class T>
  bool take(std::string_view name, const Value& value, T& out) {
    std::string detail;
    if (read_in_mode(value, out, detail, nulls_)) return true;
    return fail_invalid(name, detail);
  }
  bool fail_missing(std::string_view name);
  bool fail_invalid(std::string_view name, const std::string& detail);

  const Value& object_;
  std::string& error_;
  Nulls nulls_;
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
