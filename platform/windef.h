// Basic types, handles and macros of the platform layer.
//
// The program's code is written against the handheld platform's API; these are the
// types that API speaks in. Handles are opaque: a window, menu or image-list handle is
// a number the layer hands out and never reuses, so a call on a handle whose object has
// gone finds nothing and fails quietly instead of touching freed memory.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
#define TRUE 1
#define FALSE 0

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;

// A wait without an end.
#define INFINITE 0xFFFFFFFFu
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;

#define DECLARE_PLATFORM_HANDLE(name) \
    struct name##__;                  \
    typedef struct name##__* name

DECLARE_PLATFORM_HANDLE(HWND);
DECLARE_PLATFORM_HANDLE(HMENU);
DECLARE_PLATFORM_HANDLE(HICON);
DECLARE_PLATFORM_HANDLE(HBITMAP);
DECLARE_PLATFORM_HANDLE(HFONT);
DECLARE_PLATFORM_HANDLE(HCURSOR);
DECLARE_PLATFORM_HANDLE(HKEY);
DECLARE_PLATFORM_HANDLE(HTREEITEM);
DECLARE_PLATFORM_HANDLE(HRSRC);
struct _IMAGELIST;
typedef struct _IMAGELIST* HIMAGELIST;
typedef void* HANDLE;
typedef void* HGLOBAL;

struct ResourceTable;
// The module instance is the program's resource table (see resources.h).
typedef const ResourceTable* HINSTANCE;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct POINT {
    LONG x;
    LONG y;
};

#define LOWORD(l) ((WORD)(((UINT_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((UINT_PTR)(l)) >> 16) & 0xffff))
#define MAKELONG(low, high) \
    ((LONG)(((WORD)((UINT_PTR)(low)&0xffff)) | ((DWORD)((WORD)((UINT_PTR)(high)&0xffff))) << 16))
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)MAKELONG(low, high))
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)MAKELONG(low, high))

#define MAX_PATH 260

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_PATH_NOT_FOUND 3L

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

DWORD GetLastError();
void SetLastError(DWORD code);
