// The application's per-user folders: documents and caches (the only folders the page reaches
// through the file scheme) and the data root (key-value file, log folder).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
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

// The folders of a self-test: its own, so it never reads or writes the user's data, and can run
// beside a running app. They live in one private temporary folder, removed with everything inside
// when this object goes (after everything that writes there has stopped).
class ScratchAppDirs {
 public:
  // Takes over `folder` (already created) and lays the app's folders out below it.
  explicit ScratchAppDirs(std::filesystem::path folder);
  ~ScratchAppDirs();
  ScratchAppDirs(const ScratchAppDirs&) = delete;
  ScratchAppDirs& operator=(const ScratchAppDirs&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  const AppDirs& dirs() const { return dirs_; }

 private:
  std::filesystem::path folder_;
  AppDirs dirs_;
};

inline constexpr const char* kScratchFolderPrefix = "scrivel-self-test-";

// A new folder "scrivel-self-test-" + six random characters in `temporary_base`, readable by the
// user only, with documents and caches created below it. The error text when that fails.
struct ScratchAppDirsMade {
  std::unique_ptr<ScratchAppDirs> scratch;
  std::string error;
};
ScratchAppDirsMade make_scratch_app_dirs(const std::filesystem::path& temporary_base);

}  // namespace scrivel::host
