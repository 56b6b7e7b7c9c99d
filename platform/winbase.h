// Core services: threads, events, time, files, directory listing and text conversion.
#pragma once

#include <string>

#include "platform/windef.h"

// Threads are detached: nobody waits for them, and the process may end under them.
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
// Returns a handle for CloseHandle (the thread runs on regardless), null on failure.
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags,
                    DWORD* threadId);
BOOL CloseHandle(HANDLE handle);
void Sleep(DWORD milliseconds);

// Named events: opened and kept; nothing in the program waits on them.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);

// Milliseconds of the steady clock, 32 bits, wrapping.
DWORD GetTickCount();

struct CRITICAL_SECTION {
    void* lock;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Text conversion. Both code pages are UTF-8 here (CP_ACP is the locale's, which is
// taken as UTF-8). Bytes that are not valid UTF-8 become the characters U+DC80..U+DCFF
// and turn back into the same bytes, so every Linux file name survives the round trip.
// inputLength -1: up to and including the terminator. outputSize 0: returns the size
// needed. Returns the units written (or needed), 0 on failure.
#define CP_ACP 0
#define CP_UTF8 65001
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR input, int inputLength, LPWSTR output, int outputSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR input, int inputLength, LPSTR output, int outputSize,
                        LPCSTR defaultChar, BOOL* usedDefault);

// File attributes and sizes.
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
// The wall clock (UTC): 100-nanosecond intervals since 1 January 1601. For lines that
// other programs line up by time; durations come from GetTickCount.
void GetSystemTimeAsFileTime(FILETIME* time);
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, void* info);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, void* security);

// Directory listing. pattern: a directory path followed by "*". "." and ".." are never
// returned. Names longer than MAX_PATH - 1 characters are skipped (they could not be
// used as paths by the program anyway).
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    WCHAR cFileName[MAX_PATH];
};
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// Files. ReadFile and WriteFile carry out the whole request: they continue short counts
// and interrupted calls; ReadFile reports fewer bytes only at the end of the file.
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
// CREATE_NEW: a new file only (O_EXCL); fails with ERROR_ALREADY_EXISTS when the name
// exists (also as a link, which is never followed).
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
// A name longer than its file system takes.
#define ERROR_FILENAME_EXCED_RANGE 206L
// Opened for reading alone (GENERIC_READ, OPEN_EXISTING), only a regular file opens:
// anything else (a directory, a FIFO, a device, a socket) fails with
// ERROR_ACCESS_DENIED, without waiting for a writer or touching a device's content.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
// The size of a file opened for reading, as it was when it was opened (no further system
// call); 0 for a file opened for writing.
BOOL GetFileSizeEx(HANDLE file, LONGLONG* size);
// The same on narrow (UTF-8) paths, for the transfer's hot paths.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
BOOL CreateDirectoryA(LPCSTR path, void* security);

// The process's environment. Copies the variable's value and a terminator into buffer
// and returns the value's length; when it does not fit in size characters, returns the
// size it needs (with the terminator) and leaves buffer alone; 0 when it is not set
// (an empty value reads as not set).
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

// The process heap: plain allocations, null when memory runs out.
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);

// Devices. CreateFileW also opens the two NDIS devices (ndis.h) by their names; the
// share modes and the overlapped flag are accepted and change nothing here.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_FLAG_OVERLAPPED 0x40000000
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_INSUFFICIENT_BUFFER 122L
// Sends a control code to an opened device; *returned gets the bytes written to output
// (or, when output is too small, the bytes it would need). The last error tells why a
// call failed.
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID output, DWORD outputSize,
                     DWORD* returned, LPVOID overlapped);

// Which file or directory a path names, links followed (the device and the inode here):
// two paths name the same one exactly when both numbers are equal. false when the path
// cannot be queried.
struct FILE_ID_INFO {
    ULONGLONG VolumeSerialNumber;
    ULONGLONG FileId;
};
BOOL GetFileIdA(LPCSTR path, FILE_ID_INFO* id);

// dwNumberOfProcessors: the processors this process may run on (its affinity, so a
// program started under taskset counts only the cores it was given); at least 1.
struct SYSTEM_INFO {
    DWORD dwNumberOfProcessors;
};
void GetSystemInfo(SYSTEM_INFO* info);

