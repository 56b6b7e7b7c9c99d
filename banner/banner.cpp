// The ad exchange is not built yet: a build without an ad service shows no banner, so the
// thread ends at once and advert stays null (taps on the banner do nothing).
#include "banner/banner.h"

DWORD BannerThread(LPVOID) { return 0; }

void Advertisiment::openLink() {}
