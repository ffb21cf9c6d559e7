/*
 * Checks the argument checkers for commands sent by the interface: each parses a JSON argument
 * text into a Checked value holding either the accepted value or an error message. The
 * save-file-as checks run against app folders created by the fixture, and copy_saved_file then
 * performs the copy that the checked source allows. Errors name the first argument that is absent
 * or has the wrong JSON type.
 */
#include "core/commands.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace scrivel::host {
namespace {
namespace fs = std::filesystem;
using testing_support::read_whole_file;
using testing_support::write_whole_file;

TEST(OpenExternalTest, AcceptsOnlyHttpsAddresses) {
  EXPECT_EQ(check_open_external(R"({"url":"https://example.com/help?a=1"})").value,
            "https://example.com/help?a=1");
  struct Case {
    const char* arguments;
    const char* error;
  };
  const Case refusals[] = {
      {R"({"url":"http://example.com"})", "refused to open http://example.com: https only"},
      {R"({"url":"HTTPS://example.com"})", "refused to open HTTPS://example.com: https only"},
      {R"({"url":"file:///etc/passwd"})", "refused to open file:///etc/passwd: https only"},
      {R"({"url":" https://example.com"})", "refused to open  https://example.com: https only"},
      {R"({"url":"https:/example.com"})", "refused to open https:/example.com: https only"},
      {R"({"url":7})", "missing text argument url"},
      {R"({})", "missing text argument url"},
      {"not json", "missing text argument url"},
  };
  for (const Case& c : refusals) {
    const Checked<std::string> checked = check_open_external(c.arguments);
    EXPECT_FALSE(checked.value) << c.arguments;
    EXPECT_EQ(checked.error, c.error);
  }
}

class SaveFileAsTest : public ::testing::Test {
 protected:
  // Both folders are created here so source files can be written into them.
  SaveFileAsTest() : dirs_(app_dirs_under(temp_.path() / "data", temp_.path() / "cache")) {
    fs::create_directories(dirs_.documents);
    fs::create_directories(dirs_.caches);
  }

  // The JSON is built by plain concatenation, so the paths used must hold no quote or backslash.
  std::string arguments(const fs::path& path, std::string_view name = "Scrivel_1.gif",
                        std::string_view extension = "gif") const {
    return R"({"path":")" + path.string() + R"(","suggestedName":")" + std::string(name) +
           R"(","extension":")" + std::string(extension) + "\"}";
  }

  testing_support::TempFolder temp_;
  AppDirs dirs_;
};

TEST_F(SaveFileAsTest, ChecksTheSourceAndBuildsTheFilter) {
  write_whole_file(dirs_.caches / "export.gif", "GIF89a");
  const Checked<SaveFileAs> checked =
      check_save_file_as(dirs_, arguments(dirs_.caches / "export.gif"));
  ASSERT_TRUE(checked.value) << checked.error;
  EXPECT_EQ(checked.value->suggested_name, "Scrivel_1.gif");
  EXPECT_EQ(checked.value->extension, "gif");
  // The filter label is the extension in upper case, so gif gives GIF; an empty extension gives an
  // empty label.
  EXPECT_EQ(checked.value->filter_label, "GIF");

  const fs::path destination = temp_.path() / "chosen.gif";
  write_whole_file(destination, "replaced");
  // Copying over an existing destination replaces its content.
  EXPECT_EQ(copy_saved_file(checked.value->source, destination), "");
  EXPECT_EQ(read_whole_file(destination), "GIF89a");

  const Checked<SaveFileAs> no_extension =
      check_save_file_as(dirs_, arguments(dirs_.caches / "export.gif", "Scrivel", ""));
  ASSERT_TRUE(no_extension.value);
  EXPECT_EQ(no_extension.value->extension, "");
  EXPECT_EQ(no_extension.value->filter_label, "");
}

TEST_F(SaveFileAsTest, RefusesSourcesOutsideTheTwoFolders) {
  write_whole_file(dirs_.root / "kv.json", "{}");
  fs::create_symlink(dirs_.root / "kv.json", dirs_.caches / "kv-link.json");
  // The refused paths are a file in the data root, a path outside, a .. component even though it
  // resolves back into Caches, a link inside Caches that leads to the data root, and a relative
  // path, all with the same error.
  for (const fs::path& path :
       {dirs_.root / "kv.json", fs::path("/etc/passwd"), dirs_.caches / "../Caches/x.gif",
        dirs_.caches / "kv-link.json", fs::path("relative.gif")}) {
    const Checked<SaveFileAs> checked = check_save_file_as(dirs_, arguments(path));
    EXPECT_FALSE(checked.value) << path;
    EXPECT_EQ(checked.error, "path outside the app directories");
  }
  // The path /x lies outside, yet the missing argument is what gets reported, so argument checks
  // come before the path check.
  EXPECT_EQ(check_save_file_as(dirs_, R"({"path":"/x","extension":"gif"})").error,
            "missing text argument suggestedName");
}

TEST_F(SaveFileAsTest, CopyFailureNamesTheDestination) {
  const fs::path destination = temp_.path() / "no-folder/out.gif";
  // The error names the destination and ends with the system's message.
  EXPECT_EQ(copy_saved_file(dirs_.caches / "missing.gif", destination),
            "copy to " + destination.string() + ": No such file or directory");
}

TEST(SelfTestDoneTest, HonouredOnlyInSelfTestMode) {
  const char* passed = R"({"ok":true,"report":"{\n  \"ok\": true\n}"})";
  // With the self-test flag false the call is refused whatever the arguments.
  const Checked<SelfTestEnd> refused = check_self_test_done(false, passed);
  EXPECT_FALSE(refused.value);
  EXPECT_EQ(refused.error, "self_test_done is only available in self-test mode");

  const Checked<SelfTestEnd> done = check_self_test_done(true, passed);
  ASSERT_TRUE(done.value);
  // ok true maps to exit status 0 and false to 1; ok must be a JSON boolean, so the text "true" is
  // refused, and report comes back with its JSON escapes decoded.
  EXPECT_EQ(done.value->exit_status, 0);
  EXPECT_EQ(done.value->report, "{\n  \"ok\": true\n}");
  EXPECT_EQ(check_self_test_done(true, R"({"ok":false,"report":"r"})").value->exit_status, 1);
  EXPECT_EQ(check_self_test_done(true, R"({"ok":"true","report":"r"})").error,
            "missing boolean argument ok");
  EXPECT_EQ(check_self_test_done(true, R"({"ok":true})").error, "missing text argument report");
}

TEST(CommandArgumentsTest, KeyValueAndLogArguments) {
  const Checked<KvChange> set =
      check_kv_set(R"({"instance":"i18n","key":"app-language","value":"de"})");
  ASSERT_TRUE(set.value);
  EXPECT_EQ(set.value->instance, "i18n");
  EXPECT_EQ(set.value->key, "app-language");
  EXPECT_EQ(set.value->value, "de");
  EXPECT_EQ(check_kv_set(R"({"instance":"i18n","key":"k","value":1})").error,
            "missing text argument value");
  // Removal needs only instance and key, and a JSON array has no message member.
  EXPECT_TRUE(check_kv_remove(R"({"instance":"i18n","key":"k"})").value);
  EXPECT_EQ(check_kv_remove(R"({"key":"k"})").error, "missing text argument instance");
  EXPECT_EQ(check_log_error(R"({"message":"[error] x"})").value, "[error] x");
  EXPECT_EQ(check_log_error("[]").error, "missing text argument message");
}

TEST(CommandArgumentsTest, SecretItemsOnlyInTheSecureInstance) {
  const Checked<KvChange> set =
      check_secret_item(R"({"instance":"secure-store","key":"token","value":"s3cr\u00e9t"})", true);
  ASSERT_TRUE(set.value) << set.error;
  EXPECT_EQ(set.value->key, "token");
  EXPECT_EQ(set.value->value, "s3cr\xc3\xa9t");
  const Checked<KvChange> get =
      check_secret_item(R"({"instance":"secure-store","key":"token","value":"ignored"})", false);
  ASSERT_TRUE(get.value);
  // With with_value false the value argument is ignored and left empty.
  EXPECT_EQ(get.value->value, "");
  struct Case {
    const char* arguments;
    bool with_value;
    const char* error;
  };
  // An empty key counts as missing, and a null value is refused like an absent one.
  const Case refusals[] = {
      {R"({"instance":"settings","key":"token"})", false,
       "secure items belong to the instance secure-store"},
      {R"({"key":"token"})", false, "missing text argument instance"},
      {R"({"instance":"secure-store","key":""})", false, "missing text argument key"},
      {R"({"instance":"secure-store","key":"token"})", true, "missing text argument value"},
      {R"({"instance":"secure-store","key":"token","value":null})", true,
       "missing text argument value"},
  };
  for (const Case& c : refusals) {
    const Checked<KvChange> checked = check_secret_item(c.arguments, c.with_value);
    EXPECT_FALSE(checked.value) << c.arguments;
    EXPECT_EQ(checked.error, c.error) << c.arguments;
  }
}

}  // namespace
}  // namespace scrivel::host
