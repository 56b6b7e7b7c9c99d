// The verbosity switch: quiet unless the arguments or the environment ask, and the
// diagnostic lines it lets through.
#include "core/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Returns what one diagnostic call prints under the given setting, then switches verbosity off
// again so that the quiet state holds for the tests after it.
std::string PrintedWith(bool verbose) {
    SetVerbose(verbose);
    // Text still waiting in the buffer would otherwise be written during the capture and counted
    // as printed.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    // The format has no line end and the expected text has none either: the call adds nothing of
    // its own.
    DiagnosticPrintf("Bind error (%d) on %s", 10048, "10.0.0.7");
    std::string printed = testing::internal::GetCapturedStdout();
    SetVerbose(false);
    return printed;
}

TEST(Diagnostics, QuietByDefaultAndLinesWhenVerbose) {
    EXPECT_FALSE(Verbose());
    EXPECT_EQ(PrintedWith(false), "");
    EXPECT_EQ(PrintedWith(true), "Bind error (10048) on 10.0.0.7");
}

TEST(Diagnostics, VerboseFromTheArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool verbose;
    };
    // Only the exact word counts, at whatever place before "--".
    const Case cases[] = {
        {"none", {}, false},
        {"alone", {"--verbose"}, true},
        {"among paths", {"a.txt", "--verbose", "b"}, true},
        {"after -- it is a path", {"--", "--verbose"}, false},
        {"a longer word", {"--verbosely"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(VerboseByArguments(c.arguments), c.verbose) << c.name;
}

TEST(Diagnostics, VerboseFromTheEnvironmentOnlyForOne) {
    struct Case {
        const char* value;  // null: unset
        bool verbose;
    };
    const Case cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", false}, {"10", false}, {"yes", false}};
    for (const Case& c : cases) {
        // setenv cannot express an unset variable, so null takes the other branch. Its last
        // argument of 1 replaces the previous row's value.
        if (c.value == nullptr)
            unsetenv("PELICAN_VERBOSE");
        else
            setenv("PELICAN_VERBOSE", c.value, 1);
        // Streaming a null char pointer is undefined, hence the substitute text.
        EXPECT_EQ(VerboseByEnvironment(), c.verbose) << (c.value ? c.value : "(unset)");
    }
    // The environment belongs to the whole process, so the last row's value must not reach later
    // tests.
    unsetenv("PELICAN_VERBOSE");
}

}  // namespace
