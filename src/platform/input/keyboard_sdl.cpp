// SDL glue of the keyboard: SDL scancodes to DirectInput key codes, and the keys held as SDL's
// key events report them.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <span>

#include "platform/system/event_pump.h"
#include "platform/input/input_devices_sdl.h"
#include "platform/input/keyboard.h"

namespace kit {
namespace {

struct ScancodeKey {
    SDL_Scancode scancode;
    uint8_t us;        // the key code under a US layout
    uint8_t japanese;  // under a Japanese layout
};

// SDL scancodes are positions (USB HID usages), DirectInput codes name what the Windows
// keyboard driver reports for that position, which depends on the layout for the keys whose
// legends differ. A Japanese keyboard's extra keys (ro, yen, 変換, 無変換, カタカナ/ひらがな,
// 半角/全角) get their codes under either layout, as they have no US meaning to clash with.
// On a Japanese layout the ro key reports kKeyBackslash, the key at the US backslash's place
// kKeyRBracket, and 半角/全角 (at the US grave accent's place) kKeyKanji.
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_A, kKeyA, kKeyA},
    {SDL_SCANCODE_B, kKeyB, kKeyB},
    {SDL_SCANCODE_C, kKeyC, kKeyC},
    {SDL_SCANCODE_D, kKeyD, kKeyD},
    {SDL_SCANCODE_E, kKeyE, kKeyE},
    {SDL_SCANCODE_F, kKeyF, kKeyF},
    {SDL_SCANCODE_G, kKeyG, kKeyG},
    {SDL_SCANCODE_H, kKeyH, kKeyH},
    {SDL_SCANCODE_I, kKeyI, kKeyI},
    {SDL_SCANCODE_J, kKeyJ, kKeyJ},
    {SDL_SCANCODE_K, kKeyK, kKeyK},
    {SDL_SCANCODE_L, kKeyL, kKeyL},
    {SDL_SCANCODE_M, kKeyM, kKeyM},
    {SDL_SCANCODE_N, kKeyN, kKeyN},
    {SDL_SCANCODE_O, kKeyO, kKeyO},
    {SDL_SCANCODE_P, kKeyP, kKeyP},
    {SDL_SCANCODE_Q, kKeyQ, kKeyQ},
    {SDL_SCANCODE_R, kKeyR, kKeyR},
    {SDL_SCANCODE_S, kKeyS, kKeyS},
    {SDL_SCANCODE_T, kKeyT, kKeyT},
    {SDL_SCANCODE_U, kKeyU, kKeyU},
    {SDL_SCANCODE_V, kKeyV, kKeyV},
    {SDL_SCANCODE_W, kKeyW, kKeyW},
    {SDL_SCANCODE_X, kKeyX, kKeyX},
    {SDL_SCANCODE_Y, kKeyY, kKeyY},
    {SDL_SCANCODE_Z, kKeyZ, kKeyZ},
    {SDL_SCANCODE_1, kKey1, kKey1},
    {SDL_SCANCODE_2, kKey1 + 1, kKey1 + 1},
    {SDL_SCANCODE_3, kKey1 + 2, kKey1 + 2},
    {SDL_SCANCODE_4, kKey1 + 3, kKey1 + 3},
    {SDL_SCANCODE_5, kKey1 + 4, kKey1 + 4},
    {SDL_SCANCODE_6, kKey1 + 5, kKey1 + 5},
    {SDL_SCANCODE_7, kKey1 + 6, kKey1 + 6},
    {SDL_SCANCODE_8, kKey1 + 7, kKey1 + 7},
    {SDL_SCANCODE_9, kKey1 + 8, kKey1 + 8},
    {SDL_SCANCODE_0, kKey0, kKey0},
    {SDL_SCANCODE_RETURN, kKeyReturn, kKeyReturn},
    {SDL_SCANCODE_ESCAPE, kKeyEscape, kKeyEscape},
    {SDL_SCANCODE_BACKSPACE, kKeyBack, kKeyBack},
    {SDL_SCANCODE_TAB, kKeyTab, kKeyTab},
    {SDL_SCANCODE_SPACE, kKeySpace, kKeySpace},
    {SDL_SCANCODE_MINUS, kKeyMinus, kKeyMinus},
    {SDL_SCANCODE_EQUALS, kKeyEquals, kKeyCircumflex},
    {SDL_SCANCODE_LEFTBRACKET, kKeyLBracket, kKeyAt},
    {SDL_SCANCODE_RIGHTBRACKET, kKeyRBracket, kKeyLBracket},
    {SDL_SCANCODE_BACKSLASH, kKeyBackslash, kKeyRBracket},
    {SDL_SCANCODE_NONUSHASH, kKeyBackslash, kKeyRBracket},
    {SDL_SCANCODE_SEMICOLON, kKeySemicolon, kKeySemicolon},
    {SDL_SCANCODE_APOSTROPHE, kKeyApostrophe, kKeyColon},
    {SDL_SCANCODE_GRAVE, kKeyGrave, kKeyKanji},
    {SDL_SCANCODE_COMMA, kKeyComma, kKeyComma},
    {SDL_SCANCODE_PERIOD, kKeyPeriod, kKeyPeriod},
    {SDL_SCANCODE_SLASH, kKeySlash, kKeySlash},
    {SDL_SCANCODE_CAPSLOCK, kKeyCapital, kKeyCapital},
    {SDL_SCANCODE_F1, kKeyF1, kKeyF1},
    {SDL_SCANCODE_F2, kKeyF2, kKeyF2},
    {SDL_SCANCODE_F3, kKeyF3, kKeyF3},
    {SDL_SCANCODE_F4, kKeyF4, kKeyF4},
    {SDL_SCANCODE_F5, kKeyF5, kKeyF5},
    {SDL_SCANCODE_F6, kKeyF6, kKeyF6},
    {SDL_SCANCODE_F7, kKeyF7, kKeyF7},
    {SDL_SCANCODE_F8, kKeyF8, kKeyF8},
    {SDL_SCANCODE_F9, kKeyF9, kKeyF9},
    {SDL_SCANCODE_F10, kKeyF10, kKeyF10},
    {SDL_SCANCODE_F11, kKeyF11, kKeyF11},
    {SDL_SCANCODE_F12, kKeyF12, kKeyF12},
    {SDL_SCANCODE_F13, kKeyF13, kKeyF13},
    {SDL_SCANCODE_F14, kKeyF14, kKeyF14},
    {SDL_SCANCODE_F15, kKeyF15, kKeyF15},
    {SDL_SCANCODE_PRINTSCREEN, kKeySysRq, kKeySysRq},
    {SDL_SCANCODE_SYSREQ, kKeySysRq, kKeySysRq},
    {SDL_SCANCODE_SCROLLLOCK, kKeyScroll, kKeyScroll},
    {SDL_SCANCODE_PAUSE, kKeyPause, kKeyPause},
    {SDL_SCANCODE_INSERT, kKeyInsert, kKeyInsert},
    {SDL_SCANCODE_HOME, kKeyHome, kKeyHome},
    {SDL_SCANCODE_PAGEUP, kKeyPrior, kKeyPrior},
    {SDL_SCANCODE_DELETE, kKeyDelete, kKeyDelete},
    {SDL_SCANCODE_END, kKeyEnd, kKeyEnd},
    {SDL_SCANCODE_PAGEDOWN, kKeyNext, kKeyNext},
    {SDL_SCANCODE_RIGHT, kKeyRight, kKeyRight},
    {SDL_SCANCODE_LEFT, kKeyLeft, kKeyLeft},
    {SDL_SCANCODE_DOWN, kKeyDown, kKeyDown},
    {SDL_SCANCODE_UP, kKeyUp, kKeyUp},
    {SDL_SCANCODE_NUMLOCKCLEAR, kKeyNumLock, kKeyNumLock},
    {SDL_SCANCODE_KP_DIVIDE, kKeyDivide, kKeyDivide},
    {SDL_SCANCODE_KP_MULTIPLY, kKeyMultiply, kKeyMultiply},
    {SDL_SCANCODE_KP_MINUS, kKeySubtract, kKeySubtract},
    {SDL_SCANCODE_KP_PLUS, kKeyAdd, kKeyAdd},
    {SDL_SCANCODE_KP_ENTER, kKeyNumpadEnter, kKeyNumpadEnter},
    {SDL_SCANCODE_KP_1, kKeyNumpad1, kKeyNumpad1},
    {SDL_SCANCODE_KP_2, kKeyNumpad2, kKeyNumpad2},
    {SDL_SCANCODE_KP_3, kKeyNumpad3, kKeyNumpad3},
    {SDL_SCANCODE_KP_4, kKeyNumpad4, kKeyNumpad4},
    {SDL_SCANCODE_KP_5, kKeyNumpad5, kKeyNumpad5},
    {SDL_SCANCODE_KP_6, kKeyNumpad6, kKeyNumpad6},
    {SDL_SCANCODE_KP_7, kKeyNumpad7, kKeyNumpad7},
    {SDL_SCANCODE_KP_8, kKeyNumpad8, kKeyNumpad8},
    {SDL_SCANCODE_KP_9, kKeyNumpad9, kKeyNumpad9},
    {SDL_SCANCODE_KP_0, kKeyNumpad0, kKeyNumpad0},
    {SDL_SCANCODE_KP_PERIOD, kKeyDecimal, kKeyDecimal},
    {SDL_SCANCODE_KP_EQUALS, kKeyNumpadEquals, kKeyNumpadEquals},
    {SDL_SCANCODE_KP_COMMA, kKeyNumpadComma, kKeyNumpadComma},
    {SDL_SCANCODE_NONUSBACKSLASH, kKeyOem102, kKeyOem102},
    {SDL_SCANCODE_APPLICATION, kKeyApps, kKeyApps},
    {SDL_SCANCODE_POWER, kKeyPower, kKeyPower},
    {SDL_SCANCODE_INTERNATIONAL1, kKeyAbntC1, kKeyBackslash},  // ro
    {SDL_SCANCODE_INTERNATIONAL2, kKeyKana, kKeyKana},         // カタカナ/ひらがな
    {SDL_SCANCODE_INTERNATIONAL3, kKeyYen, kKeyYen},
    {SDL_SCANCODE_INTERNATIONAL4, kKeyConvert, kKeyConvert},
    {SDL_SCANCODE_INTERNATIONAL5, kKeyNoConvert, kKeyNoConvert},
    {SDL_SCANCODE_LANG3, kKeyKana, kKeyKana},  // カタカナ, where a system reports it apart
    {SDL_SCANCODE_LANG4, kKeyKana, kKeyKana},  // ひらがな
    {SDL_SCANCODE_LANG5, kKeyKanji, kKeyKanji},  // 半角/全角, where reported apart
    {SDL_SCANCODE_LCTRL, kKeyLControl, kKeyLControl},
    {SDL_SCANCODE_LSHIFT, kKeyLShift, kKeyLShift},
    {SDL_SCANCODE_LALT, kKeyLAlt, kKeyLAlt},
    {SDL_SCANCODE_LGUI, kKeyLWin, kKeyLWin},
    {SDL_SCANCODE_RCTRL, kKeyRControl, kKeyRControl},
    {SDL_SCANCODE_RSHIFT, kKeyRShift, kKeyRShift},
    {SDL_SCANCODE_RALT, kKeyRAlt, kKeyRAlt},
    {SDL_SCANCODE_RGUI, kKeyRWin, kKeyRWin},
    // Media keys. "Previous track" is left out: its code is the Japanese "^" key's.
    {SDL_SCANCODE_MUTE, kKeyMute, kKeyMute},
    {SDL_SCANCODE_AUDIOMUTE, kKeyMute, kKeyMute},
    {SDL_SCANCODE_VOLUMEUP, kKeyVolumeUp, kKeyVolumeUp},
    {SDL_SCANCODE_VOLUMEDOWN, kKeyVolumeDown, kKeyVolumeDown},
    {SDL_SCANCODE_AUDIONEXT, kKeyNextTrack, kKeyNextTrack},
    {SDL_SCANCODE_AUDIOPLAY, kKeyPlayPause, kKeyPlayPause},
    {SDL_SCANCODE_AUDIOSTOP, kKeyMediaStop, kKeyMediaStop},
    {SDL_SCANCODE_MEDIASELECT, kKeyMediaSelect, kKeyMediaSelect},
    {SDL_SCANCODE_MAIL, kKeyMail, kKeyMail},
    {SDL_SCANCODE_CALCULATOR, kKeyCalculator, kKeyCalculator},
    {SDL_SCANCODE_COMPUTER, kKeyMyComputer, kKeyMyComputer},
    {SDL_SCANCODE_AC_SEARCH, kKeyWebSearch, kKeyWebSearch},
    {SDL_SCANCODE_AC_HOME, kKeyWebHome, kKeyWebHome},
    {SDL_SCANCODE_AC_BACK, kKeyWebBack, kKeyWebBack},
    {SDL_SCANCODE_AC_FORWARD, kKeyWebForward, kKeyWebForward},
    {SDL_SCANCODE_AC_STOP, kKeyWebStop, kKeyWebStop},
    {SDL_SCANCODE_AC_REFRESH, kKeyWebRefresh, kKeyWebRefresh},
    {SDL_SCANCODE_AC_BOOKMARKS, kKeyWebFavorites, kKeyWebFavorites},
    {SDL_SCANCODE_SLEEP, kKeySleep, kKeySleep},
};

