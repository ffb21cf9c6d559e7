// The containment check for every path the page names: only entries inside the documents or caches
// folder are reachable, also after symbolic links are followed.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/app_dirs.h"

namespace scrivel::host {

enum class PathUse {
  inspect,  // info, read, list, mkdir: the folders themselves are allowed
  replace,  // write: never one of the two folders themselves
  remove,   // as `replace`, and a link named last is the entry itself, never what it points to
};

// The entry an operation on `requested` really touches, or nothing when the path is refused: a NUL
// byte, not absolute, a ".." component, outside both folders as written or once links are
// followed, or one of the folders themselves for `replace` and `remove`. The entry has every link
// followed, except for `remove`, where the last component stays as named (only the links before it
// are followed) and must itself lie inside one of the folders.
std::optional<std::filesystem::path> check_app_path(const AppDirs& dirs, std::string_view requested,
                                                    PathUse use);

// `path` with every symbolic link followed the way the system would, also a link whose target does
// not exist yet and links in the middle of the path; entries that do not exist are kept as
// written. Nothing when `path` is relative or the links loop.
std::optional<std::filesystem::path> resolve_links(const std::filesystem::path& path);

// Whether `path` is `folder` or below it, compared component by component (so "Documents2" is not
// inside "Documents"). Both are taken lexically.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace scrivel::host
