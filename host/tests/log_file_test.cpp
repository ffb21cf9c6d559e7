/*
 * Checks the log helpers. format_log_line builds one line from a version, a message and a time,
 * and append_log_line adds it to the log in a folder, rotating the file once it grows past
 * kLogRotateAboveBytes. clean_log_message escapes control characters and trims to
 * kLogMessageLimitBytes. log_page_error uses these and also echoes the message to standard error.
 */
#include "core/log_file.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace scrivel::host {
namespace {
namespace fs = std::filesystem;
using testing_support::read_whole_file;
using testing_support::write_whole_file;

// A fixed time of 1700000000 seconds after the epoch, so the expected lines can spell the number
// out.
const auto kAt = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

TEST(LogFileTest, FormatsOneLinePerMessage) {
  // The message's own newline and indentation are kept, and one newline is added at the end.
  EXPECT_EQ(format_log_line("1.4.0", "[error] boom\n  at f", kAt),
            "[unix 1700000000] v1.4.0 [error] boom\n  at f\n");
  // A time before the epoch is written as 0 instead of a negative number.
  EXPECT_EQ(format_log_line("1.4.0", "early",
                            std::chrono::system_clock::time_point(std::chrono::seconds(-5))),
            "[unix 0] v1.4.0 early\n");
}

TEST(LogFileTest, RotatesOnlyAboveOneMebibyte) {
  testing_support::TempFolder temp;
  const fs::path logs = temp.path() / "logs";
  write_whole_file(logs / "scrivel.old.log", "oldest generation");

  // At exactly the limit no rotation happens: "kept\n" adds 5 bytes and the old generation is
  // untouched.
  write_whole_file(logs / "scrivel.log", std::string(kLogRotateAboveBytes, 'a'));
  EXPECT_FALSE(append_log_line(logs, "kept\n"));
  EXPECT_EQ(fs::file_size(logs / "scrivel.log"), kLogRotateAboveBytes + 5);
  EXPECT_EQ(read_whole_file(logs / "scrivel.old.log"), "oldest generation");

  // One byte over the limit, the current file replaces the old generation and a new file starts
  // with just the new line.
  write_whole_file(logs / "scrivel.log", std::string(kLogRotateAboveBytes + 1, 'b'));
  EXPECT_FALSE(append_log_line(logs, "fresh\n"));
  EXPECT_EQ(read_whole_file(logs / "scrivel.log"), "fresh\n");
  EXPECT_EQ(fs::file_size(logs / "scrivel.old.log"), kLogRotateAboveBytes + 1);
}

TEST(LogFileTest, CleansPageMessages) {
  // The newline is kept, while tab, carriage return, escape and DEL become backslash-x escapes
  // with two hex digits.
  EXPECT_EQ(clean_log_message("stack\n\tat x\r\x1b[31mred\x7f"),
            "stack\n\\x09at x\\x0d\\x1b[31mred\\x7f");
  const std::string long_message = std::string(kLogMessageLimitBytes - 1, 'm') + "\xE2\x9C\x93";
  // One byte short of the limit plus a three-byte character: cutting at the limit would split the
  // character, so all of it is dropped.
  EXPECT_EQ(clean_log_message(long_message), std::string(kLogMessageLimitBytes - 1, 'm'));
  // Valid multi-byte text passes through unchanged.
  EXPECT_EQ(clean_log_message("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(LogFileTest, LogErrorWritesTheLogAndTheDiagnosticStream) {
  testing_support::TempFolder temp;
  // This nested path does not exist yet, so the first call must create it.
  const fs::path logs = temp.path() / "data/logs";  // created on first use
  ::testing::internal::CaptureStderr();
  log_page_error(logs, "2.0.1", "[error] bad\x1b", kAt);
  // The diagnostic stream gets a [page] prefix and the cleaned message; the log line gets the time
  // and version instead.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[page] [error] bad\\x1b\n");
  EXPECT_EQ(read_whole_file(logs / "scrivel.log"), "[unix 1700000000] v2.0.1 [error] bad\\x1b\n");

  // When the log cannot be written the message still reaches the diagnostic stream.
  write_whole_file(temp.path() / "blocked", "a file where the folder belongs");
  ::testing::internal::CaptureStderr();
  // A plain file sits where the log folder belongs, so writing the log fails. A [log] line then
  // comes first on the diagnostic stream, followed by the page message.
  log_page_error(temp.path() / "blocked", "2.0.1", "lost", kAt);
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostics.rfind("[log] ", 0), 0u) << diagnostics;
  EXPECT_NE(diagnostics.find("\n[page] lost\n"), std::string::npos) << diagnostics;
}

}  // namespace
}  // namespace scrivel::host
