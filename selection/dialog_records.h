// The state of an open dialog, kept in a record of its own that is reached from the
// dialog's window: two dialogs of a kind open at once (or one opened while the last
// one's thread still runs) never share their state, and a dialog's state goes when the
// dialog ends instead of living on in the file until the next opening.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/windef.h"

namespace dialog_records {

template <typename Record>
struct OpenRecords {
    std::mutex lock;
    std::map<HWND, std::unique_ptr<Record>> byWindow;
};

template <typename Record>
OpenRecords<Record>& RecordsOf() {
    static OpenRecords<Record>* records = new OpenRecords<Record>();  // never destroyed: threads may outlive main
    return *records;
}

}  // namespace dialog_records

// The dialog's record, made empty on first use. It stays where it is until
// ForgetDialogRecord, so the reference may be kept while the dialog handles a message.
template <typename Record>
Record& DialogRecord(HWND dialog) {
    auto& records = dialog_records::RecordsOf<Record>();
    std::lock_guard<std::mutex> held(records.lock);
    std::unique_ptr<Record>& record = records.byWindow[dialog];
    if (!record) record = std::make_unique<Record>();
    return *record;
}

// The dialog's record, or null when it has none (it never had one, or has ended).
template <typename Record>
Record* FindDialogRecord(HWND dialog) {
    auto& records = dialog_records::RecordsOf<Record>();
    std::lock_guard<std::mutex> held(records.lock);
    auto found = records.byWindow.find(dialog);
    return found == records.byWindow.end() ? nullptr : found->second.get();
}

// Frees the dialog's record, once the dialog has ended.
template <typename Record>
void ForgetDialogRecord(HWND dialog) {
    std::unique_ptr<Record> gone;
    auto& records = dialog_records::RecordsOf<Record>();
    std::lock_guard<std::mutex> held(records.lock);
    auto found = records.byWindow.find(dialog);
    if (found == records.byWindow.end()) return;
    gone = std::move(found->second);
    records.byWindow.erase(found);
}
