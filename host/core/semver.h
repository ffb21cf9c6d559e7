// Semantic versions ("1.4.0", "2.0.0-beta.2", "1.0.0+build.7") and their precedence, so the
// update check offers only a release newer than the running one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel::host {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers after "-"
};

// Strict reading: three numbers without leading zeros, an optional pre-release and an optional
// build part (which takes no part in precedence). Anything else, also surrounding space or a
// leading "v", gives nothing.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Negative, zero or positive as `a` has lower, equal or higher precedence than `b`.
int compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace scrivel::host
