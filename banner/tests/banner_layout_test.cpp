// The banner block's layout from its measures.
#include <gtest/gtest.h>

#include "banner/banner_layout.h"

namespace {

void ExpectPlace(const BannerPlace& place, bool shown, int x, int y, int width, int height, const char* what) {
    EXPECT_EQ(place.shown, shown) << what;
    // A hidden piece has no place worth checking, which is why callers pass zeros for it. If only
    // one side is hidden, the check above has already failed.
    if (!shown || !place.shown) return;
    EXPECT_EQ(place.x, x) << what;
    EXPECT_EQ(place.y, y) << what;
    EXPECT_EQ(place.width, width) << what;
    EXPECT_EQ(place.height, height) << what;
}

// dialogRect (0, 26)-(240, 294), progress bar bottom 240, frame 3, line height 16.
BannerMeasures Handheld() {
    // The braces zero each measure, so a test sets only the pieces its banner has.
    BannerMeasures measures{};
    measures.dialogRect = RECT{0, 26, 240, 294};
    measures.progressBottom = 240;
    measures.lineHeight = 16;
    measures.frame = 3;
    return measures;
}

// Places are relative to the dialog: the bar ends at 240 - 26 = 214, and 294 - 240 = 54 rows are
// free. The block is 16 + 20 = 36 high, so it starts at 214 + 27 - 18 = 223 and the picture
// follows at 239. The title's width is 240 less two frames of 3, which is 234.
TEST(BannerLayout, TitleAndPictureAreCentredBelowTheProgressBar) {
    BannerMeasures measures = Handheld();
    measures.hasTitle = true;
    measures.hasPicture = true;
    measures.pictureWidth = 120;
    measures.pictureHeight = 20;
    BannerLayout layout = LayOutBanner(measures);
    ExpectPlace(layout.title, true, 0, 223, 234, 16, "title");
    ExpectPlace(layout.content, false, 0, 0, 0, 0, "content");
    ExpectPlace(layout.picture, true, 60, 239, 120, 20, "picture");
}

// The block needs 16 + 16 + 40 = 72 rows but only 54 are free, so it starts at 214 and runs past
// the dialog's lower edge instead of moving up over the bar.
TEST(BannerLayout, ABlockTallerThanTheSpaceStartsRightBelowTheProgressBar) {
    BannerMeasures measures = Handheld();
    measures.hasTitle = true;
    measures.hasContent = true;
    measures.hasPicture = true;
    measures.pictureWidth = 241;  // wider than the dialog: centred all the same
    measures.pictureHeight = 40;
    BannerLayout layout = LayOutBanner(measures);
    ExpectPlace(layout.title, true, 0, 214, 234, 16, "title");
    ExpectPlace(layout.content, true, 0, 230, 234, 16, "content");
    ExpectPlace(layout.picture, true, 0, 246, 241, 40, "picture");  // 120 - 120: each half rounded toward zero
}

TEST(BannerLayout, OnlyAPictureSitsAtTheBlocksTopAndNothingHidesAll) {
    BannerMeasures measures = Handheld();
    measures.hasPicture = true;
    // Half of 51 is rounded down to 25, so the picture's left edge is 120 - 25 = 95.
    measures.pictureWidth = 51;
    measures.pictureHeight = 21;
    BannerLayout layout = LayOutBanner(measures);
    // free 54 > 21: y = 214 + 27 - 10.
    ExpectPlace(layout.picture, true, 95, 231, 51, 21, "picture");
    EXPECT_FALSE(layout.title.shown);
    EXPECT_FALSE(layout.content.shown);

    BannerLayout none = LayOutBanner(Handheld());
    EXPECT_FALSE(none.title.shown);
    EXPECT_FALSE(none.content.shown);
    EXPECT_FALSE(none.picture.shown);
}

}  // namespace
