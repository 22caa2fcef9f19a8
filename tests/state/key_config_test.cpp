/*
 * Checks the key configuration. SetKeyConfig binds a keyboard code (100-355) or a pad code
 * (301-320) to Confirm, Cancel or Sub, swapping with the kind that already had it. GetKeyConfig
 * and KeyConfigName read the bindings back, KeyCodeName names raw keys, and the Poll functions
 * wait for a newly pressed key or pad button. Keyboard codes are raw key numbers plus 100, and pad
 * codes are stored as bits 0x10 << (code - 301). ResetWorld before and after each test restores
 * the defaults: 144, 145 and 146 on the keyboard, and 301, 302 and 303 on the pad.
 */
#include "state/key_config.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "state/input_state.h"
#include "state/system_state.h"
#include "support/error_recorder.h"
#include "support/reset_world.h"

namespace {

class KeyConfigTest : public testing::Test {
protected:
    void SetUp() override {
        ruvo_test::ResetWorld();
        CurrentInput.Reset();
    }
    void TearDown() override { ruvo_test::ResetWorld(); }
    ruvo_test::ScopedErrorRecorder errors_;
};

// Binding a key held by another kind moves that kind onto the key being replaced; for example,
// confirm taking 145 hands its 144 to cancel. Binding a kind's own key, or a free key, changes
// only that kind.
TEST_F(KeyConfigTest, BindingAKeyInUseSwapsTheTwoKinds) {
    struct Case {
        const char* what;
        int value;
        int kind;
        int confirm, cancel, sub;
    };
    constexpr Case kCases[] = {
        {"confirm takes cancel's X", 145, kKeyKindConfirm, 145, 144, 146},
        {"confirm takes sub's C", 146, kKeyKindConfirm, 146, 145, 144},
        {"cancel takes confirm's Z", 144, kKeyKindCancel, 145, 144, 146},
        {"sub takes cancel's X", 145, kKeyKindSub, 144, 146, 145},
        {"sub keeps its own C", 146, kKeyKindSub, 144, 145, 146},
        {"a free key", 130, kKeyKindCancel, 144, 130, 146},
        {"keyboard code 100", 100, kKeyKindSub, 144, 145, 100},
        {"keyboard code 355", 355, kKeyKindConfirm, 355, 145, 146},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SystemState state;
        // A non-null state pointer is written instead of CurrentSystemState.
        SetKeyConfig(c.value, c.kind, true, &state);
        EXPECT_EQ(state.KeyboardConfirmKey, c.confirm);
        EXPECT_EQ(state.KeyboardCancelKey, c.cancel);
        EXPECT_EQ(state.KeyboardSubKey, c.sub);
    }
}

TEST_F(KeyConfigTest, PadCodesAreStoredAsTheirButtonBit) {
    // Code 320 is button 20, stored as 0x10 << 19 = 0x800000.
    SetKeyConfig(320, kKeyKindCancel, false, nullptr);
    EXPECT_EQ(CurrentSystemState.PadCancelButton, 0x800000);
    EXPECT_EQ(GetKeyConfig(kKeyKindCancel, false), 320);
    SetKeyConfig(301, kKeyKindCancel, false, nullptr);  // confirm's button: the two swap
    EXPECT_EQ(GetKeyConfig(kKeyKindCancel, false), 301);
    EXPECT_EQ(GetKeyConfig(kKeyKindConfirm, false), 320);
    EXPECT_EQ(GetKeyConfig(kKeyKindSub, false), 303);

    // A value with more than one bit set reads back as no code and an empty name.
    CurrentSystemState.PadSubButton = 0x30;  // two buttons: none of the twenty
    EXPECT_EQ(GetKeyConfig(kKeyKindSub, false), 0);
    EXPECT_EQ(KeyConfigName(kKeyKindSub, false), "");
    // Kinds other than Confirm, Cancel and Sub read back as 0.
    EXPECT_EQ(GetKeyConfig(3, true), 0);
    EXPECT_EQ(GetKeyConfig(-1, false), 0);
}

// Each bad code leaves the defaults 144 and 0x10. An error is reported only in test play, with the
// range in its first line and the save slots flushed. 145 is a valid keyboard code but out of
// range for the pad.
TEST_F(KeyConfigTest, OutOfRangeCodesChangeNothingAndAreReportedInTestPlay) {
    struct Case {
        int value;
        bool keyboard;
    };
    constexpr Case kCases[] = {{99, true}, {0, true}, {356, true}, {300, false}, {321, false}, {145, false}};
    for (const bool testPlay : {false, true}) {
        TestPlay = testPlay ? 1 : 0;
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.value);
            errors_.Clear();
            SetKeyConfig(c.value, kKeyKindConfirm, c.keyboard, nullptr);
            EXPECT_EQ(CurrentSystemState.KeyboardConfirmKey, 144);
            EXPECT_EQ(CurrentSystemState.PadConfirmButton, 0x10);
            if (!testPlay) {
                EXPECT_TRUE(errors_.errors().empty());
                continue;
            }
            ASSERT_EQ(errors_.errors().size(), 1u);
            EXPECT_EQ(errors_.errors()[0].line1, c.keyboard
                                                     ? "ERROR: Set key(Kb) is outside the allowed range(100-355)"
                                                     : "ERROR: Set key(Pad) is outside the allowed range(301-320)");
            EXPECT_TRUE(errors_.errors()[0].flushSaveSlots);
            EXPECT_EQ(errors_.errors()[0].line3, "");
        }
    }
    SetKeyConfig(150, 3, true, nullptr);  // no such kind
    EXPECT_EQ(CurrentSystemState.KeyboardSubKey, 146);
}

