// The ad request and the picture download against a web server of the test's own on
// port 80, in a network namespace of the test program's own (skipped without root).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <fstream>
#include <sstream>
#include <string>

#include "banner/ad_service.h"
#include "banner/banner.h"
#include "banner/tests/support/banner_dialog.h"
#include "banner/tests/support/local_web_server.h"
#include "core/app_state.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"

namespace {

const std::string PAGE_ID = "0123456789abcdef0123456789abcdef01234567";
const std::string SITE_ID = "4711";
const std::string OK_HEADERS = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
// The encoded "&amp;", "&lt;" and "&gt;" exercise the decoding. "<pictureUrl>" is not mistaken for
// "<pictureUrlPng>", because getTagValue searches for the name together with its ">".
const std::string FULL_AD =
    "<ad><id>42</id><title>Fish &amp; Chips</title><content>Fresh &lt;daily&gt;</content>"
    "<responseType>3</responseType><link>http://ads.example/go?a=1&amp;b=2</link>"
    "<pictureUrl>http://127.0.0.1/b.gif</pictureUrl><pictureUrlPng>http://127.0.0.1/b.png</pictureUrlPng></ad>";

// A file that cannot be opened gives an empty string, so a missing picture file and an empty one
// look the same to the tests.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The whole reply as a single piece; a row that needs several pieces builds its ScriptedReply
// itself.
ScriptedReply Reply(const std::string& bytes) { return ScriptedReply{{bytes}, 0, false}; }

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        // The skip leaves SetUp here, with dialog still null and the server not started; TearDown
        // runs all the same.
        if (!EnterOwnNetworkNamespace(reason)) GTEST_SKIP() << reason;
        ASSERT_TRUE(server.Start()) << "port 80 of the test's own namespace";
        UseAdServiceForTests(AdService{"127.0.0.1", PAGE_ID, SITE_ID});
        dialog = OpenBannerDialog();
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        server.Stop();
        // dialog is null after a skipped SetUp, and also when a test has destroyed the window
        // itself.
        if (dialog != nullptr) DestroyWindow(dialog);
        // This does not bring the build's settings back: the override stays, with an empty host,
        // so an Advertisiment created later asks nobody.
        UseAdServiceForTests(AdService{});
    }
    LocalWebServer server;
    HWND dialog = nullptr;
};

TEST_F(WebServerTest, TheRequestIsThreeLinesAndTheFieldsComeFromTheTags) {
    server.SetReply("*", Reply(OK_HEADERS + FULL_AD));
    Advertisiment ad(dialog);

    // The request carries device pixels, so the logical size is scaled: 800 by 600 at a ratio of 2
    // must be sent as "1600x1200".
    QSize screen =
        QGuiApplication::primaryScreen()->geometry().size() * QGuiApplication::primaryScreen()->devicePixelRatio();
    const std::string expected =
        "GET /?area=application&version=2&encoding=2&pageId=" + PAGE_ID + "&id=" + SITE_ID +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nx-display-metrics: " + std::to_string(screen.width()) + "x" +
        std::to_string(screen.height()) + "\r\n\r\n";
    // Comparing the whole list also proves that the constructor sent exactly one request and did
    // not go on to the picture.
    EXPECT_EQ(server.Requests(), std::vector<std::string>{expected});
    EXPECT_EQ(ad.id, 42);
    EXPECT_EQ(ad.title, "Fish & Chips");
    EXPECT_EQ(ad.content, "Fresh <daily>");
    EXPECT_EQ(ad.responseType, 3);
    EXPECT_EQ(ad.link, "http://ads.example/go?a=1&b=2");
    EXPECT_EQ(ad.pictureUrl, "http://127.0.0.1/b.gif");
    EXPECT_EQ(ad.pictureUrlPng, "http://127.0.0.1/b.png");
    // Only fetch() sets bannerReady, and nothing has called it here.
    EXPECT_FALSE(ad.bannerReady);
    EXPECT_EQ(ad.dialog, dialog);
}

struct ReplyCase {
    const char* name;
    std::string reply;
    std::string title;  // "" : every field empty
    std::string link;
};

