// The restart service's command-line splitting.
#include <gtest/gtest.h>

#include "platform/system/restart.h"

namespace {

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

}  // namespace
