/*
 * Maps the confirm, cancel and sub game keys to keyboard keys and pad buttons, names them for
 * display, and polls for a pressed key or button. Keyboard codes are 100 plus a DirectInput key
 * code. Pad codes are 300 plus a button number, and the configuration stores a pad code as that
 * button's bit of InputState::PadButtons. SetKeyConfig and GetKeyConfig convert between these
 * codes and the SystemState entries, and KeyConfigName passes the result to the name tables. The
 * poll functions read CurrentInput, so they answer for the frame its last UpdateInput produced,
 * and `held` carries the key or button from a priming call into later calls.
 */
#include "state/key_config.h"

#include <cstdint>
#include <string_view>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "state/input_state.h"
#include "state/system_state.h"

namespace {

// A keyboard code is this plus the DirectInput key code, so Enter, key code 28, is 128.
constexpr int kKeyboardBase = 100;
constexpr int kFirstPadCode = 301;
constexpr int kLastPadCode = 320;
// A pad code is this plus the button number, so 301..320 name buttons 1..20.
constexpr int kPadCodeBase = 300;
constexpr int kPollablePadButtons = 15;  // the waits answer buttons 1..15 only

// The configuration's three entries of each device: confirm, cancel, sub.
using Entry = int32_t SystemState::*;
constexpr Entry kKeyboardEntries[3] = {&SystemState::KeyboardConfirmKey, &SystemState::KeyboardCancelKey,
                                       &SystemState::KeyboardSubKey};
constexpr Entry kPadEntries[3] = {&SystemState::PadConfirmButton, &SystemState::PadCancelButton,
                                  &SystemState::PadSubButton};

const Entry* EntriesOf(bool keyboard) { return keyboard ? kKeyboardEntries : kPadEntries; }

// The button number (1..20) of a pad bit, 0 when it is none of the twenty.
int PadButtonOfBit(int32_t bit) {
    for (int button = 1; button <= kLastPadCode - kPadCodeBase; ++button) {
        // Only an exact single bit matches. For example, 0x40 is 0x10 << 2, which is button 3, and
        // a word with two buttons set gives 0.
        if (bit == (0x10 << (button - 1))) return button;
    }
    return 0;
}

// Indexed by pad code minus 301, so button n's name is entry n - 1.
constexpr std::u16string_view kButtonNames[] = {
    u"ボタン1",  u"ボタン2",  u"ボタン3",  u"ボタン4",  u"ボタン5",  u"ボタン6",  u"ボタン7",
    u"ボタン8",  u"ボタン9",  u"ボタン10", u"ボタン11", u"ボタン12", u"ボタン13", u"ボタン14",
    u"ボタン15", u"ボタン16", u"ボタン17", u"ボタン18", u"ボタン19", u"ボタン20",
};

// Keys whose names are plain ASCII, by DirectInput key code; the Japanese-written names come
// from the catalogue in KeyCodeName.
struct PlainName {
    int code;
    const char* name;
};
constexpr PlainName kPlainNames[] = {
    {1, "ESC"},        {11, "0"},          {12, "-"},           {14, "BS"},         {15, "TAB"},
    {16, "Q"},         {17, "W"},          {18, "E"},           {19, "R"},          {20, "T"},
    {21, "Y"},         {22, "U"},          {23, "I"},           {24, "O"},          {25, "P"},
    {26, "["},         {27, "]"},          {28, "Enter"},       {30, "A"},          {31, "S"},
    {32, "D"},         {33, "F"},          {34, "G"},           {35, "H"},          {36, "J"},
    {37, "K"},         {38, "L"},          {43, "\\"},          {44, "Z"},          {45, "X"},
    {46, "C"},         {47, "V"},          {48, "B"},           {49, "N"},          {50, "M"},
    {52, "."},         {53, "/"},          {55, "Num *"},       {57, "SPACE"},      {58, "Caps"},
    {59, "F1"},        {60, "F2"},         {61, "F3"},          {62, "F4"},         {63, "F5"},
    {64, "F6"},        {65, "F7"},         {66, "F8"},          {67, "F9"},         {68, "F10"},
    {69, "NumLock"},   {70, "Scroll"},     {71, "Num 7"},       {72, "Num 8"},      {73, "Num 9"},
    {74, "Num -"},     {75, "Num 4"},      {76, "Num 5"},       {77, "Num 6"},      {78, "Num +"},
    {79, "Num 1"},     {80, "Num 2"},      {81, "Num 3"},       {82, "Num 0"},      {83, "Num ."},
    {87, "F11"},       {88, "F12"},        {125, "\\"},         {144, "^"},         {145, "@"},
    {156, "Num Enter"}, {181, "Num /"},    {197, "Pause"},      {199, "HOME"},      {201, "PageUp"},
    {207, "END"},      {209, "PageDown"},  {211, "DEL"},
};

// The keys the any-key wait passes over: Enter, left Shift, right Shift, Backspace, Space,
// Caps Lock, Kana.
bool SkippedByAnyKeyWait(int key) {
    switch (key) {
        case 28: case 42: case 54: case 14: case 57: case 58: case 112: return true;
        default: return false;
    }
}

}  // namespace