class AdReplyTest : public WebServerTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(AdReplyTest, FillsTheFieldsOnlyFromAGoodReply) {
    server.SetReply("*", Reply(GetParam().reply));
    Advertisiment ad(dialog);
    // A refused reply is not asked for again, so the count is 1 in every row.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ad.title, GetParam().title);
    EXPECT_EQ(ad.link, GetParam().link);
    // The rows that expect neither title nor link are the refused replies and the closed
    // connection; there the other fields must have kept their defaults too.
    if (GetParam().title.empty() && GetParam().link.empty()) {
        EXPECT_EQ(ad.id, 0);
        EXPECT_EQ(ad.responseType, 0);
        EXPECT_EQ(ad.content, "");
        EXPECT_EQ(ad.pictureUrl, "");
        EXPECT_EQ(ad.pictureUrlPng, "");
    }
}

// The tag beyond the cut: the reply is 2100 bytes and "<link>" starts at byte 2040.
std::string LongReply() {
    std::string head = OK_HEADERS + "<title>Early</title>";
    // The link takes bytes 2040 to 2075. Reading 2047 bytes leaves "<link>h" without its closing
    // tag, so getTagValue returns nothing, while the title near the start is still found.
    std::string reply = head + std::string(2040 - head.size(), ' ') + "<link>http://ads.example/late</link>";
    return reply + std::string(2100 - reply.size(), ' ');
}

// In long_title_cut_whole the title has 34 + 2 = 36 bytes, and a cut at 35 would split the last
// character, so 34 letters remain. The two marker rows differ only in a final line end: it makes
// the body unequal to the marker, and the reply then counts as an ad whose title is read from the
// headers. The row names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, AdReplyTest,
    ::testing::Values(
        ReplyCase{"good", OK_HEADERS + "<title>Hi</title><link>http://ads.example/</link>", "Hi",
                  "http://ads.example/"},
        ReplyCase{"not_found", "HTTP/1.1 404 Not Found\r\n\r\n<title>Hi</title>", "", ""},
        ReplyCase{"ok_only_in_a_later_line", "HTTP/1.1 500 Oops\r\nX: 200 OK\r\n\r\n<title>Hi</title>", "", ""},
        ReplyCase{"no_end_of_headers", "HTTP/1.1 200 OK\r\nX: 1\r\n<title>Hi</title>", "", ""},
        // A tag in the headers shows whether the body counted as the marker.
        ReplyCase{"no_ad_marker", "HTTP/1.1 200 OK\r\nX: <title>Hi</title>\r\n\r\n<!-- i4jgij4pfd4ssd -->", "", ""},
        ReplyCase{"marker_and_a_line_end", "HTTP/1.1 200 OK\r\nX: <title>Hi</title>\r\n\r\n<!-- i4jgij4pfd4ssd -->\r\n",
                  "Hi", ""},
        ReplyCase{"tag_beyond_2047_bytes", LongReply(), "Early", ""},
        ReplyCase{"long_title_cut_whole", OK_HEADERS + "<title>" + std::string(34, 'a') + "\xC3\xA9</title>",
                  std::string(34, 'a'), ""},
        ReplyCase{"closed_without_reply", "", "", ""}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// Covers the two ways ConnectToWebServer fails after it has its socket: the look-up, made to fail
// by the hook, and the connection, refused once the server has stopped.
TEST_F(WebServerTest, ANameThatCannotBeLookedUpOrAClosedPortGivesNoAd) {
    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_RESOLVE ? ENOENT : 0; });
    server.SetReply("*", Reply(OK_HEADERS + FULL_AD));
    Advertisiment notFound(dialog);
    // The hook must go before the second half, or that request would fail at the look-up again and
    // never try the closed port.
    platform_testing::SetFaultHook(nullptr);
    EXPECT_EQ(notFound.title, "");
    EXPECT_TRUE(server.Requests().empty());

    server.Stop();  // nothing listens on port 80 any more
    Advertisiment refused(dialog);
    EXPECT_EQ(refused.title, "");
}

// ---- The picture ----

std::string Body(size_t size) {
    std::string body(size, '\0');
    // Multiples of 7 alone would repeat every 26 bytes and could hide a misplaced piece; i / 251
    // shifts the pattern by one letter every 251 bytes. Index 251 gives (1757 + 1) % 26 = 16, a
    // 'Q', where the plain pattern has 'P'.
    for (size_t i = 0; i < size; ++i) body[i] = char('A' + (i * 7 + i / 251) % 26);
    return body;
}

