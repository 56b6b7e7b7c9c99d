// Unattended mode's sleep inhibitor: the power module, and QtDBus with it, is loaded
// only once a transfer starts on a machine whose system bus socket is there; without
// one nothing is loaded, and the calls are still counted.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pm.h"
#include "platform/testing.h"

namespace {

bool PowerModuleMapped() {
    return platform_testing::MapsFileStartingWith(platform_testing::MappedFiles(getpid()), "pelican-courier-power");
}

// One test: the module, once loaded, stays.
TEST(Power, TheModuleIsLoadedOnlyWhenATransferStartsWithASystemBusThere) {
    std::string folder = std::filesystem::temp_directory_path() / ("pelican-power-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // No bus socket at the given address.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder + "/none").c_str(), 1);
    bool standardBus = access("/run/dbus/system_bus_socket", F_OK) == 0;
    EXPECT_EQ(PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE), TRUE);
    EXPECT_EQ(PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE), TRUE);
    EXPECT_EQ(PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE), TRUE);
    EXPECT_EQ(PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE), TRUE);
    if (!standardBus) {
        EXPECT_FALSE(PowerModuleMapped());
    }

    // A socket file that no bus serves: the module is loaded, asks, and fails at once.
    std::ofstream(folder + "/socket") << "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder + "/socket").c_str(), 1);
    EXPECT_EQ(PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE), TRUE);
    EXPECT_TRUE(PowerModuleMapped());
    EXPECT_EQ(PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE), TRUE);
    EXPECT_EQ(PowerPolicyNotify(0, TRUE), FALSE);  // not a message of the power manager

    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::filesystem::remove_all(folder);
}

}  // namespace
