// The own address: the wireless adapters by name from CWifiPeek, their addresses from
// the platform's adapter list.
#include "discovery/own_address.h"

#include <vector>

#include "core/text_helpers.h"
#include "discovery/adapter_list.h"
#include "discovery/wifi_peek.h"

namespace {

// Room of the wireless names text: 120 characters, counted 240 bytes as GetAdapters counts.
constexpr DWORD WIRELESS_NAMES_CHARACTERS = 120;
constexpr DWORD WIRELESS_NAMES_BYTES = 240;

// The joined list split at its commas: a machine with two wireless adapters has two
// names here, and either may be the one with the address.
std::vector<std::wstring> WirelessNames() {
    std::vector<std::wstring> names;
    CWifiPeek peek;
    WCHAR joined[WIRELESS_NAMES_CHARACTERS] = {};
    DWORD length = WIRELESS_NAMES_BYTES;
    if (!peek.GetAdapters(joined, length) || length == 0) return names;
    std::wstring name;
    for (const WCHAR* c = joined;; ++c) {
        if (*c == L',' || *c == L'\0') {
            if (!name.empty()) names.push_back(name);
            name.clear();
            if (*c == L'\0') break;
        } else {
            name += *c;
        }
    }
    return names;
}

bool IsWirelessName(const std::vector<std::wstring>& names, const char* adapterName) {
    std::wstring wide = Widen(adapterName);
    for (const std::wstring& name : names)
        if (SameIgnoringCase(name, wide)) return true;
    return false;
}

// Only an adapter's first address counts; further ones are never looked at.
const char* FirstAddress(const IP_ADAPTER_INFO& adapter) { return adapter.IpAddressList.IpAddress.String; }

}  // namespace

bool GetOwnWirelessAddress(std::wstring& address) {
    address.clear();
    std::vector<std::wstring> wireless = WirelessNames();
    PIP_ADAPTER_INFO list = TakeAdapterList();
    if (list == nullptr) return false;
    const IP_ADAPTER_INFO* chosen = nullptr;
    for (const IP_ADAPTER_INFO* a = list; a != nullptr && chosen == nullptr; a = a->Next)
        if (IsWirelessName(wireless, a->AdapterName) && IsUsableAddress(FirstAddress(*a))) chosen = a;
    // A machine on a wire has no wireless address; its peers still need one to answer.
    for (const IP_ADAPTER_INFO* a = list; a != nullptr && chosen == nullptr; a = a->Next)
        if (a->OperStatus == IF_OPER_STATUS_UP && a->Type != MIB_IF_TYPE_LOOPBACK && IsUsableAddress(FirstAddress(*a)))
            chosen = a;
    if (chosen != nullptr) address = Widen(FirstAddress(*chosen));
    ReleaseAdapterList(list);
    return IsUsableAddress(Narrow(address).c_str());
}
