// The e2e driver: one instance of the program's own code, steered through its windows by
// the messages a user's clicks and keys send. The two-host test starts one as the
// receiver and one as the sender, each in a network namespace of its own.
//
// PELICAN_E2E_ROLE=receive PELICAN_E2E_PATH=store-folder: chooses the store folder in the
//   directory chooser, then waits for a batch and succeeds on "Receiving complete." (or
//   on a status that starts with PELICAN_E2E_EXPECT).
// PELICAN_E2E_ROLE=send PELICAN_E2E_PATH=folder PELICAN_E2E_PEER=address: adds the folder
//   with the file browser, types the address, presses Send and succeeds on
//   "Transfer complete." (or on a status that starts with PELICAN_E2E_EXPECT). With
//   PELICAN_E2E_PEER_WAIT_MS the sender gives up on a receiver that takes no data or
//   does not close after that many milliseconds instead of two minutes.
// PELICAN_E2E_ROLE=discover PELICAN_E2E_PATH=store-folder PELICAN_E2E_COMMANDS=file:
//   starts discovery as the program's start does, opens the main dialog (which sends
//   "notify"), prints "own: ADDRESS" and "recipient: ADDRESS" whenever the "Recepient
//   IP:" box changes, and carries out the lines that the test appends to the commands
//   file: "box TEXT" (types TEXT into the box), "request" (presses the Request IP
//   button), "notify" (sends "notify" as the dialog's set-up does), "quit"; any other
//   line is only acknowledged. After each it prints "done N".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "discovery/discovery.h"
#include "platform/commctrl.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "shell/main_dialog.h"
#include "transfer/tuning.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::wstring> Components(const std::string& path) {
    std::vector<std::wstring> parts;
    std::string part;
    for (char c : path + "/") {
        if (c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(Widen(part));
            part.clear();
        }
    }
    return parts;
}

std::wstring Text(HWND dialog, int id) {
    WCHAR buffer[512];
    GetDlgItemTextW(dialog, id, buffer, 512);
    return buffer;
}

void Click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// The tree node among node and its following siblings that shows name.
HTREEITEM FindNode(HWND tree, HTREEITEM node, const std::wstring& name) {
    for (; node; node = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(node)))) {
        WCHAR text[MAX_PATH] = L"";
        TVITEMW item{};
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        item.hItem = node;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&item));
        if (name == text) return node;
    }
    return nullptr;
}

// In the directory chooser: expands the folders of path one by one, as a user clicks
// their expand buttons, selects the last and presses "Ok".
void ChooseFolderInTree(HWND chooser, const std::string& path) {
    HWND tree = GetDlgItem(chooser, IDC_DIRECTORY_TREE);
    HTREEITEM node = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    HTREEITEM found = nullptr;
    std::vector<std::wstring> parts = Components(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        found = FindNode(tree, node, parts[i]);
        if (!found) {
            std::printf("folder %ls not in the tree\n", parts[i].c_str());
            break;
        }
        if (i + 1 < parts.size()) {
            SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(found));
            node = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(found)));
        }
    }
    if (found) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(found));
    SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDM_OK, 0), 0);
}

int FindListItem(HWND list, const std::wstring& text) {
    int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        WCHAR item[MAX_PATH + 64] = L"";
        SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(item));
        // The browser's item is its name, a tab and its size (empty for a folder).
        std::wstring name = item;
        if (size_t tab = name.rfind(L'\t'); tab != std::wstring::npos) name.erase(tab);
        if (text == name) return i;
    }
    return LB_ERR;
}

// In the file browser: double-taps the folders down to the parent of path, marks path's
// folder and presses "Ok".
void AddFolderInBrowser(HWND browser, const std::string& path) {
    HWND list = GetDlgItem(browser, IDC_BROWSER_LIST);
    while (IsWindowEnabled(GetDlgItem(browser, IDC_UP))) Click(browser, IDC_UP);
    std::vector<std::wstring> parts = Components(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        int index = FindListItem(list, L"/" + parts[i]);
        if (index == LB_ERR) {
            std::printf("folder %ls not in the browser\n", parts[i].c_str());
            break;
        }
        if (i + 1 < parts.size()) {
            SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
            SendMessageW(browser, WM_COMMAND, MAKEWPARAM(IDC_BROWSER_LIST, LBN_DBLCLK), LPARAM(list));
        } else {
            SendMessageW(list, LB_SETSEL, TRUE, LPARAM(index));
        }
    }
    SendMessageW(browser, WM_COMMAND, MAKEWPARAM(IDM_OK, 0), 0);
}

