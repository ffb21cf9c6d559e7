/*
 * Works out the app's per-user folders from environment variables, creates them on disk, and
 * builds throwaway copies of them for self-tests. find_app_dirs picks the data and cache bases and
 * passes them to app_dirs_under, and create_app_dirs then creates the result.
 * make_scratch_app_dirs runs the same layout and creation steps under a fresh temporary folder
 * owned by a ScratchAppDirs.
 */
#include "core/app_dirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace scrivel::host {
namespace fs = std::filesystem;

AppDirs app_dirs_under(const fs::path& data_home, const fs::path& cache_home) {
  const fs::path root = data_home / kAppIdentifier;
  return {root / "Documents", cache_home / kAppIdentifier / "Caches", root};
}

AppDirsLookup find_app_dirs(const EnvironmentReader& read_environment) {
  // Prefers the variable when it holds an absolute path, else HOME plus below_home; with no XDG
  // variables and HOME=/home/ada the data base becomes /home/ada/.local/share.
  const auto base_folder = [&](const char* variable,
                               const char* below_home) -> std::optional<fs::path> {
    if (const char* value = read_environment(variable)) {
      const fs::path folder(value);
      if (folder.is_absolute()) return folder;
    }
    if (const char* home = read_environment("HOME")) {
      const fs::path folder(home);
      if (folder.is_absolute()) return folder / below_home;
    }
    return std::nullopt;
  };
  const std::optional<fs::path> data_home = base_folder("XDG_DATA_HOME", ".local/share");
  const std::optional<fs::path> cache_home = base_folder("XDG_CACHE_HOME", ".cache");
  // Both bases must resolve, so an absolute XDG_DATA_HOME alone still fails when the cache falls
  // back to an unset or relative HOME.
  if (!data_home || !cache_home) {
    return {std::nullopt, "no home folder: HOME is not an absolute path"};
  }
  return {app_dirs_under(*data_home, *cache_home), {}};
}

std::string create_app_dirs(const AppDirs& dirs) {
  for (const fs::path& folder : {dirs.documents, dirs.caches}) {
    std::error_code error;
    // Folders that already exist are no error, and root gets created as the parent of documents; a
    // failure on documents returns before caches is tried.
    fs::create_directories(folder, error);
    if (error) return "create " + folder.string() + ": " + error.message();
  }
  return {};
}

ScratchAppDirs::ScratchAppDirs(fs::path folder)
    : folder_(std::move(folder)), dirs_(app_dirs_under(folder_ / "data", folder_ / "cache")) {}

ScratchAppDirs::~ScratchAppDirs() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

ScratchAppDirsMade make_scratch_app_dirs(const fs::path& temporary_base) {
  std::string pattern = (temporary_base / kScratchFolderPrefix).string() + "XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in the string's own buffer, so pattern afterwards holds
  // the folder actually created.
  if (mkdtemp(pattern.data()) == nullptr) {
    return {nullptr, "create a temporary folder in " + temporary_base.string() + ": " +
                         std::strerror(errno)};
  }
  auto scratch = std::make_unique<ScratchAppDirs>(pattern);
  std::string error = create_app_dirs(scratch->dirs());
  // Returning drops scratch, whose destructor removes the just-made temporary folder again.
  if (!error.empty()) return {nullptr, std::move(error)};
  return {std::move(scratch), {}};
}

}  // namespace scrivel::host
