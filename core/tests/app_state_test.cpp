// The small shared helpers of the shell: the RunId's random range and texts by number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "core/user_messages.h"
#include "platform/entry.h"
#include "resources/resource_parts.h"

// One range with both ends allowed as results. The name becomes the suffix of the test's name, so
// it must be unique and hold only letters, digits and underscores.
struct RangeCase {
    const char* name;
    int low;
    int high;
};

class RandomInRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RandomInRangeTest, StaysInsideTheRangeWhateverTheSeed) {
    const RangeCase& row = GetParam();
    for (unsigned seed : {0u, 1u, 4242u, 0xffffffffu}) {
        std::srand(seed);
        for (int i = 0; i < 2000; ++i) {
            int value = RandomInRange(row.low, row.high);
            // ASSERT ends the test at the first value outside, which spares the log thousands of
            // equal failures.
            ASSERT_GE(value, row.low) << "seed " << seed;
            ASSERT_LE(value, row.high) << "seed " << seed;
        }
    }
}

// 5..5 leaves a single possible result, and -3..3 checks that a negative low end is added
// correctly.
INSTANTIATE_TEST_SUITE_P(Ranges, RandomInRangeTest,
                         ::testing::Values(RangeCase{"run_id", 1, 10000000}, RangeCase{"single_value", 5, 5},
                                           RangeCase{"around_zero", -3, 3}, RangeCase{"two_values", 0, 1}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// The seeds are fixed, so with a given C library this gives the same outcome on every run.
TEST(RandomInRange, RunIdsOfDifferentSeedsDiffer) {
    std::srand(1000);
    int first = RandomInRange(1, 10000000);
    std::srand(1001);
    EXPECT_NE(RandomInRange(1, 10000000), first);
}

TEST(LoadResString, GivesTheTableTextsAsTheyStandAndNothingForMissingNumbers) {
    // LoadResString finds its table through this shared pointer, so each test sets it and does not
    // depend on which test ran before.
    appState.instance = &programResources;
    // Texts are compared letter for letter, so a wording changed in the table has to change here
    // too.
    struct Row {
        UINT id;
        const wchar_t* text;
    } rows[] = {
        {110, L"Recepient IP:"},
        {135, L"Analyzing selected files and foldes..."},
        {111, L"Selected: files: %d; folders: %d"},
        {105, L"Exit"},
        {153, L"About"},
        {107, L""},  // gaps in the numbering
        {133, L""},
        {154, L""},
        {0, L""},
    };
    for (const Row& row : rows) EXPECT_EQ(LoadResString(row.id), row.text) << "text " << row.id;
}

TEST(LoadResString, CutsALongTextTo139Characters) {
    const std::wstring longText(200, L'x');
    const StringTemplate strings[] = {{500, longText.c_str()}, {501, L"short"}};
    // A copy, so that the program's own table keeps its strings while this one points at the two
    // above.
    ResourceTable table = programResources;
    table.strings = strings;
    table.stringCount = 2;
    appState.instance = &table;
    EXPECT_EQ(LoadResString(500), std::wstring(139, L'x'));
    EXPECT_EQ(LoadResString(501), L"short");
    // table is a local: left in place, the pointer would outlive it and a later test could read
    // through it.
    appState.instance = &programResources;
}

TEST(FormatText, FillsTheTableFormats) {
    appState.instance = &programResources;
    EXPECT_EQ(FormatText(LoadResString(111).c_str(), 2, 0), L"Selected: files: 2; folders: 0");
    EXPECT_EQ(FormatText(L"WSAStart error %d\n", 10091), L"WSAStart error 10091\n");
}
