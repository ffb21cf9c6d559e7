/*
 * Formats floats as the shortest text that reads back to the same 32-bit value, and reads JSON
 * values with strict type and range checks. append_f32 and write_f32 both format through
 * format_f32, which uses std::to_chars natively and format_f32_portable under Emscripten, and they
 * write non-finite values as null. The typed reads check the rapidjson type before converting.
 */
#include "core/json.h"

#include <rapidjson/error/en.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace scrivel::json {

size_t format_f32_portable(float value, char* out) {
  char* cursor = out;
  // signbit rather than value < 0, so -0.0f is written as "-0".
  if (std::signbit(value)) *cursor++ = '-';
  const float magnitude = std::fabs(value);
  if (magnitude == 0) {
    *cursor++ = '0';
    return size_t(cursor - out);
  }
  // The fewest significant digits that read back to the same float; nine always do.
  char scientific[32];
  // Tries one to eight significant digits in turn: 3.14f fails "3e+00" and "3.1e+00" and stops at
  // precision 3.
  int precision = 1;
  for (; precision < 9; ++precision) {
    std::snprintf(scientific, sizeof scientific, "%.*e", precision - 1, double(magnitude));
    if (std::strtof(scientific, nullptr) == magnitude) break;
  }
  // Printed again because when no smaller precision matched, the buffer still holds the
  // eight-digit text while precision is 9.
  std::snprintf(scientific, sizeof scientific, "%.*e", precision - 1, double(magnitude));
  char digits[16];
  int digit_count = 0;
  const char* p = scientific;
  // Collects the mantissa digits without the point: "3.14e+00" gives "314", count 3, and the
  // exponent 0 is read after the 'e'.
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[digit_count++] = *p;
  const int exponent = std::atoi(p + 1);

  // Plain notation unless the scientific one is shorter (ties go to plain).
  char plain[64];
  int plain_length = 0;
  // No fractional digits, e.g. 1234.0f (digits "1234", exponent 3); for 1e20f, %.0f prints the
  // exact value "100000002004087734272", which loses to "1e+20".
  if (exponent >= digit_count - 1) {
    // A whole number in plain notation is written with its exact digits (same length).
    plain_length = std::snprintf(plain, sizeof plain, "%.0f", double(magnitude));
  } else if (exponent < 0) {
    // 1e-7f gives "0.0000001", nine characters against five for "1e-07", so the exponential form
    // is chosen.
    plain[plain_length++] = '0';
    plain[plain_length++] = '.';
    for (int i = 0; i < -exponent - 1; ++i) plain[plain_length++] = '0';
    for (int i = 0; i < digit_count; ++i) plain[plain_length++] = digits[i];
  } else {
    // The point follows digit index `exponent`: "314" with exponent 0 gives "3.14".
    for (int i = 0; i < digit_count; ++i) {
      plain[plain_length++] = digits[i];
      if (i == exponent) plain[plain_length++] = '.';
    }
  }
  char exponential[32];
  int exponential_length = 0;
  exponential[exponential_length++] = digits[0];
  if (digit_count > 1) {
    exponential[exponential_length++] = '.';
    for (int i = 1; i < digit_count; ++i) exponential[exponential_length++] = digits[i];
  }
  exponential_length += std::snprintf(exponential + exponential_length, 8, "e%c%02d",
                                      exponent < 0 ? '-' : '+', std::abs(exponent));
  const bool use_plain = plain_length <= exponential_length;
  std::memcpy(cursor, use_plain ? plain : exponential,
              size_t(use_plain ? plain_length : exponential_length));
  cursor += use_plain ? plain_length : exponential_length;
  return size_t(cursor - out);
}

namespace {

// Writes the shortest round-trip text of a finite float into `out` (at least 32 bytes).
size_t format_f32(float value, char* out) {
#if defined(__EMSCRIPTEN__)
  // The wasm standard library has no floating-point to_chars.
  return format_f32_portable(value, out);
#else
  return size_t(std::to_chars(out, out + 32, value).ptr - out);
#endif
}

}  // namespace

void append_f32(std::string& out, float value) {
  if (!std::isfinite(value)) {
    // JSON has no literal for NaN or infinity, so these become null.
    out += "null";
    return;
  }
  char buffer[32];
  out.append(buffer, format_f32(value, buffer));
}

void write_f32(Writer& writer, float value) {
  if (!std::isfinite(value)) {
    writer.Null();
    return;
  }
  char buffer[32];
  writer.RawValue(buffer, format_f32(value, buffer), rapidjson::kNumberType);
}

bool parse(std::string_view text, rapidjson::Document& document, std::string& error) {
  // Full precision keeps number values exact, encoding validation rejects malformed UTF-8, and
  // iterative parsing tracks nesting on an explicit stack instead of recursion.
  document.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag |
                 rapidjson::kParseIterativeFlag>(text.data(), text.size());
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

bool read(const Value& value, float& out, std::string& error, Nulls nulls) {
  // Pairs with write_f32: any non-finite value written as null reads back as NaN, infinities
  // included.
  if (nulls == Nulls::AsNaN && value.IsNull()) {
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  return read(value, out, error);
}

bool read(const Value& value, uint8_t& out, std::string&) {
  // Only 0..255: 256 fails the range check and -1 fails IsUint.
  if (!value.IsUint() || value.GetUint() > 255) return false;
  out = static_cast<uint8_t>(value.GetUint());
  return true;
}

bool read(const Value& value, uint32_t& out, std::string&) {
  // A number written with a fraction, such as 3.0, is held as a double and refused.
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
