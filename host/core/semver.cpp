/*
 * Parses semantic version strings into three numbers plus pre-release identifiers, and orders two
 * parsed versions. Parsing peels the text from the right: first the build part after the first
 * "+", then the pre-release after the first "-", then exactly three dotted numbers. Comparison
 * goes major, minor and patch, then the pre-release identifiers one by one.
 */
#include "core/semver.h"

#include <algorithm>
#include <limits>

namespace scrivel::host {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_digit);
}

// A numeric part: digits only, no leading zero unless it is "0", and within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  // Rejects "", "01" and anything with a non-digit; "0" passes.
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying. With value 1844674407370955161, digit 5 lands exactly on the
    // maximum; digit 6 would wrap and is rejected.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // Always yields at least one part: "" gives one empty part, and "a..b" gives a, an empty part
    // and b, which valid_identifiers then rejects.
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool valid_identifiers(const std::vector<std::string_view>& identifiers) {
  return std::all_of(identifiers.begin(), identifiers.end(), [](std::string_view identifier) {
    return !identifier.empty() &&
           std::all_of(identifier.begin(), identifier.end(), is_identifier_char);
  });
}

// Numeric identifiers compare as numbers and below alphanumeric ones, which compare as bytes.
int compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Numeric identifiers carry no leading zeros here, so a shorter one is smaller: "9" ranks
    // below "10".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  }
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  // compare can return any negative or positive number; callers use only its sign.
  return a.compare(b);
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  // The first "+" ends the core and the pre-release. Build identifiers are validated and then
  // dropped.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    if (!valid_identifiers(split(text.substr(plus + 1), '.'))) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemanticVersion version;
  // Because "-" is also an identifier character, only the first dash splits: "1.0.0-rc-1" has the
  // single identifier rc-1.
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    const std::vector<std::string_view> identifiers = split(text.substr(dash + 1), '.');
    if (!valid_identifiers(identifiers)) return std::nullopt;
    for (const std::string_view identifier : identifiers) {
      // A numeric pre-release identifier must also obey the number rules, so "1.0.0-01" fails;
      // alphanumeric ones such as "0a" are kept.
      if (all_digits(identifier) && !parse_number(identifier)) return std::nullopt;
      version.prerelease.emplace_back(identifier);
    }
    text = text.substr(0, dash);
  }
  const std::vector<std::string_view> numbers = split(text, '.');
  if (numbers.size() != 3) return std::nullopt;
  const std::optional<std::uint64_t> major = parse_number(numbers[0]);
  const std::optional<std::uint64_t> minor = parse_number(numbers[1]);
  const std::optional<std::uint64_t> patch = parse_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A pre-release ranks below the release itself.
  if (a.prerelease.empty() != b.prerelease.empty()) return a.prerelease.empty() ? 1 : -1;
  const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const int order = compare_identifiers(a.prerelease[i], b.prerelease[i]); order != 0)
      return order < 0 ? -1 : 1;
  }
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  // When all shared identifiers match, the longer list ranks higher: 1.0.0-alpha ranks below
  // 1.0.0-alpha.1.
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

}  // namespace scrivel::host