void SetKeyConfig(int value, int kind, bool keyboard, SystemState* state) {
    // With no state given, the configuration in CurrentSystemState is written. Out-of-range values
    // are reported only during test play and are otherwise ignored.
    SystemState& target = state != nullptr ? *state : CurrentSystemState;
    int32_t v = 0;
    if (keyboard) {
        // A value of 0 is already below 100. The accepted range is 100..355, which covers key
        // codes 0..255.
        if (value == 0 || value < kKeyboardBase || value > kKeyboardBase + 255) {
            if (TestPlay != 0) {
                ReportError(true, TranslateText(u"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"), "", "");
            }
            return;
        }
        v = value;
    } else {
        if (value < kFirstPadCode || value > kLastPadCode) {
            if (TestPlay != 0) {
                ReportError(true, TranslateText(u"ERROR:キー設定(パッド)で範囲外(301～320外)の値を与えました"), "", "");
            }
            return;
        }
        // A pad entry holds the button's bit, not its code: 303 gives 0x10 << 2 = 0x40.
        v = 0x10 << (value - kFirstPadCode);
    }
    // Three entries are all there is to write; any other kind would write past them.
    if (kind < kKeyKindConfirm || kind > kKeyKindSub) return;
    const Entry* entries = EntriesOf(keyboard);
    int32_t& e0 = target.*entries[0];
    int32_t& e1 = target.*entries[1];
    int32_t& e2 = target.*entries[2];
    // A key another kind already uses goes to that kind in exchange, so two kinds never share
    // a key.
    if (v == e0 && kind != kKeyKindConfirm) e0 = kind == kKeyKindCancel ? e1 : e2;
    if (v == e1 && kind != kKeyKindCancel) e1 = kind == kKeyKindConfirm ? e0 : e2;
    if (v == e2) {
        // The value is already the sub key, so nothing changes.
        if (kind == kKeyKindSub) return;
        e2 = kind == kKeyKindConfirm ? e0 : e1;
    }
    // Entries are indexed by kind in the order confirm, cancel, sub, which the exchanges above
    // rely on.
    target.*entries[kind] = v;
}

int GetKeyConfig(int kind, bool keyboard, const SystemState* state) {
    if (kind < kKeyKindConfirm || kind > kKeyKindSub) return 0;
    const SystemState& source = state != nullptr ? *state : CurrentSystemState;
    const int32_t entry = source.*EntriesOf(keyboard)[kind];
    if (keyboard) return entry;
    const int button = PadButtonOfBit(entry);
    // A pad entry that is not one of the twenty single button bits reads back as 0.
    return button != 0 ? kPadCodeBase + button : 0;
}

