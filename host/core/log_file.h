// The host's log file, "scrivel.log" in the "logs" folder of the data root, with one older
// generation kept as "scrivel.old.log".
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace scrivel::host {

// The log is rotated once it is larger than this.
inline constexpr std::uintmax_t kLogRotateAboveBytes = 1'048'576;
// Longer messages from the page are cut to this many bytes.
inline constexpr std::size_t kLogMessageLimitBytes = 64 * 1024;

inline constexpr const char* kLogFileName = "scrivel.log";

// A page's message made safe for the log and a terminal: at most 64 KiB (never cutting a
// character) and every control character except the line feed written as "\xHH".
std::string clean_log_message(std::string_view message);

// "[unix SECONDS] vVERSION MESSAGE" and a line feed; seconds before 1970 count as 0.
std::string format_log_line(std::string_view version, std::string_view message,
                            std::chrono::system_clock::time_point now);

// Creates the folder, rotates a log larger than the limit (replacing an older generation), and
// appends the line.
std::error_code append_log_line(const std::filesystem::path& logs_folder, std::string_view line);

// `log_error`: the cleaned message goes to the log and, as "[page] " + message, to the diagnostic
// stream. A failing log write only costs a "[log] " diagnostic line.
void log_page_error(const std::filesystem::path& logs_folder, std::string_view version,
                    std::string_view message, std::chrono::system_clock::time_point now);

}  // namespace scrivel::host