TEST_F(KeyConfigTest, NamesKeysAndButtons) {
    EXPECT_EQ(KeyConfigName(kKeyKindConfirm, true), "Z");
    EXPECT_EQ(KeyConfigName(kKeyKindCancel, false), "Button 2");
    // UiLanguage 0 switches the names to Japanese text and 1 back to English.
    UiLanguage = 0;
    EXPECT_EQ(KeyConfigName(kKeyKindCancel, false), "ボタン2");
    EXPECT_EQ(KeyCodeName(157), "右Ctrl");
    UiLanguage = 1;
    struct Case {
        int code;
        const char* name;
    };
    constexpr Case kCases[] = {
        {1, "ESC"},    {2, "1"},        {10, "9"},       {11, "0"},        {28, "Enter"},   {29, "Left Ctrl"},
        {43, "\\"},    {125, "\\"},     {55, "Num *"},   {83, "Num ."},    {144, "^"},      {145, "@"},
        {146, ":"},    {156, "Num Enter"}, {200, "↑"},   {211, "DEL"},     {13, "???"},     {0, "???"},
        {255, "???"},  {-5, "???"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KeyCodeName(c.code), c.name);
    }
    // Every pad button from 1 to 20 has a name.
    for (int code = 301; code <= 320; ++code) {
        CurrentSystemState.PadSubButton = 0x10 << (code - 301);
        EXPECT_NE(KeyConfigName(kKeyKindSub, false), "<ERROR STRING>") << code;
    }
}

// An any-key wait (-1) passes over the listed keys and raw keys above 146. Among the rest the
// lowest code wins, so raw 30 gives 130 ahead of raw 146. Asking for one code returns it when that
// key is down, even Enter (128), and 0 otherwise.
TEST_F(KeyConfigTest, AnyKeyWaitPassesOverTheKeysThatTypeText) {
    int held = 0;
    // Enter, Space, both Shift keys, Backspace, Caps Lock, Kana, Escape and keys above 146.
    for (const int key : {28, 57, 42, 54, 14, 58, 112, 1, 200, 147}) CurrentInput.Keys[key] = 1;
    EXPECT_EQ(PollKeyboardCode(false, false, held, -1), 0);
    CurrentInput.Keys[146] = 1;
    CurrentInput.Keys[30] = 1;
    EXPECT_EQ(PollKeyboardCode(false, false, held, -1), 130);  // the lowest code first
    EXPECT_EQ(PollKeyboardCode(false, false, held, 128), 128);  // one key asked for: Enter
    EXPECT_EQ(PollKeyboardCode(false, false, held, 145), 0);
}

// A key already down in KeysPrev does not count. With the first flag set, the found key's raw
// number (45, not 145) goes into held. The next call clears held, and with no key down held is
// reset from 7 to 0.
TEST_F(KeyConfigTest, WaitingCountsOnlyKeysNewlyDownAndNotHeld) {
    int held = 0;
    CurrentInput.Keys[44] = 1;
    CurrentInput.KeysPrev[44] = 1;  // down since before the wait
    CurrentInput.Keys[45] = 1;
    EXPECT_EQ(PollKeyboardCode(true, true, held, -1), 145);
    EXPECT_EQ(held, 45);
    CurrentInput.KeysPrev[44] = 0;
    EXPECT_EQ(PollKeyboardCode(false, true, held, -1), 144);
    EXPECT_EQ(held, 0);
    CurrentInput.Keys.fill(0);
    held = 7;
    EXPECT_EQ(PollKeyboardCode(false, true, held, -1), 0);
    EXPECT_EQ(held, 0);
}

// Only buttons 1 to 15 answer, so button 16 alone gives 0. With buttons 3 and 5 down, 303 comes
// first. With the first flag set the found code goes into held, and while that button stays down
// the next call returns 0; releasing all buttons clears held.
TEST_F(KeyConfigTest, PadWaitAnswersButtonsOneToFifteenLowestFirst) {
    int held = 0;
    CurrentInput.PadButtons = 0x10u << 15;  // button 16
    EXPECT_EQ(PollPadCode(false, false, held, -1), 0);
    EXPECT_EQ(PollPadCode(false, false, held, 316), 0);
    CurrentInput.PadButtons |= (0x10u << 4) | (0x10u << 2);  // buttons 5 and 3
    EXPECT_EQ(PollPadCode(false, false, held, -1), 303);
    EXPECT_EQ(PollPadCode(false, false, held, 305), 305);
    EXPECT_EQ(PollPadCode(false, false, held, 304), 0);
    EXPECT_EQ(PollPadCode(true, true, held, -1), 303);
    EXPECT_EQ(held, 303);
    EXPECT_EQ(PollPadCode(false, true, held, -1), 0);  // still the held button
    CurrentInput.PadButtons = 0;
    EXPECT_EQ(PollPadCode(false, true, held, -1), 0);
    EXPECT_EQ(held, 0);
}

}  // namespace
