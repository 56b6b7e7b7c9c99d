// What the layer's two main() functions share. Only files of the layer include this.
#pragma once

namespace platform_internal {

// Narrow texts are UTF-8 whatever the environment says (file names travel as UTF-8):
// the environment's locale, with a UTF-8 character type when it has none.
void UseUtf8Locale();

}  // namespace platform_internal
