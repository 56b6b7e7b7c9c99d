// A program on the layer's core half alone, as the command line is: no application
// object of the toolkit, no window half. It writes and reads a setting, claims the
// receiver's role as the service, counts a transfer's unattended mode, then says
// "ready" and waits for an end signal, which it names before it ends. Started by
// platform/tests/core_half_test.cpp, which looks at what it maps meanwhile.
#include <string>

#include "platform/console.h"
#include "platform/pm.h"
#include "platform/winreg.h"

namespace {

bool SettingRoundTrip() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Larkspur\\PelicanCourier", 0, nullptr, 0, 0, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return false;
    const wchar_t value[] = L"probe";
    LONG set = RegSetValueExW(key, L"Probe", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                              (5 + 1) * 2);  // two bytes a character and the terminator, as counted there
    RegCloseKey(key);
    if (set != ERROR_SUCCESS ||
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Larkspur\\PelicanCourier", 0, 0, &key) != ERROR_SUCCESS)
        return false;
    wchar_t read[16] = {};
    DWORD size = sizeof read, type = 0;
    LONG got = RegQueryValueExW(key, L"Probe", nullptr, &type, reinterpret_cast<BYTE*>(read), &size);
    RegCloseKey(key);
    return got == ERROR_SUCCESS && std::wstring(read) == value;
}

}  // namespace

int main() {
    std::string report = SettingRoundTrip() ? "setting ok\n" : "setting failed\n";
    report += "role " + std::to_string(int(ClaimReceiverRole(true))) + "\n";
    PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
    PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE);
    if (!CatchEndSignals()) return 3;
    WriteStandardOutput(report + "ready\n");
    int number = AwaitEndSignal(INFINITE);
    WriteStandardOutput("signal " + std::to_string(number) + "\n");
    return 0;
}
