// The wireless adapter test against adapter trees of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "discovery/tests/support/discovery_fixture.h"
#include "discovery/wifi_peek.h"
#include "platform/testing.h"

using namespace discovery_test;

namespace {

// One adapter of a case. Its interface index is its position in the case's list, counted from 1.
struct Entry {
    const char* name;
    Medium medium;
};

// One row of the table: the adapters present, whether the driver opens, and everything GetAdapters
// should leave behind.
struct Case {
    const char* title;
    std::vector<Entry> adapters;  // in index order
    // Makes the first device open fail, which is the NDISUIO driver's in the constructor; the NDIS
    // device still opens.
    bool driverFails;
    // Tells whether the names list could be read, not whether an adapter passed: the case without
    // adapters expects true as well.
    bool result;
    const wchar_t* joined;  // what the buffer holds afterwards ("keep": untouched)
    // Two for each character, commas included and the terminator not: "wlan0,wlp2s0" has 12
    // characters and gives 24. It is 0 when no adapter passed, although the buffer is then left
    // alone.
    DWORD length;
    // The whole trace, compared exactly, so the order of the steps is tested along with their
    // wording.
    std::string output;
};

const std::string OPENED = "CWifiPeek::OpenDriver: opened NDISUIO driver ok.\n";
const std::string START = "CWifiPeek::GetAdapters starting...\n";
// Expected for hard-coded names too, because IsWireless prints it before it looks at the name.
const std::string QUERY = "CWifiPeek::IsWireless starting...\n";
const std::string DONE = "CWifiPeek::GetAdapters finished.\n";
// Expected only where the driver was opened; the case with the failing driver ends with DONE.
const std::string CLOSED = "CWifiPeek::CloseDriver: closing driver.\n";
// Printed for each listed adapter, including those skipped afterwards. Such a name shows up as
// this line with no QUERY after it.
std::string Found(const std::string& name) { return "CWifiPeek::GetAdapters: found adapter " + name + "...\n"; }
std::string Passed(const std::string& name) { return "CWifiPeek::GetAdapters: adapter ok: " + name + "...\n"; }

// Runs each case with a fresh tree and a fresh CWifiPeek, then compares the result, buffer, length
// and trace.
TEST(CWifiPeek, JoinsTheWirelessAdaptersAndPrintsEachStep) {
    const Case cases[] = {
        {"the hard-coded name among two skipped ones",
         {{"TNETWLN1", WIRED}, {"ASYNCMAC1", WIRED}, {"RNDISFN1", WIRELESS}},
         false,
         true,
         L"TNETWLN1",
         16,
         OPENED + START + Found("TNETWLN1") + QUERY + "adapter TNETWLN1 is hardcoded to be wireless\n" +
             Passed("TNETWLN1") + Found("ASYNCMAC1") + Found("RNDISFN1") + DONE + CLOSED},
        {"a hard-coded name in small letters, as the device names it",
         {{"tnetwln1", WIRED}},
         false,
         true,
         L"tnetwln1",
         16,
         OPENED + START + Found("tnetwln1") + QUERY + "adapter tnetwln1 is hardcoded to be wireless\n" +
             Passed("tnetwln1") + DONE + CLOSED},
        {"a skipped name is never asked, even when it is wireless",
         {{"pptp1", WIRELESS}},
         false,
         true,
         L"keep",
         0,
         OPENED + START + Found("pptp1") + DONE + CLOSED},
        {"the medium decides for the others",
         {{"lo", WIRED}, {"eth0", WIRED}, {"wlan0", WIRELESS}, {"wlp2s0", PHY80211}},
         false,
         true,
         L"wlan0,wlp2s0",
         24,
         OPENED + START + Found("lo") + QUERY + "CWifiPeek::IsWireless: adapter lo is not wireless.\n" + Found("eth0") +
             QUERY + "CWifiPeek::IsWireless: adapter eth0 is not wireless.\n" + Found("wlan0") + QUERY +
             "CWifiPeek::IsWireless: adapter wlan0 is wireless.\n" + Passed("wlan0") + Found("wlp2s0") + QUERY +
             "CWifiPeek::IsWireless: adapter wlp2s0 is wireless.\n" + Passed("wlp2s0") + DONE + CLOSED},
        {"two passing adapters",
         {{"TNETWLN1", WIRED}, {"WLN1", WIRELESS}},
         false,
         true,
         L"TNETWLN1,WLN1",
         26,
         OPENED + START + Found("TNETWLN1") + QUERY + "adapter TNETWLN1 is hardcoded to be wireless\n" +
             Passed("TNETWLN1") + Found("WLN1") + QUERY + "CWifiPeek::IsWireless: adapter WLN1 is wireless.\n" +
             Passed("WLN1") + DONE + CLOSED},
        {"without the driver only the hard-coded names pass",
         {{"wlan0", WIRELESS}, {"TIACXWLN1", WIRED}},
         true,
         true,
         L"TIACXWLN1",
         18,
         "CWifiPeek::OpenDriver: failed to open NDISUIO driver. Err: 2\n" + START + Found("wlan0") + QUERY +
             "CWifiPeek::IsWireless: cannot query adapter wlan0 phys medium. Err: 6\n" + Found("TIACXWLN1") + QUERY +
             "adapter TIACXWLN1 is hardcoded to be wireless\n" + Passed("TIACXWLN1") + DONE},
        {"no adapters", {}, false, true, L"keep", 0, OPENED + START + DONE + CLOSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        AdapterTree tree;
        // The indexes rise with the position, so the device lists the adapters in the order in
        // which the case and its expected output name them.
        for (size_t i = 0; i < c.adapters.size(); ++i) tree.Add(c.adapters[i].name, int(i + 1), c.adapters[i].medium);
        std::atomic<int> opens{0};
        if (c.driverFails)
            platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) {
                // Only the first CreateFile call gets the error. Failing the second as well would
                // stop the NDIS device from opening, and GetAdapters would return false. ENOENT
                // shows up as "Err: 2" in the expected trace.
                return call == platform_testing::CALL_CREATE_FILE && opens.fetch_add(1) == 0 ? ENOENT : 0;
            });
        // The starting text reveals whether GetAdapters wrote to the buffer at all.
        WCHAR buffer[120] = L"keep";
        // The 120 characters of the buffer at two bytes each, whatever the size of WCHAR on the
        // platform.
        DWORD length = 240;
        bool result = false;
        // The object lives and dies inside the captured function, since its constructor and
        // destructor print the OPENED and CLOSED lines.
        std::string output = OutputOf([&] {
            CWifiPeek peek;
            result = peek.GetAdapters(buffer, length);
        });
        // The hook refers to opens, a local of this pass, so it has to go before the pass ends.
        platform_testing::SetFaultHook(nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::wstring(buffer), c.joined);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(output, c.output);
    }
}

