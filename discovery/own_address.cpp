// The wireless adapter test is not built yet: no own address is known, so the
// "Your IP:" box stays empty.
#include "discovery/own_address.h"

bool GetOwnWirelessAddress(std::wstring& address) {
    address.clear();
    return false;
}