// The table by scancode, for both layouts.
struct KeyTable {
    std::array<uint8_t, SDL_NUM_SCANCODES> us{};
    std::array<uint8_t, SDL_NUM_SCANCODES> japanese{};
};

const KeyTable& Table() {
    static const KeyTable table = [] {
        KeyTable built;
        for (const ScancodeKey& key : kScancodeKeys) {
            built.us[key.scancode] = key.us;
            built.japanese[key.scancode] = key.japanese;
        }
        return built;
    }();
    return table;
}

// A Japanese layout puts "@" on the key right of P, where a US layout has "[". SDL's keymap
// follows the desktop's layout, so asking it at each key press also follows a layout change.
KeyboardLayout CurrentLayout() {
    return SDL_GetKeyFromScancode(SDL_SCANCODE_LEFTBRACKET) == SDLK_AT ? KeyboardLayout::kJapanese
                                                                        : KeyboardLayout::kUs;
}

struct KeyboardState {
    // The key code each scancode went down as (0 while up), so that its release clears the
    // same code even when the layout changed in between.
    std::array<uint8_t, SDL_NUM_SCANCODES> downAs{};
    // How many held scancodes report each key code (several positions may share one code).
    std::array<uint8_t, 256> heldCount{};
};

KeyboardState& State() {
    static KeyboardState state;
    return state;
}

