// A window started while this user's receiving service runs only sends: the service
// holds the transfer port and answers discovery, and the window's status line says so.
// A test program of its own: the service's role, once claimed, is held until the end.
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "platform/console.h"
#include "platform/testing.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"
#include "shell/tests/support/shell_fixture.h"

namespace {

class SendOnlyWindow : public MainDialogTest {
protected:
    // The service's role is claimed first, and the window's start decides as the
    // program's start does, before its dialog opens.
    void SetUp() override {
        ASSERT_EQ(ClaimReceiverRole(true), RECEIVER_ROLE_CLAIMED);
        appState.sendOnly = ClaimReceiverRole(false) == RECEIVER_ROLE_SERVICE;
        ASSERT_TRUE(appState.sendOnly);
        MainDialogTest::SetUp();
    }
};

TEST_F(SendOnlyWindow, LeavesThePortToTheServiceAndSaysSo) {
    EXPECT_EQ(Text(IDC_STATUS), L"Receiving is done by the pelican-courier-receive service");
    // Nothing listens on the transfer port in this test's namespace.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2904);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), SOCKET_ERROR);
    closesocket(probe);
    // Send stays the user's.
    EXPECT_TRUE(Enabled(IDC_SEND));
    // There is no receiver of its own to pause: the item is grey and choosing it
    // changes nothing.
    EXPECT_FALSE(platform_testing::MenuItemEnabled(appState.commandMenu, IDM_PAUSE_RECEIVING));
    EXPECT_EQ(Command(IDM_PAUSE_RECEIVING), TRUE);
    EXPECT_EQ(Text(IDC_STATUS), L"Receiving is done by the pelican-courier-receive service");
}

}  // namespace
