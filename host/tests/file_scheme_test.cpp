/*
 * Checks handle_file_request, which carries out file operations on the documents and caches
 * folders for requests over the app's scheme and answers with a status, a body and headers. The
 * fixture builds a FileSchemeConfig from temporary folders and the app origin. send
 * percent-encodes the path into the query and passes the method, operation, body and that origin.
 * The tests cover successful answers, error statuses, refusal of paths and links that lead
 * outside, what removing a link deletes, the origin check, and replacing writes that leave the old
 * file intact on failure.
 */
#include "core/file_scheme.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "core/app_paths.h"
#include "core/file_io.h"
#include "temp_folder.h"

namespace scrivel::host {
namespace {
namespace fs = std::filesystem;
using testing_support::read_whole_file;
using testing_support::write_whole_file;

// The same value is the configured origin and the origin that send puts on each request, so those
// requests pass the origin check.
constexpr std::string_view kOrigin = "scrivel://app";

class FileSchemeTest : public ::testing::Test {
 protected:
  FileSchemeTest()
      : config_{app_dirs_under(temp_.path() / "data", temp_.path() / "cache"),
                std::string(kOrigin)} {
    fs::create_directories(config_.dirs.documents);
    fs::create_directories(config_.dirs.caches);
  }

  FileResponse send(std::string_view method, std::string_view operation, const fs::path& path,
                    std::string_view body = {}, std::string_view extra_query = {}) {
    // Extra query parameters are appended raw, so callers pass them with their leading &.
    query_ = "path=" + encode(path.string()) + std::string(extra_query);
    return handle_file_request(config_, {method, operation, query_, body, kOrigin});
  }

  static std::string encode(std::string_view text) {
    // Letters, digits and - . _ pass unchanged, and every other byte becomes %XX in upper-case
    // hex; a space, 0x20, becomes %20 and / becomes %2F.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
      // The cast keeps isalnum's argument in range and makes the shift and mask give nibbles 0 to
      // 15 for bytes of 0x80 and above.
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) || c == '-' || c == '.' || c == '_') {
        encoded.push_back(c);
      } else {
        encoded += {'%', kHex[byte >> 4], kHex[byte & 15]};
      }
    }
    return encoded;
  }

  fs::path docs(std::string_view relative = {}) const { return config_.dirs.documents / relative; }

  testing_support::TempFolder temp_;
  FileSchemeConfig config_;
  std::string query_;
};

std::string header(const FileResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  // A sentinel that no expected value equals, so a missing header fails the comparison visibly.
  return "<absent>";
}

void expect_refused(const FileResponse& response, std::string_view text) {
  EXPECT_EQ(response.status, 403);
  EXPECT_EQ(response.body, "{\"error\":\"" + std::string(text) + "\"}");
}

