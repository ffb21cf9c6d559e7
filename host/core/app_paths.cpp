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

// Whether `resolved` (links already followed) lies inside one of the folders, and for `replace`
// and `remove` is not the folder itself.
bool is_allowed_entry(const AppDirs& dirs, const fs::path& resolved, PathUse use) {
  for (const fs::path& folder : {dirs.documents, dirs.caches}) {
    const std::optional<fs::path> resolved_folder = resolve_links(folder);
    if (!resolved_folder || !is_within(resolved, *resolved_folder)) continue;
    return use == PathUse::inspect || !same_entry(resolved, *resolved_folder);
  }
  return false;
}

// The entry the last component of `path` names, with the links before it followed and the last
// one kept: a link there is the entry itself. Nothing for the root or a link loop.
std::optional<fs::path> entry_itself(const fs::path& path) {
  std::vector<fs::path> parts = significant_components(path);
  if (parts.empty()) return std::nullopt;
  const fs::path name = parts.back();
  parts.pop_back();
  fs::path parent = path.root_path();
  for (const fs::path& part : parts) parent /= part;
  std::optional<fs::path> entry = resolve_links(parent);
  if (entry) *entry /= name;
  return entry;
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

  const std::optional<fs::path> resolved = resolve_links(path);
  if (!resolved || !is_allowed_entry(dirs, *resolved, use)) return std::nullopt;
  if (use != PathUse::remove) return resolved;
  // Removing a link removes the link: its target, however contained, is left alone.
  const std::optional<fs::path> entry = entry_itself(path);
  if (!entry || !is_allowed_entry(dirs, *entry, use)) return std::nullopt;
  return entry;
}

}  // namespace scrivel::host
