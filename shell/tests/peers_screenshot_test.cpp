// A screenshot of the main window with the recipient box's list of peers open: a few
// peers heard, with and without host names, and remembered ones not heard yet in this
// run (docs/recipient-peers.png).
//
// Runs only when PELICAN_SCREENSHOT_DIR names a directory and the layer draws on a real
// X server (QT_QPA_PLATFORM=xcb, DISPLAY set, ImageMagick's import at hand); otherwise
// it is skipped. scripts/peers-screenshot.sh sets all of that up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/commctrl.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "shell/tests/support/shell_fixture.h"
#include "shell/window_face.h"

namespace {

TEST_F(MainDialogTest, PeersScreenshotTakesTheOpenList) {
    const char* directory = std::getenv("PELICAN_SCREENSHOT_DIR");
    if (!directory || !*directory) GTEST_SKIP() << "PELICAN_SCREENSHOT_DIR is not set";
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb") GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb on an X server";

    HWND box = GetDlgItem(dialog, IDC_RECIPIENT);
    std::vector<PeerEntry> peers = {Peer("192.168.1.44", "kestrel.lan", true), Peer("192.168.1.20", "", true),
                                    Peer("10.8.0.6", "heron", true), Peer("192.168.1.31", "", false),
                                    Peer("172.16.4.9", "osprey.office", false)};
    std::thread worker([&] { MainWindowFace()->PeersChanged(peers); });
    worker.join();
    ASSERT_TRUE(platform_testing::PumpUntil([&] { return SendMessageW(box, CB_GETCOUNT, 0, 0) == 5; }, 10000));
    SetDlgItemTextW(dialog, IDC_RECIPIENT, L"192.168.1.44");
    SetDlgItemTextW(dialog, IDC_STORE_PATH, L"/home/ann/Downloads/Pelican Courier");
    SetFocus(box);
    SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
    platform_testing::PumpFor(400);
    std::string command = "import -window root '" + std::string(directory) + "/recipient-peers.png'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
}

}  // namespace