class Driver : public testing::Test {
protected:
    void SetUp() override {
        if (Env("PELICAN_E2E_ROLE").empty()) GTEST_SKIP() << "run by the two-host test only";
        std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the two-host test reads the log as it grows
        platform_testing::SetMessageBoxAnswerer(
            [this](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
                std::printf("box \"%ls\": %ls\n", caption.c_str(), text.c_str());
                boxes_.push_back(text);
                return IDOK;
            });
        appState.instance = &programResources;
        if (Env("PELICAN_E2E_ROLE") == "discover") {
            // Two drivers started together must not share a RunId: each has its own process id.
            appState.runId = 1 + int(getpid() % 10000000);
            StartDiscovery();
        }
        main_ = CreateDialogIndirectParamW(&programResources, &mainDialogTemplate, nullptr, MainDialogProc, 0);
        ASSERT_NE(main_, nullptr);
    }
    void TearDown() override {
        if (Env("PELICAN_E2E_ROLE") == "discover") StopDiscovery();
        std::fflush(stdout);
    }

    // Waits for the status line to start with text (a result may hold its reason on the
    // next line); prints what it showed last.
    bool WaitForStatus(const std::wstring& text, int seconds) {
        bool shown =
            platform_testing::PumpUntil([&] { return Text(main_, IDC_STATUS).rfind(text, 0) == 0; }, seconds * 1000);
        std::printf("status: %ls\n", Text(main_, IDC_STATUS).c_str());
        return shown;
    }

    HWND main_ = nullptr;
    std::vector<std::wstring> boxes_;
};

TEST_F(Driver, Receive) {
    std::string store = Env("PELICAN_E2E_PATH");
    platform_testing::SetDialogHook([&](HWND dialog, WORD id) {
        if (id == IDD_CHOOSER) ChooseFolderInTree(dialog, store);
    });
    Click(main_, IDC_CHOOSE_DIRECTORY);
    platform_testing::SetDialogHook(nullptr);
    std::printf("store path: %ls\n", Text(main_, IDC_STORE_PATH).c_str());
    ASSERT_EQ(Text(main_, IDC_STORE_PATH), Widen(store + "/"));
    std::string expected = Env("PELICAN_E2E_EXPECT");
    EXPECT_TRUE(WaitForStatus(expected.empty() ? L"Receiving complete." : Widen(expected), 60));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(Driver, Send) {
    std::string folder = Env("PELICAN_E2E_PATH");
    platform_testing::SetDialogHook([&](HWND dialog, WORD id) {
        if (id == IDD_SELECTION) {
            Click(dialog, IDC_ADD);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDM_OK, 0), 0);
        } else if (id == IDD_BROWSER) {
            AddFolderInBrowser(dialog, folder);
        }
    });
    Click(main_, IDC_CHOOSE_FILES);
    SendMessageW(main_, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    std::printf("selection: %ls\n", Text(main_, IDC_SELECTION_LINE).c_str());
    ASSERT_EQ(Text(main_, IDC_SELECTION_LINE), L"Selected: files: 0; folders: 1");
    SetDlgItemTextW(main_, IDC_RECIPIENT, Widen(Env("PELICAN_E2E_PEER")).c_str());
    if (!Env("PELICAN_E2E_PEER_WAIT_MS").empty()) {
        unsigned wait = unsigned(std::stoul(Env("PELICAN_E2E_PEER_WAIT_MS")));
        transferTuning.sendUserTimeoutMs = wait;
        transferTuning.receiverCloseWaitMs = wait;
    }
    std::string expected = Env("PELICAN_E2E_EXPECT");
    Click(main_, IDC_SEND);
    EXPECT_TRUE(WaitForStatus(expected.empty() ? L"Transfer complete." : Widen(expected), 60));
    // The batch's last step: Send back on for the next one.
    EXPECT_TRUE(
        platform_testing::PumpUntil([&] { return IsWindowEnabled(GetDlgItem(main_, IDC_SEND)) != FALSE; }, 10000));
    platform_testing::SetDialogHook(nullptr);
    EXPECT_TRUE(boxes_.empty());
}

std::vector<std::string> CommandLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST_F(Driver, Discover) {
    std::string commands = Env("PELICAN_E2E_COMMANDS");
    // The store path is in place before any stream can be read: a receiver without one
    // turns the peers' announcements away.
    SetDlgItemTextW(main_, IDC_STORE_PATH, Widen(Env("PELICAN_E2E_PATH")).c_str());
    std::printf("own: %ls\n", Text(main_, IDC_OWN_IP).c_str());
    std::wstring shown = L"(none)";
    size_t done = 0;
    for (bool quit = false; !quit;) {
        std::vector<std::string> lines;
        bool more = platform_testing::PumpUntil(
            [&] {
                std::wstring box = Text(main_, IDC_RECIPIENT);
                if (box != shown) {
                    shown = box;
                    std::printf("recipient: %ls\n", box.c_str());
                }
                lines = CommandLines(commands);
                return lines.size() > done;
            },
            120000);
        ASSERT_TRUE(more) << "no command came";
        for (; done < lines.size() && !quit; ++done) {
            const std::string& line = lines[done];
            if (line.rfind("box ", 0) == 0) {
                SetDlgItemTextW(main_, IDC_RECIPIENT, Widen(line.substr(4)).c_str());
            } else if (line == "request") {
                Click(main_, IDC_REQUEST_IP);
            } else if (line == "notify") {
                SendDiscovery("notify");
            } else if (line == "quit") {
                quit = true;
            }
            std::printf("done %zu\n", done + 1);
        }
    }
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