TEST_F(FileSchemeTest, WritesReadsAndAppendsBytes) {
  std::string every_byte;
  // All 256 byte values, NUL included, must come back unchanged.
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  const fs::path file = docs("new/deeper/all.bin");  // parent folders do not exist yet

  // The operation is accepted with or without a leading slash.
  const FileResponse written = send("POST", "/write", file, every_byte);
  EXPECT_EQ(written.status, 204);
  EXPECT_EQ(written.body, "");
  EXPECT_EQ(header(written, "Content-Type"), "text/plain");
  // No temporary sibling is left once the write completes.
  EXPECT_FALSE(fs::exists(docs("new/deeper/all.bin.tmp")));

  const FileResponse read = send("GET", "read", file);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body, every_byte);
  EXPECT_EQ(header(read, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(header(read, "Access-Control-Allow-Origin"), kOrigin);
  EXPECT_EQ(header(read, "Cross-Origin-Resource-Policy"), "cross-origin");

  EXPECT_EQ(send("POST", "write", file, "+1", "&append=1").status, 204);
  EXPECT_EQ(read_whole_file(file), every_byte + "+1");
  // Only the exact value "1" appends; anything else replaces.
  EXPECT_EQ(send("POST", "write", file, "new", "&append=true").status, 204);
  EXPECT_EQ(read_whole_file(file), "new");
  // Appending to a file that does not exist yet creates it and its folder.
  EXPECT_EQ(send("POST", "write", docs("fresh/log.txt"), "a", "&append=1").status, 204);
  EXPECT_EQ(read_whole_file(docs("fresh/log.txt")), "a");
}

TEST_F(FileSchemeTest, InfoListMkdirAndRemove) {
  const FileResponse missing = send("GET", "info", docs("nothing"));
  EXPECT_EQ(missing.status, 200);
  // A missing path is not an error for info: it answers status 200 with exists false.
  EXPECT_EQ(missing.body, "{\"exists\":false,\"isDirectory\":false}");
  EXPECT_EQ(header(missing, "Content-Type"), "application/json");

  // mkdir creates the parent a b as well as c.
  EXPECT_EQ(send("POST", "mkdir", docs("a b/c")).status, 204);
  EXPECT_EQ(send("POST", "mkdir", docs("a b/c")).status, 204);  // already there
  EXPECT_EQ(send("GET", "info", docs("a b")).body, "{\"exists\":true,\"isDirectory\":true}");
  for (const char* name : {"c.txt", "a.txt", "B.txt", "\xC3\xA9.txt"}) {
    write_whole_file(docs("a b") / name, "x");
  }
  EXPECT_EQ(send("GET", "info", docs("a b/a.txt")).body, "{\"exists\":true,\"isDirectory\":false}");
  const FileResponse listed = send("GET", "list", docs("a b"));
  EXPECT_EQ(listed.status, 200);
  // Names are sorted by bytes, so B (0x42) precedes a (0x61) and the name starting with byte 0xC3
  // comes last; folders are listed by bare name beside files.
  EXPECT_EQ(listed.body, "[\"B.txt\",\"a.txt\",\"c\",\"c.txt\",\"\xC3\xA9.txt\"]");

  EXPECT_EQ(send("POST", "remove", docs("a b/a.txt")).status, 204);
  EXPECT_FALSE(fs::exists(docs("a b/a.txt")));
  EXPECT_EQ(send("POST", "remove", docs("a b")).status, 204);  // a folder with everything inside
  EXPECT_FALSE(fs::exists(docs("a b")));
  EXPECT_EQ(send("POST", "remove", docs("a b")).status, 204);  // nothing there is success

  // The caches folder is served the same way.
  EXPECT_EQ(send("POST", "write", config_.dirs.caches / "frame.jpg", "j").status, 204);
  EXPECT_EQ(send("GET", "read", config_.dirs.caches / "frame.jpg").body, "j");
}

TEST_F(FileSchemeTest, FailuresAnswerWithStatusAndText) {
  const FileResponse not_found = send("GET", "read", docs("missing.bin"));
  // A missing file gives 404 with JSON content, while listing a missing folder gives 500 with the
  // system's message as the error.
  EXPECT_EQ(not_found.status, 404);
  EXPECT_EQ(not_found.body, "{\"error\":\"not found\"}");
  EXPECT_EQ(header(not_found, "Content-Type"), "application/json");

  const FileResponse missing_folder = send("GET", "list", docs("missing"));
  EXPECT_EQ(missing_folder.status, 500);
  EXPECT_EQ(missing_folder.body, "{\"error\":\"No such file or directory\"}");

  write_whole_file(docs("file"), "x");
  // Reading the documents folder itself fails with the system's text, and a file in the middle of
  // the path makes mkdir and write fail with 500.
  EXPECT_EQ(send("GET", "read", docs()).body, "{\"error\":\"Is a directory\"}");
  EXPECT_EQ(send("POST", "mkdir", docs("file/sub")).status, 500);
  EXPECT_EQ(send("POST", "write", docs("file/sub.txt"), "x").status, 500);

  const FileResponse wrong_method = send("POST", "info", docs("file"));
  // A known operation under the wrong method is reported as unknown with 404, and extra leading
  // slashes reduce to one in the message.
  EXPECT_EQ(wrong_method.status, 404);
  EXPECT_EQ(wrong_method.body, "{\"error\":\"unknown operation POST /info\"}");
  EXPECT_EQ(send("GET", "//rename", docs("file")).body,
            "{\"error\":\"unknown operation GET /rename\"}");
}

TEST_F(FileSchemeTest, RefusesPathsOutsideTheTwoFolders) {
  write_whole_file(temp_.path() / "data/com.oskelworks.scrivel/kv.json", "{}");
  fs::create_directories(temp_.path() / "data/com.oskelworks.scrivel/Documents2");
  const std::string documents = config_.dirs.documents.string();
  // Each of these is refused for both info and write; a .. component is refused outright rather
  // than resolved.
  const std::string cases[] = {
      "",
      "relative/a.txt",
      documents + "/../kv.json",
      documents + "/sub/../a.txt",  // refused even though it stays inside
      documents + "2/a.txt",        // a sibling whose name starts like the folder
      temp_.path().string() + "/data/com.oskelworks.scrivel/kv.json",  // the data root
      "/etc/passwd",
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    expect_refused(send("GET", "info", path), kPathRefusedText);
    expect_refused(send("POST", "write", path, "x"), kPathRefusedText);
  }
  // A NUL byte would cut the path short, here to the documents folder itself.
  write_whole_file(docs("keep.txt"), "keep");
  expect_refused(
      handle_file_request(
          config_, {"POST", "remove", "path=" + encode(docs().string()) + "%00", {}, kOrigin}),
      kPathRefusedText);
  EXPECT_EQ(read_whole_file(docs("keep.txt")), "keep");
  // A query with no path parameter is refused the same way.
  expect_refused(handle_file_request(config_, {"GET", "info", "append=1", {}, kOrigin}),
                 kPathRefusedText);
  // The path check comes before the operation check.
  expect_refused(send("PUT", "nothing", "/etc"), kPathRefusedText);
  // None of the refused writes reached the data root file.
  EXPECT_EQ(read_whole_file(temp_.path() / "data/com.oskelworks.scrivel/kv.json"), "{}");
}

TEST_F(FileSchemeTest, RefusesLinksThatLeadOutside) {
  const fs::path outside = temp_.path() / "outside";
  write_whole_file(outside / "secret.txt", "secret");
  fs::create_symlink(outside, docs("to-outside"));
  fs::create_symlink(outside / "secret.txt", docs("secret-link"));
  fs::create_symlink(outside / "not-yet.txt", docs("dangling"));
  // This link points to itself, so resolving loop/x never ends.
  fs::create_symlink("loop", docs("loop"));

  // A folder link to outside, a file link, a dangling link whose target would be outside, and the
  // loop are each refused for read, appending write and remove.
  for (const char* name :
       {"to-outside/secret.txt", "secret-link", "to-outside", "dangling", "loop/x"}) {
    SCOPED_TRACE(name);
    expect_refused(send("GET", "read", docs(name)), kPathRefusedText);
    expect_refused(send("POST", "write", docs(name), "x", "&append=1"), kPathRefusedText);
    expect_refused(send("POST", "remove", docs(name)), kPathRefusedText);
  }
  EXPECT_EQ(read_whole_file(outside / "secret.txt"), "secret");
  // The refused write did not create the dangling link's target.
  EXPECT_FALSE(fs::exists(outside / "not-yet.txt"));

  // A link that stays inside the two folders is followed.
  write_whole_file(config_.dirs.caches / "thumb.png", "png");
  fs::create_symlink(config_.dirs.caches, docs("cache-link"));
  EXPECT_EQ(send("GET", "read", docs("cache-link/thumb.png")).body, "png");
}

TEST_F(FileSchemeTest, RemovingALinkRemovesTheLinkNeverItsTarget) {
  write_whole_file(docs("Projects/a.scrivfile"), "a");
  write_whole_file(docs("Projects/b.scrivfile"), "b");
  const fs::path outside = temp_.path() / "outside";
  fs::create_directories(outside);
  fs::create_symlink(docs("Projects"), docs("projects-link"));
  fs::create_symlink(docs("Projects/a.scrivfile"), docs("file-link"));
  fs::create_symlink(docs("projects-link"), docs("link-to-link"));
  fs::create_symlink(docs("not-yet"), docs("dangling-inside"));
  fs::create_symlink(docs("Projects"), config_.dirs.caches / "projects-from-cache");
  fs::create_symlink(docs("projects-link"), docs("Projects/self"));

  // Each link is removed itself: a link chain, a dangling link, a link from caches into documents,
  // and self, reached through projects-link, whose last component is a link.
  for (const fs::path& link :
       {docs("projects-link/self"), docs("projects-link"), docs("file-link"),
        docs("link-to-link"), docs("dangling-inside"), config_.dirs.caches / "projects-from-cache"}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(send("POST", "remove", link).status, 204);
    // symlink_status looks at the entry itself, so this checks that the link is gone rather than
    // its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  }
  EXPECT_EQ(read_whole_file(docs("Projects/a.scrivfile")), "a");
  EXPECT_EQ(read_whole_file(docs("Projects/b.scrivfile")), "b");

  // A link before the last component is followed: the entry it leads to goes.
  fs::create_symlink(docs("Projects"), docs("projects-link"));
  EXPECT_EQ(send("POST", "remove", docs("projects-link/b.scrivfile")).status, 204);
  EXPECT_FALSE(fs::exists(docs("Projects/b.scrivfile")));
  // Only b.scrivfile went; the link used to reach it remains.
  EXPECT_TRUE(fs::is_symlink(docs("projects-link")));

  // An entry that lies outside, named through a link, is refused even when it leads back inside.
  fs::create_symlink(outside, docs("to-outside"));
  fs::create_symlink(docs("Projects"), outside / "back-inside");
  expect_refused(send("POST", "remove", docs("to-outside/back-inside")), kPathRefusedText);
  // The link outside is untouched, and the folder it points back to keeps its files.
  EXPECT_TRUE(fs::is_symlink(outside / "back-inside"));
  EXPECT_EQ(read_whole_file(docs("Projects/a.scrivfile")), "a");
}

TEST_F(FileSchemeTest, NeverWritesOrRemovesTheFoldersThemselves) {
  write_whole_file(docs("keep.txt"), "keep");
  fs::create_symlink(docs(), config_.dirs.caches / "docs-link");
  // Each folder, with a trailing slash or reached through a link, is refused for remove and write,
  // yet list and mkdir on them still succeed.
  for (const fs::path& folder : {docs(), fs::path(docs().string() + "/"), config_.dirs.caches,
                                 config_.dirs.caches / "docs-link"}) {
    expect_refused(send("POST", "remove", folder), kPathRefusedText);
    expect_refused(send("POST", "write", folder, "x"), kPathRefusedText);
  }
  EXPECT_EQ(read_whole_file(docs("keep.txt")), "keep");
  EXPECT_EQ(send("GET", "list", docs()).status, 200);
  EXPECT_EQ(send("POST", "mkdir", config_.dirs.caches).status, 204);
}

TEST_F(FileSchemeTest, AnswersOnlyTheAppsOwnOrigin) {
  write_whole_file(docs("a.txt"), "a");
  // The origin must match exactly: empty, the text null, another site, and the app origin with a
  // suffix are all refused.
  for (const std::string_view origin : {"", "null", "https://example.com", "scrivel://app.evil"}) {
    const FileResponse response = handle_file_request(
        config_, {"GET", "read", "path=" + encode(docs("a.txt").string()), {}, origin});
    expect_refused(response, kOriginRefusedText);
    // Even a refusal carries the app's own origin in the allow-origin header.
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), kOrigin);
  }
}