// One download: the two addresses given to the ad, the server's answer, and what fetch(), the
// picture file and the server's list of requests must show afterwards. An empty requested means
// that the address was refused before any connection.
struct FetchCase {
    const char* name;
    std::string pictureUrlPng;
    std::string pictureUrl;
    ScriptedReply reply;  // to any path
    bool saved;
    std::string file;                    // the picture file afterwards
    std::vector<std::string> requested;  // the paths asked for
};

class FetchTest : public WebServerTest, public ::testing::WithParamInterface<FetchCase> {
protected:
    void SetUp() override {
        // The base comes first because it points the ad service at the test's server; the empty
        // service set below has to replace that.
        WebServerTest::SetUp();
        // A skip in the base returns only from the base's SetUp, so it has to be tested for here.
        if (IsSkipped()) return;
        UseAdServiceForTests(AdService{});  // no ad request: the test sets the addresses
    }
};

TEST_P(FetchTest, SavesTheBodyWholeOrLeavesNoPicture) {
    const FetchCase& row = GetParam();
    server.SetReply("*", row.reply);
    // The old content tells two outcomes apart: a download that began has replaced or emptied the
    // file, while a refused address leaves these bytes in place.
    WriteFileBytes(PicturePath(), "an earlier banner");
    Advertisiment ad(dialog);
    ad.pictureUrlPng = row.pictureUrlPng;
    ad.pictureUrl = row.pictureUrl;
    EXPECT_EQ(ad.fetch(), row.saved);
    EXPECT_EQ(ad.bannerReady, row.saved);
    std::string file = FileBytes(PicturePath());
    EXPECT_EQ(file.size(), row.file.size());
    // Comparing inside EXPECT_TRUE keeps bodies of up to a mebibyte out of the failure message.
    EXPECT_TRUE(file == row.file) << "the picture file holds other bytes";
    std::vector<std::string> paths;
    for (const std::string& request : server.Requests()) {
        // The first empty line must be the last four bytes: one header block and nothing after it.
        EXPECT_EQ(request.find("\r\n\r\n"), request.size() - 4);
        paths.push_back(request.substr(0, request.find("\r\n")));
    }
    EXPECT_EQ(paths, row.requested);
}

const std::string PNG_REQUEST = "GET /b.png HTTP/1.0";
const std::string HEADER_BLOCK = "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n";

// The limit is inclusive: 1048576 bytes are saved, one more empties the file. In
// headers_beyond_the_first_chunk the 1100 filler bytes push the empty line past the 1024 bytes of
// the first receive, so FindBodyStart returns -1, and the file is empty because opening it had
// already dropped the old content. The host of 32 characters is one over PICTURE_HOST_MAX_CHARS.
// The pieces of several_chunks, 300 + 1500 + 3200 bytes, add up to the 5000 expected.
INSTANTIATE_TEST_SUITE_P(
    Rows, FetchTest,
    ::testing::Values(
        FetchCase{"png_preferred",
                  "http://127.0.0.1/b.png",
                  "http://127.0.0.1/b.gif",
                  Reply(HEADER_BLOCK + "PNGDATA"),
                  true,
                  "PNGDATA",
                  {PNG_REQUEST}},
        FetchCase{"url_without_png",
                  "",
                  "http://127.0.0.1/b.gif",
                  Reply(HEADER_BLOCK + "GIF"),
                  true,
                  "GIF",
                  {"GET /b.gif HTTP/1.0"}},
        FetchCase{
            "four_lf", "http://127.0.0.1/b.png", "", Reply("HTTP/1.0 200 OK\n\n\n\nBODY"), true, "BODY", {PNG_REQUEST}},
        FetchCase{"mixed_run",
                  "http://127.0.0.1/b.png",
                  "",
                  Reply("HTTP/1.0 200 OK\r\n\n\rBODY\r\n"),
                  true,
                  "BODY\r\n",
                  {PNG_REQUEST}},
        // The status is not read: whatever body comes is saved.
        FetchCase{"status_not_read",
                  "http://127.0.0.1/b.png",
                  "",
                  Reply("HTTP/1.0 404 Not Found\r\n\r\nnope"),
                  true,
                  "nope",
                  {PNG_REQUEST}},
        FetchCase{"several_chunks",
                  "http://127.0.0.1/b.png",
                  "",
                  ScriptedReply{{HEADER_BLOCK + Body(5000).substr(0, 300), Body(5000).substr(300, 1500),
                                 Body(5000).substr(1800, 3200)},
                                20,
                                false},
                  true,
                  Body(5000),
                  {PNG_REQUEST}},
        FetchCase{"empty_reply", "http://127.0.0.1/b.png", "", Reply(""), true, "", {PNG_REQUEST}},
        FetchCase{"headers_beyond_the_first_chunk",
                  "http://127.0.0.1/b.png",
                  "",
                  Reply("HTTP/1.0 200 OK\r\nX: " + std::string(1100, 'x') + "\r\n\r\nBODY"),
                  false,
                  "",
                  {PNG_REQUEST}},
        FetchCase{"body_of_the_limit",
                  "http://127.0.0.1/b.png",
                  "",
                  Reply(HEADER_BLOCK + Body(1 << 20)),
                  true,
                  Body(1 << 20),
                  {PNG_REQUEST}},
        FetchCase{"body_over_the_limit",
                  "http://127.0.0.1/b.png",
                  "",
                  Reply(HEADER_BLOCK + Body((1 << 20) + 1)),
                  false,
                  "",
                  {PNG_REQUEST}},
        // No request, and the earlier picture stays.
        FetchCase{"no_address", "", "", Reply(HEADER_BLOCK + "X"), false, "an earlier banner", {}},
        FetchCase{
            "no_slash_after_7", "http://127.0.0.1", "", Reply(HEADER_BLOCK + "X"), false, "an earlier banner", {}},
        FetchCase{"host_of_32",
                  "http://" + std::string(32, 'h') + "/b.png",
                  "",
                  Reply(HEADER_BLOCK + "X"),
                  false,
                  "an earlier banner",
                  {}}),
    [](const ::testing::TestParamInfo<FetchCase>& info) { return std::string(info.param.name); });

