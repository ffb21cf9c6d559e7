// The host's diagnostic stream: one line per message on standard error.
#pragma once

#include <string_view>

namespace scrivel::host {

void diag_line(std::string_view text);

}  // namespace scrivel::host
