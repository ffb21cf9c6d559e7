/*
 * Checks how the app's folders are derived from the environment, created on disk, and made as
 * throwaway scratch sets. lookup_with hands find_app_dirs a fake environment built from a map, so
 * each case controls HOME and the XDG variables exactly. app_dirs_under then supplies fixed bases
 * for create_app_dirs. make_scratch_app_dirs is checked for a private, unique folder whose whole
 * tree goes away when its owner is reset.
 */
#include "core/app_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "core/app_paths.h"
#include "temp_folder.h"

namespace scrivel::host {
namespace {
namespace fs = std::filesystem;

AppDirsLookup lookup_with(const std::map<std::string, std::string>& environment) {
  // The returned pointer aims into the map's stored string, which lives until lookup_with returns;
  // a name not in the map yields nullptr, standing for an unset variable.
  return find_app_dirs([&](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST(AppDirsTest, FollowsXdgFoldersWithHomeDefaults) {
  const AppDirsLookup from_xdg =
      lookup_with({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}});
  ASSERT_TRUE(from_xdg.dirs);
  // Each path is an XDG base plus the app's own folder name: Documents goes under the data base
  // and Caches under the cache base, and root is the app folder on the data base.
  EXPECT_EQ(from_xdg.dirs->documents, fs::path("/d/com.oskelworks.scrivel/Documents"));
  EXPECT_EQ(from_xdg.dirs->caches, fs::path("/c/com.oskelworks.scrivel/Caches"));
  EXPECT_EQ(from_xdg.dirs->root, fs::path("/d/com.oskelworks.scrivel"));

  // Unset and relative XDG values both fall back to the home folder.
  const AppDirsLookup from_home = lookup_with({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "rel"}});
  ASSERT_TRUE(from_home.dirs);
  // HOME=/home/ann gives /home/ann/.local/share as the data base and /home/ann/.cache as the cache
  // base.
  EXPECT_EQ(from_home.dirs->documents,
            fs::path("/home/ann/.local/share/com.oskelworks.scrivel/Documents"));
  EXPECT_EQ(from_home.dirs->caches, fs::path("/home/ann/.cache/com.oskelworks.scrivel/Caches"));
}

TEST(AppDirsTest, NoHomeIsAnError) {
  EXPECT_FALSE(lookup_with({}).dirs);
  // A relative HOME counts the same as none, and the failed lookup carries an error text instead
  // of folders.
  EXPECT_FALSE(lookup_with({{"HOME", "relative"}}).dirs);
  EXPECT_FALSE(lookup_with({{"XDG_DATA_HOME", "/d"}}).dirs);  // the cache home has no base
  EXPECT_EQ(lookup_with({}).error, "no home folder: HOME is not an absolute path");
}

TEST(AppDirsTest, CreatesBothFoldersOrReportsTheFirstFailure) {
  testing_support::TempFolder temp;
  const AppDirs dirs = app_dirs_under(temp.path() / "data", temp.path() / "cache");
  EXPECT_EQ(create_app_dirs(dirs), "");
  EXPECT_TRUE(fs::is_directory(dirs.documents));
  EXPECT_TRUE(fs::is_directory(dirs.caches));
  EXPECT_EQ(create_app_dirs(dirs), "");  // existing folders are fine

  // A regular file at the data base makes the documents folder impossible to create, so the error
  // must name that folder; rfind at position 0 checks only the prefix, leaving the system's own
  // message free.
  testing_support::write_whole_file(temp.path() / "blocked", "a file where a folder belongs");
  const AppDirs blocked = app_dirs_under(temp.path() / "blocked", temp.path() / "cache");
  const std::string error = create_app_dirs(blocked);
  EXPECT_EQ(error.rfind("create " + blocked.documents.string() + ": ", 0), 0u) << error;
}

TEST(AppDirsTest, SelfTestFoldersArePrivateFreshAndRemovedAfterUse) {
  testing_support::TempFolder temp;
  testing_support::write_whole_file(temp.path() / "beside.txt", "kept");
  ScratchAppDirsMade first = make_scratch_app_dirs(temp.path());
  ScratchAppDirsMade second = make_scratch_app_dirs(temp.path());
  ASSERT_TRUE(first.scratch) << first.error;
  ASSERT_TRUE(second.scratch) << second.error;
  const fs::path folder = first.scratch->folder();
  EXPECT_NE(folder, second.scratch->folder());
  EXPECT_EQ(folder.parent_path(), temp.path());
  EXPECT_EQ(folder.filename().string().rfind(kScratchFolderPrefix, 0), 0u) << folder;
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // Only the owner may read, write or enter the scratch folder.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const AppDirs& dirs = first.scratch->dirs();
  for (const fs::path& inside : {dirs.documents, dirs.caches, dirs.root}) {
    EXPECT_TRUE(is_within(inside, folder)) << inside;
    EXPECT_TRUE(fs::is_directory(inside)) << inside;
  }
  // Files and nested folders written inside show that reset removes the whole tree, while the
  // second scratch set and an unrelated sibling file stay.
  testing_support::write_whole_file(dirs.root / "kv.json", "{}");
  testing_support::write_whole_file(dirs.documents / ".selftest/a b/sync.bin", "x");
  first.scratch.reset();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_directory(second.scratch->dirs().documents));
  EXPECT_EQ(testing_support::read_whole_file(temp.path() / "beside.txt"), "kept");

  // A parent that does not exist yields no scratch set and an error quoting the parent and the
  // system's message.
  const ScratchAppDirsMade failed = make_scratch_app_dirs(temp.path() / "missing");
  EXPECT_FALSE(failed.scratch);
  EXPECT_EQ(failed.error, "create a temporary folder in " + (temp.path() / "missing").string() +
                              ": No such file or directory");
}

}  // namespace
}  // namespace scrivel::host
