// The directory chooser, driven as a user drives it: it opens at the store path of the
// main dialog's box, nodes are expanded and collapsed, and Ok or Cancel ends it.
#include "selection/directory_chooser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "platform/commctrl.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "selection/tests/support/selection_dialog_runner.h"
#include "selection/tests/support/selection_fixture_tree.h"

namespace {

// The main dialog's own template with a handler that does nothing: the chooser reads
// and writes its store path box.
INT_PTR StandInProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

HWND TreeOf(HWND dialog) { return GetDlgItem(dialog, IDC_DIRECTORY_TREE); }

HTREEITEM Next(HWND tree, UINT relation, HTREEITEM node) {
    return HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, relation, LPARAM(node)));
}

std::vector<std::wstring> ChildNames(HWND tree, HTREEITEM node) {
    std::vector<std::wstring> names;
    for (HTREEITEM child = Next(tree, node ? TVGN_CHILD : TVGN_ROOT, node); child; child = Next(tree, TVGN_NEXT, child))
        names.push_back(GetNodeText(tree, child));
    return names;
}

// The node of a path below the root, found without expanding anything; null if absent.
HTREEITEM NodeOf(HWND tree, const std::string& path) {
    HTREEITEM node = nullptr;
    size_t start = 1;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        node = FindSiblingByName(tree, Next(tree, node ? TVGN_CHILD : TVGN_ROOT, node),
                                 Widen(path.substr(start, slash - start)));
        if (!node) return nullptr;
    }
    return node;
}

TVITEMW ItemOf(HWND tree, HTREEITEM node) {
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = node;
    item.stateMask = TVIS_EXPANDED;
    SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&item));
    return item;
}

bool Expanded(HWND tree, HTREEITEM node) { return node && (ItemOf(tree, node).state & TVIS_EXPANDED); }

std::string SelectedPath(HWND tree) {
    HTREEITEM caret = Next(tree, TVGN_CARET, nullptr);
    return caret ? Narrow(NodePath(tree, caret)) : "(none)";
}

