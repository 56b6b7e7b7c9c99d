// This machine's own address, for the "Your IP:" box.
#pragma once

#include <string>

// Fills address and returns true when it holds a usable address; on false the caller
// must not use it. The address of the first wireless adapter that has one; where no
// wireless adapter has one, that of the first adapter that is up and not loopback.
bool GetOwnWirelessAddress(std::wstring& address);
