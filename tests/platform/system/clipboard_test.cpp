#include "platform/system/clipboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/fake_clipboard.h"

namespace {

TEST(Clipboard, InstalledFakeTakesEveryCall) {
    FakeClipboard fake;
    fake.text = "from another program";
    {
        kit::ScopedClipboardService guard(fake);
        EXPECT_EQ(kit::GetClipboardText(), "from another program");
        EXPECT_TRUE(kit::SetClipboardText("日本語のテキスト"));
        EXPECT_EQ(kit::GetClipboardText(), "日本語のテキスト");
        fake.refuseWrites = true;
        EXPECT_FALSE(kit::SetClipboardText("refused"));
        EXPECT_EQ(kit::GetClipboardText(), "日本語のテキスト");
    }
    EXPECT_EQ(fake.writeCount, 1);
}

// The real clipboard needs the kit's video; before it has started the service must refuse
// quietly. A process of its own makes sure nothing else started video first.
TEST(ClipboardDeathTest, RealClipboardBeforeVideoRefusesAndReadsEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool wrote = kit::SetClipboardText("text");
            std::exit(!wrote && kit::GetClipboardText().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