std::wstring TextOf(HWND dialog, int id) {
    WCHAR text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

std::string PathLine(HWND dialog) {
    WCHAR text[1024] = {};
    GetDlgItemTextW(dialog, IDC_CHOOSER_PATH, text, 1024);
    return Narrow(text);
}

std::wstring Directory() {
    std::wstring text;
    return ReadSettingText(directorySetting, text) ? text : L"(none)";
}

class DirectoryChooserTest : public testing::Test {
protected:
    void SetUp() override {
        UseProgramResources();
        WriteSettingText(directorySetting, L"(unchanged)");
        tree.MakeFile("Storage Card/Inbox/mail.txt");
        tree.MakeFile("Storage Card/Outbox/sent/old.txt");
        tree.MakeFile("Storage Card/notes.txt");
        tree.MakeDirectory("Storage Card/r\xe9sum\xe9");
        tree.MakeFile("Files only/a.txt");
        tree.MakeDirectory("Empty");
        mainDialog = CreateDialogIndirectParamW(appState.instance, &mainDialogTemplate, nullptr, StandInProc, 0);
        ASSERT_NE(mainDialog, nullptr);
        appState.mainDialog = mainDialog;
    }
    void TearDown() override { DestroyWindow(mainDialog); }

    void SetBox(const std::string& text) { SetDlgItemTextW(mainDialog, IDC_STORE_PATH, Widen(text).c_str()); }
    std::string Box() {
        WCHAR text[1024] = {};
        GetDlgItemTextW(mainDialog, IDC_STORE_PATH, text, 1024);
        return Narrow(text);
    }
    INT_PTR RunChooser(const DialogDriver& driver) {
        return RunDialog(IDD_CHOOSER, DirectoryChooserProc, mainDialog, {{IDD_CHOOSER, driver}});
    }

    FixtureTree tree;
    BoxRecorder boxes;
    HWND mainDialog = nullptr;
};

// How the store path in the box is walked at opening, and what Ok then stores. A store
// path that is not a folder (empty, missing, another letter case) opens at the home
// folder.
struct WalkCase {
    const char* name;
    const char* box;       // below the fixture; "" an empty box
    const char* selected;  // below the fixture; "" nothing selected, "~" the home folder
    bool cardExpanded;     // whether "Storage Card" was expanded on the way
};

const WalkCase walkCases[] = {
    {"ExistingPath", "Storage Card/Inbox/", "Storage Card/Inbox/", true},
    {"OtherLetterCase", "storage card/inbox/", "~", false},
    {"MissingFolder", "Storage Card/Gone/", "~", false},
    {"LastNameWithoutSlash", "Storage Card/Inbox", "", true},
    {"DoubleSlash", "Storage Card//Inbox/", "Storage Card/Inbox/", true},
    {"EmptyBox", "", "~", false},
};

std::string HomeFolderPath() { return std::string(std::getenv("HOME")) + "/"; }

class ChooserWalkTest : public DirectoryChooserTest, public testing::WithParamInterface<WalkCase> {};

TEST_P(ChooserWalkTest, ExpandsAlongTheStorePathAndOkStoresTheSelection) {
    const WalkCase& c = GetParam();
    SetBox(*c.box ? tree.root + c.box : "");
    std::string home = HomeFolderPath();
    std::string expected = std::string(c.selected) == "~" ? home : *c.selected ? tree.root + c.selected : "/";
    RunChooser([&](HWND dialog) {
        HWND view = TreeOf(dialog);
        EXPECT_EQ(SelectedPath(view), *c.selected ? expected : "(none)");
        EXPECT_EQ(PathLine(dialog), *c.selected ? expected : "/");
        EXPECT_EQ(Expanded(view, NodeOf(view, tree.root + "Storage Card/")), c.cardExpanded);
        SendCommand(dialog, IDM_OK);
        EXPECT_TRUE(DialogEnded(dialog));
    });
    EXPECT_EQ(Box(), expected);
    EXPECT_EQ(Directory(), Widen(expected));
}

INSTANTIATE_TEST_SUITE_P(StorePaths, ChooserWalkTest, testing::ValuesIn(walkCases),
                         [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// Folders only; a folder with subfolders has one placeholder child until it is expanded,
// then all of them; the images follow expansion and collapse.
TEST_F(DirectoryChooserTest, FillsNodesLazilyWithThePlaceholderRule) {
    SetBox(tree.root);
    RunChooser([&](HWND dialog) {
        HWND view = TreeOf(dialog);
        HTREEITEM fixture = NodeOf(view, tree.root);
        ASSERT_NE(fixture, nullptr);
        EXPECT_EQ(SelectedPath(view), tree.root);
        // The walk selects the last folder of the path without expanding it.
        EXPECT_FALSE(Expanded(view, fixture));
        EXPECT_EQ(ChildNames(view, fixture).size(), 1u);
        SendMessageW(view, TVM_EXPAND, TVE_EXPAND, LPARAM(fixture));
        EXPECT_EQ(ChildNames(view, fixture), (std::vector<std::wstring>{L"Empty", L"Files only", L"Storage Card"}));
        EXPECT_TRUE(ChildNames(view, NodeOf(view, tree.root + "Empty/")).empty());
        EXPECT_TRUE(ChildNames(view, NodeOf(view, tree.root + "Files only/")).empty());

        HTREEITEM card = NodeOf(view, tree.root + "Storage Card/");
        EXPECT_EQ(ChildNames(view, card).size(), 1u);
        EXPECT_EQ(ItemOf(view, card).iImage, 0);
        EXPECT_EQ(ItemOf(view, card).iSelectedImage, 2);

        SendMessageW(view, TVM_EXPAND, TVE_EXPAND, LPARAM(card));
        std::vector<std::wstring> all = {L"Inbox", L"Outbox", Widen("r\xe9sum\xe9")};
        EXPECT_EQ(ChildNames(view, card), all);
        EXPECT_EQ(ItemOf(view, card).iImage, 1);
        EXPECT_EQ(ItemOf(view, card).iSelectedImage, 3);
        EXPECT_TRUE(ChildNames(view, NodeOf(view, tree.root + "Storage Card/Inbox/")).empty());
        EXPECT_EQ(ChildNames(view, NodeOf(view, tree.root + "Storage Card/Outbox/")),
                  std::vector<std::wstring>{L"sent"});

        SendMessageW(view, TVM_EXPAND, TVE_COLLAPSE, LPARAM(card));
        EXPECT_EQ(ItemOf(view, card).iImage, 0);
        EXPECT_EQ(ItemOf(view, card).iSelectedImage, 2);
        EXPECT_EQ(ChildNames(view, card), all);
    });
}

// A node's children are as of its last expansion: the file system is read again only
// when it is expanded.
TEST_F(DirectoryChooserTest, ExpandingReadsTheFolderAgain) {
    tree.MakeDirectory("Emptied/sub");
    tree.MakeFile("Shrunk/sub/a.txt");
    tree.MakeFile("Shrunk/keep.txt");
    SetBox(tree.root);
    RunChooser([&](HWND dialog) {
        HWND view = TreeOf(dialog);
        SendMessageW(view, TVM_EXPAND, TVE_EXPAND, LPARAM(NodeOf(view, tree.root)));
        HTREEITEM emptied = NodeOf(view, tree.root + "Emptied/");
        HTREEITEM shrunk = NodeOf(view, tree.root + "Shrunk/");
        tree.Remove("Emptied/sub");
        tree.Remove("Shrunk/sub");
        tree.MakeDirectory("Storage Card/New");

        // Empty now: cannot be listed, so the placeholder stays.
        SendMessageW(view, TVM_EXPAND, TVE_EXPAND, LPARAM(emptied));
        EXPECT_EQ(ChildNames(view, emptied), std::vector<std::wstring>{L"sub"});
        // Holds only a file now: no children.
        SendMessageW(view, TVM_EXPAND, TVE_EXPAND, LPARAM(shrunk));
        EXPECT_TRUE(ChildNames(view, shrunk).empty());

        HTREEITEM card = NodeOf(view, tree.root + "Storage Card/");
        SendMessageW(view, TVM_EXPAND, TVE_EXPAND, LPARAM(card));
        EXPECT_EQ(ChildNames(view, card).size(), 4u);
    });
}

TEST_F(DirectoryChooserTest, CancelChangesNeitherTheBoxNorTheSetting) {
    SetBox(tree.root + "Storage Card/Inbox/");
    for (int cancel : {IDCANCEL, IDM_CANCEL}) {
        RunChooser([&](HWND dialog) {
            HWND view = TreeOf(dialog);
            SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, LPARAM(NodeOf(view, tree.root + "Empty/")));
            SendCommand(dialog, cancel);
            EXPECT_TRUE(DialogEnded(dialog));
        });
        EXPECT_EQ(Box(), tree.root + "Storage Card/Inbox/");
        EXPECT_EQ(Directory(), L"(unchanged)");
    }
}

// A folder name that is not UTF-8 is stored with its bytes unchanged.
TEST_F(DirectoryChooserTest, StoresAFolderNameThatIsNotUtf8ByteForByte) {
    SetBox(tree.root + "Storage Card/");
    RunChooser([&](HWND dialog) {
        HWND view = TreeOf(dialog);
        SendMessageW(view, TVM_EXPAND, TVE_EXPAND, LPARAM(NodeOf(view, tree.root + "Storage Card/")));
        HTREEITEM odd = NodeOf(view, tree.root + "Storage Card/r\xe9sum\xe9/");
        ASSERT_NE(odd, nullptr);
        SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, LPARAM(odd));
        SendCommand(dialog, IDM_OK);
    });
    EXPECT_TRUE(ShowsAs(Widen(Box()), Widen(tree.root + "Storage Card/r\xe9sum\xe9/"))) << Box();
    EXPECT_EQ(Narrow(Directory()), tree.root + "Storage Card/r\xe9sum\xe9/");
}

TEST_F(DirectoryChooserTest, DoneActsAsOk) {
    SetBox(tree.root + "Storage Card/Inbox/");
    RunChooser([&](HWND dialog) {
        HWND view = TreeOf(dialog);
        SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, LPARAM(NodeOf(view, tree.root + "Storage Card/")));
        SendCommand(dialog, IDOK);
    });
    EXPECT_EQ(Box(), tree.root + "Storage Card/");
    EXPECT_EQ(Directory(), Widen(tree.root + "Storage Card/"));
}

