// The NDIS devices "NDS0:" and "UIO1:" over the adapter tree (normally /sys/class/net).
#include "platform/ndis.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/internal_faults.h"
#include "platform/internal_handles.h"
#include "platform/internal_text.h"
#include "platform/winbase.h"

using platform_internal::HandleRecord;

namespace {

// Opening a device only checks that the adapter tree is there and puts one of these kinds in the
// handle's record; no descriptor is opened. Each DeviceIoControl then picks its answer by that
// kind together with the control code, and reads the tree afresh. So an interface that comes or
// goes shows up in the next call on a handle already open, and nothing is shared between calls but
// the record.
enum Device { DEVICE_NDIS = 1, DEVICE_NDISUIO = 2 };

// stat follows symbolic links, so the links that /sys/class/net holds for its interfaces count as
// the directories they lead to.
bool IsDirectory(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// The interface's index, from the tree's ifindex file; interfaces without one sort last.
long IndexOf(const std::string& root, const std::string& name) {
    std::ifstream in(root + "/" + name + "/ifindex");
    long index = 0;
    if (in >> index && index > 0) return index;
    return 0x7fffffffL;
}

struct Interface {
    long index;
    std::string name;
};

std::vector<Interface> InterfacesOf(const std::string& root) {
    std::vector<Interface> found;
    DIR* directory = ::opendir(root.c_str());
    // A tree that can't be opened looks the same to the caller as one without interfaces.
    if (directory == nullptr) return found;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        found.push_back(Interface{IndexOf(root, name), name});
    }
    ::closedir(directory);
    // readdir gives no fixed order. The name breaks ties, which matters for interfaces without an
    // index, since they all share 0x7fffffff.
    std::sort(found.begin(), found.end(), [](const Interface& a, const Interface& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    return found;
}

// A name read from the caller's memory, at most this many characters: a longer one
// names no interface.
constexpr size_t INTERFACE_NAME_MAX = 255;

// The scan stops after 256 characters, so a text without a terminator is not followed further: 255
// characters pass, 256 are refused. Utf8Of, which reads up to the terminator, runs only once one
// has been found.
bool NarrowName(const WCHAR* name, std::string& narrow) {
    if (name == nullptr) return false;
    size_t length = 0;
    while (length <= INTERFACE_NAME_MAX && name[length] != L'\0') ++length;
    if (length == 0 || length > INTERFACE_NAME_MAX) return false;
    narrow = platform_internal::Utf8Of(name);
    if (narrow.empty()) return false;
    // A name is one entry of the tree, never a way out of it.
    return narrow != "." && narrow != ".." && narrow.find('/') == std::string::npos;
}

BOOL Failed(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL AdapterNames(LPVOID output, DWORD outputSize, DWORD* returned) {
    std::wstring list;
    for (const Interface& found : InterfacesOf(platform_internal::NetClassRoot())) {
        list += platform_internal::WideOf(found.name);
        list += L'\0';
    }
    list += L'\0';
    // The size is in bytes and counts every terminator: "lo" and "wlan0" make 3 + 6 + 1 = 10
    // characters, 40 bytes with Linux's four-byte wchar_t. Without interfaces the list is the
    // single closing zero.
    DWORD bytes = DWORD(list.size() * sizeof(WCHAR));
    // Set before the room is checked, so a caller whose buffer is too small learns the size to
    // come back with.
    if (returned != nullptr) *returned = bytes;
    if (output == nullptr || outputSize < bytes) return Failed(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(output, list.data(), bytes);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL QueryOid(LPVOID input, DWORD inputSize, LPVOID output, DWORD outputSize, DWORD* returned) {
    if (returned != nullptr) *returned = 0;
    if (input == nullptr || output == nullptr || inputSize < sizeof(NDISUIO_QUERY_OID) ||
        outputSize < sizeof(NDISUIO_QUERY_OID))
        return Failed(ERROR_INVALID_PARAMETER);
    NDISUIO_QUERY_OID query;
    // Working on a copy lets input and output be the same buffer, and asks no alignment of either.
    std::memcpy(&query, input, sizeof query);
    if (query.Oid != OID_GEN_PHYSICAL_MEDIUM) return Failed(ERROR_NOT_SUPPORTED);
    std::string name;
    if (!NarrowName(query.ptcDeviceName, name)) return Failed(ERROR_FILE_NOT_FOUND);
    std::string path = platform_internal::NetClassRoot() + "/" + name;
    if (!IsDirectory(path)) return Failed(ERROR_FILE_NOT_FOUND);
    uint32_t medium = Exists(path + "/wireless") || Exists(path + "/phy80211") ? NdisPhysicalMediumWirelessLan
                                                                               : NdisPhysicalMediumUnspecified;
    // Lowest byte first whatever the machine's byte order: wireless, 1, becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i) query.Data[i] = BYTE(medium >> (8 * i));
    std::memcpy(output, &query, sizeof query);
    if (returned != nullptr) *returned = sizeof query;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

namespace platform_internal {

// The result tells whether the path names a device, not whether it opened: false leaves *handle
// untouched, while true with INVALID_HANDLE_VALUE is a failed open whose reason is in the last
// error.
bool OpenNamedDevice(LPCWSTR path, HANDLE* handle) {
    if (path == nullptr) return false;
    std::wstring name = path;
    int device = name == NDIS_DEVICE_NAME ? DEVICE_NDIS : name == NDISUIO_DEVICE_NAME ? DEVICE_NDISUIO : 0;
    if (device == 0) return false;
    *handle = INVALID_HANDLE_VALUE;
    if (int fault = InjectedFault(platform_testing::CALL_CREATE_FILE)) {
        SetLastError(SystemErrorOf(fault));
        return true;
    }
    if (!IsDirectory(NetClassRoot())) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return true;
    }
    *handle = NewHandle(std::make_shared<HandleRecord>(HANDLE_DEVICE, -1, 0, nullptr, device));
    SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace platform_internal

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID output, DWORD outputSize,
                     DWORD* returned, LPVOID) {
    // The shared pointer keeps the record alive until this call returns.
    std::shared_ptr<HandleRecord> record = platform_internal::RecordOf(device, platform_internal::HANDLE_DEVICE);
    if (record == nullptr) return FALSE;
    if (record->device == DEVICE_NDIS && code == IOCTL_NDIS_GET_ADAPTER_NAMES)
        return AdapterNames(output, outputSize, returned);
    if (record->device == DEVICE_NDISUIO && code == IOCTL_NDISUIO_QUERY_OID_VALUE)
        return QueryOid(input, inputSize, output, outputSize, returned);
    if (returned != nullptr) *returned = 0;
    return Failed(ERROR_NOT_SUPPORTED);
}
