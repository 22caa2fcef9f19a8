// The restart service: the command-line splitting and the process replacement.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/restart.h"

namespace {

// Backslashes are literal unless a quote follows them. Before a quote, 2n backslashes give n and
// the quote still toggles, while an odd count gives a literal quote. Two quotes inside a quoted
// part give one literal quote, and a quote left open ends with the line.
TEST(SplitCommandLine, FollowsTheWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    };
    const Case kCases[] = {
        {"", {}},
        {"  a \t b  ", {"a", "b"}},
        {"\"two words\" x", {"two words", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" x", {"", "x"}},
        {R"(a\\b)", {R"(a\\b)"}},
        {R"(a\"b)", {"a\"b"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"("a""b")", {"a\"b"}},
        {"\"open", {"open"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(kit::SplitCommandLine(c.line), c.arguments);
    }
}

// Counting's Replace always returns true, so the two false results come from ReplaceProcess's own
// checks before the service is reached.
TEST(ReplaceProcess, RefusesEmptyExecutablesAndNulBytesBeforeTheService) {
    struct Counting final : kit::ProcessReplacer {
        int calls = 0;
        bool Replace(const std::string&, const std::vector<std::string>&) override { return ++calls > 0; }
    } counting;
    kit::ScopedProcessReplacer guard(counting);
    EXPECT_FALSE(kit::ReplaceProcess("", {}));
    EXPECT_FALSE(kit::ReplaceProcess("/bin/x", {std::string("a\0b", 3)}));
    EXPECT_EQ(counting.calls, 0);
    EXPECT_TRUE(kit::ReplaceProcess("/bin/x", {"a"}));
    EXPECT_EQ(counting.calls, 1);
}

TEST(ExecProcessReplacer, ReplacesTheProcessWithTheArgumentsAsGiven) {
    // A missing program: the call returns.
    EXPECT_FALSE(kit::ExecProcessReplacer().Replace("/nonexistent/ruvo-player", {"x"}));

    // sh sets $0 to zero and exits with the count of the remaining arguments. _exit(99) runs only
    // if exec returned.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kit::ExecProcessReplacer().Replace("/bin/sh", {"-c", "exit $#", "zero", "one two", "three"});
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);  // "one two" stayed one argument
}

}  // namespace
