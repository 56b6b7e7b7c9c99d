// The user's runtime directory ($XDG_RUNTIME_DIR, else the temporary folder): where the
// window's single-instance socket and the receiver's role file live. Only files of the
// layer include this.
#pragma once

#include <string>

namespace platform_internal {

std::string RuntimeDirectory();

}  // namespace platform_internal
