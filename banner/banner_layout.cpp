// The banner block's layout.
#include "banner/banner_layout.h"

// Stacks the present parts in the order title, content, picture: their heights are summed first,
// the sum decides where the block starts, and a running offset then puts each part below the one
// before.
BannerLayout LayOutBanner(const BannerMeasures& measures) {
    const RECT& dialog = measures.dialogRect;
    int blockHeight = 0;
    if (measures.hasTitle) blockHeight += measures.lineHeight;
    if (measures.hasContent) blockHeight += measures.lineHeight;
    if (measures.hasPicture) blockHeight += measures.pictureHeight;

    // Each half rounded toward zero, as integer division does.
    int y = measures.progressBottom - dialog.top;
    int free = dialog.bottom - measures.progressBottom;
    // With 100 pixels free and a block of 51, y moves down by 50 - 25 = 25; a block that fills the
    // space or exceeds it starts at the bar's bottom.
    if (free > blockHeight) y += free / 2 - blockHeight / 2;
    int width = dialog.right - 2 * measures.frame - dialog.left;

    BannerLayout layout;
    int offset = 0;
    if (measures.hasTitle) {
        layout.title = BannerPlace{true, 0, y + offset, width, measures.lineHeight};
        offset += measures.lineHeight;
    }
    if (measures.hasContent) {
        layout.content = BannerPlace{true, 0, y + offset, width, measures.lineHeight};
        offset += measures.lineHeight;
    }
    if (measures.hasPicture)
        layout.picture = BannerPlace{true, (dialog.right - dialog.left) / 2 - measures.pictureWidth / 2, y + offset,
                                     measures.pictureWidth, measures.pictureHeight};
    return layout;
}
