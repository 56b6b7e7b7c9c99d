// The handheld's name look-up over getaddrinfo (through ResolveHostIPv4, which is
// thread-safe and asks the fault hook).
#include <string>

#include "platform/winsock.h"

namespace winsock {

namespace {

// One record per thread, as the handheld keeps one per thread.
struct LookupRecord {
    std::string name;
    in_addr address{};
    char* addresses[2] = {nullptr, nullptr};
    char* aliases[1] = {nullptr};
    hostent entry{};
};
thread_local LookupRecord lookup;

}  // namespace

hostent* gethostbyname(const char* name) {
    in_addr address{};
    if (ResolveHostIPv4(name, &address) != 0) return nullptr;
    lookup.name = name;
    lookup.address = address;
    lookup.addresses[0] = reinterpret_cast<char*>(&lookup.address);
    lookup.entry.h_name = lookup.name.data();
    lookup.entry.h_aliases = lookup.aliases;
    lookup.entry.h_addrtype = AF_INET;
    lookup.entry.h_length = sizeof(in_addr);
    lookup.entry.h_addr_list = lookup.addresses;
    return &lookup.entry;
}

}  // namespace winsock