void OnEvent(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    const int scancode = event.key.keysym.scancode;
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return;
    KeyboardState& state = State();
    uint8_t& downAs = state.downAs[scancode];
    if (event.type == SDL_KEYDOWN) {
        if (downAs != 0) return;  // a key repeat
        const int code = DirectInputKeyFromScancode(scancode, CurrentLayout());
        if (code == 0) return;
        downAs = static_cast<uint8_t>(code);
        ++state.heldCount[downAs];
    } else if (downAs != 0) {
        --state.heldCount[downAs];
        downAs = 0;
    }
}

// SDL releases every held key when the window loses the focus, so the listener alone keeps
// the state right. It is registered before main, so no event of the program's life is missed.
const int kListenerId = AddEventListener(OnEvent);

}  // namespace

int DirectInputKeyFromScancode(int scancode, KeyboardLayout layout) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    const KeyTable& table = Table();
    return layout == KeyboardLayout::kJapanese ? table.japanese[scancode] : table.us[scancode];
}

void ReadDeviceKeys(std::span<uint8_t, 256> keys) {
    static_cast<void>(kListenerId);
    const KeyboardState& state = State();
    for (size_t code = 0; code < keys.size(); ++code) keys[code] = state.heldCount[code] != 0 ? 1 : 0;
}

}  // namespace kit
