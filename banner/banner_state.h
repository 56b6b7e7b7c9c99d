// What the banner's files share.
#pragma once

#include <mutex>

// Guards appState.dialogRect, which only banner threads touch: the program starts one,
// but tests start one for each main dialog they open, and these may overlap.
extern std::mutex dialogRectLock;
