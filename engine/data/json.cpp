#include "data/json.h"

#include <rapidjson/error/en.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace scrivel::json {

namespace {

// The significant digits of a float's shortest text and the power of ten of the first one.
struct Decimal {
  char digits[16];
  int count = 0;
  int exponent = 0;
};

// Powers of ten that doubles hold exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;

// Writes the decimal digits of n (not 0) without its trailing zeros; returns how many zeros were
// dropped.
int set_digits(uint64_t n, Decimal& out) {
  int dropped = 0;
  while (n % 10 == 0) n /= 10, ++dropped;
  char reversed[20];
  int count = 0;
  for (; n > 0; n /= 10) reversed[count++] = char('0' + n % 10);
  for (int i = 0; i < count; ++i) out.digits[i] = reversed[count - 1 - i];
  out.count = count;
  return dropped;
}

// The shortest decimal that reads back to the positive float, found with double arithmetic:
// the float's rounding interval [lo, hi] is exact in doubles, and D·10^k computed with one
// correctly rounded operation compares with lo and hi exactly, except when it lands on one of
// them. Then, and for magnitudes whose powers of ten are not exact doubles, it gives up (false).
// Among the shortest candidates it takes the one closest to the float, as to_chars does.
bool shortest_decimal_fast(float magnitude, Decimal& out) {
  uint32_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const uint32_t fraction = bits & 0x7FFFFF;
  const int biased_exponent = int(bits >> 23);
  if (biased_exponent == 0) return false;  // subnormal: far outside the exact powers
  const double value = magnitude;
  const double half_ulp = std::ldexp(1.0, biased_exponent - 150 - 1);
  const double hi = value + half_ulp;
  const double lo = fraction == 0 && biased_exponent > 1 ? value - half_ulp / 2 : value - half_ulp;

  // The candidate D·10^k closest to the value for one k: none inside the interval (0), one (1),
  // or undecidable (-1): a candidate that lands on a bound. `tie` tells that two were equally
  // close, which only matters for the k that is finally taken.
  const auto probe = [&](int k, double& best, bool& tie) -> int {
    if (k > kMaxExactPower || k < -kMaxExactPower) return -1;
    const double power = kExactPowersOfTen[k >= 0 ? k : -k];
    const double below = std::floor(k >= 0 ? value / power : value * power);
    int found = 0;
    bool on_bound = false;
    tie = false;
    double best_distance = 0, bound_distance = 0;
    for (const double candidate : {below, below + 1}) {
      if (candidate <= 0) continue;
      const double scaled = k >= 0 ? candidate * power : candidate / power;
      const double distance = std::fabs(scaled - value);
      if (scaled == lo || scaled == hi) {
        on_bound = true, bound_distance = distance;
        continue;
      }
      if (scaled < lo || scaled > hi) continue;
      if (found && distance == best_distance) tie = true;
      if (!found || distance < best_distance) best = candidate, best_distance = distance;
      found = 1;
    }
    if (on_bound && (!found || bound_distance <= best_distance)) return -1;
    return found;
  };

  // Nine significant digits always suffice, and a candidate at k means one at every smaller k,
  // so the largest k with a candidate is found by bisection. The estimate of the first digit's
  // power may be one off either way.
  const int estimate = int(std::floor(std::log10(value)));
  int low = estimate - 9, high = estimate + 1;
  // The lowest k is taken for granted and only probed when nothing above it has a candidate.
  double best = 0;
  bool tie = false;
  int best_k = low;
  bool probed = false;
  while (low < high) {
    const int middle = (low + high + 1) / 2;
    double candidate = 0;
    bool candidate_tie = false;
    const int outcome = probe(middle, candidate, candidate_tie);
    if (outcome < 0) return false;
    if (outcome == 1) {
      low = middle, best = candidate, best_k = middle, tie = candidate_tie, probed = true;
    } else {
      high = middle - 1;
    }
  }
  if (!probed && probe(best_k, best, tie) != 1) return false;
  if (tie) return false;
  const int dropped = set_digits(uint64_t(best), out);
  out.exponent = best_k + dropped + out.count - 1;
  return true;
}

// The same through printf and strtof: the fewest significant digits that read back; nine always
// do.
void shortest_decimal_printf(float magnitude, Decimal& out) {
  char scientific[32];
  int precision = 1;
  for (; precision < 9; ++precision) {
    std::snprintf(scientific, sizeof scientific, "%.*e", precision - 1, double(magnitude));
    if (std::strtof(scientific, nullptr) == magnitude) break;
  }
  std::snprintf(scientific, sizeof scientific, "%.*e", precision - 1, double(magnitude));
  const char* p = scientific;
  out.count = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') out.digits[out.count++] = *p;
  out.exponent = std::atoi(p + 1);
}

// The exact digits of a whole float.
int whole_number_text(float magnitude, char* out) {
  if (magnitude >= 1.8e19f) return std::snprintf(out, 64, "%.0f", double(magnitude));
  uint64_t n = uint64_t(magnitude);
  char reversed[24];
  int count = 0;
  do {
    reversed[count++] = char('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

}  // namespace

size_t format_f32_portable(float value, char* out) {
  char* cursor = out;
  if (std::signbit(value)) *cursor++ = '-';
  const float magnitude = std::fabs(value);
  if (magnitude == 0) {
    *cursor++ = '0';
    return size_t(cursor - out);
  }
  Decimal decimal;
  if (!shortest_decimal_fast(magnitude, decimal)) shortest_decimal_printf(magnitude, decimal);
  const char* digits = decimal.digits;
  const int digit_count = decimal.count;
  const int exponent = decimal.exponent;

  // Plain notation unless the scientific one is shorter (ties go to plain).
  char plain[64];
  int plain_length = 0;
  if (exponent >= digit_count - 1) {
    // A whole number in plain notation is written with its exact digits (same length).
    plain_length = whole_number_text(magnitude, plain);
  } else if (exponent < 0) {
    plain[plain_length++] = '0';
    plain[plain_length++] = '.';
    for (int i = 0; i < -exponent - 1; ++i) plain[plain_length++] = '0';
    for (int i = 0; i < digit_count; ++i) plain[plain_length++] = digits[i];
  } else {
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
  const int exponent_magnitude = std::abs(exponent);
  exponential[exponential_length++] = 'e';
  exponential[exponential_length++] = exponent < 0 ? '-' : '+';
  exponential[exponential_length++] = char('0' + exponent_magnitude / 10);
  exponential[exponential_length++] = char('0' + exponent_magnitude % 10);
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

namespace {

// The length of the well-formed UTF-8 sequence that starts `text` (not empty), or, when it is
// ill-formed, minus the length of its longest well-formed beginning (at least one byte): that
// much is replaced by one U+FFFD.
int utf8_sequence(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // overlong
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // overlong
    if (lead == 0xF4) second_high = 0x8F;  // beyond U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (size_t(i) >= text.size()) return -i;
    const unsigned char b = byte(size_t(i));
    if (b < (i == 1 ? second_low : 0x80) || b > (i == 1 ? second_high : 0xBF)) return -i;
  }
  return length;
}

// The text with each ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  while (!text.empty()) {
    const int length = utf8_sequence(text);
    if (length > 0) {
      out.append(text.substr(0, size_t(length)));
    } else {
      out += "\xEF\xBF\xBD";
    }
    text.remove_prefix(size_t(length > 0 ? length : -length));
  }
  return out;
}

// RapidJSON refuses a high surrogate escape that no low one follows, but turns a lone low one
// into bytes that are not UTF-8. The offset of the first such escape in a text it accepted, or
// npos. In accepted JSON every backslash starts an escape, so escapes are found by skipping from
// one backslash to the next.
size_t find_lone_low_surrogate(std::string_view text) {
  size_t after_high = std::string_view::npos;  // where the last high surrogate escape ended
  for (size_t at = text.find('\\'); at != std::string_view::npos && at + 1 < text.size();) {
    if (text[at + 1] != 'u' || at + 6 > text.size()) {
      at = text.find('\\', at + 2);
      continue;
    }
    unsigned code = 0;
    std::from_chars(text.data() + at + 2, text.data() + at + 6, code, 16);
    if (code >= 0xDC00 && code <= 0xDFFF && after_high != at) return at;
    after_high = code >= 0xD800 && code <= 0xDBFF ? at + 6 : std::string_view::npos;
    at = text.find('\\', at + 6);
  }
  return std::string_view::npos;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const int length = utf8_sequence(text.substr(at));
    if (length < 0) return false;
    at += size_t(length);
  }
  return true;
}

bool Writer::String(const char* text, rapidjson::SizeType length, bool copy) {
  const std::string_view view(text, length);
  if (is_valid_utf8(view)) return Base::String(text, length, copy);
  const std::string repaired = to_valid_utf8(view);
  return Base::String(repaired.data(), static_cast<rapidjson::SizeType>(repaired.size()), true);
}

bool Writer::Key(const char* text, rapidjson::SizeType length, bool copy) {
  const std::string_view view(text, length);
  if (is_valid_utf8(view)) return Base::Key(text, length, copy);
  const std::string repaired = to_valid_utf8(view);
  return Base::Key(repaired.data(), static_cast<rapidjson::SizeType>(repaired.size()), true);
}

bool parse(std::string_view text, rapidjson::Document& document, std::string& error) {
  document.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag |
                 rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (document.HasParseError()) {
    error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset " +
            std::to_string(document.GetErrorOffset());
    return false;
  }
  if (const size_t lone = find_lone_low_surrogate(text); lone != std::string_view::npos) {
    document.SetNull();
    error = std::string(
                rapidjson::GetParseError_En(rapidjson::kParseErrorStringUnicodeSurrogateInvalid)) +
            " at offset " + std::to_string(lone);
    return false;
  }
  return true;
}

bool read(const Value& value, float& out, std::string&) {
  if (!value.IsNumber()) return false;
  const double number = value.GetDouble();
  // Beyond the largest float plus half a step the conversion is undefined; such numbers are
  // infinite as floats (and then ignored or repaired like any non-finite value).
  constexpr double kFloatOverflow = 0x1.ffffffp127;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  out = std::fabs(number) >= kFloatOverflow ? (number > 0 ? kInfinity : -kInfinity)
                                            : static_cast<float>(number);
  return true;
}

bool read(const Value& value, float& out, std::string& error, Nulls nulls) {
  if (nulls == Nulls::AsNaN && value.IsNull()) {
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  return read(value, out, error);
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
