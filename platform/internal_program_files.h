// The program's other files: the window program and the power module, found beside the
// running executable (the build tree) or in the install's libexec folder. Only files
// of the layer include this.
#pragma once

#include <string>

namespace platform_internal {

// The folder of the running executable (/proc/self/exe), without a slash at the end;
// empty when it cannot be read.
std::string OwnFolder();
// The path of the program's file of that name, or empty when neither place holds it.
std::string FindProgramFile(const std::string& name);

}  // namespace platform_internal
