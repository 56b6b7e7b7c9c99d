// The adapter list and the NDIS devices, over the system and over trees of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/iphlpapi.h"
#include "platform/ndis.h"
#include "platform/testing.h"
#include "platform/winbase.h"

namespace fs = std::filesystem;

namespace {

// Checks the adapter list, the two NDIS devices and the watch for adapter changes. The list tests
// ask with too little room first, take the size written back and call again with a buffer of that
// size. The device tests share a fixture that builds a small tree in place of /sys/class/net,
// points the layer at it and queries a device opened by name. The watch test changes real
// interfaces and waits for word of each change. The adapters and the tree root set here outlast a
// test, so they are put back at its end.
std::vector<char> Buffer(ULONG size) { return std::vector<char>(size); }

TEST(GetAdaptersInfo, SaysTheSizeItNeedsThenFillsTheList) {
    platform_testing::SetTestAdapters({{"lo", {"127.0.0.1"}, true, true},
                                       {"eth0", {"10.0.0.5", "10.0.0.6", "10.0.0.7"}, false, false},
                                       {"wlan0", {}, true, false}});
    // Room for one adapter where three are set: the call must refuse and write the size it needs
    // back into size.
    ULONG size = 640;
    std::vector<char> small = Buffer(size);
    EXPECT_EQ(GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(small.data()), &size), DWORD(ERROR_BUFFER_OVERFLOW));
    // An adapter takes 640 bytes with its first address inside. Only eth0 has more, and its second
    // and third address need a record each, hence the 2.
    EXPECT_EQ(size, 3 * 640 + 2 * sizeof(IP_ADDR_STRING));

    std::vector<char> room = Buffer(size);
    auto* list = reinterpret_cast<PIP_ADAPTER_INFO>(room.data());
    ASSERT_EQ(GetAdaptersInfo(list, &size), DWORD(ERROR_SUCCESS));
    struct Expected {
        const char* name;
        std::vector<std::string> addresses;
        UINT type;
        UINT status;
    } expected[] = {
        {"lo", {"127.0.0.1"}, MIB_IF_TYPE_LOOPBACK, IF_OPER_STATUS_UP},
        {"eth0", {"10.0.0.5", "10.0.0.6", "10.0.0.7"}, MIB_IF_TYPE_ETHERNET, IF_OPER_STATUS_DOWN},
        {"wlan0", {"0.0.0.0"}, MIB_IF_TYPE_ETHERNET, IF_OPER_STATUS_UP},
    };
    const IP_ADAPTER_INFO* adapter = list;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(adapter, nullptr);
        EXPECT_STREQ(adapter->AdapterName, e.name);
        EXPECT_EQ(adapter->Type, e.type);
        EXPECT_EQ(adapter->OperStatus, e.status);
        std::vector<std::string> addresses;
        // The first address is part of the adapter's own record and the others follow through
        // Next, so the walk takes three steps for eth0.
        for (const IP_ADDR_STRING* a = &adapter->IpAddressList; a != nullptr; a = a->Next) {
            // Every record lies inside the caller's buffer.
            EXPECT_GE(reinterpret_cast<const char*>(a), room.data());
            // a + 1 is the end of the record, so one that starts inside the buffer but runs past
            // its end fails too.
            EXPECT_LE(reinterpret_cast<const char*>(a + 1), room.data() + room.size());
            addresses.push_back(a->IpAddress.String);
        }
        EXPECT_EQ(addresses, e.addresses);
        adapter = adapter->Next;
    }
    EXPECT_EQ(adapter, nullptr);

    platform_testing::SetTestAdapters({{"eth0", {"10.0.0.5"}, true, false}});
    // One adapter with one address needs exactly this much: a size equal to the need must be
    // accepted.
    size = 640;
    EXPECT_EQ(GetAdaptersInfo(list, &size), DWORD(ERROR_SUCCESS));
    // An empty list of the test's own means a machine without adapters; it does not bring the
    // system's interfaces back, as ClearTestAdapters does.
    platform_testing::SetTestAdapters({});
    EXPECT_EQ(GetAdaptersInfo(list, &size), DWORD(ERROR_NO_DATA));
    EXPECT_EQ(GetAdaptersInfo(list, nullptr), DWORD(ERROR_INVALID_PARAMETER));
    platform_testing::ClearTestAdapters();
}