// A store path is kept in 259 characters: a folder whose path is longer is refused with
// an "Error!" box, and the chooser stays open for another choice.
TEST_F(DirectoryChooserTest, RefusesAFolderWhosePathIsTooLong) {
    std::string fits = std::string(259 - tree.root.size() - 1, 'a') + "/";
    std::string tooLong = fits + "b/";
    tree.MakeDirectory(tooLong + "c");
    SetBox(tree.root + fits);
    RunChooser([&](HWND dialog) {
        HWND view = TreeOf(dialog);
        SendMessageW(view, TVM_EXPAND, TVE_EXPAND, LPARAM(NodeOf(view, tree.root + fits)));
        HTREEITEM deep = NodeOf(view, tree.root + tooLong);
        ASSERT_NE(deep, nullptr);
        // Its folder has a subfolder, but one too deep to be stored into.
        EXPECT_TRUE(ChildNames(view, deep).empty());
        SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, LPARAM(deep));
        SendCommand(dialog, IDM_OK);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, L"Error!");
        EXPECT_FALSE(DialogEnded(dialog));
        EXPECT_EQ(Box(), tree.root + fits);

        SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, LPARAM(NodeOf(view, tree.root + fits)));
        SendCommand(dialog, IDM_OK);
    });
    EXPECT_EQ(Box(), tree.root + fits);
    EXPECT_EQ(Directory(), Widen(tree.root + fits));
}