std::string KeyConfigName(int kind, bool keyboard) {
    if (kind < kKeyKindConfirm || kind > kKeyKindSub) return "";
    if (keyboard) return KeyCodeName(GetKeyConfig(kind, true) - kKeyboardBase);
    const int code = GetKeyConfig(kind, false);
    if (code == 0) return "";
    return TranslateText(kButtonNames[code - kFirstPadCode]);
}

std::string KeyCodeName(int keyCode) {
    // Codes 2..10 are the digit row 1..9. For example, 47 + 2 = 49, the character '1'.
    if (keyCode >= 2 && keyCode <= 10) return std::string(1, static_cast<char>(47 + keyCode));
    switch (keyCode) {
        case 29: return TranslateText(u"左Ctrl");
        case 39: return TranslateText(u";");
        case 42: return TranslateText(u"左Shift");
        case 51: return TranslateText(u",");
        case 54: return TranslateText(u"右Shift");
        case 56: return TranslateText(u"左Alt");
        case 146: return TranslateText(u":");
        case 157: return TranslateText(u"右Ctrl");
        case 184: return TranslateText(u"右Alt");
        case 200: return TranslateText(u"↑");
        case 203: return TranslateText(u"←");
        case 205: return TranslateText(u"→");
        case 208: return TranslateText(u"↓");
        default: break;
    }
    for (const PlainName& plain : kPlainNames) {
        if (plain.code == keyCode) return plain.name;
    }
    // Codes found in neither the switch nor the table answer this.
    return "???";
}

int PollKeyboardCode(bool prime, bool waiting, int& held, int code) {
    // For a code of 100..355, answers whether that one key is held now, ignoring waiting and the
    // skip list. Any other code scans for any key.
    if (prime) held = 0;
    if (code - kKeyboardBase >= 0 && code - kKeyboardBase <= 255) {
        return CurrentInput.Keys[code - kKeyboardBase] != 0 ? code : 0;
    }
    // The scan covers key codes 2..146 only, so keys at 200 and above, such as the arrows, never
    // answer it.
    for (int key = 2; key <= 146; ++key) {
        if (SkippedByAnyKeyWait(key) || CurrentInput.Keys[key] == 0) continue;
        // When neither priming nor waiting, the first key held counts, even one held since earlier
        // frames.
        if (!prime && !waiting) return key + kKeyboardBase;
        // Otherwise only a key not held in the previous call counts. A priming call records it in
        // held, and other calls clear held.
        if (key == held || CurrentInput.KeysPrev[key] != 0) continue;
        held = prime ? key : 0;
        return key + kKeyboardBase;
    }
    // With no key to report, held is cleared.
    held = 0;
    return 0;
}

int PollPadCode(bool prime, bool waiting, int& held, int code) {
    // There is no comparison with the previous frame, so a button is reported on every call unless
    // it is the held one.
    if (!prime && !waiting) held = 0;
    // Answers for one pressed button: 0 while it is the held one, else its code.
    const auto answer = [&](int buttonCode) {
        // While the held button stays down it answers 0 and held is kept.
        if (held == buttonCode) return 0;
        held = prime ? buttonCode : 0;
        return buttonCode;
    };
    const auto down = [](int button) { return (CurrentInput.PadButtons & (0x10u << (button - 1))) != 0; };
    // Code 300 and codes 316..320 are in range but answer 0, because buttons above 15 are never
    // read.
    if (code >= kPadCodeBase && code <= kLastPadCode) {
        const int button = code - kPadCodeBase;
        if (button >= 1 && button <= kPollablePadButtons && down(button)) return answer(code);
        held = 0;
        return 0;
    }
    // Button 1 is bit 0x10 and button 15 is bit 0x40000. The scan returns at the first button
    // down, so a button pressed together with the held one is not reported.
    for (int button = 1; button <= kPollablePadButtons; ++button) {
        if (down(button)) return answer(kPadCodeBase + button);
    }
    held = 0;
    return 0;
}
