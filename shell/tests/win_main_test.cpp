// Start-up: the first start runs the main dialog on a fresh state, a second start only
// raises the first, and a refused set-up ends the program with -1.
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "platform/winuser.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "shell/main_dialog.h"
#include "shell/tests/support/shell_fixture.h"

namespace {

// Opens no dialog of its own, unlike MainDialogTest: a main window already standing would turn
// WinMain into a second start.
class WinMainTest : public ::testing::Test {
protected:
    void SetUp() override { BoxRecorder::Instance().Clear(); }
    // The hooks capture locals of the test by reference, so none may outlive it.
    void TearDown() override { platform_testing::SetDialogHook(nullptr); }
};

}  // namespace

TEST_F(WinMainTest, TheFirstStartRunsTheMainDialogOnAFreshStateAndExitEndsItWithZero) {
    bool fresh = false;
    int shown = 0;
    // WinMain returns only after its dialog has ended, so the running state has to be examined
    // from inside this hook.
    platform_testing::SetDialogHook([&](HWND dialog, WORD templateId) {
        if (templateId != IDD_MAIN) return;
        ++shown;
        // Read before SettleReceiver pumps messages, which could already change the state.
        fresh = appState.selectedFiles == 0 && appState.selectedFolders == 0 && appState.selection.empty() &&
                appState.sendList.files.empty() && appState.sendList.directories.empty() &&
                appState.sendList.totalBytes == 0 && !appState.stopRequested && !appState.receiving &&
                appState.sendSocket == INVALID_SOCKET && appState.receiveSocket == INVALID_SOCKET &&
                appState.advert == nullptr;
        EXPECT_EQ(appState.instance, &programResources);
        EXPECT_NE(appState.backlightEvent, nullptr);
        EXPECT_GE(appState.runId.load(), 1);
        EXPECT_LE(appState.runId.load(), 10000000);
        // What a second start would find.
        EXPECT_EQ(FindWindowW(L"Dialog", L"Pelican Courier"), dialog);
        SettleReceiver(dialog);
        // Ends the dialog from within; without it WinMain would not come back to the test.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    });
    EXPECT_EQ(WinMain(&programResources, nullptr, nullptr, SW_SHOW), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(FindWindowW(L"Dialog", L"Pelican Courier"), nullptr);
}

TEST_F(WinMainTest, ASecondStartOnlyRaisesTheFirstAndOpensNothing) {
    UseProgramResources();
    HWND first = CreateDialogIndirectParamW(&programResources, &mainDialogTemplate, nullptr, MainDialogProc, 0);
    ASSERT_NE(first, nullptr);
    SettleReceiver(first);
    // Cleared as a marker: if the second WinMain went on to set up its own event, the check for
    // null below would fail.
    appState.backlightEvent = nullptr;

    // The second start's own instance: had it got past the check, it would be recorded.
    const ResourceTable secondInstance = programResources;
    int shown = 0;
    platform_testing::SetDialogHook([&](HWND dialog, WORD templateId) {
        if (templateId != IDD_MAIN || dialog == first) return;
        ++shown;
        // Closes a wrongly opened dialog at once instead of leaving the test waiting in it.
        EndDialog(dialog, 77);
    });
    EXPECT_EQ(WinMain(&secondInstance, nullptr, nullptr, SW_SHOW), 0);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(appState.instance, &programResources);
    EXPECT_EQ(appState.backlightEvent, nullptr);
    // Searched by text, because the first dialog's receiver may have put a box of its own in the
    // record.
    for (const RecordedBox& box : BoxRecorder::Instance().Boxes())
        EXPECT_EQ(box.text.find(L"WSAStart error"), std::wstring::npos);
    EXPECT_TRUE(IsWindow(first));
    // No fixture closes this window, and a later test's WinMain would find it and take itself for
    // a second start.
    DestroyWindow(first);
}

TEST_F(WinMainTest, ASetUpThatTheShellRefusesEndsTheProgramWithMinusOne) {
    // Without its menu-bar definition the shell refuses the menu bar.
    ResourceTable withoutMenuBars = programResources;
    // Changed in a copy, so the shared programResources stays whole for the other tests; pointer
    // and count are cleared together to agree.
    withoutMenuBars.menuBars = nullptr;
    withoutMenuBars.menuBarCount = 0;
    int shown = 0;
    platform_testing::SetDialogHook([&](HWND dialog, WORD templateId) {
        if (templateId != IDD_MAIN) return;
        ++shown;
        EndDialog(dialog, 77);
    });
    // The -1 cannot come from the hook, which would end a dialog with 77, and shown staying 0
    // confirms that it never did.
    EXPECT_EQ(WinMain(&withoutMenuBars, nullptr, nullptr, SW_SHOW), -1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(FindWindowW(L"Dialog", L"Pelican Courier"), nullptr);
}
