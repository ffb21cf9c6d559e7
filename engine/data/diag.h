// The engine's diagnostic stream: one line per message on standard error (the console in the
// web view).
#pragma once

#include <string_view>

namespace scrivel::diag {

void line(std::string_view text);

}  // namespace scrivel::diag
