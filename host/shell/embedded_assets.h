// The asset table generated at build time from the interface's files (see host/tools).
#pragma once

#include "core/asset_table.h"

namespace scrivel::host {

AssetTable embedded_assets();

}  // namespace scrivel::host
