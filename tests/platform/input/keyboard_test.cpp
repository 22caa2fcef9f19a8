/*
 * Checks how SDL scancodes turn into DirectInput key codes under the US and the Japanese layout,
 * that no two main-block keys share a code within one layout, and how GetHitKeyStateAll turns the
 * raw key states of an injected input source into one 0-or-1 entry per code. The first two tests
 * call the mapping directly; the third swaps in a FakeInput for its scope only.
 */
#include "platform/input/keyboard.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/input/input_source.h"
#include "support/fake_input.h"

namespace {

// SDL scancodes are USB HID keyboard usages; the values below are those usages.
TEST(DirectInputKeyFromScancode, MapsBothLayoutsIncludingTheJapaneseKeys) {
    // One key position: its scancode and the code expected under each layout, 0 where there is
    // none.
    struct Case {
        const char* key;
        int scancode;
        int us;
        int japanese;
    };
    // Scancodes 46 to 53 and 135 are where the layouts part; 115, 600 and -1 must all give 0.
    constexpr Case kCases[] = {
        {"Z", 29, kit::kKeyZ, kit::kKeyZ},
        {"Return", 40, kit::kKeyReturn, kit::kKeyReturn},
        {"key right of -", 46, kit::kKeyEquals, kit::kKeyCircumflex},
        {"key right of P", 47, kit::kKeyLBracket, kit::kKeyAt},
        {"second key right of P", 48, kit::kKeyRBracket, kit::kKeyLBracket},
        {"backslash position", 49, kit::kKeyBackslash, kit::kKeyRBracket},
        {"key right of L", 51, kit::kKeySemicolon, kit::kKeySemicolon},
        {"second key right of L", 52, kit::kKeyApostrophe, kit::kKeyColon},
        {"key left of 1 (半角/全角)", 53, kit::kKeyGrave, kit::kKeyKanji},
        {"ro", 135, kit::kKeyAbntC1, kit::kKeyBackslash},
        {"カタカナ/ひらがな", 136, kit::kKeyKana, kit::kKeyKana},
        {"yen", 137, kit::kKeyYen, kit::kKeyYen},
        {"変換", 138, kit::kKeyConvert, kit::kKeyConvert},
        {"無変換", 139, kit::kKeyNoConvert, kit::kKeyNoConvert},
        {"半角/全角 reported apart", 148, kit::kKeyKanji, kit::kKeyKanji},
        {"numpad Enter", 88, kit::kKeyNumpadEnter, kit::kKeyNumpadEnter},
        {"Print Screen", 70, kit::kKeySysRq, kit::kKeySysRq},
        {"up arrow", 82, kit::kKeyUp, kit::kKeyUp},
        {"right Alt", 230, kit::kKeyRAlt, kit::kKeyRAlt},
        {"left Windows", 227, kit::kKeyLWin, kit::kKeyLWin},
        {"no DirectInput code (F24)", 115, 0, 0},
        {"out of range", 600, 0, 0},
        {"negative", -1, 0, 0},
    };
    // SCOPED_TRACE tags each failure with the case's label, since one loop checks every key.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(kit::DirectInputKeyFromScancode(c.scancode, kit::KeyboardLayout::kUs), c.us);
        EXPECT_EQ(kit::DirectInputKeyFromScancode(c.scancode, kit::KeyboardLayout::kJapanese), c.japanese);
    }
}

TEST(DirectInputKeyFromScancode, EveryKeyOfBothMainBlocksHasItsOwnCode) {
    // The 26 letters, ten digits and the keys of a US and a Japanese main block: no two
    // positions may report the same code under one layout.
    for (const auto layout : {kit::KeyboardLayout::kUs, kit::KeyboardLayout::kJapanese}) {
        // Counts how often each code is reported within this layout.
        std::array<int, 256> seen{};
        // Scancodes 4 to 56 are the letters, the digits and the keys up to the slash key in the
        // HID usage table.
        for (int scancode = 4; scancode <= 56; ++scancode) {
            if (scancode == 50) continue;  // the ISO "#" key shares the backslash position's code
            const int code = kit::DirectInputKeyFromScancode(scancode, layout);
            ASSERT_NE(code, 0) << scancode;
            // The post-increment yields the previous count, so any second position with the same
            // code fails.
            EXPECT_EQ(seen[code]++, 0) << "code " << code << " twice, at scancode " << scancode;
        }
    }
}

TEST(GetHitKeyStateAll, ReportsEachHeldKeyAsOne) {
    FakeInput input;
    // The fake stays the input source only while scoped is alive.
    kit::ScopedInputSource scoped(input);
    // Raw states 0x80 and 1 must both read as held: any nonzero state becomes 1.
    input.keys[kit::kKeyZ] = 0x80;
    input.keys[kit::kKeyKanji] = 1;
    std::array<uint8_t, 256> keys;
    // Filled with 7 so that every entry, the zeros included, must be written by the call.
    keys.fill(7);
    EXPECT_EQ(kit::GetHitKeyStateAll(keys), 0);
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(keys[code], code == kit::kKeyZ || code == kit::kKeyKanji ? 1 : 0);
    }
}

}  // namespace
