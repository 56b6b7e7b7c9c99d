// The main dialog (template 101): the program's only top-level window.
#pragma once

#include <string>
#include <vector>

#include "core/peer_list.h"

#include "platform/aygshell.h"
#include "platform/winbase.h"
#include "platform/winuser.h"

// The dialog's handler; true for every message it handles.
INT_PTR MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The first half of the set-up: menu bar, full-screen set-up, the Back key, texts and the
// banner thread. false when the shell refuses the menu bar or the set-up, in which case
// no thread has been started.
bool InitMainDialog(HWND dialog);

// Starts a worker thread that nobody waits for.
void StartThread(LPTHREAD_START_ROUTINE routine);
// Places the controls that follow the dialog's width (client pixels), on WM_SIZE
// (main_layout.cpp).
void LayOutMainDialog(HWND dialog, int width);

// Makes the command's item a text item with that text and item data 0.
void SetMenuItemText(HMENU menu, UINT command, const std::wstring& text);

// The commands, each what one button or menu command does (main_commands.cpp).
void ChooseFiles(HWND dialog);
void ChooseDirectory(HWND dialog);
void SendToRecipient(HWND dialog);
void StopTransfer(HWND dialog);
void RequestAddresses();
void ShowAbout(HWND dialog);
// The received batches, newest first, each with "Open folder" (history_dialog.cpp).
void ShowHistory(HWND dialog);
// Turns receiving off or on, kept in the settings and shown in the status line
// (pause_receiving.cpp).
void TogglePauseReceiving(HWND dialog);
// Whether the settings say receiving is paused (never in a window that only sends).
bool StartsPaused();
// At the set-up, before the receiver starts: the item's text for paused, or greyed in a
// window that only sends; the receiver told whether it is paused.
void SetUpPauseItem(bool paused);
void OpenBannerLink();

// The recipient box's list of peers (main_peers.cpp). The engine's list reaches the
// dialog as this message, posted by HandPeersToWindow.
constexpr UINT WM_PEERS_CHANGED = WM_APP + 18;
// From any thread, without waiting for the user-interface thread: peers (newest first)
// become the box's list when the dialog next handles WM_PEERS_CHANGED; a newer list
// handed over before then replaces this one.
void HandPeersToWindow(HWND dialog, const std::vector<PeerEntry>& peers);
// On WM_PEERS_CHANGED: the box's list becomes the newest list handed over. Its typed
// text, caret and selection stay as they are.
void ShowPeers(HWND dialog);
// On the box's CBN_SELCHANGE: the chosen peer's address alone becomes the box's text.
void OnPeerChosen(HWND dialog);
// How the list shows a peer: "10.0.0.7", "10.0.0.7  (name)", and for a remembered peer
// not heard in this run "10.0.0.9  (not heard yet)" or "10.0.0.9  (name, not heard yet)".
std::wstring PeerEntryText(const PeerEntry& peer);
