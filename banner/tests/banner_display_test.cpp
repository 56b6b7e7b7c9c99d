// The banner in the main dialog: what show places, hides and gives its controls, and
// which links a tap opens.
#include <gtest/gtest.h>

#include <QLabel>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "banner/ad_service.h"
#include "banner/banner.h"
#include "banner/tests/support/banner_dialog.h"
#include "banner/tests/support/local_web_server.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"
#include "resources/resource_ids.h"

namespace {

// Truncating matters because the tests share one path: a short picture written over a longer one
// must not keep its tail. The stream closes on return, so the bytes are in the file before a test
// calls show. Empty `bytes` leave an empty file, not a missing one.
void WritePicture(const std::string& bytes) {
    std::ofstream out(PicturePath(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Gives null when the id has no window or its widget is not a QLabel, so callers assert on the
// result before they use it.
QLabel* LabelOf(HWND dialog, int id) {
    std::shared_ptr<ui::Window> control = ui::FindWindow(GetDlgItem(dialog, id));
    return control != nullptr ? qobject_cast<QLabel*>(control->widget.data()) : nullptr;
}

class BannerDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseAdServiceForTests(AdService{});  // the ad's fields are the test's
        dialog = OpenBannerDialog();
        // After a fatal failure here gtest skips the test body, so the tests can use `dialog`
        // without checking it. TearDown still runs.
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override { DestroyWindow(dialog); }
    HWND dialog = nullptr;
};

// Title, content and a 120 by 20 picture one below the other, the picture centred, the
// block centred below the progress bar when it fits there (else right below it), and
// nothing of it outside the client area.
void ExpectStackedBelowTheProgressBar(HWND dialog) {
    // A fatal failure returns from this helper only; the test that called it carries on.
    for (int id : {IDC_BANNER_TITLE, IDC_BANNER_CONTENT, IDC_BANNER_PICTURE}) ASSERT_TRUE(Shown(dialog, id)) << id;
    QRect client = ClientArea(dialog);
    QRect progress = PlaceOf(dialog, IDC_PROGRESS);
    QRect title = PlaceOf(dialog, IDC_BANNER_TITLE);
    QRect content = PlaceOf(dialog, IDC_BANNER_CONTENT);
    QRect picture = PlaceOf(dialog, IDC_BANNER_PICTURE);
    EXPECT_EQ(picture.size(), QSize(120, 20));
    // QRect's bottom() is the last row inside the rectangle, so the first row below it is bottom()
    // + 1. The same holds for the sums further down.
    EXPECT_EQ(content.top(), title.bottom() + 1);
    EXPECT_EQ(picture.top(), content.bottom() + 1);
    EXPECT_EQ(title.left(), 0);
    EXPECT_EQ(title.width(), client.width() - 2 * GetSystemMetrics(SM_CXDLGFRAME));
    // Comparing doubled values avoids a division. The 1 allows for an odd remainder: a client
    // width of 241 with the 120 pixel picture at 60 gives 120 + 120 - 241 = -1.
    EXPECT_LE(std::abs(2 * picture.left() + picture.width() - client.width()), 1) << "the picture is centred";
    int above = title.top() - (progress.bottom() + 1);
    int below = client.height() - (picture.bottom() + 1);
    // An odd number of free rows cannot be split evenly, hence the 1. When the block is too tall,
    // the other branch reports whether it at least starts right below the bar, and the last check
    // then fails as well.
    if (below >= 0)
        EXPECT_LE(std::abs(above - below), 1);
    else
        EXPECT_EQ(above, 0);
    EXPECT_GE(below, 0) << "the block fits in the client area: nothing is cut off";
}

// The ad's fields are filled in by hand, in place of a request. `bannerReady` says that a picture
// has been downloaded, so the file has to be written before show is called.
TEST_F(BannerDisplayTest, TitleContentAndPictureStackBelowTheProgressBarWithNothingCut) {
    WritePicture(PngBytes(120, 20));
    Advertisiment ad(dialog);
    ad.title = "Fish & Chips";
    ad.content = "<b>Fresh</b> &amp; hot";
    ad.bannerReady = true;
    ad.show();
    ExpectStackedBelowTheProgressBar(dialog);

    WCHAR text[64];
    GetDlgItemTextW(dialog, IDC_BANNER_TITLE, text, 64);
    EXPECT_STREQ(text, L"Fish & Chips");
    // Markup is shown as it is.
    QLabel* contentLabel = LabelOf(dialog, IDC_BANNER_CONTENT);
    ASSERT_NE(contentLabel, nullptr);
    // The `&amp;` has to stay as five characters: entities are decoded when a value is taken out
    // of the reply, and decoding again at display would change the text.
    EXPECT_EQ(contentLabel->text(), QStringLiteral("<b>Fresh</b> &amp; hot"));
    EXPECT_EQ(contentLabel->textFormat(), Qt::PlainText);
    QLabel* pictureLabel = LabelOf(dialog, IDC_BANNER_PICTURE);
    ASSERT_NE(pictureLabel, nullptr);
    EXPECT_EQ(pictureLabel->pixmap().size(), QSize(120, 20));

    for (int id : {IDC_BANNER_TITLE, IDC_BANNER_CONTENT}) {
        LOGFONTW font{};
        // GetObjectW returns the number of bytes it filled in, so the full size shows that the
        // control really holds a font handle and that `font` can be read.
        ASSERT_EQ(GetObjectW(HFONT(SendMessageW(GetDlgItem(dialog, id), WM_GETFONT, 0, 0)), sizeof font, &font),
                  int(sizeof font));
        EXPECT_EQ(font.lfWeight, FW_BOLD) << id;
        // A negative height asks for characters of that many pixels, here 11, without the internal
        // leading; a positive one would be the height of the whole cell.
        EXPECT_EQ(font.lfHeight, -11) << id;
        // The font that the toolkit really uses must be no taller than its control, or the line
        // would be cut.
        EXPECT_LE(ui::FontOf(HFONT(SendMessageW(GetDlgItem(dialog, id), WM_GETFONT, 0, 0))).pixelSize(),
                  PlaceOf(dialog, id).height());
    }
}

// The window manager may move a desktop window between the request and the layout.
TEST_F(BannerDisplayTest, AWindowMovedSinceTheRequestGetsItsBannerWhereItIsNow) {
    WritePicture(PngBytes(120, 20));
    Advertisiment ad(dialog);
    RECT window{};
    GetWindowRect(dialog, &window);
    // The ad is made before this move, so a layout that relied on the earlier position or size
    // would fail the checks. GetWindowRect gives edges while MoveWindow wants a width and a
    // height, hence the subtractions.
    MoveWindow(dialog, window.left + 37, window.top + 53, window.right - window.left + 20,
               window.bottom - window.top + 30, TRUE);
    // Lets the toolkit handle the move and the new size before show measures the dialog.
    platform_testing::PumpFor(20);
    ad.title = "Moved";
    ad.content = "and larger";
    ad.bannerReady = true;
    ad.show();
    ExpectStackedBelowTheProgressBar(dialog);
}

// `pictureFile` holds the bytes of the file, not its name. `bannerReady` is set apart from it, so
// that a row can have a good picture that the ad does not count as downloaded.
struct ShowCase {
    const char* name;
    std::string title;
    std::string content;
    bool bannerReady;
    std::string pictureFile;
    bool titleShown;
    bool contentShown;
    bool pictureShown;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ShowTest : public BannerDisplayTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowTest, ShowsWhatTheAdHasAndHidesTheRest) {
    const ShowCase& row = GetParam();
    // Written for each row, even when the bytes are empty, so that no row sees the picture of the
    // one before.
    WritePicture(row.pictureFile);
    Advertisiment ad(dialog);
    ad.title = row.title;
    ad.content = row.content;
    ad.bannerReady = row.bannerReady;
    ad.show();
    EXPECT_EQ(Shown(dialog, IDC_BANNER_TITLE), row.titleShown);
    EXPECT_EQ(Shown(dialog, IDC_BANNER_CONTENT), row.contentShown);
    EXPECT_EQ(Shown(dialog, IDC_BANNER_PICTURE), row.pictureShown);
    if (row.pictureShown && !row.titleShown && !row.contentShown) {
        // Only a picture: centred by itself below the progress bar.
        QRect progress = PlaceOf(dialog, IDC_PROGRESS);
        QRect picture = PlaceOf(dialog, IDC_BANNER_PICTURE);
        int above = picture.top() - (progress.bottom() + 1);
        int below = ClientArea(dialog).height() - (picture.bottom() + 1);
        EXPECT_LE(std::abs(above - below), 1);
    }
}

// A picture is shown only when the ad is marked ready and the file can be decoded. When either
// fails, the title and the content are shown as if there were no picture.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShowTest,
    ::testing::Values(ShowCase{"nothing", "", "", false, "", false, false, false},
                      ShowCase{"only_a_picture", "", "", true, PngBytes(40, 12), false, false, true},
                      ShowCase{"picture_not_downloaded", "T", "C", false, PngBytes(40, 12), true, true, false},
                      ShowCase{"picture_unreadable", "T", "", true, "<html>gone</html>", true, false, false},
                      ShowCase{"picture_empty", "", "C", true, "", false, true, false},
                      // A picture that claims to be 60000 by 60000 is refused, not allocated.
                      ShowCase{"picture_claims_huge_size", "T", "", true, PngClaimingSize(60000, 60000), true, false,
                               false}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

TEST_F(BannerDisplayTest, ATapOpensOnlyWebLinksAndEachAsOneUrl) {
    std::vector<std::wstring> opened;
    platform_testing::SetLinkOpener([&](const std::wstring& link) {
        opened.push_back(link);
        return true;
    });
    struct {
        const char* link;
        const wchar_t* opened;  // null: nothing opens
    } rows[] = {
        {"", nullptr},
        {"http://ads.example/go?a=1&b=2", L"http://ads.example/go?a=1&b=2"},
        {"https://ads.example/", L"https://ads.example/"},
        {"HTTPS://ads.example/x", L"https://ads.example/x"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"data:text/html,<script>x</script>", nullptr},
        {"smb://server/share", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"http://", nullptr},
    };
    Advertisiment ad(dialog);
    for (const auto& row : rows) {
        // The comparison below takes the whole list, so a link opened twice or split at its `&`
        // would fail; the openings of the previous row must be gone first.
        opened.clear();
        ad.link = row.link;
        ad.openLink();
        if (row.opened == nullptr)
            EXPECT_TRUE(opened.empty()) << row.link;
        else
            EXPECT_EQ(opened, std::vector<std::wstring>{row.opened}) << row.link;
    }
    // The opener refers to the local `opened`, so it has to be removed before this function
    // returns. The loop uses only non-fatal checks, so this line is reached even when a row fails.
    platform_testing::SetLinkOpener(nullptr);
}

}  // namespace