// Every network namespace has its loopback interface.
TEST(GetAdaptersInfo, ListsTheSystemsInterfacesWithLoopbackAmongThem) {
    // No buffer and a size of 0 make the first call a pure question for the size.
    ULONG size = 0;
    ASSERT_EQ(GetAdaptersInfo(nullptr, &size), DWORD(ERROR_BUFFER_OVERFLOW));
    std::vector<char> room = Buffer(size);
    auto* list = reinterpret_cast<PIP_ADAPTER_INFO>(room.data());
    ASSERT_EQ(GetAdaptersInfo(list, &size), DWORD(ERROR_SUCCESS));
    bool loopback = false;
    DWORD lastIndex = 0;
    for (const IP_ADAPTER_INFO* a = list; a != nullptr; a = a->Next) {
        // Strictly rising from 0 means that the list is in index order, that no index repeats and
        // that none is 0.
        EXPECT_GT(a->Index, lastIndex) << a->AdapterName;
        lastIndex = a->Index;
        if (std::strcmp(a->AdapterName, "lo") == 0) loopback = a->Type == MIB_IF_TYPE_LOOPBACK;
    }
    EXPECT_TRUE(loopback);
}

class NdisDevices : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at once apart; a tree left under the same id
        // is cleared first.
        root_ = fs::temp_directory_path() / ("pelican-ndis-" + std::to_string(getpid()));
        fs::remove_all(root_);
        // Added out of index order, so that the order the device gives cannot be mere creation
        // order. strange gets no index at all and is expected last.
        Add("wlan0", "3", "wireless");
        Add("lo", "1", "");
        Add("eth0", "2", "");
        Add("wlp2s0", "4", "phy80211");
        Add("strange", "", "");
        platform_testing::SetNetClassRoot(root_.string());
    }
    void TearDown() override {
        platform_testing::SetNetClassRoot("/sys/class/net");
        fs::remove_all(root_);
    }
    // medium is also the name of the marker: "wireless" becomes a folder, "phy80211" an empty
    // file, and the empty text leaves none, as for a wired adapter. An empty index writes no
    // ifindex file.
    void Add(const std::string& name, const std::string& index, const std::string& medium) {
        fs::create_directories(root_ / name);
        if (!index.empty()) std::ofstream(root_ / name / "ifindex") << index << "\n";
        if (medium == "wireless") fs::create_directories(root_ / name / medium);
        if (medium == "phy80211") std::ofstream(root_ / name / medium) << "";
    }
    static HANDLE Open(LPCWSTR name) {
        return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    fs::path root_;
};

