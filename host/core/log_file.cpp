/*
 * Turns a page's error message into one log line, appends it to a log file with a size limit, and
 * echoes it to the diagnostic stream. log_page_error drives the path: clean_log_message bounds and
 * escapes the text, format_log_line adds the seconds and the version, and append_log_line rotates
 * the file and writes.
 */
#include "core/log_file.h"

#include "core/diag.h"
#include "core/file_io.h"
#include "core/text.h"

namespace scrivel::host {
namespace fs = std::filesystem;

std::string clean_log_message(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Cutting before repairing keeps the cut on a character boundary. Repair then replaces invalid
  // bytes, so the loop below sees only valid UTF-8.
  const std::string valid = to_valid_utf8(utf8_prefix(message, kLogMessageLimitBytes));
  std::string cleaned;
  cleaned.reserve(valid.size());
  for (const char c : valid) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of multi-byte characters are all 0x80 or above and pass unchanged; an escape byte 0x1B
    // becomes the four characters \x1b.
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) {
      cleaned += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      cleaned.push_back(c);
    }
  }
  return cleaned;
}

std::string format_log_line(std::string_view version, std::string_view message,
                            std::chrono::system_clock::time_point now) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::string line = "[unix " + std::to_string(seconds < 0 ? 0 : seconds) + "] v";
  line.append(version);
  line.push_back(' ');
  line.append(message);
  line.push_back('\n');
  return line;
}

std::error_code append_log_line(const fs::path& logs_folder, std::string_view line) {
  std::error_code error;
  fs::create_directories(logs_folder, error);
  if (error) return error;
  const fs::path log = logs_folder / kLogFileName;
  const std::uintmax_t size = fs::file_size(log, error);
  // A missing log makes file_size fail, which skips rotation. The size is checked before
  // appending, so the log can pass the limit by one line.
  if (!error && size > kLogRotateAboveBytes) {
    fs::path older = log;
    older.replace_extension("old.log");
    fs::rename(log, older, error);
    if (error) return error;
  }
  return append_to_file(log, line);
}

void log_page_error(const fs::path& logs_folder, std::string_view version, std::string_view message,
                    std::chrono::system_clock::time_point now) {
  const std::string cleaned = clean_log_message(message);
  if (const std::error_code error =
          append_log_line(logs_folder, format_log_line(version, cleaned, now))) {
    diag_line("[log] " + (logs_folder / kLogFileName).string() + ": " + error.message());
  }
  diag_line("[page] " + cleaned);
}

}  // namespace scrivel::host
