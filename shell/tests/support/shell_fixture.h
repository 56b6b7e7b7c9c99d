// What the shell's tests share: a recorder that answers every message box, the main
// dialog made from the program's own resources, the clicks a user makes on it, and the
// settings read and written straight through the registry calls.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/face.h"
#include "platform/aygshell.h"
#include "platform/winuser.h"

struct RecordedBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
};

// Installed for the whole test program, so that no real box ever waits for a user;
// boxes that worker threads show (a receiver that cannot bind, say) land here too, so
// tests look for the boxes they expect by text.
class BoxRecorder {
public:
    static BoxRecorder& Instance();
    void Clear();
    std::vector<RecordedBox> Boxes();
    std::vector<RecordedBox> BoxesWithText(const std::wstring& text);

private:
    friend class ShellEnvironment;
    void Record(const RecordedBox& box);
    std::mutex lock_;
    std::vector<RecordedBox> boxes_;
};

// A main dialog as the program makes it, modeless so that the test can drive it.
class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Open();   // the dialog of a (new) start of the program
    void Close();  // and its end
    LRESULT Command(WORD id, WORD code = BN_CLICKED);
    std::wstring Text(int id);
    bool Enabled(int id);
    // Sends the selection to 127.0.0.1 and holds the batch at its connect, so that a
    // test changes the selection while the batch runs; EndHeldBatch lets the connect be
    // refused and waits for the batch's end.
    void StartHeldBatch();
    void EndHeldBatch();
    HWND dialog = nullptr;
};

// A main dialog with an empty selection and a folder of the test's own to choose from:
// Photos/, plain.txt and the files named (each holding "bytes of NAME"). The folder and
// the selection go at the end.
class ChosenPathsTest : public MainDialogTest {
protected:
    ChosenPathsTest(const std::string& folderName, std::vector<std::string> fileNames);
    void SetUp() override;
    void TearDown() override;
    static void ClearSelection();
    std::string In(const std::string& name) const;  // the path of a name in the folder
    std::string root;

private:
    std::vector<std::string> fileNames_;
};

// Lets the receiver that the dialog's set-up started make its reports (on the status
// line and, when an earlier dialog of the test program holds the port, in an error box),
// so that they race neither with what a test looks at nor with the next dialog's set-up.
void SettleReceiver(HWND dialog);

// Pumps until the sender's batches that a test started with nothing chosen have all
// ended with their error box ("You have to choose files or directories.").
void WaitForEmptyBatches(size_t batches);

// Points the program at its resources; written once, as the program writes it, since
// threads of earlier dialogs may still read it.
void UseProgramResources();
// A peer of the recipient's list, as the engine reports it (name: its host name or "").
PeerEntry Peer(const char* address, const char* name, bool heard);

// Settings values written and read with the registry calls, bypassing the program's own
// settings helpers.
void StoreSetting(const wchar_t* name, const std::wstring& text);
bool StoredSetting(const wchar_t* name, std::wstring& text);
