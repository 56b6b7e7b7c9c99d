// A build without an ad service (the default) asks nobody: the banner thread looks no
// name up, connects nowhere, and leaves the banner hidden, as when the server has no ad.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

#include "banner/ad_service.h"
#include "banner/banner.h"
#include "banner/tests/support/banner_dialog.h"
#include "core/app_state.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"

namespace {

TEST(DefaultBuild, TheBannerThreadMakesNoRequestAndShowsNothing) {
    // With a host built in, the thread would have somewhere to ask and the counts below would mean
    // nothing, so the test is skipped.
    if (!BuildAdService().host.empty())
        GTEST_SKIP() << "this build has an ad service (PELICAN_AD_SERVER_HOST=" << BuildAdService().host << ")";
    // Atomic because the hook can run on the banner thread while this thread reads the counts.
    static std::atomic<int> lookUps{0}, connects{0};
    platform_testing::SetFaultHook([](platform_testing::PlatformCall call) {
        if (call == platform_testing::CALL_RESOLVE) ++lookUps;
        if (call == platform_testing::CALL_CONNECT) ++connects;
        return 0;
    });
    HWND dialog = OpenBannerDialog();
    ASSERT_NE(dialog, nullptr);
    // The pieces must be visible at first; otherwise finding them hidden later would not show that
    // the thread had hidden them.
    ASSERT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_BANNER_TITLE))) << "the template shows the banner's pieces";

    HANDLE thread = CreateThread(nullptr, 0, BannerThread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Closing the handle does not stop the thread; it only gives up this reference to it.
    CloseHandle(thread);
    auto allHidden = [&] {
        for (int id : {IDC_BANNER_TITLE, IDC_BANNER_CONTENT, IDC_BANNER_PICTURE})
            if (IsWindowVisible(GetDlgItem(dialog, id))) return false;
        return true;
    };
    // The dialog belongs to this thread, so its messages have to be handled while the banner
    // thread works. Waiting for both conditions makes sure that the ad read below exists.
    ASSERT_TRUE(platform_testing::PumpUntil([&] { return appState.advert.load() != nullptr && allHidden(); }, 10000));
    platform_testing::SetFaultHook(nullptr);

    EXPECT_EQ(lookUps.load(), 0);
    EXPECT_EQ(connects.load(), 0);
    Advertisiment* ad = appState.advert.load();
    EXPECT_EQ(ad->title, "");
    EXPECT_EQ(ad->link, "");
    EXPECT_FALSE(ad->bannerReady);
    struct stat status;
    // stat fails when there is no such file, so any result but 0 is the one wanted.
    EXPECT_NE(stat(PicturePath().c_str(), &status), 0) << "no picture file is made";
    DestroyWindow(dialog);
}

}  // namespace
