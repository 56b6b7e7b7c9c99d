// Where the banner's three controls go: the title line, the content line and the
// picture, one above the other, centred in the space below the progress bar, or right
// below it when they do not fit. Pure: the caller measures, this only computes.
#pragma once

#include "platform/windef.h"

struct BannerMeasures {
    RECT dialogRect;      // the dialog's area on the screen
    LONG progressBottom;  // bottom of the progress bar, on the screen
    int lineHeight;       // one text line of the dialog's font
    int frame;            // the dialog frame's width
    bool hasTitle;
    bool hasContent;
    bool hasPicture;
    int pictureWidth;  // 0 without a picture
    int pictureHeight;
};

// A control's place in the dialog's coordinates; shown false: the control is hidden.
struct BannerPlace {
    bool shown = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct BannerLayout {
    BannerPlace title;
    BannerPlace content;
    BannerPlace picture;
};

BannerLayout LayOutBanner(const BannerMeasures& measures);
