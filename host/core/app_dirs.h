// The application's per-user folders: documents and caches (the only folders the page reaches
// through the file scheme) and the data root (key-value file, log folder).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace scrivel::host {

inline constexpr const char* kAppIdentifier = "com.oskelworks.scrivel";

struct AppDirs {
  std::filesystem::path documents;
  std::filesystem::path caches;
  std::filesystem::path root;
};

// The folders under the given base folders (the XDG data and cache homes, or temporary folders in
// tests): data_home/id/Documents, cache_home/id/Caches, data_home/id.
AppDirs app_dirs_under(const std::filesystem::path& data_home,
                       const std::filesystem::path& cache_home);

// Where the folders belong for this user: $XDG_DATA_HOME (default ~/.local/share) and
// $XDG_CACHE_HOME (default ~/.cache); relative values are ignored as the XDG rules say. An error
// text when neither the variable nor $HOME gives an absolute folder.
struct AppDirsLookup {
  std::optional<AppDirs> dirs;
  std::string error;
};
using EnvironmentReader = std::function<const char*(const char* name)>;
AppDirsLookup find_app_dirs(const EnvironmentReader& read_environment);

// Creates documents, then caches, each with its missing parents; the first failure as text, empty
// when both exist.
std::string create_app_dirs(const AppDirs& dirs);

}  // namespace scrivel::host