TEST_F(FileSchemeTest, FailedReplacingWriteKeepsTheOldFileAndLeavesNoTemporary) {
  const fs::path file = docs("project.scrivfile");
  write_whole_file(file, "old content");

  // The system refuses to grow a file past the size limit, so the write fails half-way.
  const auto write_past_size_limit = [&] {
    // EXPECT_EXIT runs this in a child process, so the ignored signal and the lowered limit never
    // reach the other tests; with SIGXFSZ ignored, the oversized write returns an error instead of
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits of 1024 bytes, well under the 4096 written.
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const FileResponse response = send("POST", "write", file, std::string(4096, 'n'));
    const bool kept = response.status == 500 && response.body == "{\"error\":\"File too large\"}" &&
                      read_whole_file(file) == "old content" &&
                      !fs::exists(docs("project.scrivfile.tmp"));
    // The result leaves the child through its exit code, which is checked against 0 below.
    _exit(kept ? 0 : 1);
  };
  EXPECT_EXIT(write_past_size_limit(), ::testing::ExitedWithCode(0), "");

  // A rename that fails (a folder in the way) cleans up too.
  fs::create_directories(docs("folder/inner"));
  // The write answers 500, no temporary stays behind, and the folder keeps its contents.
  EXPECT_EQ(send("POST", "write", docs("folder"), "x").status, 500);
  EXPECT_FALSE(fs::exists(docs("folder.tmp")));
  EXPECT_TRUE(fs::is_directory(docs("folder/inner")));
}

TEST(FileIoTest, ReplacingWriteDoesNotFollowALinkAtTheTemporaryName) {
  testing_support::TempFolder temp;
  write_whole_file(temp.path() / "elsewhere.txt", "untouched");
  // A link already sits at the name the replacing write uses for its temporary, pointing at
  // another file.
  fs::create_symlink(temp.path() / "elsewhere.txt", temp.path() / "target.txt.tmp");
  EXPECT_TRUE(write_file_replacing(temp.path() / "target.txt", "new"));
  // The write succeeds while the link's target keeps its content, so the temporary is created
  // without following the link.
  EXPECT_EQ(read_whole_file(temp.path() / "elsewhere.txt"), "untouched");
}

}  // namespace
}  // namespace scrivel::host