TEST_F(NdisDevices, ListTheAdaptersInIndexOrder) {
    HANDLE ndis = Open(NDIS_DEVICE_NAME);
    ASSERT_NE(ndis, INVALID_HANDLE_VALUE);
    WCHAR names[512];
    DWORD returned = 0;
    ASSERT_TRUE(
        DeviceIoControl(ndis, IOCTL_NDIS_GET_ADAPTER_NAMES, nullptr, 0, names, sizeof names, &returned, nullptr));
    // The length is given because the text holds nulls, at the first of which it would otherwise
    // end. The names with their nulls take 3 + 5 + 6 + 7 + 8 = 29 characters, and the null that
    // closes the list makes 30.
    std::wstring expected(L"lo\0eth0\0wlan0\0wlp2s0\0strange\0\0", 30);
    EXPECT_EQ(std::wstring(names, returned / sizeof(WCHAR)), expected);

    // Eight characters would hold lo and eth0 with their nulls; the call must fail instead of
    // giving part of the list.
    EXPECT_FALSE(
        DeviceIoControl(ndis, IOCTL_NDIS_GET_ADAPTER_NAMES, nullptr, 0, names, 8 * sizeof(WCHAR), &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // The medium query belongs to the other device, so this one must refuse it.
    EXPECT_FALSE(
        DeviceIoControl(ndis, IOCTL_NDISUIO_QUERY_OID_VALUE, nullptr, 0, names, sizeof names, &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(CloseHandle(ndis));
}

TEST_F(NdisDevices, AnswerThePhysicalMediumOfANamedAdapter) {
    HANDLE driver = Open(NDISUIO_DEVICE_NAME);
    ASSERT_NE(driver, INVALID_HANDLE_VALUE);
    // answerOrError is the medium when answered is true, otherwise the expected last error. Joined
    // to the tree's path, ".." and "" would name folders that exist, so these cases show that a
    // name must be an adapter's and not just a path that resolves.
    struct Case {
        const WCHAR* name;
        NDIS_OID oid;
        bool answered;
        DWORD answerOrError;
    } cases[] = {
        {L"wlan0", OID_GEN_PHYSICAL_MEDIUM, true, NdisPhysicalMediumWirelessLan},
        {L"wlp2s0", OID_GEN_PHYSICAL_MEDIUM, true, NdisPhysicalMediumWirelessLan},
        {L"eth0", OID_GEN_PHYSICAL_MEDIUM, true, NdisPhysicalMediumUnspecified},
        {L"eth9", OID_GEN_PHYSICAL_MEDIUM, false, ERROR_FILE_NOT_FOUND},
        {L"..", OID_GEN_PHYSICAL_MEDIUM, false, ERROR_FILE_NOT_FOUND},
        {L"../wlan0", OID_GEN_PHYSICAL_MEDIUM, false, ERROR_FILE_NOT_FOUND},
        {L"", OID_GEN_PHYSICAL_MEDIUM, false, ERROR_FILE_NOT_FOUND},
        {L"wlan0", 0x00010101, false, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        // The same structure serves as input and output, so the answer may overwrite the question:
        // each case starts with a fresh one.
        NDISUIO_QUERY_OID query{};
        query.Oid = c.oid;
        query.ptcDeviceName = c.name;
        DWORD returned = 0;
        BOOL answered = DeviceIoControl(driver, IOCTL_NDISUIO_QUERY_OID_VALUE, &query, sizeof query, &query,
                                        sizeof query, &returned, nullptr);
        EXPECT_EQ(answered != FALSE, c.answered);
        if (answered) {
            // The answer arrives as single bytes, lowest first: 1, 0, 0, 0 reads as 1. Each is
            // widened before its shift so that the top byte is not shifted into an int's sign.
            DWORD medium = DWORD(query.Data[0]) | DWORD(query.Data[1]) << 8 | DWORD(query.Data[2]) << 16 |
                           DWORD(query.Data[3]) << 24;
            EXPECT_EQ(medium, c.answerOrError);
        } else {
            EXPECT_EQ(GetLastError(), c.answerOrError);
        }
    }
    EXPECT_TRUE(CloseHandle(driver));
    EXPECT_FALSE(DeviceIoControl(driver, IOCTL_NDISUIO_QUERY_OID_VALUE, nullptr, 0, nullptr, 0, nullptr, nullptr));
}

TEST_F(NdisDevices, DoNotOpenWithoutTheAdapterTree) {
    // The fixture's tree exists, but the root now names a folder in it that was not made; TearDown
    // sets the usual root again.
    platform_testing::SetNetClassRoot((root_ / "missing").string());
    EXPECT_EQ(Open(NDIS_DEVICE_NAME), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Open(NDISUIO_DEVICE_NAME), INVALID_HANDLE_VALUE);
}

// Each change is told once, however many messages it made (a veth pair is two links);
// the system has queued them all by the time the command has ended, so a wait without
// time after the told change finds nothing. A closed watch fails.
TEST(WatchAdapterChanges, TellsEachChangeOnceAndFailsOnceClosed) {
    // Without root, or with the network given, main has not moved this program to a namespace of
    // its own, and the commands below would change a network that others use.
    if (geteuid() != 0 || std::getenv("PELICAN_NETWORK_GIVEN") != nullptr)
        GTEST_SKIP() << "adds interfaces: needs root in a network namespace of its own";
    HANDLE watch = WatchAdapterChanges();
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(WaitForAdapterChange(watch, 0), 0);
    // The order matters: the address and the up state need the link made first, and deleting
    // pcwatch0 at the end takes its peer along.
    const char* changes[] = {
        "ip link add pcwatch0 type veth peer name pcwatch1",
        "ip addr add 10.80.0.1/24 dev pcwatch0",
        "ip link set pcwatch0 up",
        "ip addr del 10.80.0.1/24 dev pcwatch0",
        "ip link del pcwatch0",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        ASSERT_EQ(std::system(change), 0);
        // The long time is only a ceiling, as the wait ends with the change. 1 means a change, 0
        // that the time ran out and -1 a failure.
        EXPECT_EQ(WaitForAdapterChange(watch, 30000), 1);
        EXPECT_EQ(WaitForAdapterChange(watch, 0), 0);
    }
    std::system("ip link del pcwatch0 2>/dev/null");
    EXPECT_TRUE(CloseHandle(watch));
    EXPECT_EQ(WaitForAdapterChange(watch, 0), -1);
    EXPECT_EQ(GetLastError(), DWORD(6));
}

}  // namespace
