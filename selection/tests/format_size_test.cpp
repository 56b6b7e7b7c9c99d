// FormatSize: the largest unit reached, two decimals cut (not rounded), trailing zeros
// and a bare decimal sign dropped.
#include <gtest/gtest.h>

#include "selection/selection_dialog.h"

namespace {

// One row: a size in bytes and the exact text FormatSize must give for it.
struct SizeCase {
    const char* name;
    int64_t size;
    const wchar_t* text;
};

// 1126 bytes are 1.0996 KB, which rounding would show as 1.1, so that row tells cutting from
// rounding. In the same way 1048575 bytes stay at 1023.99 KB and do not become 1024 KB.
const SizeCase sizeCases[] = {
    {"Zero", 0, L"0 B"},
    {"Negative", -1, L"0 B"},
    {"MostNegative", INT64_MIN, L"0 B"},
    {"OneByte", 1, L"1 B"},
    {"LargestInBytes", 1023, L"1023 B"},
    {"OneKilobyte", 1024, L"1 KB"},
    {"CutNotRounded", 1126, L"1.09 KB"},
    {"OneTrailingZeroDropped", 1536, L"1.5 KB"},
    {"JustBelowAMegabyte", (int64_t(1) << 20) - 1, L"1023.99 KB"},
    {"OneMegabyte", int64_t(1) << 20, L"1 MB"},
    {"TenGigabytes", int64_t(10) << 30, L"10 GB"},
    {"OneTerabyteAndAHalf", (int64_t(3) << 40) / 2, L"1.5 TB"},
    {"OnePetabyte", int64_t(1) << 50, L"1 PB"},
    {"PetabytesHaveNoLargerUnit", int64_t(1) << 60, L"1024 PB"},
    {"Largest", INT64_MAX, L"8192 PB"},
};

class FormatSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(FormatSizeTest, GivesTheTableText) { EXPECT_EQ(FormatSize(GetParam().size), GetParam().text); }

// gtest puts this name into the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatSizeTest, testing::ValuesIn(sizeCases),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace
