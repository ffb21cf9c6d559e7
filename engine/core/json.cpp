#include "core/json.h"

#include <rapidjson/error/en.h>

#include <charconv>
#include <cmath>

namespace scrivel::json {

void append_f32(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void write_f32(Writer& writer, float value) {
  if (!std::isfinite(value)) {
    writer.Null();
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  writer.RawValue(buffer, static_cast<size_t>(result.ptr - buffer), rapidjson::kNumberType);
}

bool parse(std::string_view text, rapidjson::Document& document, std::string& error) {
  document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  if (!document.HasParseError()) return true;
  error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset " +
          std::to_string(document.GetErrorOffset());
  return false;
}

bool read(const Value& value, float& out, std::string&) {
  if (!value.IsNumber()) return false;
  out = static_cast<float>(value.GetDouble());
  return true;
}

bool read(const Value& value, uint8_t& out, std::string&) {
  if (!value.IsUint() || value.GetUint() > 255) return false;
  out = static_cast<uint8_t>(value.GetUint());
  return true;
}

bool read(const Value& value, uint32_t& out, std::string&) {
  if (!value.IsUint()) return false;
  out = value.GetUint();
  return true;
}

bool read(const Value& value, uint64_t& out, std::string&) {
  if (!value.IsUint64()) return false;
  out = value.GetUint64();
  return true;
}

bool read(const Value& value, bool& out, std::string&) {
  if (!value.IsBool()) return false;
  out = value.GetBool();
  return true;
}

bool read(const Value& value, std::string& out, std::string&) {
  if (!value.IsString()) return false;
  out.assign(value.GetString(), value.GetStringLength());
  return true;
}

bool ObjectReader::fail_missing(std::string_view name) {
  error_ = "missing field `" + std::string(name) + "`";
  return false;
}

bool ObjectReader::fail_invalid(std::string_view name, const std::string& detail) {
  error_ = "invalid value for field `" + std::string(name) + "`";
  if (!detail.empty()) error_ += ": " + detail;
  return false;
}

}  // namespace scrivel::json
