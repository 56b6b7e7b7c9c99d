// This machine's own wireless address, for the "Your IP:" box.
#pragma once

#include <string>

// true when address holds a usable address.
bool GetOwnWirelessAddress(std::wstring& address);
