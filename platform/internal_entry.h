// What the layer's two main() functions share. Only files of the layer include this.
#pragma once

namespace platform_internal {

// Narrow texts are UTF-8 whatever the environment says (file names travel as UTF-8):
// the environment's locale, with a UTF-8 character type when it has none.
void UseUtf8Locale();
// Keeps the arguments main() was given, before the toolkit takes its own out of them.
void KeepProgramArguments(int argc, char** argv);

}  // namespace platform_internal
