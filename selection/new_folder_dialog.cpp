/*
 * Asks for a folder name in a modal dialog and creates the folder before the dialog closes.
 * AskNewFolder keeps the question on its own stack and passes its address through the dialog's
 * start parameter; the dialog's record holds just that pointer. Ok checks the typed name, then
 * tries to create the folder; a failure at either step shows an error and leaves the dialog open
 * for another try. The answer comes back in the question, not in the dialog's result code.
 */
#include "selection/new_folder_dialog.h"

#include <vector>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "selection/dialog_records.h"
#include "selection/pocket_dialog.h"

namespace {

// What the question is about and, once Ok made it, the folder's name: the asker's, who
// waits for the answer while the dialog runs.
struct NewFolderQuestion {
    std::wstring parent;
    // Stays empty unless the folder was created, which is how the caller tells success from a
    // cancel.
    std::wstring made;
};

// The open question's record: the asker's question.
struct NewFolderDialog {
    // Not owned: it points into the stack of AskNewFolder, so forgetting the record leaves the
    // answer intact.
    NewFolderQuestion* question = nullptr;
};

NewFolderQuestion* QuestionOf(HWND dialog) {
    const NewFolderDialog* record = FindDialogRecord<NewFolderDialog>(dialog);
    return record ? record->question : nullptr;
}

void EndQuestion(HWND dialog, INT_PTR code) {
    ForgetDialogRecord<NewFolderDialog>(dialog);
    EndDialog(dialog, code);
}

// The length leaves out the closing null, hence the one more: "abc" needs 4 characters, an empty
// box 1. Returning the buffer's pointer ends the string at that null.
std::wstring TypedName(HWND dialog) {
    HWND box = GetDlgItem(dialog, IDC_NEW_FOLDER_NAME);
    std::vector<WCHAR> text(size_t(GetWindowTextLengthW(box)) + 1, L'\0');
    GetWindowTextW(box, text.data(), int(text.size()));
    return text.data();
}

// The failure of CreateDirectoryA in words.
std::wstring NotMadeText(const NewFolderQuestion& question, const std::wstring& name, DWORD error) {
    if (error == ERROR_ALREADY_EXISTS) return FormatText(LoadResString(IDS_FOLDER_EXISTS).c_str(), name.c_str());
    if (error == ERROR_ACCESS_DENIED)
        return FormatText(LoadResString(IDS_FOLDER_NOT_ALLOWED).c_str(), question.parent.c_str());
    std::wstring path = question.parent + name;
    return FormatText(LoadResString(IDS_FOLDER_NOT_MADE).c_str(), path.c_str(), int(error));
}

// Ok: makes the folder and ends the question, or says why not and stays.
void MakeTypedFolder(HWND dialog) {
    NewFolderQuestion* question = QuestionOf(dialog);
    if (question == nullptr) return;
    std::wstring name = TypedName(dialog);
    if (UINT problem = FolderNameProblem(name)) {
        ShowDialogError(dialog, FormatText(LoadResString(problem).c_str(), name.c_str()));
        return;
    }
    std::string path = Narrow(question->parent + name);
    if (!CreateDirectoryA(path.c_str(), nullptr)) {
        // The error code is read before NotMadeText runs, so loading the message's text cannot
        // replace it.
        ShowDialogError(dialog, NotMadeText(*question, name, GetLastError()));
        return;
    }
    // Stored before the question ends, and only after the folder exists.
    question->made = name;
    EndQuestion(dialog, IDOK);
}

BOOL SetUpQuestion(HWND dialog, LPARAM parameter) {
    auto* question = reinterpret_cast<NewFolderQuestion*>(parameter);
    if (question == nullptr) return FALSE;
    // Has to come before any Ok, since MakeTypedFolder does nothing without a question.
    DialogRecord<NewFolderDialog>(dialog).question = question;
    SetWindowTextW(dialog, LoadResString(IDS_NEW_FOLDER).c_str());
    SetDlgItemTextW(dialog, IDC_NEW_FOLDER_PROMPT,
                    FormatText(LoadResString(IDS_NEW_FOLDER_PROMPT).c_str(), question->parent.c_str()).c_str());
    SetDlgItemTextW(dialog, IDOK, LoadResString(IDS_OK).c_str());
    SetDlgItemTextW(dialog, IDCANCEL, LoadResString(IDS_CANCEL).c_str());
    SetFocus(GetDlgItem(dialog, IDC_NEW_FOLDER_NAME));
    return TRUE;
}

}  // namespace

UINT FolderNameProblem(const std::wstring& name) {
    if (name.empty()) return IDS_FOLDER_NAME_EMPTY;
    // A "/" would make the name a path: "a/b" would aim at a folder inside "a". Spaces are not
    // trimmed, so a name of one space passes.
    if (name == L"." || name == L".." || name.find(L'/') != std::wstring::npos) return IDS_FOLDER_NAME_BAD;
    return 0;
}

INT_PTR NewFolderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: return SetUpQuestion(dialog, lParam);
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: MakeTypedFolder(dialog); return TRUE;
                case IDCANCEL: EndQuestion(dialog, IDCANCEL); return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

std::wstring AskNewFolder(HWND owner, const std::wstring& parent) {
    HRSRC found = FindResourceW(appState.instance, MAKEINTRESOURCEW(IDD_NEW_FOLDER), RT_DIALOG);
    auto questionTemplate = static_cast<const DLGTEMPLATE*>(LoadResource(appState.instance, found));
    if (questionTemplate == nullptr) return std::wstring();
    NewFolderQuestion question{parent, std::wstring()};
    // The call returns only once the dialog has ended, so the address of the local question stays
    // valid throughout.
    DialogBoxIndirectParamW(appState.instance, questionTemplate, owner, NewFolderDialogProc,
                            reinterpret_cast<LPARAM>(&question));
    return question.made;
}
