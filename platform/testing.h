// What tests need of the layer: answering message boxes, acting inside modal dialogs,
// letting the user-interface thread run, and making platform and system calls fail on
// demand.
// The program itself never calls these.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/windef.h"

// The resource table a test program runs with as its default instance, defined by the
// test program: the layer's tests bring a small one of their own, the program's tests
// use the program's.
extern const ResourceTable& testResources;

namespace platform_testing {

// While an answerer is installed, MessageBoxW shows nothing: it calls the answerer on the
// user-interface thread and returns its answer (IDOK). Null restores real boxes.
typedef std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>
    MessageBoxAnswerer;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// Called on the user-interface thread for every dialog once its WM_INITDIALOG has been
// handled and it is shown, modal or not; a test drives a modal dialog from here (the
// calls it makes run inside the dialog's loop). Null removes it.
typedef std::function<void(HWND dialog, WORD templateId)> DialogHook;
void SetDialogHook(DialogHook hook);

// The code a dialog ended with (EndDialog, or 0 when it was destroyed); false while it
// runs or for a handle that never was a dialog. Lets a test see how a modeless dialog
// ended.
bool DialogEndCode(HWND dialog, INT_PTR* code);

// Runs the user-interface thread's events until done() is true or timeoutMs passed;
// returns done(). Call on the user-interface thread. When done() is true, the window
// calls that workers posted without waiting before it became true have run as well,
// so a test that waits for a worker's flag sees the worker's last status and enabling.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
void PumpFor(int milliseconds);

// Calls that a test can make fail. The hook is asked before each such call; it returns
// 0 to let the call go ahead, or an error number (errno) with which the call fails.
enum PlatformCall {
    CALL_SEND,
    CALL_RECV,
    CALL_CONNECT,
    CALL_RESOLVE,
    CALL_CREATE_FILE,
    CALL_WRITE_FILE,
    CALL_READ_FILE,
    CALL_CREATE_DIRECTORY,
    CALL_REGISTRY,
    CALL_BIND,
    CALL_SENDTO,
    CALL_MAP_FILE,  // CreateFileMappingW, MapViewOfFile
    CALL_FAULT_IN,  // CommitViewPages
    CALL_SOCKET,
};
typedef std::function<int(PlatformCall call)> FaultHook;
void SetFaultHook(FaultHook hook);

// System calls that a test can bend. The fault hook fails one of the layer's calls
// before it starts; a bend acts on the system call under it, inside the layer's loops,
// so a test reaches the branches that continue a short count, retry an interrupted
// call or wait for a peer. A bend lasts until StraightenSyscalls.
enum Syscall {
    SYSCALL_OPEN,
    SYSCALL_READ,
    SYSCALL_WRITE,
    SYSCALL_PWRITE,
    SYSCALL_ACCEPT,
    SYSCALL_CONNECT,
    SYSCALL_POLL,
    SYSCALL_SEND,
    SYSCALL_RECV,
    SYSCALL_COUNT
};
struct SyscallBend {
    enum Kind {
        // The call is made for at most count bytes (read, write, pwrite, send, recv).
        SHORT_COUNT,
        // The call fails with error and is not made. A connect interrupted by EINTR has
        // begun, as a real one has: the connection goes on in the kernel.
        FAIL,
        // The call waits until its descriptor is shut down (closesocket, shutdown) or
        // ReleaseBlockedSyscalls is called; then it fails with error, or is made when
        // error is 0. A file's descriptor only the release ends.
        BLOCK,
    };
    Kind kind = FAIL;
    int error = EINTR;
    size_t count = 1;
    // Which calls, counted from the call's first bend on: from the first-th (1 is the
    // next call), every period-th call, times of them (0: all from there), the real
    // calls going through between. "Every recv fails once with EINTR" is
    // {FAIL, EINTR, 1, 1, 0, 2}.
    int first = 1;
    int times = 1;
    int period = 1;
};
// Adds a bend to the call; of two bends that cover one call, the later one decides
// ("every send short, the 4th fails": the short counts first, then the failure).
void BendSyscall(Syscall call, const SyscallBend& bend);
// Every call is the system's own again; blocked calls are released.
void StraightenSyscalls();
// How many calls the bend changed so far: lets a test see that its bend was reached.
int BentSyscalls(Syscall call);
// How many bent calls are blocked now. A test waits for one with PumpUntil: a blocked
// worker may be waiting for the user-interface thread as well.
int BlockedSyscalls(Syscall call);
// Lets every blocked call go on.
void ReleaseBlockedSyscalls();

// Called after every PowerPolicyNotify(PPN_UNATTENDEDMODE, ...) with its setting, on
// the calling thread. A receiving connection releases unattended mode as its last step,
// once it has shown its result and freed the receiver (a batch of the sender once it
// has shown its result), so a false tells a watcher that one has ended without its
// polling for it. Null removes it.
typedef std::function<void(bool on)> UnattendedModeHook;
void SetUnattendedModeHook(UnattendedModeHook hook);

// Points the adapter tree (normally /sys/class/net) somewhere else.
void SetNetClassRoot(const std::string& root);

// What a window shows, for assertions on controls without a message for it.
std::wstring MenuItemText(HMENU menu, UINT command);
bool MenuItemEnabled(HMENU menu, UINT command);

// While an opener is installed, ShellExecuteExW hands each link that it would open (an
// http or https link, as one URL) to the opener on the user-interface thread instead of
// the desktop, and returns what the opener returns; so does ShowItemInFolder with the
// folder it opens where no file manager shows the item (a file:// URL). Null restores
// the desktop.
typedef std::function<bool(const std::wstring& link)> LinkOpener;
void SetLinkOpener(LinkOpener opener);

// Called on the user-interface thread by BringWindowForward with the window and the
// activation token it hands the window system, before the window is activated. Null
// removes it.
typedef std::function<void(HWND window, const std::string& activationToken)> ActivationHook;
void SetActivationHook(ActivationHook hook);

// An adapter of a test's own list, which GetAdaptersInfo then gives in place of the
// system's interfaces, in the order given. No addresses: "0.0.0.0". Index 0: the
// adapter's place in the list, counted from 1; a test whose adapters must exist (to
// join a group on them) gives a real interface's index.
struct TestAdapter {
    std::string name;
    std::vector<std::string> addresses;
    bool up = true;
    bool loopback = false;
    DWORD index = 0;
};
void SetTestAdapters(const std::vector<TestAdapter>& adapters);
// Back to the system's interfaces.
void ClearTestAdapters();

// The files mapped into a running process (/proc/PID/maps), each once, in the order
// they first appear: what a test reads to see which libraries a program loaded.
std::vector<std::string> MappedFiles(int pid);
// Whether one of files has a name (after its last slash) that starts with prefix.
bool MapsFileStartingWith(const std::vector<std::string>& files, const std::string& prefix);

}  // namespace platform_testing