TEST(CWifiPeek, RefusesARoomTooSmallSilently) {
    AdapterTree tree;
    tree.Add("TNETWLN1", 1, WIRED);
    // Built outside the capture, so that the line about opening the driver does not count as
    // output of the refused call.
    CWifiPeek peek;
    WCHAR buffer[4] = L"abc";
    DWORD length = 1;
    std::string output = OutputOf([&] { EXPECT_FALSE(peek.GetAdapters(buffer, length)); });
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(output, "");
    EXPECT_EQ(std::wstring(buffer), L"abc");
    // The assignment restores a sufficient length, which the refused call had set to 0, and still
    // passes the variable itself. Only the null buffer can cause this refusal.
    EXPECT_FALSE(peek.GetAdapters(nullptr, length = 240));
}

// The joined list goes into the caller's room, however small, cut and terminated; the
// length still tells the whole list.
TEST(CWifiPeek, CutsAJoinedListLongerThanTheRoom) {
    AdapterTree tree;
    tree.Add("TNETWLN1", 1, WIRED);
    tree.Add("WLN1", 2, WIRELESS);
    CWifiPeek peek;
    WCHAR buffer[6] = L"";
    DWORD length = 10;  // five characters: four and the terminator
    // The returned text is dropped; capturing it merely keeps the trace out of the test's own
    // output.
    OutputOf([&] { EXPECT_TRUE(peek.GetAdapters(buffer, length)); });
    EXPECT_EQ(std::wstring(buffer), L"TNET");
    // "TNETWLN1,WLN1" has 13 characters, hence 26. A length above the 10 passed in is how a caller
    // can tell that the list was cut.
    EXPECT_EQ(length, 26u);
}

// Without the adapter tree neither device opens: the list cannot be made, and the
// length stays as it came in.
TEST(CWifiPeek, FailsWhenTheAdapterDeviceIsMissing) {
    AdapterTree tree;
    // Points at a folder that was never created. The tree object is still needed, because its
    // destructor sets the root back to the system's.
    platform_testing::SetNetClassRoot((tree.Root() / "missing").string());
    WCHAR buffer[120] = L"keep";
    DWORD length = 240;
    std::string output = OutputOf([&] {
        CWifiPeek peek;
        EXPECT_FALSE(peek.GetAdapters(buffer, length));
    });
    EXPECT_EQ(length, 240u);
    // No CLOSED line, as there is no open driver to close, and no adapter lines, as the list was
    // never read.
    EXPECT_EQ(output, "CWifiPeek::OpenDriver: failed to open NDISUIO driver. Err: 2\n" + START + DONE);
    // The same lines are left out unless the user asked for them.
    EXPECT_EQ(OutputOf(
                  [&] {
                      CWifiPeek peek;
                      // The failed call left length at 240, so this one passes the size check and
                      // reaches the devices again.
                      EXPECT_FALSE(peek.GetAdapters(buffer, length));
                  },
                  false),
              "");
}

}  // namespace