// What the handle of an open file says of it: attributes, size now and the number of
// names it has (0 once it was removed while open).
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// Storing received files: content goes to a new file of a temporary name beside its
// place and takes the place's name only once whole (MoveFileExA), so that a file under
// its own name is its old content or its whole new content.
//
// Ours: creates, in the folder of path, a new file (O_EXCL) named prefix, eight hex
// digits and ".tmp", open for writing, and gives its path in tempPath (room for
// tempPathSize bytes). When path names an existing regular file (links followed), the
// new file takes its permission bits. Anything else of that name (a directory, a FIFO,
// a socket, a device) is refused at once with ERROR_ACCESS_DENIED, so nothing but a
// regular file is ever replaced. Asks the fault hook as CreateFileA does
// (CALL_CREATE_FILE).
HANDLE CreateTempFileBesideA(LPCSTR path, LPCSTR prefix, LPSTR tempPath, DWORD tempPathSize);
// Renames existing to newName in one step, replacing what newName names (a file, or a
// symbolic link, which is replaced itself, never followed). Only with
// MOVEFILE_REPLACE_EXISTING.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
BOOL DeleteFileA(LPCSTR path);
// The process's working folder (absolute, without a trailing "/" but for the root);
// empty when it cannot be told (it was removed, or is longer than the system allows).
std::string CurrentFolder();
// Ours: calls found(name, context) for each name in directory, as its bytes are (no
// conversion, no look at what it names; without "." and ".."). FALSE when the directory
// cannot be listed, and FALSE with ERROR_MORE_DATA once maxNames names were given and
// there are more.
BOOL ListDirectoryNamesA(LPCSTR directory, DWORD maxNames, void (*found)(const char* name, void* context),
                         void* context);
// The bytes free to this process on the file system that holds directory, and its
// size; any pointer may be null.
BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULONGLONG* freeBytesAvailable, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes);

// Writes the whole buffer at that offset of the file, leaving the file position alone,
// so several threads may write one file at different offsets at once. Continues short
// counts and interrupted calls, as WriteFile does, and asks the fault hook as it does
// (CALL_WRITE_FILE).
BOOL WriteFileAt(HANDLE file, const void* buffer, DWORD toWrite, LONGLONG offset, DWORD* written);

// File mappings: a file's storage seen as memory, so that the system can copy received
// bytes straight into it (a receive into the view) with no copy of the program's own.
// The program never reads or writes the mapped bytes itself: only calls of the system
// (recv) fill a view, so a file cut short by someone else while it is mapped makes such
// a call fail (EFAULT) instead of stopping the program.
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_DISK_FULL 112L
// A mapping of an open file, for CloseHandle. PAGE_READWRITE (a file opened for
// writing) with a size: the file is made exactly that size first, extended with zeros
// that take no storage until written, or cut; as the handheld's call extends a file
// to the mapping's size. PAGE_READONLY with size 0: the file as it is. Asks the fault
// hook (CALL_MAP_FILE). The mapping keeps the file open while it lives, also after the
// file's handle is closed.
HANDLE CreateFileMappingW(HANDLE file, void* security, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          LPCWSTR name);
// A view of bytes bytes of the mapping from the offset on (bytes 0: to the mapping's
// end), shared with the file: what the system writes into it is the file's content.
// Null on failure. Asks the fault hook (CALL_MAP_FILE).
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(const void* address);
// Ours: gives the pages of bytes bytes of a writable view from address (anywhere in a
// page) on their
// storage now, so that a later receive into them copies without stopping for each
// page; several threads may do this for different parts of one view at once. Fails
// with ERROR_NOT_SUPPORTED where the system cannot do it (kernels before 5.14), with
// ERROR_DISK_FULL when the file's storage ran out or the file was cut short under the
// view, with ERROR_NOT_ENOUGH_MEMORY when memory did. Never touches the bytes. Asks
// the fault hook (CALL_FAULT_IN).
BOOL CommitViewPages(LPVOID address, size_t bytes);
// The same for reading, on any view: maps the pages of the file's content now, so that
// a later send from them copies without stopping at each page. Same failures.
BOOL PrefetchViewPages(const void* address, size_t bytes);
// Ours: lets go of the whole pages of a view inside bytes bytes from address: the
// bytes stay the file's, and the process no longer counts them as its memory until the
// view is used there again.
BOOL ReleaseViewPages(const void* address, size_t bytes);
// Cuts (or extends) an open file to size bytes, leaving its position alone.
BOOL SetFileSizeAt(HANDLE file, LONGLONG size);
