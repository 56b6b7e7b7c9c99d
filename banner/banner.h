// The advertising banner below the progress bar.
#pragma once

#include "platform/windef.h"

DWORD BannerThread(LPVOID unused);

// The ad behind the banner; only its link is used until the ad exchange exists.
class Advertisiment {
public:
    void openLink();
};
