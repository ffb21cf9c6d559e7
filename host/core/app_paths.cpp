#include "core/app_paths.h"

#include <deque>
#include <vector>

namespace scrivel::host {
namespace fs = std::filesystem;
namespace {

// The system gives up after 40 links in one lookup; so do we.
constexpr int kMaxLinksFollowed = 40;

std::vector<fs::path> significant_components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path.relative_path()) {
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

bool same_entry(const fs::path& a, const fs::path& b) {
  return is_within(a, b) && is_within(b, a);
}

}  // namespace

bool is_within(const fs::path& path, const fs::path& folder) {
  if (path.root_path() != folder.root_path()) return false;
  const std::vector<fs::path> path_parts = significant_components(path);
  const std::vector<fs::path> folder_parts = significant_components(folder);
  if (folder_parts.size() > path_parts.size()) return false;
  for (std::size_t i = 0; i < folder_parts.size(); ++i) {
    if (path_parts[i] != folder_parts[i]) return false;
  }
  return true;
}

std::optional<fs::path> resolve_links(const fs::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  std::deque<fs::path> pending;
  for (const fs::path& part : path.relative_path()) pending.push_back(part);
  fs::path resolved = path.root_path();
  int links_followed = 0;
  while (!pending.empty()) {
    const fs::path part = pending.front();
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    fs::path candidate = resolved / part;
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(candidate, error))) {
      resolved = std::move(candidate);
      continue;
    }
    if (++links_followed > kMaxLinksFollowed) return std::nullopt;
    const fs::path target = fs::read_symlink(candidate, error);
    if (error) return std::nullopt;
    if (target.is_absolute()) resolved = target.root_path();
    const fs::path target_parts = target.relative_path();
    pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
  }
  return resolved;
}

std::optional<fs::path> check_app_path(const AppDirs& dirs, std::string_view requested,
                                       PathUse use) {
  // The system reads a path only up to a NUL byte, so "folder/\0" would name the folder itself.
  if (requested.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path path(requested);
  if (!path.is_absolute()) return std::nullopt;
  for (const fs::path& part : path) {
    if (part == "..") return std::nullopt;
  }
  if (!is_within(path, dirs.documents) && !is_within(path, dirs.caches)) return std::nullopt;

  std::optional<fs::path> resolved = resolve_links(path);
  if (!resolved) return std::nullopt;
  for (const fs::path& folder : {dirs.documents, dirs.caches}) {
    const std::optional<fs::path> resolved_folder = resolve_links(folder);
    if (!resolved_folder || !is_within(*resolved, *resolved_folder)) continue;
    if (use == PathUse::replace && same_entry(*resolved, *resolved_folder)) return std::nullopt;
    return resolved;
  }
  return std::nullopt;
}

}  // namespace scrivel::host