// Hidden folders come after the others; the path line follows the selection.
TEST_F(DirectoryChooserTest, ListsHiddenFoldersLastAndShowsTheSelectedPath) {
    tree.MakeDirectory("Storage Card/.cache");
    tree.MakeDirectory("Storage Card/archive");
    SetBox(tree.root + "Storage Card/");
    RunChooser([&](HWND dialog) {
        HWND view = TreeOf(dialog);
        HTREEITEM card = NodeOf(view, tree.root + "Storage Card/");
        SendMessageW(view, TVM_EXPAND, TVE_EXPAND, LPARAM(card));
        EXPECT_EQ(ChildNames(view, card),
                  (std::vector<std::wstring>{L"archive", L"Inbox", L"Outbox", Widen("r\xe9sum\xe9"), L".cache"}));
        EXPECT_EQ(PathLine(dialog), tree.root + "Storage Card/");
        SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, LPARAM(NodeOf(view, tree.root + "Storage Card/Inbox/")));
        EXPECT_EQ(PathLine(dialog), tree.root + "Storage Card/Inbox/");
    });
}

// The name asked for and what the question says back; an empty answer: the folder is made.
struct NewFolderCase {
    const char* name;
    const char* typed;
    const wchar_t* says;  // the start of the "Error!" box's text; null: the folder is made
};

const NewFolderCase newFolderCases[] = {
    {"Made", "Fresh", nullptr},
    {"MadeWithSpacesAndNotUtf8", "new \xe9 folder", nullptr},
    {"Empty", "", L"Please type a name"},
    {"Dot", ".", L"A folder cannot be called \".\""},
    {"DotDot", "..", L"A folder cannot be called \"..\""},
    {"Slash", "a/b", L"A folder cannot be called \"a/b\""},
    {"Exists", "Inbox", L"There is already a file or folder called \"Inbox\""},
    {"FileExists", "notes.txt", L"There is already a file or folder called \"notes.txt\""},
};