// bannerReady says only that the body was saved. The connection ends before a byte arrives, which
// fetch() counts as success; show() then gets no bitmap from the empty file, leaves hasPicture
// false and hides the control, while the title is laid out without it.
TEST_F(WebServerTest, AnEmptyPictureIsReadyButNotShown) {
    UseAdServiceForTests(AdService{});
    server.SetReply("*", Reply(""));
    Advertisiment ad(dialog);
    ad.title = "Title";
    ad.pictureUrlPng = "http://127.0.0.1/b.png";
    EXPECT_TRUE(ad.fetch());
    EXPECT_TRUE(ad.bannerReady);
    ad.show();
    EXPECT_TRUE(Shown(dialog, IDC_BANNER_TITLE));
    EXPECT_FALSE(Shown(dialog, IDC_BANNER_PICTURE));
}

// The banner thread waits for a server that never answers; meanwhile the window lives
// and goes as usual, and once the server lets go the thread ends with no ad.
TEST_F(WebServerTest, ASilentAdServerHoldsUpNothing) {
    ScriptedReply silent;
    silent.silent = true;
    server.SetReply("*", silent);
    // Cleared first, so that a pointer seen later can only come from the thread started below.
    appState.advert = nullptr;
    HANDLE thread = CreateThread(nullptr, 0, BannerThread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Closing the handle does not end the thread; the test follows it through the server's
    // requests and appState.advert.
    CloseHandle(thread);
    // The thread measures the dialog on this thread before it asks.
    ASSERT_TRUE(platform_testing::PumpUntil([&] { return !server.Requests().empty(); }, 10000));

    EXPECT_TRUE(SetDlgItemTextW(dialog, IDC_STATUS, L"still answering"));
    platform_testing::PumpFor(50);
    // BannerThread publishes the ad only after the constructor returns, so a null pointer here
    // shows that it is still blocked in recv.
    EXPECT_EQ(appState.advert.load(), nullptr) << "the request is still waiting";
    EXPECT_TRUE(DestroyWindow(dialog));
    // Keeps TearDown from destroying the same window a second time.
    dialog = nullptr;

    // Stopping the server ends the connection, so recv returns without data, the constructor
    // finishes with its fields empty, and the ad is published.
    server.Stop();
    ASSERT_TRUE(platform_testing::PumpUntil([] { return appState.advert.load() != nullptr; }, 10000));
    EXPECT_EQ(appState.advert.load()->title, "");
    EXPECT_EQ(appState.advert.load()->link, "");
}

}  // namespace
