// The adapter list (GetAdaptersInfo) over if_nameindex and getifaddrs, and the process
// heap.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/iphlpapi.h"
#include "platform/testing.h"
#include "platform/winbase.h"

namespace {

// Builds the adapter list afresh on each GetAdaptersInfo call, from a list set by a test or else
// from the system, and lays it out as linked records in the caller's buffer. CurrentAdapters picks
// the source, and both sources yield the same Adapter values, so the layout code does not know
// which one it serves. The test list is the only adapter state kept between calls, under its own
// mutex. The heap calls at the end are independent of this and pass through to malloc and free.
struct Adapter {
    DWORD index = 0;
    std::string name;
    std::vector<std::string> addresses;  // IPv4, dotted, first one first
    bool up = false;
    bool loopback = false;
};

std::mutex testAdaptersLock;
// Guarded by testAdaptersLock. Empty optional: ask the system. A set but empty vector counts as a
// system without adapters, which ends in ERROR_NO_DATA.
std::optional<std::vector<platform_testing::TestAdapter>> testAdapters;

// if_nameindex comes first because it also names interfaces without an address; getifaddrs then
// adds state and addresses. If the second call fails, the adapters are still returned, as down and
// without addresses.
std::vector<Adapter> SystemAdapters() {
    std::vector<Adapter> adapters;
    struct if_nameindex* names = ::if_nameindex();
    if (names == nullptr) return adapters;
    for (struct if_nameindex* n = names; n->if_index != 0 && n->if_name != nullptr; ++n) {
        Adapter adapter;
        adapter.index = n->if_index;
        adapter.name = n->if_name;
        adapters.push_back(adapter);
    }
    ::if_freenameindex(names);
    std::sort(adapters.begin(), adapters.end(), [](const Adapter& a, const Adapter& b) { return a.index < b.index; });

    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return adapters;
    for (ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        // getifaddrs gives an entry per address, so one adapter is met several times and gathers
        // its addresses in that order. A name not in the list, such as an interface added between
        // the two calls, is skipped.
        auto adapter =
            std::find_if(adapters.begin(), adapters.end(), [&](const Adapter& a) { return a.name == entry->ifa_name; });
        if (adapter == adapters.end()) continue;
        // Set before the address family is checked, so an adapter without IPv4 still gets its
        // state.
        adapter->up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        adapter->loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) adapter->addresses.push_back(text);
    }
    ::freeifaddrs(all);
    return adapters;
}

std::vector<Adapter> CurrentAdapters() {
    {
        std::lock_guard<std::mutex> guard(testAdaptersLock);
        if (testAdapters) {
            std::vector<Adapter> adapters;
            DWORD index = 1;
            for (const platform_testing::TestAdapter& given : *testAdapters) {
                Adapter adapter;
                // A given index of 0 means the position, counted from 1: 0, 7, 0 become 1, 7, 3.
                adapter.index = given.index != 0 ? given.index : index;
                ++index;
                adapter.name = given.name;
                adapter.addresses = given.addresses;
                adapter.up = given.up;
                adapter.loopback = given.loopback;
                adapters.push_back(adapter);
            }
            return adapters;
        }
    }
    return SystemAdapters();
}

// Copies text into a fixed field, cut to fit and always terminated.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

// Callers may ask with a null buffer for the size, then call again. The need is worked out anew
// each time, so a list that grew in between gives ERROR_BUFFER_OVERFLOW again with the larger
// size.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO buffer, ULONG* size) {
    if (size == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<Adapter> adapters = CurrentAdapters();
    if (adapters.empty()) return ERROR_NO_DATA;
    // Each record has room for one address; only those beyond it need an entry of their own.
    // Adapters with 0, 1 and 3 addresses need three records and two entries.
    size_t further = 0;
    for (const Adapter& adapter : adapters)
        if (adapter.addresses.size() > 1) further += adapter.addresses.size() - 1;
    size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + further * sizeof(IP_ADDR_STRING);
    if (buffer == nullptr || *size < needed) {
        *size = ULONG(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    // The zeroes also end each address chain, since Next is written only when another address
    // follows.
    std::memset(static_cast<void*>(buffer), 0, needed);
    // The extra entries lie behind the last record and are handed out in turn, so the whole list
    // is one block.
    IP_ADDR_STRING* spare = reinterpret_cast<IP_ADDR_STRING*>(buffer + adapters.size());
    for (size_t i = 0; i < adapters.size(); ++i) {
        const Adapter& adapter = adapters[i];
        IP_ADAPTER_INFO& record = buffer[i];
        record.Next = i + 1 < adapters.size() ? &buffer[i + 1] : nullptr;
        CopyField(record.AdapterName, adapter.name);
        CopyField(record.Description, adapter.name);
        record.Index = adapter.index;
        record.Type = adapter.loopback ? MIB_IF_TYPE_LOOPBACK : MIB_IF_TYPE_ETHERNET;
        record.OperStatus = adapter.up ? IF_OPER_STATUS_UP : IF_OPER_STATUS_DOWN;
        CopyField(record.IpAddressList.IpAddress.String, adapter.addresses.empty() ? "0.0.0.0" : adapter.addresses[0]);
        CopyField(record.IpAddressList.IpMask.String, "0.0.0.0");
        IP_ADDR_STRING* last = &record.IpAddressList;
        for (size_t a = 1; a < adapter.addresses.size(); ++a) {
            IP_ADDR_STRING* more = spare++;
            CopyField(more->IpAddress.String, adapter.addresses[a]);
            CopyField(more->IpMask.String, "0.0.0.0");
            last->Next = more;
            last = more;
        }
    }
    return ERROR_SUCCESS;
}

// One heap for the whole process: its handle is only a token.
HANDLE GetProcessHeap() {
    static int heap;
    return &heap;
}

LPVOID HeapAlloc(HANDLE heap, DWORD, size_t bytes) {
    if (heap == nullptr) return nullptr;
    // malloc(0) may return null, which would look like a failure.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID memory) {
    if (heap == nullptr) return FALSE;
    std::free(memory);
    return TRUE;
}

namespace platform_testing {

void SetTestAdapters(const std::vector<TestAdapter>& adapters) {
    std::lock_guard<std::mutex> guard(testAdaptersLock);
    testAdapters = adapters;
}

void ClearTestAdapters() {
    std::lock_guard<std::mutex> guard(testAdaptersLock);
    testAdapters.reset();
}

}  // namespace platform_testing