class ChooserNewFolderTest : public DirectoryChooserTest, public testing::WithParamInterface<NewFolderCase> {};

// "New folder" asks for a name and makes the folder under the selected one, then shows it
// selected; a name that cannot be made is explained and the question stays for another.
TEST_P(ChooserNewFolderTest, MakesTheNamedFolderUnderTheSelectedOneOrSaysWhyNot) {
    const NewFolderCase& c = GetParam();
    SetBox(tree.root + "Storage Card/");
    std::string made = tree.root + "Storage Card/" + c.typed + "/";
    bool questionEnded = false;
    RunDialog(IDD_CHOOSER, DirectoryChooserProc, mainDialog,
              {{IDD_CHOOSER,
                [&](HWND dialog) {
                    SendCommand(dialog, IDC_NEW_FOLDER);
                    HWND view = TreeOf(dialog);
                    if (c.says != nullptr) {
                        EXPECT_EQ(SelectedPath(view), tree.root + "Storage Card/");
                        return;
                    }
                    EXPECT_EQ(SelectedPath(view), made);
                    EXPECT_EQ(PathLine(dialog), made);
                    SendCommand(dialog, IDM_OK);
                }},
               {IDD_NEW_FOLDER, [&](HWND question) {
                    EXPECT_EQ(TextOf(question, IDC_NEW_FOLDER_PROMPT),
                              L"Name of the new folder in " + tree.Wide("Storage Card/"));
                    SetDlgItemTextW(question, IDC_NEW_FOLDER_NAME, Widen(c.typed).c_str());
                    SendCommand(question, IDOK);
                    questionEnded = DialogEnded(question);
                }}});
    if (c.says == nullptr) {
        EXPECT_TRUE(questionEnded);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_TRUE(IsDirectory(made));
        EXPECT_EQ(Box(), made);
        return;
    }
    EXPECT_FALSE(questionEnded) << "the question stays open for another name";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, L"Error!");
    EXPECT_EQ(boxes.boxes[0].text.rfind(c.says, 0), 0u) << Narrow(boxes.boxes[0].text);
    EXPECT_EQ(Box(), tree.root + "Storage Card/") << "Cancel changed nothing";
}

INSTANTIATE_TEST_SUITE_P(Names, ChooserNewFolderTest, testing::ValuesIn(newFolderCases),
                         [](const testing::TestParamInfo<NewFolderCase>& info) {
                             return std::string(info.param.name);
                         });

// A folder the system refuses to make is explained in words; Cancel makes nothing.
TEST_F(DirectoryChooserTest, NewFolderSaysWhenTheSystemRefusesAndCancelMakesNothing) {
    SetBox(tree.root + "Storage Card/");
    platform_testing::SetFaultHook([](platform_testing::PlatformCall call) {
        return call == platform_testing::CALL_CREATE_DIRECTORY ? EACCES : 0;
    });
    RunDialog(IDD_CHOOSER, DirectoryChooserProc, mainDialog,
              {{IDD_CHOOSER, [&](HWND dialog) { SendCommand(dialog, IDC_NEW_FOLDER); }},
               {IDD_NEW_FOLDER, [&](HWND question) {
                    SetDlgItemTextW(question, IDC_NEW_FOLDER_NAME, L"Refused");
                    SendCommand(question, IDOK);
                    SetDlgItemTextW(question, IDC_NEW_FOLDER_NAME, L"Cancelled");
                    SendCommand(question, IDCANCEL);
                    EXPECT_TRUE(DialogEnded(question));
                }}});
    platform_testing::SetFaultHook(nullptr);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, L"You may not make a folder in " + tree.Wide("Storage Card/") + L".");
    EXPECT_FALSE(IsDirectory(tree.root + "Storage Card/Refused"));
    EXPECT_FALSE(IsDirectory(tree.root + "Storage Card/Cancelled"));
}

}  // namespace
